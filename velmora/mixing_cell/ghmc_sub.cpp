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

void gather_inflows(hydraulicmixingcell& h, int n, int d) {
    hydraulicmixingcell::MixCell& C = h.mix_cell[static_cast<std::size_t>(n - 1)];
    C.s0 = ifm::storageold(d, n);
    C.s1 = ifm::storagenew(d, n);
    C.vout = h.Vout(n);
    C.first = static_cast<int>(h.mix_in.size());
    // Neighbours that do not flow into the cell hold volume 0 and add nothing, as do exchange
    // connections of zero or negative volume.
    const int nnb = ifm::numneighbors(d, n);
    for (int i = 1; i <= nnb; ++i) {
        const int w = ifm::neighbor(d, n, i);
        const double vol = h.Vin_adj(n, i);
        if (w > 0 && vol != 0.0) h.mix_in.push_back({w, vol});
    }
    C.nnb = static_cast<int>(h.mix_in.size()) - C.first;
    const int nx = ifm::numexch(d, n);
    for (int j = 1; j <= nx; ++j) {
        const double vol = h.Vexch(n, j);
        if (vol > 0.0) h.mix_in.push_back({ifm::exchconnection(d, n, j), vol});
    }
    C.nex = static_cast<int>(h.mix_in.size()) - C.first - C.nnb;
    const bool* relabel = h.frac_relabel.data();
    h.mix_relabel = std::find(relabel, relabel + h.nfrac_used, true) != relabel + h.nfrac_used;
}

namespace {

// Adds the fractions p of a sender, times vol, to V: fraction l to V(l), or to V(l + shift)
// where frac_relabel(l) is set (relabel: some fraction is relabelled).
inline void add_inflow(const hydraulicmixingcell& h, double* __restrict V, const double* __restrict p,
                       double vol, int nf, bool relabel, int shift) {
    if (!relabel) {
        for (int l = 0; l < nf; ++l) V[l] += p[l] * vol;
        return;
    }
    for (int l = 1; l <= nf; ++l) V[(h.frac_relabel(l) ? l + shift : l) - 1] += p[l - 1] * vol;
}

}  // namespace

