// Water-age output definitions: mean-age node selections, control volumes and control-volume
// reports. Node sets are bit sets over the porous-medium nodes, bitarraysize(nn) words each.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::trackwaterageoutputmod {

// The output files have been opened (first driver call).
inline bool filesopened = false;
// Mean-age selections: count, names (40 characters as read), node sets by column, file units.
inline int wateragemeannum = 0;
inline rt::Array<std::string> wateragemeanid;
inline rt::Array2<std::int32_t> wateragemeanchosen;
inline rt::Array<int> wateragemeanunits;
// Control volumes: count, names, one file for all output times (0 or 1), and per porous-medium
// node 0 = in none, c = inside volume c, -c = on the boundary of volume c.
inline int wateragecvnum = 0;
inline rt::Array<std::string> wateragecvid;
inline rt::Array<std::uint8_t> wateragecvlumptime;
inline rt::Array<int> wateragecvmask;
// Control-volume reports: count, names, one file for all output times, node sets by column.
inline int wateragecvobsnum = 0;
inline rt::Array<std::string> wateragecvobsid;
inline rt::Array<std::uint8_t> wateragecvobslumptime;
inline rt::Array2<std::int32_t> wateragecvobschosen;

// Reads the definitions from the general model file (unit vr_data::igen) when water-age tracking
// is on. Needs nn.
void trackwaterageoutputinit();
// Opens the output files on the first call and writes the water-age outputs of the step.
void trackwaterageoutputdriver();

}  // namespace tnw::trackwaterageoutputmod
