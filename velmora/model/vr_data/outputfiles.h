// Output-file catalogue of the global model state.
#pragma once

#include "tnwcommon/outputfiles/outfiletrackermod.h"

namespace tnw::vr_data {

// Catalogue of the run's plot and binary array files (opened by the model file reader).
inline outfiletrackermod::OutFileTracker outfilewriter;

}  // namespace tnw::vr_data
