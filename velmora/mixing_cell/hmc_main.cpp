// The step driver of the mixing cells: volumes, balance summary, active cells, ratio classes,
// the sub-step loop, the error check and the step's output files.
#include <cmath>
#include <cstdio>
#include <string>

#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/mixing_cell/hmc_model.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/time.h"

namespace tnw::hmc_mod {

namespace {

// A step refused after the analysis ran is solved again from the same start: its mixing then
// starts again from the fractions of that start. True when the fractions of this step's start
// are still to be kept (the caller copies each cell's before anything changes them).
bool keep_step_start(hydraulicmixingcell& h) {
    if (h.have_step_start && h.step_time == vr_data::cur_time && h.frac_step_start.size() == h.frac.size()) {
        std::copy(h.frac_step_start.data(), h.frac_step_start.data() + h.frac.size(), h.frac.data());
        return false;
    }
    if (!h.frac_step_start.allocated() || h.frac_step_start.size() != h.frac.size())
        check_alloc(h.frac_step_start.allocate(h.frac.size(1), h.frac.size(2)), "hmc frac array");
    h.step_time = vr_data::cur_time;
    h.have_step_start = true;
    return true;
}

// Sizes a of n entries unless it has them: the arrays of a step keep their storage.
void ensure_size(rt::Array<int>& a, int n, const char* what) {
    if (!a.allocated() || a.size() != n) check_alloc(a.allocate(n), what);
}

// One plane of offered fractions for each class an active cell is in (the one class of method
// 3). Nothing is seeded: a cell offers its fractions until its first sub-step writes its block.
void prepare_planes(hydraulicmixingcell& h, int nclass) {
    h.plane_of_class.fill(0);
    h.nplanes = 0;
    for (int k = 1; k <= nclass; ++k)
        if (h.substep_method == 3 || h.class_count[static_cast<std::size_t>(k - 1)] > 0)
            h.plane_of_class[static_cast<std::size_t>(k - 1)] = ++h.nplanes;
    auto& p = h.subtime_fractions;
    if (!p.allocated() || p.size(1) != h.nfrac_used || p.size(2) != h.nplanes || p.size(3) != h.nnodes)
        check_alloc(p.allocate(h.nfrac_used, h.nplanes, h.nnodes), "hmc subtime fractions array");
}

void subtime_loop(hydraulicmixingcell& h, int& nactive, int nclass, double& max_err, int& max_err_node) {
    const int method = h.substep_method;
    double progress = 0.0;
    double threshold = 0.0;
    long long left = h.cells_left - 1;  // the list is checked once before the first sweep
    while (true) {
        if (nclass > 1 && progress >= threshold) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%6.2f", progress * 100.0);
            screen(std::string(" Sub calc progress ") + buf + "%");
            threshold += 0.1;
        }
        // Cells out of the analysis leave the list, in order; only a sub-step takes one out.
        if (h.cells_left != left) {
            left = h.cells_left;
            int kept = 0;
            for (int k = 1; k <= nactive; ++k)
                if (h.node_zone(h.active_nodes(k)) != 0) h.active_nodes(++kept) = h.active_nodes(k);
            for (int k = kept + 1; k <= nactive; ++k) h.active_nodes(k) = 0;
            nactive = kept;
        }
        if (nactive == 0) break;
        bool more = false;
        if (method == 3) {
            int n = h.active_nodes(1);
            more = h.sub_calc_arr(n) <= h.loop_num_arr(n) + 1;
        } else {
            for (int k = 1; k <= nactive && !more; ++k) {
                int n = h.active_nodes(k);
                if (method == 2 && h.zone_fixed(h.node_zone(n))) continue;
                more = h.sub_calc_arr(n) <= h.loop_num_arr(n) + 1;
            }
        }
        if (!more) break;

        bool exit = false;
        for (int k = 1; k <= nactive && !exit; ++k) {
            int n = h.active_nodes(k);
            if (h.node_zone(n) == 0 || h.sub_calc_arr(n) > h.loop_num_arr(n) + 1) continue;
            int d = h.node_domain_link(n);
            int s = h.sub_calc_arr(n);
            do {
                if (h.node_zone(n) == 0) break;
                if (k == 1) progress = (s - 1) * h.dt_ratio_arr(n);
                if (method == 2 && k < nactive) {
                    int c = h.ratio_class(n);
                    int c2 = h.ratio_class(h.active_nodes(k + 1));
                    if (c2 != c) exit = true;
                    if (c2 < c) exit = !class_check(c, s, c2);
                }
                ghmc_sub(h, n, d, max_err, max_err_node, s, h.dt_ratio_arr(n), h.loop_num_arr(n),
                         h.dt_ratio_end_arr(n), nclass);
                ++h.sub_calc_arr(n);
                if (method != 1) break;
                ++s;
            } while (s <= h.loop_num_arr(n) + 1);
        }
    }
    if (threshold <= 1.0) screen(" Sub calc progress 100.00%");
}

}  // namespace

