// Fluid volumes of chosen element sets: named sets of 3-D elements whose water volume is
// reported every step, for the porous medium (optionally layer by layer) and the surface water.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"
#include "velmora/model/vr_data/analysis_switches.h"

namespace tnw::fluidvolumemod {

// Number of sets; 0 switches the module off (model file).
inline int nvol = 0;
// Set names, 40 characters as read (model file).
inline rt::Array<std::string> idname;
// The set's porous-medium volume is reported per element layer, 0 or 1 (model file).
inline rt::Array<std::uint8_t> layered;
// Column v: bit set of the 3-D elements of set v (model file).
inline rt::Array2<std::int32_t> active;
// Union of all columns of active (model file).
inline rt::Array<std::int32_t> activeelem;
// Porous-medium water volume of the step, (nvol, nz - 1) when any set is layered, else (nvol, 1).
inline rt::Array2<double> pmvol;
// Surface water volume of the step (nvol with overland flow, else none).
inline rt::Array<double> olfvol;
// Buffered output of each set's file, unbound until the files are opened.
inline rt::Array<filebuffermod::FileBuffer> filebuf;

// Reads the sets from the general model file (unit vr_data::igen) and allocates and zeroes the
// state. Needs ne, nz and overland_flow.
void initfluidvolume();

// One file per set, opened with its header unless the run appends. A set name holding "/" or
// "\\" stops the run before any file is made.
void openfluidvolumefiles();
// Water volume of every set for the current heads, its row in the set's buffer (a step computed
// again replaces it).
void fluidvolumedriver();
// The steps of the driver: porous-medium volumes (pmvol), surface volumes (olfvol), the rows.
void computefluidvolume3d();
void computefluidvolume2d();
void writefluidvolume();
// Writes the waiting rows after an accepted step.
void flushfluidvolume();

}  // namespace tnw::fluidvolumemod
