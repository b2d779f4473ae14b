// Sections 5 to 8 of the general model file, each described once for reading into and writing
// from the model state.
#pragma once

#include "velmora/model/modelarchive.h"

namespace tnw::generalmodelfile {

// Boundary conditions (read from their own file when reading) and the boundary-related records:
// time-switched specified-head flags, constrained flux faces, hydrostatic columns, river-type
// nodes and the stress variation.
void section5(modelarchive::Archive& ar);
// Evapotranspiration, interception and root depth.
void section6(modelarchive::Archive& ar);
// Observation points and wells, hydrographs, uplift, elevation changes, permafrost, soil frost,
// conductivity changes, mine plan, freezing, named species, heat pump and the first density
// settings.
void section7(modelarchive::Archive& ar);
// The rest of the density set-up, reactive silica, heat constants and atmospheric inputs, the
// time-step log, reference constants and the element Darcy flux arrays.
void section8(modelarchive::Archive& ar);

}  // namespace tnw::generalmodelfile
