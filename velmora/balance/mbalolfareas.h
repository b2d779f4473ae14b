// Overland-area balances: for each area of surface elements, the water balance of the ground below
// it element layer by element layer and of the surface water on it, one row per converged step.
#pragma once

#include "tnwcommon/file_units/filebuffers.h"

namespace tnw {

// The balance of every area for the step: zeroes the accumulators, runs the porous-medium and
// surface passes and the area precipitation and evapotranspiration of the Rain and Potential
// evapotranspiration conditions, and buffers each area's row.
void massbalanceolfareas();
// Porous-medium rows (element layers) and the surface row (nz) of every area.
void massbalanceolfareas3d();
void massbalanceolfareas2d();
// The row of area a into buffer: time, precipitation, total ET, then seven values per row from nz
// down to 1, a layer outside the area's range as seven no-data texts.
void massbalanceolfareasoutput(filebuffermod::FileBuffer& buffer, int a);

}  // namespace tnw
