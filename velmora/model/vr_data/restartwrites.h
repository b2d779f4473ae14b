// Restart writing of the global model state: the periodic write clock and the state file's unit.
#pragma once

namespace tnw::vr_data {

// Elapsed wall-clock seconds at the last periodic restart write; 0 until the first (restart writer).
inline double lastrestarttime = 0.0;
// Unit of the restart state file: 0 until this run first writes the pair, then kept for the run
// (restart writer).
inline int irestart = 0;

}  // namespace tnw::vr_data
