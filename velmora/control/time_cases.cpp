// The start banner, the preparation of the time loop and the choice of the flow and transport
// cases the loop runs.
#include "velmora/control/time_cases.h"

#include <algorithm>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Constants at namespace scope are local to their source file by default. The extern declarations
// in the included header make these four visible to other files, so that include must stay.
const std::string product_title =
    rt::padded("TARNWELL: 3-D coupled surface/subsurface flow and transport", 80);
const std::string version_text = rt::padded("3021", 80);
// The date and time are those of compiling this source file, so rebuilding other files alone
// leaves them unchanged.
const std::string build_date = rt::padded(__DATE__ " " __TIME__, 80);
const std::string build_info = rt::padded("C++20, g++ " __VERSION__, 80);

void header(int unit) {
    if (unit < 1) unit = rt::stdout_unit;
    const std::string frame(74, '@');
    const std::string blank = "@@" + std::string(70, ' ') + "@@";
    // The closing marks start at column 73, which fits the 74 characters of the frame. After the
    // opening marks and three blanks, 67 columns are left for the text of a line.
    const rt::Format framed("(2a,t73,a)");
    auto line = [&](const std::string& text) {
        rt::write_line(unit, rt::fmt(framed, "@@", "   " + text, "@@"));
    };
    rt::write_line(unit, frame);
    rt::write_line(unit, frame);
    rt::write_line(unit, blank);
    // The stored texts are padded to 80 characters and would run past the frame if they were not
    // trimmed.
    line(rt::rtrim(product_title));
    rt::write_line(unit, blank);
    line("REVISION:   " + rt::rtrim(version_text));
    line("BUILD DATE: " + rt::rtrim(build_date));
    line("BUILD INFO: " + rt::rtrim(build_info));
    rt::write_line(unit, blank);
    line("Variably saturated flow in porous media, fractures, overland flow,");
    line("channels, wells and tile drains, with solute and heat transport.");
    line("Batch run on the model named in batch.pfx.");
    rt::write_line(unit, blank);
    rt::write_line(unit, frame);
    rt::write_line(unit, frame);
    rt::write_line(unit, "");
}

namespace {

// The first step with adaptive stepping must not be below the minimum step.
void first_step_size(double d) {
    using namespace vr_data;
    // Without adaptive stepping delta keeps the value prepare_timeloop gave it; only the
    // remembered large step is set, limited by deltamax.
    if (!tcontrol) {
        big_delta = std::min(d, deltamax);
        return;
    }
    // The step starts at the smaller of the chosen initial step and the way to the first target:
    // 10 and 4 give 4. A target closer than deltamin therefore also stops the run.
    delta = std::min(deltain, d);
    if (delta < deltamin)
        fatalerror("Initial time step less than minimum time step: " + stringhelpersmod::tostring_r8(delta) +
                   " < " + stringhelpersmod::tostring_r8(deltamin));
    big_delta = std::min(delta, deltamax);
}

}  // namespace

void require_target_times() {
    using namespace vr_data;
    // The order of the tests matters: the size is asked only of an allocated array.
    if (nts < 1 || !target_time.allocated() || target_time.size() < nts)
        input_error("Number of target times must be > 0.");
}

void check_restart_target() {
    using namespace vr_data;
    if (restart_sim < 2) return;
    require_target_times();
    // The pair written at the end of a run names the target after the last: the run is done, and
    // only a fresh start runs it again.
    if (re_ntloop_target == nts + 1)
        input_error("The run in this folder is complete: restart_file_info.dat was written at its end, time" +
                    rt::fmt("(es23.15e3)", re_simtime) + " (restart target index " +
                    std::to_string(re_ntloop_target) + " after the last of the target times 1 to " +
                    std::to_string(nts) +
                    "), so there is nothing to continue.\nTo run it again from its start, set "
                    "__Simulation_Restart in "
                    "parallelindx.dat to 1.");
    if (re_ntloop_target < 1 || re_ntloop_target > nts)
        input_error("Restart target index " + std::to_string(re_ntloop_target) +
                    " is outside the target times 1 to " + std::to_string(nts) + ".");
}

