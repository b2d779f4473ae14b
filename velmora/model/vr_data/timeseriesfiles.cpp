#include "velmora/model/vr_data/timeseriesfiles.h"

#include "rt/text.h"

namespace tnw::vr_data {

filebuffermod::FileBuffer waterbalbuf;
rt::Array<filebuffermod::FileBuffer> wallleakbuf;

namespace {
std::array<std::string, 13> exit_texts() {
    const char* texts[12] = {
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
    std::array<std::string, 13> a;
    for (int i = 0; i < 12; ++i) a[static_cast<std::size_t>(i + 1)] = rt::padded(texts[i], 80);
    return a;
}
}  // namespace

std::array<std::string, 13> nrerrormsg = exit_texts();

}  // namespace tnw::vr_data
