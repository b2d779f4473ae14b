// Which cells take part in the mixing of a step, their order by falling ratio, their ratio
// classes and the class synchronisation; the vertical saturation of the overland cells.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/results.h"
#include "velmora/model/vr_data/surface.h"

namespace tnw::hmc_mod {

using stringhelpersmod::tostring_r8;

void determine_active_hmcs(hydraulicmixingcell& h, rt::Array<int>& active, int over_count, double over_max,
                           int& nactive) {
    int na = 0, total = 0, nminvol = 0, nrelerr = 0, nratio = 0;
    double maxrel = 0.0;
    const double dt = ifm::dt();
    for (int d = 1; d <= ifm::ndomains(); ++d)
        for (int j = 1; j <= ifm::numnodes(d); ++j) {
            int v = ifm::unknown(d, j);
            int z = h.node_zone(v);
            if (z == 0) continue;  // outside every zone: not part of the analysis
            if (h.zone_fixed(z)) continue;
            double s = ifm::storagenew(d, v);
            ++total;
            bool off = false;
            if (s < h.min_volume) {
                h.reset_reason(v) = 7;
                ++nminvol;
                off = true;
            } else {
                double r = std::abs(dt * ifm::balance(d, v) / s);
                if (r < h.rel_error_volume) {
                    if (h.max_ratio >= h.HMC_ratio_arr(v)) {
                        h.reset_reason(v) = 0;
                        active(++na) = v;
                    } else {
                        h.reset_reason(v) = 6;
                        ++nratio;
                        off = true;
                    }
                } else {
                    h.reset_reason(v) = 2;
                    ++nrelerr;
                    if (r > maxrel) maxrel = r;
                    off = true;
                }
            }
            if (off) {
                h.node_zone(v) = 0;
                if (h.frac_reset_on) fraction_reset(h, v);
            }
        }
    nactive = na;
    // The list is written up to na; the rest of it is cleared.
    std::fill(active.data() + na, active.data() + active.size(), 0);

    if (nrelerr > 0)
        echo(" Relative error criteria not met!!! @ " + std::to_string(nrelerr) +
             " nodes\n Maximum relative error " + tostring_r8(maxrel) +
             " >= " + tostring_r8(h.rel_error_volume));
    if (nminvol > 0) echo(" Minimum volume criteria not met!!! @ " + std::to_string(nminvol) + " nodes");
    if (nratio > 0) echo(" HMC not flowing or ponding!!! @ " + std::to_string(nratio) + " nodes");
    if (over_count > 0)
        echo(" Maximum HMC ratio exceeded!!! @ " + std::to_string(over_count) +
             " nodes\n Maximum HMC ratio " + tostring_r8(over_max) + " > " + tostring_r8(h.ratio_cutoff));
    echo(" HMC active @ " + std::to_string(na) + " / " + std::to_string(total) +
         " nodes\n Maximum HMC ratio @ active nodes = " + tostring_r8(h.max_ratio));

    h.hmc_info.maxratioactive = h.max_ratio;
    h.hmc_info.activenodes = na;
    h.hmc_info.totalnodes = total;
    h.hmc_info.ratiocutnodes = over_count;
    h.hmc_info.volrelerrornodes = nrelerr;
    h.hmc_info.minvolumenodes = nminvol;
    if (over_count > 0) h.hmc_info.maxratiocut = std::min(over_max, std::numeric_limits<double>::max());
}

void active_node_reorder(hydraulicmixingcell& h, int n, rt::Array<int>& active) {
    if (!(h.max_ratio > 1.0) || n < 2) return;
    // Falling ratio; cells of equal ratio keep their order. A merge sort, since the lists of
    // large models make the quadratic insertion sort far too slow.
    // A list already in that order (all ratios equal, say) stays as it is. The sort runs over
    // (ratio, cell) pairs, so that it reads no ratio through the cell number.
    auto falling = [&](int a, int b) { return h.HMC_ratio_arr(a) > h.HMC_ratio_arr(b); };
    if (std::is_sorted(active.data(), active.data() + n, falling)) return;
    auto& w = h.order_work;
    w.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<std::size_t>(i)] = {h.HMC_ratio_arr(active(i + 1)), active(i + 1)};
    std::stable_sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < n; ++i) active(i + 1) = w[static_cast<std::size_t>(i)].second;
}

void hmc_ratio_classes(hydraulicmixingcell& h, int& nclass, int nactive, const rt::Array<int>& active) {
    h.class_count.assign(static_cast<std::size_t>(std::max(nclass, 0)), 0);
    h.ratio_class.fill(0);
    int above = 0;
    for (int i = 1; i <= nactive; ++i) {
        int v = active(i);
        int c = 0;
        for (int k = 1; k <= nclass && c == 0; ++k)
            if (static_cast<double>(rclass_of(k)) >= h.HMC_ratio_arr(v)) c = k;
        // A cell above the largest class is mixed in the sub-steps of the top class.
        if (c == 0 && nclass >= 1) {
            c = nclass;
            ++above;
        }
        if (c == 0) continue;
        h.ratio_class(v) = c;
        h.HMC_ratio_arr(v) = rclass_of(c);
        ++h.class_count[static_cast<std::size_t>(c - 1)];
    }
    if (above > 0)
        warningmsg("HMC: " + std::to_string(above) + " active cells have a ratio above the largest class " +
                   std::to_string(rclass_of(nclass)) + " and are mixed in its sub-steps.");
    while (nclass > 1 && h.class_count[static_cast<std::size_t>(nclass - 1)] == 0) --nclass;
    for (int k = 1; k <= nclass; ++k) {
        std::string ks = std::to_string(k);
        if (ks.size() < 2) ks.insert(0, 2 - ks.size(), ' ');
        echo(" class # " + ks + " nodes: " + std::to_string(h.class_count[static_cast<std::size_t>(k - 1)]));
    }
}

int number_of_classes(double max_ratio, int class_limit) {
    for (int m = 1; m <= 31; ++m)
        if ((m < 31 && rclass_of(m + 1) > class_limit) || max_ratio <= rclass_of(m)) return m;
    return 0;
}

void determine_sat_for_rm(double cutoff, rt::Array<bool>& flags) {
    namespace vd = vr_data;
    flags.fill(true);
    for (int i = 1; i <= vd::nnolf && i <= flags.size(); ++i) {
        int p = vd::link_olf2pm(i);
        for (int j = 1; j <= vd::nn; ++j)
            if (vd::x(j) == vd::x(p) && vd::y(j) == vd::y(p) && vd::satpm_nod_old(j) < cutoff) {
                flags(i) = false;
                break;
            }
    }
}

}  // namespace tnw::hmc_mod
