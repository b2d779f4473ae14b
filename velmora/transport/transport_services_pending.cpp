// Placeholders of the transport routines that other parts of the transport code provide; each
// one is removed when its routine lands. A placeholder that the species solution calls on every
// step stops the run only when the model gives it something to do.
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/temperatureprofile1dmod.h"
#include "velmora/transport/transport_services.h"

namespace tnw {

void assembly_element_trans(int, int, int, const IVec8&, Mat8&, Vec8&, double&, Vec3&, Vec3&, Vec8&, int,
                            const IVec8&, const IVec8&, Mat8x2&, Mat8x2&, Vec8&, double, TransportElemParams&) {
    fatalerror("assembly_element_trans: not available in this build.");
}
void assembly_element_2d_trans(int, int, int, const IVec8&, const IVec8&, Mat8&, Vec8&, Vec8&,
                               TransportElemParams&) {
    fatalerror("assembly_element_2d_trans: not available in this build.");
}
void global_assembly_1d_trans(int) { fatalerror("global_assembly_1d_trans: not available in this build."); }
void assembly_solute_exchange_frac(int) { fatalerror("assembly_solute_exchange_frac: not available in this build."); }
void assembly_solute_exchange(int) { fatalerror("assembly_solute_exchange: not available in this build."); }
void assembly_solute_exchange_dual(int) { fatalerror("assembly_solute_exchange_dual: not available in this build."); }
void assembly_atmosphere(int) { fatalerror("assembly_atmosphere: not available in this build."); }
void set_concentrations_transport_bc(int) {
    using namespace vr_data;
    if (nbc1tot > 0 || nbc2tot > 0 || nbc3tot > 0)
        fatalerror("set_concentrations_transport_bc: not available in this build.");
}
void bateman_bc() { fatalerror("bateman_bc: not available in this build."); }
void allocate_and_read_maptnw() { fatalerror("allocate_and_read_maptnw: not available in this build."); }
void get_conc_tnw(int, int) { fatalerror("get_conc_tnw: not available in this build."); }
void set_transport_bc3(int) { fatalerror("set_transport_bc3: not available in this build."); }
void set_transport_bc3frac(int) { fatalerror("set_transport_bc3frac: not available in this build."); }
void set_transport_bc2(int) { fatalerror("set_transport_bc2: not available in this build."); }
void flowbc_contribution_to_transport(int) {
    if (bc_data::nbc > 0) fatalerror("flowbc_contribution_to_transport: not available in this build.");
}
void setbc_trans(int) {
    if (bc_data::nbc > 0) fatalerror("setbc_trans: not available in this build.");
}
// Limits, reaction rates and the not-a-number stop come with the post-processing.
void transport_postprocessing() {}
void compute_initial_nodal_redox_capacity() {
    fatalerror("compute_initial_nodal_redox_capacity: not available in this build.");
}
void makesolutetempprofile1d(double) {
    if (solute_temp_profile.enabled || solute_temp_profile_dual.enabled)
        fatalerror("makesolutetempprofile1d: not available in this build.");
}
void mass_balance_transport(int) { fatalerror("mass_balance_transport: not available in this build."); }

}  // namespace tnw
