// The flow drivers of the time loop: the solution of a steady or transient step, its failure
// handling and the post-processing of a converged flow state.
#include "velmora/control/flow_drivers.h"

#include <algorithm>
#include <cmath>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/balance/compute_flux.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/bc/setbc.h"
#include "velmora/control/timestep_control.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/flow_solution.h"
#include "velmora/flow/newton_loop_flow.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace tnw {

namespace {

// The linear, Picard or Newton solution chosen for the run, then the head constraints of
// constrained specified-flux faces.
void solve_flow() {
    using namespace vr_data;
    if (flow_equation_linearity == 1) {
        linear_flow_solution();
    } else if (flow_equation_linearity == 2) {
        if (nonlinear_flow_solution == 1) {
            picard_loop_flow();
        } else if (nonlinear_flow_solution == 2) {
            newton_loop_flow_solve();
        }
    }
    if (fflux_constrained_head) constrained_specified_flux(1);
}

void pause_on_failure() {
    if (vr_data::debug_pause_flow_convergence_loop)
        pause("DEBUG CONTROL: pause flow convergence loop, press a key to continue");
}

// Signed change of largest magnitude over the candidates, the first of equal magnitudes winning;
// best and node are left alone when no candidate changed.
template <class Change>
void strict_max(int first, int last, Change change, double& best, int& node) {
    double mag = std::fabs(best);
    for (int i = first; i <= last; ++i) {
        if (vr_data::ic(i)) continue;
        const double d = change(i);
        if (std::fabs(d) > mag) {
            mag = std::fabs(d);
            best = d;
            node = i;
        }
    }
}

}  // namespace

std::string flow_divergence_record() {
    using namespace vr_data;
    return rt::fmt("(2es23.15e3,2(es24.15e3,i10,i2),i3)", sim_time, delta, nrerror_delmax, nrerror_delnode,
                   unknowntodomainid(nrerror_delnode), nrerror_resmax, nrerror_resnode,
                   unknowntodomainid(nrerror_resnode), nrerror_code);
}

void driver_steady_flow() {
    using namespace vr_data;
    solution_failed = false;
    const bool fresh = restart_sim < 2;
    if (fresh) {
        echo("    Calculating steady-state flow solution...");
        solve_flow();
        if (reduce_delta != 0) {
            pause_on_failure();
            solution_failed = true;
            fatalerror("Steady-state flow solution failed.");
        }
    } else {
        // A continued run starts from the converged heads. Its boundary conditions are set at
        // them as the solve leaves them, so that the balance and the transport see the boundary
        // fluxes of that state; nothing is solved, and the heads stay those of the solution (the
        // conditions' rows write their held values into them).
        const bool first = first_nliter;
        const rt::Array<double> heads = hnew;
        first_nliter = false;
        set_matrix_flow();
        first_nliter = first;
        hnew = heads;
        skipmbalflowoutput = true;
    }
    mass_balance_flow();
    flow_postprocessing();
    if (fresh) {
        ss_flow_book_keep();
        flushmbalflowfilebuffers();
    }
    if (flux_limiter) find_upstream_node();
    time_case_flow = 1;
}

void driver_transient_flow() {
    using namespace vr_data;
    if (!density) echo("    Calculating transient flow solution...");
    solution_failed = false;
    reduce_delta = 0;
    solve_flow();
    if (redo_timestep) {
        screen("");
        screen(" !!!! REDO TIMESTEP - Constraint on second type BC exceeded !!!!");
        screen(rt::list_text(" Max difference : ", redo_max_diff, " at node: ", redo_node));
        screen(rt::list_text(" Head: ", hnew(redo_node)));
        screen(rt::list_text(" Constraint: ", hnew(redo_node) - redo_max_diff));
        echo(rt::list_text(" REDO TIMESTEP: ", sim_time));
        solution_failed = true;
        dtfac = 1.0;
    }
    if (reduce_delta != 0) {
        pause_on_failure();
        solution_failed = true;
        dtfac = 0.5;
    }
    if (solution_failed) {
        if (!tcontrol) {
            fatalerror(
                "Flow solution failed for the current time step.\n"
                "Reduce the time step size or specify different convergence parameters.");
        }
        if (writeflowdivergence && iflowdiv > 0) rt::write_line(iflowdiv, flow_divergence_record());
        screen(" ---- Current time step cut in half ----");
        listing("Current time step is cut in half");
        listing("");
        return;
    }
    // The density loop solves the transport before the step's balance: its held heads carry the
    // flow they pass in this iterate.
    if (!density)
        mass_balance_flow();
    else if (transport)
        held_head_flow_records();
    flow_postprocessing();
    check_flow_solution();
    if (flux_limiter) find_upstream_node();
    if (nodelay_compaction) reset_preconhead();
}

