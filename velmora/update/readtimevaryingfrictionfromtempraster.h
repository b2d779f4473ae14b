// The records of the friction scaling from temperature rasters in the general model file: a
// presence flag, then the factor, the threshold, the rasters with their times and bands, and the
// overland elements the scaling applies to.
#pragma once

#include "velmora/model/modelarchive.h"

namespace tnw::timevaryingfrictionfromtempraster {

// Reads the records into the module, or writes them from it, at the archive's position.
void records(modelarchive::Archive& ar);

}  // namespace tnw::timevaryingfrictionfromtempraster

namespace tnw {

// Reads the records from the general model file on vr_data::igen.
void readtimevaryingfrictionfromtempraster();

}  // namespace tnw
