// Head and fluid-density values of the nodal result writer: the head of an unknown as the head
// result files hold it (with the point-water correction of a variable-density run), its freshwater
// head, and whether the fluid-density result is written.
#include "velmora/results/headvalues.h"

#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"

namespace tnw {

namespace {

// Density factor 1 + gamdens * c / cmax of unknown i from the relative-concentration species.
double relconc_factor(int i) {
    const double c = vr_data::cnew(static_cast<std::int64_t>(vr_data::irelconc - 1) * vr_data::nunk + i);
    return 1.0 + vr_data::gamdens * c / vr_data::cmax;
}

}  // namespace

double headpmoutput(int i) {
    const double h = vr_data::hnew(i);
    const int n = unknowntopmnode(i);
    const double z = vr_data::elev(n);
    if (!(vr_data::density && vr_data::saltwater_head_out)) {
        if (!vr_data::saturated) return h + z;
        // A fluid pressure is turned into a head as the freshwater head does, so that the head
        // result never carries a pressure.
        if (vr_data::fluid_pressure) return h / (vr_data::grav * vr_data::rho) + z;
        return h;
    }
    // Reference over local density: 1 / F with a relative-concentration density, else rho / rhof.
    double ratio;
    double local;
    if (vr_data::irelconc == 0) {
        local = vr_data::rhof(n);
        ratio = vr_data::rho / local;
    } else {
        const double f = relconc_factor(i);
        local = vr_data::rho * f;
        ratio = 1.0 / f;
    }
    if (vr_data::saturated) {
        if (vr_data::fluid_pressure) return h / (local * vr_data::grav) + z;
        return z + ratio * (h - z);
    }
    return ratio * h + z;
}

double freshwaterheadpm(int i) {
    const double h = vr_data::hnew(i);
    if (vr_data::saturated) {
        if (vr_data::fluid_pressure)
            return h / (vr_data::grav * vr_data::rho) + vr_data::elev(unknowntopmnode(i));
        return h;
    }
    return h + vr_data::elev(unknowntopmnode(i));
}

namespace save_nprop {

bool outputfluiddensity() {
    if (!vr_data::density) return false;
    if (!listedenabled("fluid_density")) return false;
    return vr_data::irelconc < 1 || vr_data::affects_fluid_props(vr_data::irelconc) != 0;
}

}  // namespace save_nprop

}  // namespace tnw
