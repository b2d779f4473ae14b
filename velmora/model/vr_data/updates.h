// State of the per-step updates of time-varying properties and of the run-time controls around the
// time loop: the zonation panels applied last, the watch list, the debug switches of the solutions
// and the multi-model exchange unit.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Panel of the porous-medium zonation files applied last; 0 before any (zonation update).
inline int tv_pm_icache = 0;
// Panel of the evapotranspiration zone rasters applied last; 0 before any (zonation update).
inline int tv_et_icache = 0;
// True only while the root depths are recomputed for an evapotranspiration zonation change.
inline bool tv_et_update = false;

// Watched porous-medium nodes, entries 1..nwatch of 100 (model file reader, debug control file).
extern rt::Array<int> watch;
inline constexpr int max_watch = 100;

// Dump and output switches of the run-time debug control file.
inline bool debug_pause_flow_convergence_loop = false;
inline bool debug_pause_newton_loop = false;
inline bool debug_flow = false;
inline bool debug_olf = false;
inline bool debug_et = false;
inline bool debug_delval_node = false;
inline bool debug_resval_node = false;
inline bool debug_transport = false;
inline bool debug_do_krw = false;
// File that receives the relative-permeability table (debug control file).
extern std::string debug_krw_output_file;
// Unit of "progress.dat", 0 until it is opened (debug printing).
inline int idbgtp = 0;

// Iteration counter of the density and nonlinear transport Picard loops (shown by the debug dumps).
inline int pcrd_iter = 0;

// Unit of the multi-model exchange file in hand (multi-model coordination).
inline int mmunit = 0;

}  // namespace tnw::vr_data
