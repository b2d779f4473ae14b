// The simulation driver: start-up, the time-step loop and the end of the run.
#include "velmora/control/velmora_driver.h"

#include <cstdio>
#include <string>

#include "rt/clock.h"
#include "rt/stop.h"
#include "rt/stop_signal.h"
#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/defined_flow.h"
#include "velmora/control/density_coupling.h"
#include "velmora/control/finalize.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/control/initialize_program.h"
#include "velmora/control/multimodel.h"
#include "velmora/control/parallelindx.h"
#include "velmora/control/restart.h"
#include "velmora/control/run_reports.h"
#include "velmora/control/timestep_control.h"
#include "velmora/control/transport_drivers.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/earlierrunfiles.h"
#include "velmora/output/seriesfiles.h"
#include "velmora/particle/trace_particle.h"
#include "velmora/results/output_services.h"
#include "velmora/self_coupler/self_coupler.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {

bool wallclock_budget_exceeded(double elapsed, double pass, double budget) {
    return elapsed + 2.0 * pass > budget;
}

namespace {

// A stop that the next start in the folder continues: results, restart files, reports and the
// run control file with the next restart index, then the end-of-run files.
void stop_for_restart() {
    using namespace vr_data;
    // The pair takes the series files as the step left them: a continued run cuts back the rows
    // the forced output adds.
    seriesfilesmod::holdseriesfilesizes();
    // The step's rows are written; the stop adds its result set.
    if (!debug_do_output) book_keep_forced_output();
    writerestart();
    if (track_sim_progress) writesimprogress(sim_time);
    sim_time_report();
    writeparallelindexfile();
    finalize_program();
    writepartialsimnote(restart_sim - 1);
}

// The stop on the wall-clock budget, then the normal exit.
[[noreturn]] void budget_stop() {
    stop_for_restart();
    vr_data::normalexitstop();
}

// The stop on SIGINT or SIGTERM, after the step being solved is accepted: the run stops as the
// wall-clock budget stops it, so that the next start continues it; the screen and the listing say
// when, and the exit status is 128 + the signal's number, as a shell reports a run ended by it.
[[noreturn]] void interrupted_stop(int signo) {
    using namespace vr_data;
    const double accepted_time = sim_time;
    const int accepted_steps = ntstep;
    stop_for_restart();
    char when[32];
    std::snprintf(when, sizeof when, "%.9g", accepted_time);
    std::string text = "\n Run interrupted by " + std::string(rt::stop_signal_name(signo)) +
                       " after accepted step " + std::to_string(accepted_steps) + " at time " + when +
                       ".\n Every file holds the results of the accepted steps; the restart files are written"
                       " and the next start in this folder continues the run.\n";
    screen(text);
    listing(text);
    newfileunitmod::freeunitall();
    rt::stop(128 + signo);
}

// The multi-model outcome of an accepted step; false when the master makes the step be repeated.
bool multimodel_step_stands() {
    using namespace vr_data;
    auto repeat = [](double factor) {
        solution_failed = true;
        dtfac = factor;
        return false;
    };
    if (solution_failed_any) return repeat(0.5);
    if (mm_iteration_count == 0) return repeat(1.0);
    if (iteration_failed_multimodel) return repeat(0.5);
    if (!all_converged) return repeat(1.0);
    bool go = false;
    for (;;) {
        read_master_instruction_finished(go);
        if (go) break;
        multimodel_wait();
    }
    if (any_solve_finished) solve_finished = true;
    return true;
}

void flow_phase() {
    switch (vr_data::time_case_flow) {
        case 2:
            driver_steady_flow();
            break;
        case 3:
            driver_transient_flow();
            break;
        case 4:
            update_defined_flow();
            break;
        case 5:
            driverdefinedtransientflow();
            break;
        default:
            break;
    }
}

void transport_phase() {
    switch (vr_data::time_case_transport) {
        case 2:
            driver_transport();
            break;
        case 3:
            driver_transport_nonlinear();
            break;
        default:
            break;
    }
    check_transport_solution();
}

// The analyses of a successful attempt; each may be skipped because the one before failed it.
void post_step_analyses() {
    using namespace vr_data;
    if (flow_solution_interpreter_mod::use_flow_solution_interpreter && !solution_failed)
        flow_solution_interpreter_mod::flow_solution_interpreter_main();
    if (do_trace_particle && !solution_failed) driver_trace_particle();
    if (selfcouplerisserver && !solution_failed) selfcouplerupstreammod::selfcouplerussend();
}

}  // namespace

void velmora_pass() {
    using namespace vr_data;
    const double pass_start = rt::wall_time();
    if (selfcouplerisclient) selfcouplerdownstreammod::selfcouplerdsreceive();
    begin_timestep();
    preprocess_all();
    porositytototalporosity();
    if (density) {
        driver_density();
        check_density_solution();
        writeadaptivetimestepinfo();
    }
    if (solution_failed) {
        totalporositytoporosity();
        return;
    }
    flow_phase();
    totalporositytoporosity();
    if (!solution_failed) transport_phase();
    writeadaptivetimestepinfo();
    post_step_analyses();
    const double pass = rt::wall_time() - pass_start;

    end_timestep();
    if (solution_failed) return;
    if (!skipmbalflowoutput) flushmbalflowfilebuffers();
    updatefluxnodaloutletresvol();
    // Every row of the accepted step reaches its file now, so that a run killed later keeps it.
    rt::flush_all();
    if (interactive_run && !multimodel_step_stands()) return;

    total_sim_time = rt::wall_time() - start_sim_time;
    if (wallclock_budget_exceeded(total_sim_time, pass, writing_output_time)) budget_stop();
    // An interrupt that came while the step was solved stops the run now that it is accepted; one
    // that came during the last step lets the run end as it would have.
    if (int signo = rt::stop_signal(); signo != 0 && !solve_finished) interrupted_stop(signo);
    auto_save(time_last_saved, total_sim_time);
    writerestartattime(total_sim_time);
}

void velmora() {
    using namespace vr_data;
    time_begin = rt::cpu_time();
    start_sim_time = rt::wall_time();
    initialize_program();
    // From here on every writer of the node coordinates says so: the elements' geometry is kept.
    keep_element_geometry = true;
    if (interactive_run) gen_interactive_data();
    selfcouplerserverinit();
    selfcouplerclientinit();

    rt::install_stop_signals();
    while (!solve_finished) velmora_pass();

    if (selfcouplerisserver) selfcouplerupstreammod::selfcouplerusdestroy();
    if (selfcouplerisclient) selfcouplerdownstreammod::selfcouplerdsdestroy();
    total_sim_time = rt::wall_time() - start_sim_time;
    writerestart();
    if (track_sim_progress) writesimprogress(sim_time);
    sim_time_report();
    finalize_program();
    earlierrunfilesmod::warnearlierrunfiles();
    normalexitstop();
}

}  // namespace tnw
