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

// Values of one domain for a binary file, sized at the first output time to the largest domain.
inline rt::Array<double> binbuf;

// Reads the definitions from the general model file (unit vr_data::igen) when water-age tracking
// is on. Needs nn.
void trackwaterageoutputinit();
// Opens the output files on the first call and writes the water-age outputs of the step; writes
// nothing for a step that water age declared failed.
void trackwaterageoutputdriver();

// Binary age and mixing-ratio files of every switched-on domain at output times; advances
// vr_data::ipwage at every output time.
void writebinaryoutputfiles();
// The binary files of interface domain i (local index) are switched on ("water_age_" + tag).
bool plotdomain(int i);
// One binary file of the ages (the ratios) of the nodes of domain i; the porous medium without its
// cut-off-wall duplicates.
void writeagebydomain(int i, const std::string& name, const std::string& timetext);
void writeratiobydomain(int i, const std::string& name, const std::string& timetext);

// Mean-age plot files of the node selections: opened once with their header, one line per update.
void openmeanageoutputfiles();
void writemeanageoutputfiles();
// Storage-weighted mean age and its spread over selection k, per interface domain (nd entries
// each, -9999 where there is none).
void computemeanage(int k, rt::Array<double>& mean, rt::Array<double>& stdev);

// Control-volume files: the lumped files are prepared once; node, boundary and report files are
// written at output times.
void opencvagefiles();
void opencvageboundaryfiles();
void opencvobsfiles();
void writecvagefiles();
void writecvageboundaryfiles();
void writecvobsfiles();
// Outflow rate through porous-medium node `node` whose control-volume mask is code: every
// condition and exchange outflow; neighbour outflow when interior (code > 0), only to neighbours
// outside the volume when on its boundary (code < 0), none when in no volume.
double cvfluxout(int node, int code);

// The overland and channel mean ages appended to the hydrograph lines of the step.
void waterageappendhydrograph();
void hydrographaverageolf(int h, double& mean);
void hydrographaveragechan(int h, double& mean);

}  // namespace tnw::trackwaterageoutputmod
