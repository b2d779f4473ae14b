// Global sparse system of the run and the settings of its preconditioner and iterative solve.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Capacity of the pattern (largest number of stored entries); first value of the array-size file.
inline int nja = 0;
// Row starts of the global pattern (nunk + 1); built by precondmod::setup_iaja.
extern rt::Array<int> ia;
// Column of each stored entry (nja); 0 past the last used position.
extern rt::Array<int> ja;
// Position of the diagonal of each row (nunk); equals ia(i) after the build.
extern rt::Array<int> iadpiv;
// Matrix values (nja), cleared and added into by every assembly; scaled in place before a solve.
extern rt::Array<double> r;
// Right-hand side (nunk), filled by every assembly; scaled in place before a solve.
extern rt::Array<double> gb;
// Order in which the preconditioner analysis visits the unknowns (nunk); all 0 for natural order.
extern rt::Array<int> lorder;

// Scaling before factorisation: negative none, 0 row scaling, 1 symmetric scaling (model file).
inline int symm = 0;
// The factors D of the last symmetric scaling (symm 1): the package solves D A D y = D b, and the
// solve entry turns its guess into y = x / D and its result back into x = D y.
inline rt::Array<double> symm_scale;
// Level of fill of the incomplete factorisation (model file).
inline int level = 0;
// 1: red-black reduction before factorisation (model file).
inline int redblk = 0;
// 0 level-of-fill factorisation; 1..8 drop-tolerance rule (model file).
inline int drtype = 0;
// Drop tolerance of the drop-tolerance rules (model file).
inline double thresh = 0.0;
// 1: modified incomplete LU; no input sets it.
inline int imilu = 0;
// Smallest accepted ratio of a pivot to the largest value of its factor row; no input sets it.
inline double mindia = 1.0e-20;
// Accelerator: 0 CG, 1 ORTHOMIN, 2 CGS, 3 CGSTAB, 4 restarted GMRES (model file).
inline int iaccel = 0;
// Kept directions of ORTHOMIN and GMRES; restart limit of CGS and CGSTAB (model file).
inline int north = 0;
// Stall window of CGS and CGSTAB; correction interval of GMRES (model file).
inline int ischek = 0;
// Stall threshold of the iterative solve (model file).
inline double rstall = 0.0;
// Divergence factor on the initial residual max-norm (model file).
inline double resdivtol = 0.0;
// Status of the last solver package call: 0 success, positive error, negative warning.
inline int ierror = 0;

// 1 serial solver package, 2 threaded solve; set by the run control reader.
inline int solvertype = 1;
// Threads of the threaded solve; set by the run control reader and the parallel analysis.
inline int numthread = 1;
// Subdomains of the parallel ordering; set by the run control reader and the parallel analysis.
inline int nblock = 1;

// Linear-solver iterations summed over the run; added to by every solve.
inline int solver_iteration = 0;
// Wall-clock seconds spent in preconditioner set-up over the run.
inline double wctime_iluc = 0.0;
// Wall-clock seconds spent in solves over the run.
inline double wctime_solver = 0.0;
// Set to -1 by a failed solve to ask the time-step control for a smaller step.
inline int reduce_delta = 0;
// Unit of the listing file; the solver package writes its diagnostic lines there.
inline int ilst = 0;

}  // namespace tnw::vr_data