void compute_flow_fluxes() {
    using namespace vr_data;
    processing_3d = 1;
    if (!impmat) compute_flux();
    if (dual_continuum) {
        processing_3d = 3;
        compute_flux();
    }
    if (fractures) compute_fluxf();
    if (overland_flow) {
        double exponent = 5.0 / 3.0;
        compute_fluxo(exponent, volong, volat);
    }
    const std::pair<bool, int> lines[] = {{channelsexist, 5}, {wellsexist, 6}, {tilesexist, 7}};
    for (const auto& [present, code] : lines) {
        if (!present) continue;
        processing_1d = code;
        compute_flux_1d();
    }
}

void flow_postprocessing() {
    using namespace vr_data;
    if (steady_state || transport || do_output || debug_do_output || plot_max_vel || do_trace_particle) {
        compute_flow_fluxes();
    } else if (wellsexist) {
        processing_1d = 6;
        compute_flux_1d();
    }

    if (!saturated) {
        ds_max = -1.0e30;
        processing_3d = 1;
        compute_sat();
        if (dual_continuum) {
            processing_3d = 3;
            compute_sat();
        }
        if (fractures) compute_satf(0);
        if (steady_state) {
            satpm_old = satpm;
            satpm_nod_old = satpm_nod;
            if (dual_continuum) {
                satpmd_old = satpmd;
                satpmd_nod_old = satpmd_nod;
            }
        }
    }
    if (steady_state) return;

    double best = 0.0;
    int node = i_dh_max;
    if (impmat) {
        double mag = 0.0;
        for (int i = 1; i <= nunk; ++i) {
            if (!(fracnode(i) || wellnode(i)) || ic(i)) continue;
            const double d = hnew(i) - hold(i);
            if (std::fabs(d) > mag) {
                mag = std::fabs(d);
                best = d;
                node = i;
            }
        }
    } else {
        double mag = 0.0;
        for (int i = 1; i <= nunk; ++i) {
            if (inactnode(i) || ic(i)) continue;
            const double d = hnew(i) - hold(i);
            if (std::fabs(d) > mag) {
                mag = std::fabs(d);
                best = d;
                node = i;
            }
        }
    }
    dh_max = best;
    i_dh_max = node;

    auto depth_change = [](int i) {
        return std::max(vr_data::min_depth, vr_data::hnew(i)) -
               std::max(vr_data::min_depth, vr_data::hold(i));
    };
    double dd = 0.0;
    int idd = i_dd_max;
    if (overland_flow) {
        if (olf_scheme == 1) {
            strict_max(olf_s, olf_e, depth_change, dd, idd);
        } else {
            strict_max(nn - nnolf_shared + 1, nn, depth_change, dd, idd);
        }
    }
    if (channelsexist && chancplscheme == 1) strict_max(chanstartnunk, chanendnunk, depth_change, dd, idd);
    if (overland_flow || (channelsexist && chancplscheme == 1)) {
        dd_max = dd;
        i_dd_max = idd;
    }

    if (nodelay_compaction) {
        for (int n = 1; n <= nn; ++n) {
            if (preconhead(n) > hnew(n)) {
                compaction(n) = compaction(n) - compdt(n) * hnew(n) + compdt2(n);
            } else {
                compaction(n) = compaction(n) + compdt(n) * (hold(n) - hnew(n));
            }
        }
    }
}

