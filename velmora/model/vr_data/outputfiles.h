// Output-file catalogue, the shared output line buffer and the restart interval of the global
// model state.
#pragma once

#include <string>

#include "tnwcommon/outputfiles/outfiletrackermod.h"

namespace tnw::vr_data {

// Catalogue of the run's plot and binary array files (opened by the model file reader).
extern outfiletrackermod::OutFileTracker outfilewriter;
// Line buffer of the time-series writers and of plot-file pruning; sized by the plot header writer.
extern std::string output_line;
// Wall-clock seconds between restart writes; with restarton and a positive value old plot files
// are pruned to the restart time (model file).
inline double restartfreq = 0.0;

}  // namespace tnw::vr_data