void prepare_timeloop() {
    using namespace vr_data;
    require_target_times();

    const bool restarted = restart_sim >= 2;
    const bool steady_flow_only = steady_state && !transport;
    const rt::Format time_line("(1x,a,es23.15e3)");
    const rt::Format index_line("(1x,a,i0)");
    double d = 0.0;

    if (!steady_flow_only) {
        echo_list();
        if (!restarted) {
            ntloop_target = 1;
            for (int i = 1; i <= nts; ++i) {
                // The first target strictly after the start is taken: starting at 10 with targets
                // 5, 10 and 20 gives index 3 and a first step size of 10.
                if (tinit < target_time(i)) {
                    ntloop_target = i;
                    break;
                }
            }
            d = target_time(ntloop_target) - tinit;
            delta = d;
        } else {
            // The start time itself moves to the restart time, so writesimprogress counts the
            // percentage of a continued run from there.
            tinit = re_simtime;
            d = re_delta;
            delta = d;
            echo(rt::fmt(index_line, "Restarting simulation at restart index = ", restart_sim));
        }
        echo(rt::fmt(time_line, "1. Initial time = ", tinit));
    } else {
        // The single-precision constant widened to double is about 0.00100000005, not the double
        // 0.001, so replacing it by a plain double literal changes the time value.
        d = static_cast<double>(0.001f);
        delta = d;
        sim_time = d;
        echo_list(" Steady-state flow simulation");
        // Steady flow alone goes straight to the last target and the last output time. That target
        // is overwritten with the step's own end time, so a single step reaches it, and adaptive
        // control is switched off before first_step_size looks at it.
        ntloop_target = nts;
        ntloop_output = nts_out;
        tcontrol = false;
        target_time(nts) = d;
    }

    if (!restarted) {
        first_step_size(d);
        cur_time = tinit;
        ntstep = 0;
        first_timestep = true;
        warn_unmet_output_times();
        return;
    }

    sim_time = re_simtime;
    echo(rt::fmt(time_line, "2. Time step = ", d));
    first_step_size(d);
    // The index must pass this check before it is used on target_time for the report below.
    check_restart_target();
    first_timestep = true;
    // The step counter starts from 0 in a continued run as well, so it counts the steps of this
    // run only.
    ntstep = 0;
    ntloop_target = re_ntloop_target;
    cur_time = tinit;
    std::string report = rt::fmt(index_line, "3. Target index = ", re_ntloop_target) + "\n" +
                         rt::fmt(time_line, "4. Target time = ", target_time(re_ntloop_target)) + "\n" +
                         rt::fmt(index_line, "5. Restart file # = ", re_iphead);
    if (transport) report += "\n" + rt::fmt(index_line, "6. Restart transport file # = ", re_ipconc);
    echo(report);
    warn_unmet_output_times();
}

void determine_time_case() {
    using namespace vr_data;
    int candidate;
    // Flow case 1 makes check_flow_solution return at once, and transport case 1 does the same in
    // check_transport_solution.
    if (density) {
        time_case_transport = 1;
        candidate = 1;
    } else {
        candidate = steady_state ? 2 : 3;
        if (transport)
            time_case_transport = simulate_redox_capacity ? 3 : 2;
        else
            time_case_transport = 1;
    }
    // An unsaturated run takes this branch whether or not nodelay_compaction is on. In the linear
    // branch nonlinear_flow_solution keeps its earlier value, so it should be read only when the
    // linearity is 2.
    if (!saturated) {
        flow_equation_linearity = 2;
        nonlinear_flow_solution = 2;
    } else if (nodelay_compaction) {
        flow_equation_linearity = 2;
        nonlinear_flow_solution = 1;
    } else {
        flow_equation_linearity = 1;
    }
    // A given flow replaces the flow case only; the transport case and the linearity chosen above
    // stay. When both switches are on, gopredefinedflow wins.
    if (gopredefinedflow)
        time_case_flow = 4;
    else if (dodefinedtransientflow)
        time_case_flow = 5;
    else
        time_case_flow = candidate;
}

}  // namespace tnw