void ghmc_sub(hydraulicmixingcell& h, int n, int, double& max_err, int& max_err_node, int b, double m, int N,
              double m_end, int nclass) {
    const int nf = h.nfrac_used;
    double* __restrict V = h.mix_v.data();
    // g: the fractions of the outflowing water, then the cell's new fractions.
    double* __restrict g = h.mix_g.data();
    for (int l = 0; l < nf; ++l) V[l] = 0.0;
    const bool relabel = h.mix_relabel;

    const int method = h.substep_method;
    // Composition of the inflowing water: the senders' fractions under method 1, otherwise what
    // they offer to this cell's class: its plane for a sender mixed in the step already, else
    // the sender's fractions.
    const double* fr = h.frac.data();
    const std::int64_t fstride = h.frac.size(2);
    const std::int64_t block = static_cast<std::int64_t>(nf) * h.nplanes;
    const double* plane = nullptr;
    const int* sub = h.sub_calc_arr.data();
    FracView src{fr, fstride, 1};
    if (method != 1) {
        int c = method == 2 ? h.ratio_class(n) : 1;
        plane = h.subtime_fractions.data() + static_cast<std::int64_t>(h.plane_of_class[c - 1] - 1) * nf;
        src = FracView{plane, block, 1, sub, fr, fstride};
    }
    auto sender = [&](int w) {
        if (plane != nullptr && sub[w - 1] > 1) return plane + static_cast<std::int64_t>(w - 1) * block;
        return fr + static_cast<std::int64_t>(w - 1) * fstride;
    };

    const hydraulicmixingcell::MixCell& C = h.mix_cell[static_cast<std::size_t>(n - 1)];
    const hydraulicmixingcell::MixInflow* in = h.mix_in.data() + C.first;
    for (int i = 0; i < C.nnb; ++i) add_inflow(h, V, sender(in[i].sender), in[i].vol, nf, relabel, 2);
    for (int j = C.nnb; j < C.nnb + C.nex; ++j)
        add_inflow(h, V, sender(in[j].sender), in[j].vol, nf, relabel, 4);
    for (int p = h.bc_first(n); p < h.bc_first(n) + h.bc_count(n); ++p) {
        const auto& e = h.bc_vol[static_cast<std::size_t>(p)];
        if (e.vin > 0.0) updatevolfrominflowbc(h, n, e.k, e.frac, e.vin, src, V, 1);
    }

    const double s0 = C.s0;
    const double s1 = C.s1;
    const double sa = s0 + (s1 - s0) * (b - 1) * m;
    const double sb = s0 + (s1 - s0) * b * m;
    enum { first, middle, final } stage = b == N + 1 ? final : (b == 1 ? first : middle);

    double* __restrict f = h.frac.data() + static_cast<std::int64_t>(n - 1) * h.frac.size(2);
    double* __restrict seed = h.mix_seed.data();
    if (method == 2 && b == 1)
        for (int l = 0; l < nf; ++l) seed[l] = f[l];
    if (h.modified_mixing_cell) {
        for (int l = 0; l < nf; ++l) g[l] = f[l];
    } else if (h.simple_mixing_cell) {
        double t = 0.0;
        for (int l = 0; l < nf; ++l) t += V[l];
        for (int l = 0; l < nf; ++l) {
            double fl = f[l];
            double v = V[l];
            if (stage == first)
                g[l] = (fl * s0 + v * m) / (t * m + s1);
            else if (stage == middle)
                g[l] = (fl * sa + v * m) / (t * m + sb);
            else
                g[l] = (fl * sa + v * m_end) / (t * m_end + sb);
        }
    }

    // The new fractions: (flow m + f s0) / sb in the first sub-step, (flow m + f sa) / sb in a
    // middle one and (flow m_end + f sa) / s1 in the last, flow = g vout + V.
    const double vout = C.vout;
    const double mk = stage == final ? m_end : m;
    const double sk = stage == first ? s0 : sa;
    const double dk = stage == final ? s1 : sb;
    for (int l = 0; l < nf; ++l) {
        const double fl = ((g[l] * vout + V[l]) * mk + f[l] * sk) / dk;
        f[l] = fl;
        g[l] = fl;
    }
    double sum = 0.0;
    for (int l = 0; l < nf; ++l) sum += f[l];
    double e = nf > 0 ? std::abs(1.0 - sum) : 1.0;
    if (stage == final && e > max_err) {
        max_err = e;
        max_err_node = n;
    }
    if (h.frac_reset_on && e > h.error_cutoff) {
        fraction_reset(h, n);
        h.node_zone(n) = 0;
        h.reset_reason(n) = 5;
        ++h.cells_left;
        for (int l = 0; l < nf; ++l) g[l] = f[l];
    }

    if (method == 1) return;
    // The offered fractions, updated in place: under method 2 a class the cell meets at this
    // sub-step offers the mean over the sub-steps so far (from the fractions the cell started
    // the step with), the others the new fractions.
    double* __restrict own = h.subtime_fractions.data() + static_cast<std::int64_t>(n - 1) * block;
    if (method == 2 && h.node_zone(n) == 0) {
        for (int k = 0; k < h.nplanes; ++k)
            for (int l = 0; l < nf; ++l) own[k * nf + l] = l == 0 ? 1.0 : 0.0;
        return;
    }
    const int c = method == 2 ? h.ratio_class(n) : 0;
    for (int k = 1; k <= nclass; ++k) {
        const int pk = h.plane_of_class[static_cast<std::size_t>(k - 1)];
        if (pk == 0) continue;
        double* __restrict o = own + static_cast<std::int64_t>(pk - 1) * nf;
        if (method == 2 && class_check(c, b, k)) {
            if (b == 1)
                for (int l = 0; l < nf; ++l) o[l] = (seed[l] + g[l]) / 2;
            else
                for (int l = 0; l < nf; ++l) o[l] = (b * o[l] + g[l]) / (b + 1);
        } else {
            for (int l = 0; l < nf; ++l) o[l] = g[l];
        }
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
         "\n Avg. flow error = " + tostring_r8(avgflow) +
         "\n Avg. volume rel error = " + tostring_r8(avgrel));
    h.hmc_info.maxflowerror = maxflow;
    h.hmc_info.avgflowerror = avgflow;
    h.hmc_info.maxvolrelerror = maxrel;
    h.hmc_info.avgvolrelerror = avgrel;
}

}  // namespace tnw::hmc_mod