void find_upstream_node() {
    using namespace vr_data;
    // Row i's column j of largest value, scanning in storage order, first of equal values winning.
    // A row with a neighbour of higher head takes, of those, the one the head rises to most
    // steeply (rise over distance, node(k) giving the node of unknown k for distances): in a sheet
    // of equal heads the neighbour along the flow, not a diagonal one that round-off of the heads
    // would pick, so that the limiter compares the gradients along the flow.
    auto scan = [](int first, int last, int min_col, int max_col, auto value, auto node) {
        for (int i = first; i <= last; ++i) {
            double best = -1.0e30, steepest = 0.0;
            int highest = 0, rising = 0;
            for (int p = ia(i); p <= ia(i + 1) - 1; ++p) {
                const int j = ja(p);
                if (j < min_col || j > max_col) continue;
                const double v = value(i, j);
                if (v > best) {
                    best = v;
                    highest = j;
                }
                // Rising neighbours are looked for within the row's own domain.
                if (j == i || j < first || j > last) continue;
                const double rise = v - value(i, i), d = dlac(node(i), node(j));
                if (d > 0.0 && rise > 0.0 && rise / d > steepest) {
                    steepest = rise / d;
                    rising = j;
                }
            }
            if (highest != 0) iups2(i) = rising != 0 ? rising : highest;
        }
    };
    // The hydraulic head of unknown j: in the update form hnew holds pressure heads (water depths
    // on the surface), to which the elevation of j's own porous-medium node is added, whatever
    // block the row that compares it lies in.
    const bool sat = saturated;
    auto pm_node = [](int j) {
        auto in = [j](bool present, int first, int last) { return present && j >= first && j <= last; };
        if (j >= pm_s && j <= pm_e && j <= nn) return j;
        if (in(nndual > 0, dual_s, dual_e)) return link_d2pm(j - dual_s + 1);
        if (in(nnolf > 0, olf_s, olf_e)) return link_olf2pm(j - olf_s + 1);
        if (in(nnfrac > 0, frac_s, frac_e)) return link_frac2pm(j - frac_s + 1);
        if (in(channn > 0, chanstartnunk, chanendnunk)) return chanpmlink(j - chanstartnunk + 1);
        if (in(wellnn > 0, wellstartnunk, wellendnunk)) return wellpmlink(j - wellstartnunk + 1);
        if (in(tilenn > 0, tilestartnunk, tileendnunk)) return tilepmlink(j - tilestartnunk + 1);
        if (in(wallnodeendpm >= wallnodestartpm, wallnodestartpm, wallnodeendpm))
            return linkwallnodepm(j - wallnodestartpm + 1);
        return 0;
    };
    auto head = [sat, pm_node](int, int j) {
        if (sat) return hnew(j);
        const int k = pm_node(j);
        return hnew(j) + (k > 0 ? elev(k) : 0.0);
    };
    auto own = [](int k) { return k; };
    scan(pm_s, pm_e, 1, nn, head, own);
    auto through = [](const rt::Array<int>& link, int start) {
        return [&link, start](int k) { return link(k - start + 1); };
    };
    if (dual_continuum && nndual > 0) scan(dual_s, dual_e, dual_s, nunk, head, through(link_d2pm, dual_s));
    if (overland_flow && olf_scheme == 1 && nnolf > 0)
        scan(olf_s, olf_e, olf_s, nunk, head, through(link_olf2pm, olf_s));
    if (fractures && frac_scheme == 1 && nnfrac > 0)
        scan(frac_s, frac_e, frac_s, nunk, head, through(link_frac2pm, frac_s));
}

void reset_preconhead() {
    using namespace vr_data;
    for (int n = 1; n <= nn; ++n) preconhead(n) = std::min(hnew(n), preconhead(n));
}

void updatefluxnodaloutletresvol() {
    auto& f = vr_data::fnoreservoir;
    if (!f.allocated() || f.size() == 0) return;
    for (std::int64_t i = f.lbound(1); i <= f.ubound(1); ++i) {
        f(i, 1) = f(i, 2);
        f(i, 2) = 0.0;
    }
}

}  // namespace tnw
