// Placeholders of the transport routines that other parts of the transport code provide; each
// one is removed when its routine lands.
#include "tnwcommon/error/error.h"
#include "velmora/transport/transport_services.h"

namespace tnw {

void assembly_element_2d_trans(int, int, int, const IVec8&, const IVec8&, Mat8&, Vec8&, Vec8&,
                               vr_data::transportelemparams&) {
    fatalerror("assembly_element_2d_trans: not available in this build.");
}
void global_assembly_1d_trans(int) { fatalerror("global_assembly_1d_trans: not available in this build."); }
void assembly_solute_exchange_frac(int) { fatalerror("assembly_solute_exchange_frac: not available in this build."); }
void assembly_solute_exchange(int) { fatalerror("assembly_solute_exchange: not available in this build."); }
void assembly_solute_exchange_dual(int) { fatalerror("assembly_solute_exchange_dual: not available in this build."); }
void assembly_atmosphere(int) { fatalerror("assembly_atmosphere: not available in this build."); }
void mass_balance_transport(int) { fatalerror("mass_balance_transport: not available in this build."); }

}  // namespace tnw
