// Outcome of the nonlinear flow solution of a step: the Newton exit code with its texts, the
// largest residual and change of the last iteration, the solver iterations carried between
// attempts, and the units of the Newton and divergence report files.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Texts of the Newton exit codes 1..12, each 80 characters, blank-padded (1 = converged).
extern rt::Array<std::string> nrerrormsg;
// Exit code of the last Newton call (index into nrerrormsg).
inline int nrerror_code = 1;
// Signed largest residual and change at the top of the last Newton iteration, with their unknowns.
inline double nrerror_resmax = 0.0;
inline int nrerror_resnode = 0;
inline double nrerror_delmax = 0.0;
inline int nrerror_delnode = 0;
// Linear-solver iterations of the failed attempts of the step under way; 0 after convergence.
inline int prev_solviter = 0;
// Linear-solver iterations of the last flow solve inside the density-coupling loop.
inline int siter_f = 0;
// Units of "o.newton_info.dat", "o.newton_runtime_info.dat" and
// "o.flow_divergence_details.dat"; 0 while not open.
inline int inewtoninfo = 0;
inline int iruntimeinfo = 0;
inline int iflowdiv = 0;

}  // namespace tnw::vr_data
