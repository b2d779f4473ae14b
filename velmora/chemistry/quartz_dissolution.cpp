// Quartz dissolution at porous-medium and fracture nodes: the quartz solubility at the node
// temperature, the activity coefficient of dissolved silica in a salt solution and the initial
// reactive surface area of the fracture walls.
#include "velmora/chemistry/quartz_dissolution.h"

#include <algorithm>

#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/chemistry/power.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

bool selected_fluid_density(std::string_view selector, int node, double& rho) {
    rho = vd::rho;
    if (!vd::density) return true;
    if (selector == "new") {
        rho = vd::rhof(node);
        return true;
    }
    if (selector == "old") {
        rho = vd::rhof_old(node);
        return true;
    }
    return false;
}

double qz_solubility(std::string_view selector, int node) {
    const double t = fluid_species_value(selector, vd::itemperature, node);
    return power(10.0, -1107.12 / (t + 273.15) - 0.0254);
}

double activity_coeff_silica(std::string_view selector, int node) {
    double t = 20.0;
    if (vd::itemperature > 0) {
        if (vd::isalt == 0) return 1.0;
        t = fluid_species_value(selector, vd::itemperature, node);
    }

    // Ca, Mg and Cl in kg, whatever their flags; negative values count as 0.
    double ca = 0.0, mg = 0.0, cl = 0.0;
    if (vd::isalt > 0) {
        ca = std::max(0.0, 0.001 * fluid_species_value(selector, vd::icalcium, node));
        mg = std::max(0.0, 0.001 * fluid_species_value(selector, vd::imagnesium, node));
        cl = std::max(0.0, 0.001 * fluid_species_value(selector, vd::ichloride, node));
    }

    double m_mg = 0.0, m_ca = 0.0, m_cl = 0.0;
    double rho = vd::rho;
    const bool have_density = selected_fluid_density(selector, node, rho);
    if (have_density) {
        m_mg = mg / (0.024305 * rho);
        m_ca = ca / (0.040078 * rho);
        m_cl = cl / (0.035453 * rho);
    }
    const double lg =
        (m_mg + m_ca) * (0.121 - 2.286e-4 * t - 3.091e-7 * t * t) + (0.07499 - 1.541e-4 * t) * m_cl;
    return power(10.0, lg);
}

double init_active_surface_area_fm(int node) {
    return 2.0 * vd::omega / (vd::rho * vd::nodal_ap(node));
}

}  // namespace tnw
