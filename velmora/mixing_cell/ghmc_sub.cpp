// One sub-step of the fraction mixing of a cell, and the summary of the nodal fluid balance of
// the step.
#include <algorithm>
#include <cmath>
#include <string>

#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/vr_data/echo.h"

namespace tnw::hmc_mod {

void ghmc_sub(hydraulicmixingcell& h, int n, int d, double& max_err, int& max_err_node, int b, double m, int N,
              double m_end, int nclass) {
    const int nf = h.nfrac_used;
    double* V = h.mix_v.data();
    double* g = h.mix_g.data();
    for (int l = 0; l < nf; ++l) V[l] = g[l] = 0.0;

    const int method = h.substep_method;
    // The offered fractions of a cell are one block (fraction, class), laid out as frac_old.
    const std::int64_t block = static_cast<std::int64_t>(nf) * nclass;
    if (method != 1 && block > 0)
        std::copy(&h.subtime_fractions(1, 1, n), &h.subtime_fractions(1, 1, n) + block, h.frac_old.data());
    // Composition of the inflowing water: the senders' fractions under method 1, otherwise the
    // plane of the offered fractions of this cell's class.
    FracView src{h.frac.data(), 1, h.frac.size(1)};
    if (method != 1) {
        int c = method == 2 ? h.ratio_class(n) : 1;
        src = FracView{h.subtime_fractions.data() + static_cast<std::int64_t>(c - 1) * nf, block, 1};
    }

    const int nnb = ifm::numneighbors(d, n);
    for (int i = 1; i <= nnb; ++i) {
        int w = ifm::neighbor(d, n, i);
        if (w <= 0) continue;
        double vol = h.Vin_adj(n, i);
        if (vol == 0.0) continue;
        for (int l = 1; l <= nf; ++l) V[(h.frac_relabel(l) ? l + 2 : l) - 1] += src(w, l) * vol;
    }
    const int nx = ifm::numexch(d, n);
    for (int j = 1; j <= nx; ++j) {
        double vol = h.Vexch(n, j);
        if (!(vol > 0.0)) continue;
        int w = ifm::exchconnection(d, n, j);
        for (int l = 1; l <= nf; ++l) V[(h.frac_relabel(l) ? l + 4 : l) - 1] += src(w, l) * vol;
    }
    for (int i = 0; i < h.bc_in_count(n); ++i) {
        const auto p = static_cast<std::size_t>(h.bc_in_first(n) + i);
        int k = h.bc_in_list[p];
        double vol = h.Vin_BC(n, k);
        if (vol > 0.0) updatevolfrominflowbc(h, n, k, h.bc_in_frac[p], vol, src, V, 1);
    }

    const double s0 = ifm::storageold(d, n);
    const double s1 = ifm::storagenew(d, n);
    const double sa = s0 + (s1 - s0) * (b - 1) * m;
    const double sb = s0 + (s1 - s0) * b * m;
    enum { first, middle, final } stage = b == N + 1 ? final : (b == 1 ? first : middle);

    if (h.modified_mixing_cell) {
        for (int l = 1; l <= nf; ++l) g[l - 1] = h.frac(n, l);
    } else if (h.simple_mixing_cell) {
        double t = 0.0;
        for (int l = 0; l < nf; ++l) t += V[l];
        for (int l = 1; l <= nf; ++l) {
            double f = h.frac(n, l);
            double v = V[l - 1];
            if (stage == first)
                g[l - 1] = (f * s0 + v * m) / (t * m + s1);
            else if (stage == middle)
                g[l - 1] = (f * sa + v * m) / (t * m + sb);
            else
                g[l - 1] = (f * sa + v * m_end) / (t * m_end + sb);
        }
    }

    const double vout = h.Vout(n);
    double sum = 0.0;
    for (int l = 1; l <= nf; ++l) {
        double& f = h.frac(n, l);
        double flow = g[l - 1] * vout + V[l - 1];
        if (stage == first)
            f = (flow * m + f * s0) / sb;
        else if (stage == middle)
            f = (flow * m + f * sa) / sb;
        else
            f = (flow * m_end + f * sa) / s1;
        sum += f;
    }
    double e = nf > 0 ? std::abs(1.0 - sum) : 1.0;
    if (stage == final && e > max_err) {
        max_err = e;
        max_err_node = n;
    }
    if (h.frac_reset_on && e > h.error_cutoff) {
        fraction_reset(h, n);
        h.node_zone(n) = 0;
        h.reset_reason(n) = 5;
    }

    if (method == 2) {
        if (h.node_zone(n) != 0) {
            int c = h.ratio_class(n);
            for (int k = 1; k <= nclass; ++k) {
                bool mean = class_check(c, b, k);
                for (int l = 1; l <= nf; ++l)
                    h.subtime_fractions(l, k, n) = mean ? (b * h.frac_old(l, k) + h.frac(n, l)) / (b + 1) : h.frac(n, l);
            }
        } else {
            for (int k = 1; k <= nclass; ++k)
                for (int l = 1; l <= nf; ++l) h.subtime_fractions(l, k, n) = l == 1 ? 1.0 : 0.0;
        }
    } else if (method == 3) {
        for (int k = 1; k <= nclass; ++k)
            for (int l = 1; l <= nf; ++l) h.subtime_fractions(l, k, n) = h.frac(n, l);
    }
}

void summary_nfmb(hydraulicmixingcell& h) {
    const double dt = ifm::dt();
    double maxflow = 0.0, maxrel = 0.0, sumflow = 0.0, sumrel = 0.0, nflow = 0.0, nrel = 0.0;
    int nodeflow = 1, noderel = 1;
    for (int v = 1; v <= h.nnodes; ++v) {
        int d = h.node_domain_link(v);
        if (d < 1) continue;
        double b = ifm::balance(d, v);
        double s = ifm::storagenew(d, v);
        double f = std::abs(b);
        double e = std::abs(dt * b);
        double r = e / s;
        if (r > maxrel) {
            maxrel = r;
            noderel = v;
        }
        if (f > maxflow) {
            maxflow = f;
            nodeflow = v;
        }
        if (e > 0.0) {
            sumrel += r;
            nrel += 1.0;
        }
        if (f > 0.0) {
            sumflow += f;
            nflow += 1.0;
        }
    }
    // A step without any error has nothing to average: its averages are 0.
    double avgflow = nflow > 0.0 ? sumflow / nflow : 0.0;
    double avgrel = nrel > 0.0 ? sumrel / nrel : 0.0;
    using stringhelpersmod::tostring_r8;
    echo(" Max. nodal flow error = " + tostring_r8(maxflow) + " @ node " + std::to_string(nodeflow) +
         "\n Max. nodal volume rel error = " + tostring_r8(maxrel) + " @ node " + std::to_string(noderel) +
         "\n Avg. flow error = " + tostring_r8(avgflow) + "\n Avg. volume rel error = " + tostring_r8(avgrel));
    h.hmc_info.maxflowerror = maxflow;
    h.hmc_info.avgflowerror = avgflow;
    h.hmc_info.maxvolrelerror = maxrel;
    h.hmc_info.avgvolrelerror = avgrel;
}

}  // namespace tnw::hmc_mod
