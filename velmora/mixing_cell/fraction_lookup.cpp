// Which fraction the boundary inflow of a cell belongs to, the fixed-fraction zones and the reset
// of a cell to the first fraction.
#include <string>

#include "rt/text.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/unknowns.h"

namespace tnw::hmc_mod {

int find_fraction(const hydraulicmixingcell& h, std::string_view name) {
    std::string_view key = name;
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    for (int f = 1; f <= h.nfrac; ++f)
        if (h.frac_name[static_cast<std::size_t>(f - 1)] == key) return f;
    return 0;
}

int get_frac_number(const hydraulicmixingcell& h, int n, int k, std::string_view name) {
    int z = h.node_zone(n);
    if (z < 1) return 0;
    bool split = h.zone_runoff_split(z);
    if (!h.use_time_points && !split) return h.frac_lookup(std::int64_t(z - 1) * ifm::nbc() + k);

    // Built in one buffer reused from call to call: the flux volumes ask once a step per inflow.
    static std::string built;
    built.assign(h.zone_name[static_cast<std::size_t>(z - 1)]);
    built += '_';
    std::string_view b = name;
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    built += b;
    if (h.use_time_points) {
        double t = ifm::time();
        int ntp = static_cast<int>(h.time_points.size());
        int w = 1;
        if (ntp > 0 && t > h.time_points(1)) {
            w = ntp;  // a time after the last point stays in the last window
            for (int i = 2; i <= ntp; ++i)
                if (h.time_points(i - 1) < t && t <= h.time_points(i)) {
                    w = i;
                    break;
                }
        }
        built += "_t";
        built += vr_data::outputtimeindex(w);
    }
    if (split) {
        // Only the overland cells have a runoff mechanism.
        std::int64_t i = std::int64_t(n) - vr_data::olf_s + 1;
        if (vr_data::olf_s > 0 && h.vertically_saturated.allocated() && i >= 1 &&
            i <= h.vertically_saturated.size())
            built += h.vertically_saturated(i) ? "_se" : "_ie";
    }
    return find_fraction(h, built);
}

void fraction_reset(hydraulicmixingcell& h, int n) {
    for (int l = 1; l <= h.nfrac; ++l) h.frac(n, l) = 0.0;
    if (h.nfrac >= 1) h.frac(n, 1) = 1.0;
}

void set_fixed_fraction(hydraulicmixingcell& h) {
    for (int i = 1; i <= h.nfrac; ++i) {
        int z = h.frac_zone(i);
        if (z == 0 || !h.zone_fixed(z)) continue;
        for (int j = 1; j <= h.nnodes; ++j)
            if (h.node_zone(j) == z) {
                fraction_reset(h, j);
                h.frac(j, 1) = 0.0;
                h.frac(j, i) = 1.0;
            }
    }
}

}  // namespace tnw::hmc_mod
