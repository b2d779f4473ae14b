// The beginning and the end of every attempt of a time step.
#include "velmora/control/begin_end_timestep.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/reservoirbc.h"
#include "velmora/control/debug_control.h"
#include "velmora/control/defined_flow.h"
#include "velmora/control/density_coupling.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/control/multimodel.h"
#include "velmora/control/run_reports.h"
#include "velmora/control/timestep_control.h"
#include "velmora/control/transport_drivers.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"
#include "velmora/transport/mass_balance_transport_all.h"
#include "velmora/transport/plume_moments.h"
#include "velmora/traveltime/travel_time_driver.h"

namespace tnw {

int output_index_at(double t_end) {
    using namespace vr_data;
    for (int i = 1; i <= nts_out; ++i) {
        if (meets_output_time(t_end, output_time(i))) return i;
        if (output_time(i) > t_end) return 0;
    }
    return 0;
}

void warn_unmet_output_times() {
    using namespace vr_data;
    if (output_all || nts_out < 1 || (steady_state && !transport)) return;
    // Output is decided only on steps that end on a target time, so the targets still ahead
    // are all the step ends that can meet one.
    std::vector<bool> met(static_cast<std::size_t>(nts_out) + 1, false);
    for (int j = std::max(ntloop_target, 1); j <= nts; ++j)
        met[static_cast<std::size_t>(output_index_at(target_time(j)))] = true;
    const bool restarted = restart_sim >= 2;
    for (int i = 1; i <= nts_out; ++i) {
        if (met[static_cast<std::size_t>(i)]) continue;
        // A continued run has written the output times up to its start already.
        if (restarted && (output_time(i) <= cur_time || meets_output_time(cur_time, output_time(i))))
            continue;
        warningmsg("Output time " + std::to_string(i) + " (" + stringhelpersmod::tostring_r8(output_time(i)) +
                   ") is met by no time step of the run: output times are met only at target times ahead "
                   "of the start, in increasing order, each once. No results are written for it.");
    }
}

namespace {

bool steady_flow_only() {
    return vr_data::steady_state && !vr_data::transport;
}

// The report of the steady-state density march at the start of a step.
void denmarch_report(bool converged_on_entry) {
    using namespace vr_data;
    static const rt::Format values("(f12.4,2x,es10.4,f12.4,1x,l6,4x,i6,4x,es12.6,1x,es12.6)");
    static const rt::Format factors("(es12.6,2x,es12.6,2x,es12.6)");
    // The factors are listed in the order of "denmarch.in": density increment, step size,
    // relaxation; the heading names them in that order.
    const std::string report =
        "\n\n   Density       dtime  relaxation  Conv.    Max.Piter        dHdt      dCdt\n" +
        rt::fmt(values, gamdens, delta, paccel, converged_on_entry, npicard, ssd_dhdt, ssd_dcdt) +
        "\n\n\n   MF_gamma       MF_time  MF_relaxation\n" + rt::fmt(factors, ssd_mf, ssd_mf2, ssd_mf3);
    screen(report);
    listing(report);
}

void step_banner() {
    using namespace vr_data;
    screen("\n" + rt::fmt("(a,i8,a)", "----------------------" + rt::rtrim(prefix) + " Step: ", ntstep,
                          "------------------------"));
    const std::string dashes(82, '-');
    listing(
        "\n" + dashes + "\n" +
        rt::fmt("(a,i6,a)", "                      SOLUTION FOR TIMESTEP ", ntstep, std::string(26, ' ')) +
        "\n" + dashes);
}

// Whether the step that ends at sim_time meets an output time, and which.
void decide_output() {
    using namespace vr_data;
    ntloop_output = 0;
    if (!at_target_time) {
        do_output = output_all;
        return;
    }
    if (output_all) {
        do_output = true;
        return;
    }
    ntloop_output = output_index_at(sim_time);
    do_output = ntloop_output > 0;
}

template <class A>
void copy_values(A& to, const A& from, std::int64_t n) {
    for (std::int64_t i = 1; i <= n; ++i) to(i) = from(i);
}

void start_values() {
    using namespace vr_data;
    if (density || first_timestep || time_case_flow != 1) copy_values(hnew, hold, nunk);
    if (transport) copy_values(cnew, cold, static_cast<std::int64_t>(nunk) * nsptot);
    if (first_timestep && freezing_thawing) {
        compute_sat();
        if (restart_sim < 2) {
            compute_ice_sat(cur_time);
            nodal_ice_sat_old = nodal_ice_sat;
            if (dual_continuum && !no_freezing_dual && dual_freezing_by_pm_temperature)
                nodal_ice_sat_dual_old = nodal_ice_sat_dual;
        }
    }
    if (evapotranspiration) {
        storint_et = old_storint_et;
        if (canopyevapinterval > 0) {
            canopystate = canopystateold;
            canopyintervalsz = canopyintervalszold;
        }
    }
}

// Step 1 to the end of the target decision: the part of a step that fixes its size.
void targets_and_output() {
    using namespace vr_data;
    if (ntloop_target <= nts)
        echo(rt::fmt(tfmt3, "Global target time: ", target_time(ntloop_target), "(", ntloop_target, " of ",
                     nts, ")"));
    pcent_done = 100.0 * (cur_time - tinit) / (target_time(nts) - tinit);
    if (pcent_done > 100.0) pause("more than 100% done ???");
    if (track_sim_progress) writesimprogress(cur_time);
    sim_time = cur_time + delta;
    echo(rt::fmt("(a,t13,a,t30,a,t47,a)", " %done", "Time", "delta_t", "Tnext"));
    fit_step_to_target();
    decide_output();
    if (debug_pause_at_time && cur_time >= debug_pause_at_time_value)
        pause("DEBUG CONTROL: pause at time , press a key to continue");
}

}  // namespace

void begin_timestep() {
    using namespace vr_data;
    if (ss_ddf) {
        const bool converged_on_entry = density_converged;
        if (first_timestep) read_denmarch();
        denmarch_begin_step();
        denmarch_report(converged_on_entry);
    }

    if (solution_failed) {
        if (!tcontrol)
            fatalerror(
                "Solution failed for the specified time steps.\n"
                "Reduce the timestep size or specify different convergence parameters.");
        repeat_step_size();
        screen("\n" + std::string(32, '-') + " redo timestep " + std::string(32, '-'));
    } else {
        ++ntstep;
        if (!steady_flow_only()) step_banner();
        if (runtime_debug) read_debug_control();
        debug_print(debug_time_progress, 1);
        if (debug_pause_timestep) pause("DEBUG CONTROL: pause timestep, press a key to continue");
        if (!first_timestep && dissolve) dissolution_phase = 1;
    }

    check_step_size();

    if (!steady_flow_only()) targets_and_output();

    if (interactive_run) {
        static bool go = false;
        // The master may take any time; the checks pause between them.
        for (;;) {
            read_master_instruction(go);
            if (go || solve_finished) break;
            multimodel_wait();
        }
        all_converged = false;
        iteration_failed_multimodel = false;
    }

    start_values();
    solution_failed = false;
    newtonsolve = false;
}

namespace {

// Writes "Met last target time, exit time loop" and ends the run when the last target is passed.
bool past_last_target() {
    using namespace vr_data;
    ++ntloop_target;
    if (ntloop_target <= nts) return false;
    if (!steady_flow_only()) echo_list("Met last target time, exit time loop");
    solve_finished = true;
    return true;
}

void change_table() {
    using namespace vr_data;
    echo_list(" ");
    echo_list("Variable            Max. change            At node");
    echo_list("========            ===========            =======");
    if (!steady_state) echo_list(" Head          ", dh_max, i_dh_max);
    if (!saturated) echo_list(" Saturation    ", ds_max, i_ds_max);
    if (overland_flow) echo_list(" Surface water depth ", dd_max, i_dd_max);
    if (transport)
        for (int s = 1; s <= nspeciesmob; ++s) echo_list(" Concentration ", dc_max(s), i_dc_max(s));
}

// The outcome of the attempt; false when the step is not accepted.
bool step_accepted() {
    using namespace vr_data;
    if (!interactive_run) {
        if (!solution_failed) return true;
        dtfac = 0.5;
        return false;
    }
    static bool go = false;
    for (;;) {
        read_master_instruction_end(go);
        if (go) break;
        multimodel_wait();
    }
    if (solution_failed_any) {
        screen(rt::list_text("solution failed - interactive"));
        dtfac = 0.5;
        return false;
    }
    if (all_converged) return true;
    if (mm_iteration_count == mm_iteration_count_max) {
        iteration_failed_multimodel = true;
        dtfac = 0.5;
    }
    return false;
}

}  // namespace

namespace {

// The plume statistics of the accepted step, written with its book-keeping so that the last step
// of the run, which leaves the step at once, has its row too. The plume's mass is that of the
// species of its moments, the first.
void plume_row() {
    using namespace vr_data;
    if (gostatplumeprops && !impmat)
        compute_statistical_plume_props(
            sppunit, sim_time, cnew,
            totalmassstored.allocated() && totalmassstored.size() >= 1 ? totalmassstored(1) : curmass, x, y,
            z, ne, nln, in);
}

}  // namespace

void end_timestep() {
    using namespace vr_data;
    if (!step_accepted()) return;
    // The reservoirs' storage of the accepted step becomes the start of the next one; a redone
    // step starts again from the storage before it.
    commit_reservoir_storage();

    solve_finished = false;
    outfc_stop_flag = false;
    if (transport) mass_balance_trans_all();

    if (tcontrol) {
        cap_step_multiplier();
        echo_list("Accepted solution at time: ", sim_time);
        book_keep();
        plume_row();
        if (travel_time) travel_time_driver(1, ntstep);
        if (first_timestep || at_target_time) update_max_step();
        if (at_target_time) {
            next_step_size_at_target();
            if (past_last_target()) return;
        } else {
            next_step_size_from_multiplier();
        }
        deltaprev = sim_time - cur_time;
        cur_time = sim_time;
    } else {
        if (!steady_flow_only()) echo_list("Accepted solution at time: ", sim_time);
        book_keep();
        plume_row();
        deltaprev = sim_time - cur_time;
        cur_time = sim_time;
        if (travel_time) travel_time_driver(1, ntstep);
        if (!steady_flow_only()) change_table();
        if (past_last_target()) return;
        next_step_size_fixed();
    }

    if (first_timestep) first_timestep = false;
    if (ss_ddf) denmarch_end_step();
}

}  // namespace tnw
