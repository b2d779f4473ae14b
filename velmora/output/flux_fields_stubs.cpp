/*
 * Each routine here ends in fatalerror with a message that starts with its own name, whatever the
 * state of the model. No argument is read or written first, so compute_fluxo leaves its double and
 * both arrays untouched.
 */
#include "tnwcommon/error/error.h"
#include "velmora/output/flux_fields.h"

namespace tnw {

void compute_fluxf() { fatalerror("compute_fluxf: not available in this build."); }
void compute_fluxo(double&, rt::Array<double>&, rt::Array<double>&) {
    fatalerror("compute_fluxo: not available in this build.");
}
void compute_flux_1d() { fatalerror("compute_flux_1d: not available in this build."); }
void output_flux() { fatalerror("output_flux: not available in this build."); }
void output_fluxf() { fatalerror("output_fluxf: not available in this build."); }
void output_fluxo() { fatalerror("output_fluxo: not available in this build."); }
void save_rain_and_snowmelt_package(const std::string&) {
    fatalerror("save_rain_and_snowmelt_package: not available in this build.");
}

}  // namespace tnw
