#include "velmora/output/flow_output_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void mass_balance_flow() { fatalerror("mass_balance_flow: not available in this build."); }
void compute_flux() { fatalerror("compute_flux: not available in this build."); }
void compute_fluxf() { fatalerror("compute_fluxf: not available in this build."); }
void compute_fluxo(double, double*, double*) { fatalerror("compute_fluxo: not available in this build."); }
void compute_flux_1d() { fatalerror("compute_flux_1d: not available in this build."); }
void ss_flow_book_keep() { fatalerror("ss_flow_book_keep: not available in this build."); }

}  // namespace tnw
