// Zone bulk heat capacity and the initial state from a uniform head: whether heat transport takes
// its bulk heat capacity per material zone (and its value), and the start fluid pressures or
// pressure heads below one uniform hydraulic head.
#include "velmora/setup/uniform_head_state.h"

#include "tnwcommon/error/error.h"
#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void zone_bulk_heat_capacity() {
    if (vd::itemperature <= 0) return;
    if (!(vd::constant_material && !vd::density)) {
        vd::constant_rhoc_b = false;
        return;
    }
    vd::constant_rhoc_b = true;
    check_alloc(vd::rhoc_b.allocate(vd::nzones_prop), "Zone bulk heat capacity array");
    for (int z = 1; z <= vd::nzones_prop; ++z) {
        const double phi = static_cast<double>(vd::por(z));
        // Solid density bdens / (1 - phi) times the solid fraction (1 - phi) times its specific heat.
        vd::rhoc_b(z) = phi * vd::c_l * vd::rho + (1.0 - phi) * (vd::bdens(z) / (1.0 - phi)) * vd::c_s(z);
    }
}

void initial_state_from_uniform_head() {
    const double h = vd::inithead;
    if (vd::initial_press_from_head) {
        const bool from_rhof = vd::density && vd::fluid_pressure && vd::irelconc == 0;
        if (vd::density) {
            for (int i = 1; i <= vd::nunk; ++i) vd::cnew(i) = vd::cold(i);
            if (from_rhof) update_fluid_properties();
        }
        for (int i = 1; i <= vd::nn; ++i) {
            const double d = h - vd::z(i);
            if (from_rhof)
                vd::hold(i) = d * vd::grav * vd::rhof(i);
            else if (vd::density)
                vd::hold(i) = d * (vd::rho * vd::grav) * (vd::cnew(i) * vd::gamdens / vd::cmax + 1.0);
            else
                vd::hold(i) = d * (vd::rho * vd::grav);
        }
    }
    if (vd::initial_psi_from_head)
        for (int i = 1; i <= vd::nn; ++i) vd::hold(i) = h - vd::z(i);
}

}  // namespace tnw
