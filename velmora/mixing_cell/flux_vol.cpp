// Nodal flux volumes of a mixing cell: inflow by fraction, outflow, boundary and exchange volumes
// and the mixing ratio of the step; the removal of an entry of the active list.
#include <algorithm>
#include <cmath>
#include <string>

#include "velmora/bc/bc_data.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/echo.h"

namespace tnw::hmc_mod {

namespace {

// Clears the volumes of cell u that the last step wrote, when this step leaves u out.
void clear_volumes(hydraulicmixingcell& h, int u) {
    // The flag drops to 0 after clearing, so a cell that stays outside every zone costs one test
    // per step, not another pass over its arrays.
    if (!h.vol_written(u)) return;
    h.vol_written(u) = 0;
    for (std::int64_t l = 1; l <= h.Vin.size(2); ++l) h.Vin(u, l) = 0.0;
    for (std::int64_t j = 1; j <= h.Vin_adj.size(2); ++j) h.Vin_adj(u, j) = 0.0;
    for (std::int64_t j = 1; j <= h.Vexch.size(2); ++j) h.Vexch(u, j) = 0.0;
    h.Vout(u) = 0.0;
    // A count of 0 is enough to hide the cell's entries in bc_vol: ghmc_sub loops over bc_count
    // entries from bc_first, so bc_first may keep its old value.
    h.bc_count(u) = 0;
}

}  // namespace

// Positive fluxes enter the cell and negative ones leave it, so Vout ends up zero or negative. The
// call must come before gather_inflows, which reads Vin_adj, Vexch and Vout, and before
// determine_active_hmcs, which compares the ratio set here with max_ratio.
void flux_vol(hydraulicmixingcell& h, int u, int d, int& over_count, double& over_max) {
    const int z = h.node_zone(u);
    if (z == 0) {  // a cell outside every zone is left out of the analysis
        clear_volumes(h, u);
        return;
    }
    // Every volume of u is written below, none added to what the last step left: nothing is
    // cleared beforehand. The inflow by fraction is summed in vin and stored at the end.
    h.vol_written(u) = 1;
    const int nf = h.nfrac;
    // mix_v is scratch space shared with ghmc_sub, so its contents do not outlast the call; the
    // copy into Vin near the end is what remains.
    double* vin = h.mix_v.data();
    for (int l = 0; l < nf; ++l) vin[l] = 0.0;
    const double dt = ifm::dt();
    const bool fixed = h.zone_fixed(z);
    const bool* rl = h.frac_relabel.data();
    const bool relabel = std::find(rl, rl + nf, true) != rl + nf;
    double fsum = 0.0;
    // fsum scales the outflow and also the storages in the modified ratio, so it cancels there for
    // the outflow.
    for (int l = 1; l <= nf; ++l) fsum += h.frac(u, l);

    const int nnb = ifm::numneighbors(d, u);
    double q_out = 0.0;
    for (int j = 1; j <= nnb; ++j) {
        double q = ifm::neighborflux(d, u, j);
        if (q < 0.0) q_out += q;
    }
    // ponding is indexed by node, not by unknown, and takes the summed outflow rate before dt is
    // applied.
    if (ifm::is_olf(d) && h.ponding.allocated() && h.any_runoff_split()) h.ponding(ifm::node(d, u)) = q_out;
    h.Vout(u) = dt * q_out;
    double vout_tot = fsum * dt * q_out;

    for (int j = 1; j <= nnb; ++j) {
        double q = ifm::neighborflux(d, u, j);
        // Written as a negation so that a NaN flux also ends up as volume 0, which gather_inflows
        // skips.
        if (!(q > 0.0)) {
            h.Vin_adj(u, j) = 0.0;
            continue;
        }
        h.Vin_adj(u, j) = dt * q;
        int v = ifm::neighbor(d, u, j);
        // The volume is already stored, but without a sending cell or any fractions there is
        // nothing to split.
        if (v <= 0 || nf == 0) continue;
        const double* fv = &h.frac(v, 1);
        // A relabelled fraction l from a neighbour is booked under l + 2, and one from an exchange
        // connection under l + 4: fraction 1 arrives as 3 or as 5. ghmc_sub uses the same shifts,
        // so both places must change together.
        if (relabel)
            for (int l = 1; l <= nf; ++l) vin[(h.frac_relabel(l) ? l + 2 : l) - 1] += fv[l - 1] * dt * q;
        else
            for (int l = 0; l < nf; ++l) vin[l] += fv[l] * dt * q;
    }
    double vin_tot = 0.0;
    for (int l = 0; l < nf; ++l) vin_tot += vin[l];

    // bc_vol is one list for all cells. The entries of u must lie in one unbroken run, so no other
    // cell may append between here and the setting of bc_count.
    h.bc_first(u) = static_cast<int>(h.bc_vol.size());
    const int nx = ifm::numexch(d, u);
    if (!fixed) {
        // Conditions that do not act at u have flux 0 and add nothing.
        ifm::indexbcs(d);
        const int nb = ifm::numbcs(d, u);
        for (int j = 1; j <= nb; ++j) {
            const int k = ifm::bcat(d, u, j);
            double q = ifm::bcflux(d, u, k);
            double w = dt * q;
            if (q > 0.0) {
                // f is 0 when no fraction matches; the volume then still counts in vin_tot but is
                // added to no fraction.
                const int f = get_frac_number(h, u, k, ifm::bcname_padded(k));
                h.bc_vol.push_back({k, f, w, 0.0});
                vin_tot += w;
                updatevolfrominflowbc(h, u, k, f, w, FracView{h.frac.data(), h.frac.size(2), 1}, vin, 1);
            } else {
                // A zero flux lands here too. With vin 0 the entry is passed over by ghmc_sub.
                h.bc_vol.push_back({k, 0, 0.0, w});
                h.Vout(u) += w;
                vout_tot += fsum * w;
            }
        }
        for (int j = 1; j <= nx; ++j) {
            double q = ifm::exchflux(d, u, j);
            double w = dt * q;
            h.Vexch(u, j) = w;
            if (q <= 0.0) {
                h.Vout(u) += w;
                vout_tot += fsum * w;
            } else {
                int v = ifm::exchconnection(d, u, j);
                for (int l = 1; l <= nf; ++l) {
                    double x = h.frac(v, l) * w;
                    vin[(h.frac_relabel(l) ? l + 4 : l) - 1] += x;
                    vin_tot += x;
                }
            }
        }
    } else {
        for (int j = 1; j <= nx; ++j) h.Vexch(u, j) = 0.0;
    }
    h.bc_count(u) = static_cast<int>(h.bc_vol.size()) - h.bc_first(u);
    for (int l = 1; l <= nf; ++l) h.Vin(u, l) = vin[l - 1];
    if (fixed) return;
    const double s1 = ifm::storagenew(d, u);
    const double s0 = ifm::storageold(d, u);
    vin_tot = std::abs(vin_tot);
    vout_tot = std::abs(vout_tot);
    if (h.modified_mixing_cell) {
        double a = fsum * s1;
        double b = fsum * s0;
        double r;
        // With fsum 1, s0 4, s1 2, inflow 6 and outflow 4 the ratio is max(6 / 2, 4 / 4) = 3. A
        // side without storage is left out, which avoids a division by zero.
        if (a > 0.0 && b > 0.0)
            r = std::max(vin_tot / a, vout_tot / b);
        else if (a > 0.0)
            r = vin_tot / a;
        else if (b > 0.0)
            r = vout_tot / b;
        else
            r = 1.0;
        h.HMC_ratio_arr(u) = std::max(r, 1.0);
    } else if (h.simple_mixing_cell) {
        double a = fsum * s1;
        h.HMC_ratio_arr(u) = vin_tot / a > vout_tot / a ? vin_tot / s1 : vout_tot / s1;
    }

    // Cells already marked with a reason neither count as cut off nor raise max_ratio. A cell
    // above the cutoff does not raise it either, so it cannot enlarge the number of sub-steps for
    // the others.
    if (h.reset_reason(u) == 0) {
        double r = h.HMC_ratio_arr(u);
        if (r > h.ratio_cutoff) {
            ++over_count;
            over_max = std::max(over_max, r);
            h.reset_reason(u) = h.ratio_cut_flag ? 8 : 4;
            if (h.frac_reset_on) fraction_reset(h, u);
        } else if (r > h.max_ratio) {
            h.max_ratio = r;
        }
    }
    if (h.HMC_ratio_arr(u) == 0.0) echo(" HMC ratio zero @ node " + std::to_string(u));
}

// Serves both flux_vol, with the stored fractions, and ghmc_sub, with the fractions the senders
// offer in a sub-step. The result is added to inflow, whose fractions lie stride apart.
void updatevolfrominflowbc(hydraulicmixingcell& h, int, int k, int f, double w, FracView fractions,
                           double* inflow, std::int64_t stride) {
    if (ifm::bctype(k) == bct::fluxnodaloutlet && h.outlet_inflow_mix) {
        // The inflow carries the mix of the water that leaves through the outlet condition.
        int g = static_cast<int>(bc_data::bc_parameters(1, k));
        if (g < 1 || g > ifm::nbc()) return;
        int code = bc_data::bc_domain(g);
        int dg = ifm::domain_of_code(code);
        // nk is the node count of the inflow condition k, not of the outlet g: each inflow node
        // takes an equal share. An outlet flux of -6 with nk 3 gives 2 per node, times dt.
        int nk = bc_data::bc_nodelist(k).size;
        if (dg < 1 || nk <= 0) return;
        const auto& list = bc_data::bc_nodelist(g);
        const double dt = ifm::dt();
        for (int i = 1; i <= list.size; ++i) {
            int v = 0;
            pm_node_to_nunk(code, list.node(i), v);
            if (v < 1 || v > h.nnodes) continue;
            double q = std::max(-ifm::bcflux(dg, v, g), 0.0) / nk;
            if (q == 0.0) continue;
            for (int l = 1; l <= h.nfrac; ++l) inflow[(l - 1) * stride] += dt * q * fractions(v, l);
        }
        return;
    }
    if (f >= 1) inflow[(f - 1) * stride] += w;
}

// p is a position in the list, not a cell number. Later entries move up one place, which keeps the
// falling-ratio order: 7, 4, 9 with p = 1 becomes 4, 9, 0 and nactive 2. A caller walking forward
// must look at position p again.
void update_active_nodes(hydraulicmixingcell&, int& nactive, rt::Array<int>& list, int p) {
    if (nactive <= 0 || p < 1 || p > nactive) return;
    for (int i = p; i < nactive; ++i) list(i) = list(i + 1);
    list(nactive) = 0;
    --nactive;
}

}  // namespace tnw::hmc_mod
