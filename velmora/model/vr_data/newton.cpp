// Outcome of the nonlinear flow solution of a step: the Newton exit code with its texts, the
// largest residual and change of the last iteration, the solver iterations carried between
// attempts, and the units of the Newton and divergence report files.
#include "velmora/model/vr_data/newton.h"

namespace tnw::vr_data {

namespace {

rt::Array<std::string> make_nrerrormsg() {
    const char* texts[] = {
        "Newton-Raphson converged",
        "Newton-Raphson relaxation factor less than minimum allowed",
        "Newton-Raphson relaxation factor greater than 1",
        "Newton-Raphson flow solver maximum iterations exceeded",
        "Newton-Raphson flow solver solution is NaN or Inf",
        "Newton-Raphson flow solver divergence tolerance exceeded",
        "Newton-Raphson flow solver unknown error status",
        "Newton-Raphson residual norm exceeds absolute maximum",
        "Newton-Raphson residual norm increase greater than maximum allowed",
        "Newton-Raphson Olf exchange and residual exceed maximums",
        "Newton-Raphson maximum number of iterations exceeded",
        "Newton-Raphson small diagonal in preconditioner: reducing timestep",
    };
    rt::Array<std::string> a(1, 12);
    for (int i = 1; i <= 12; ++i) {
        std::string t = texts[i - 1];
        t.resize(80, ' ');
        a(i) = t;
    }
    return a;
}

}  // namespace

rt::Array<std::string> nrerrormsg = make_nrerrormsg();

}  // namespace tnw::vr_data
