// Switching of the Newton unknown between pressure head and saturation for the unknowns the model
// marks switchable (vr_data::change_prim); vr_data::sat_solve tells which one hnew holds.
#include "velmora/flow/primary_variable_switching.h"

#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

// Lets a Newton unknown be a pressure head or a saturation, with sat_solve(i) telling how to read
// hnew(i). A Newton update goes through update_switched_unknowns, which ends by letting
// set_primary_variable choose again; global_saturation_to_pressure undoes the switch. hnew and the
// flag must change together, or the value is read as the wrong quantity.
void set_primary_variable() {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i) {
        if (!change_prim(i)) continue;
        const int z = zone_node(i);
        if (sat_solve(i)) {
            const double s = hnew(i);
            if (s >= switch_t) {
                hnew(i) = pw_from_sw(z, s);
                sat_solve(i) = 0;
            }
            continue;
        }
        const double s = sw_from_pw(z, hnew(i));
        bool sw = s < switch_f;
        if (mprops_unsat_type(z) == unsat::pseudo_soil) sw = sw && s > 0.0;
        if (sw) {
            sat_solve(i) = 1;
            hnew(i) = s;
        }
    }
}

void update_switched_unknowns(double w) {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i) {
        const double d = delu(i);
        if (!sat_solve(i)) {
            hnew(i) += w * d;
            continue;
        }
        // The range test takes the full step, not the relaxed one: from 0.3 with d = -0.4 and w =
        // 0.5 it sees -0.1 and resets to just above swr, though the relaxed value would be 0.1.
        const double s = hnew(i) + d;
        if (s <= 0.0) {
            hnew(i) = swr(zone_node(i)) + 1.0e-4;
        } else if (s > 1.0) {
            hnew(i) = 1.0;
        } else {
            hnew(i) += w * d;
        }
    }
    set_primary_variable();
}

void global_saturation_to_pressure() {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i) {
        if (!sat_solve(i)) continue;
        hnew(i) = pw_from_sw(zone_node(i), hnew(i));
        sat_solve(i) = 0;
    }
}

}  // namespace tnw