void hydraulicmixingcell::hmc_main(int hmciter) {
    hydraulicmixingcell& h = *this;
    const bool keep_start = keep_step_start(h);

    h.max_ratio = 0.0;
    // flux_vol writes every volume of the cells it visits and clears those of the cells it leaves
    // out that the last step wrote: the volume arrays are not cleared whole.
    h.bc_vol.clear();
    h.nfrac_used = h.nfrac;

    h.hmc_info.hmcinfoclear();
    hmc_debug(h, hmciter);

    if (h.any_runoff_split())
        for (int i = 1; i <= ifm::ndomains(); ++i)
            if (ifm::is_olf(i)) {
                int n = ifm::numnodes(i);
                if (!h.vertically_saturated.allocated())
                    check_alloc(h.vertically_saturated.allocate(n), "hmc vertically saturated array");
                determine_sat_for_rm(h.saturation_cutoff, h.vertically_saturated);
                if (!h.ponding.allocated()) check_alloc(h.ponding.allocate(n), "hmc ponding array");
                h.ponding.fill(0.0);
                break;
            }

    echo(" Evaluate HMC fluid mass balance");
    int over_count = 0;
    double over_max = 0.0;
    // Every cell belongs to exactly one domain (checked at set-up): the pass over the domains
    // starts each cell's step, keeping its fractions and clearing what the last step left in it,
    // just before its volumes.
    const std::int64_t nf = h.frac.size(2);
    for (int i = 1; i <= ifm::ndomains(); ++i)
        for (int j = 1; j <= ifm::numnodes(i); ++j) {
            const int u = ifm::unknown(i, j);
            if (keep_start) {
                const double* f = h.frac.data() + (u - 1) * nf;
                std::copy(f, f + nf, h.frac_step_start.data() + (u - 1) * nf);
            }
            h.node_zone(u) = h.node_zone_orig(u);
            h.reset_reason(u) = 0;
            h.loop_num_arr(u) = 0;
            h.HMC_ratio_arr(u) = 0.0;
            h.dt_ratio_arr(u) = 0.0;
            h.dt_ratio_end_arr(u) = 0.0;
            flux_vol(h, u, i, over_count, over_max);
        }

    echo(" Summary for nodal fluid mass balance");
    summary_nfmb(h);
    set_fixed_fraction(h);

    echo(" Determining active HMCs");
    int nactive = 0;
    determine_active_hmcs(h, h.active_nodes, over_count, over_max, nactive);
    std::copy(h.HMC_ratio_arr.begin(), h.HMC_ratio_arr.end(), h.HMC_ratio_arr_orig.begin());
    if (h.substep_method == 1 || h.substep_method == 2) active_node_reorder(h, nactive, h.active_nodes);

    int nclass = 0;
    if (h.substep_method == 3) {
        nclass = 1;
        prepare_planes(h, nclass);
        h.hmc_info.numberclasses = 1;
    } else if (h.substep_method == 2) {
        nclass = number_of_classes(h.max_ratio, h.class_limit);
        if (nclass == 0) fatalerror("HMC ratio exceeds maximum ratio class.");
        ensure_size(h.ratio_class, h.nnodes, "hmc ratio class array");
        hmc_ratio_classes(h, nclass, nactive, h.active_nodes);
        h.hmc_info.numberclasses = nclass;
        echo(" The number of classes is " + std::to_string(nclass));
        prepare_planes(h, nclass);
    } else {
        h.hmc_info.numberclasses = 0;
    }

    if (nactive == 0 || h.active_nodes(1) == 0) {
        warningmsg("All HMCS are inactive.");
    } else {
        for (int k = 1; k <= nactive; ++k) {
            int n = h.active_nodes(k);
            int& loops = h.loop_num_arr(n);
            double& dtr = h.dt_ratio_arr(n);
            if (h.substep_method == 2) {
                int c = h.ratio_class(n);
                loops = rclass_of(c) - 1;
                dtr = 1.0 / rclass_of(c);
            } else {
                double r = h.substep_method == 1 ? h.HMC_ratio_arr(n) : h.max_ratio;
                loops = static_cast<int>(std::trunc(r));
                dtr = loops == 0 ? 1.0 : 1.0 / r;
            }
            h.dt_ratio_end_arr(n) = 1.0 - loops * dtr;
        }
        h.mix_in.clear();
        for (int k = 1; k <= nactive; ++k) {
            int n = h.active_nodes(k);
            gather_inflows(h, n, h.node_domain_link(n));
        }
        ensure_size(h.sub_calc_arr, h.nnodes, "hmc sub_calc_arr array");
        h.sub_calc_arr.fill(1);

        double max_err = 0.0;
        int max_err_node = 0;
        subtime_loop(h, nactive, nclass, max_err, max_err_node);

        h.hmc_info.maxhmcerror = max_err;
        if (max_err <= h.error_cutoff) {
            h.hmc_info.hmcerrornodes = 0;
        } else {
            int nerr = 0;
            for (int v = 1; v <= h.nnodes; ++v)
                if (h.reset_reason(v) == 5) ++nerr;
            h.hmc_info.hmcerrornodes = nerr;
            using stringhelpersmod::tostring_r8;
            echo(" HMC error criteria not met!!! @ " + std::to_string(nerr) + " nodes\n Maximum HMC error " +
                 tostring_r8(max_err) + " > " + tostring_r8(h.error_cutoff) + " @ node " +
                 std::to_string(max_err_node));
        }
    }

    echo(" Writing output files for HMC");
    writehmcinfofile(h);
    if (h.use_output_zones) hmc_output(h);
    if (h.use_downward_flux) downward_flux_output(h, hmciter);
    if (vr_data::do_output || vr_data::debug_do_output) {
        echo(" Writing HMC nodal data to file");
        ++h.output_count;
        for (int i = 1; i <= ifm::ndomains(); ++i) savehmcfractions(h, i, vr_data::sim_time);
        if (h.use_downward_flux) save_downward_flux_elemental(h);
    }

    // The class planes, the classes and the sub-step counters keep their storage for the next step.
}

}  // namespace tnw::hmc_mod
