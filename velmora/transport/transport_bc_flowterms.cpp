// Advective terms of the flow boundary conditions in the transport system of one species.
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bc_transport_mass.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/transport_bc_terms.h"

namespace tnw {

namespace vd = vr_data;

// Records of another equation, or with no active panel at sim_time, add nothing.
void flowbc_contribution_to_transport(int isp) {
    const bc_data::held_head_pass pass(bc_data::held_head_pass::assembly);
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_equation(b) != 1) continue;
        if (getbctimepanel(b, vd::sim_time) == 0) continue;
        // Held-head records go through their own routine, which reads the same flow data. They are
        // passed over for temperature when finite elements are used and spec_zero_conc_inflow is
        // off; for solutes and under control volumes they are taken.
        if (!bc_data::heldhead(bc_data::bc_type(b))) {
            bc_data::set_flowbc_contribution_to_transport(isp, bc_data::bc_flow(b));
        } else if (vd::spec_zero_conc_inflow || !vd::is_temperature(isp) || vd::cvolume) {
            bc_data::set_specheadbc_contribution_to_transport(isp, bc_data::bc_flow(b));
        }
    }
}

}  // namespace tnw
