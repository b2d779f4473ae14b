// Readers of the raster series of the general model file: the leaf-area index and the
// conductivity reduction by temperature rasters.
#pragma once

namespace tnw {

// Reads the leaf-area-index raster series (a count record, then the series when the count is at
// least 1) into vr_data::tv_lai_et and sets vr_data::timevaryinglairaster.
void readtimevaryinglairaster();
// Reads the conductivity-reduction entries into vr_data::tvktempraster and prepares the element
// factor array vr_data::tvktemprasterfactor (all 1.0). Needs ne.
void readtimevaryingkfromtempraster();

}  // namespace tnw
