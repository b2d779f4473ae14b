// Adaptive step-size control: the multiplier rows of the flow and transport checks, the step-control
// file, the set-up of the controls, and the step-size rules that the beginning and the end of a
// time step apply.
#include "velmora/control/timestep_control.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/control/defined_flow.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/control/time_cases.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace tnw {

namespace {

// The multiplier of a step without a row that limits it: the single-precision 1e20.
const double kNoLimit = static_cast<double>(1.0e20f);

}  // namespace

// The "minimum multiplier" block of both checks: screen block, listing block, then the reduction
// line on the listing file and the screen.
void report_small_multiplier() {
    using namespace vr_data;
    // Both checks call this before they raise dtfac to dtfac_min, so the text shows the multiplier
    // that was really computed.
    const std::string block =
        "\n Minimum dt_multiplier    <    Minimum allowed\n" + rt::list_text(dtfac, " < ", dtfac_min);
    screen(block);
    listing(block);
    const char* reduced = " !!! REDUCED time step because of small multiplier";
    listing(reduced);
    screen(reduced);
}

void repeat_for_porosity_changes() {
    using namespace vr_data;
    // When both changes ask for a repeat, only the stricter one is kept, the one with the smaller
    // ratio of allowed to actual change. An aperture ratio of 0.5 against a porosity ratio of 0.2
    // clears the aperture flag; equal ratios clear the porosity flag.
    if (repeat_timestep_por && repeat_timestep_ap) {
        if (dap_allowed / dap_max > dp_allowed / dp_max)
            repeat_timestep_ap = false;
        else
            repeat_timestep_por = false;
    }
    auto repeat = [&](bool flag, const char* message) {
        if (!flag) return;
        // A multiplier just below 1 would repeat the step at nearly the same size, so 0.95 becomes
        // 0.9. Values of 0.9 or less are already a real reduction and stay.
        if (dtfac > 0.9 && dtfac < 1.0) dtfac = 0.9;
        listing(message);
        screen(message);
        solution_failed = true;
    };
    repeat(repeat_timestep_por, " !!! REDUCED time step because of high porosity changes");
    repeat(repeat_timestep_ap, " !!! REDUCED time step because of high aperture changes");
}

namespace {

// A "New timestep" clamp of the next step size.
void report_clamp(const char* what, const char* op, double limit) {
    using namespace vr_data;
    // The text is put together before delta is overwritten, so it shows the rejected size beside
    // the limit.
    const std::string block = std::string(what) + "\n" + rt::list_text(delta, op, limit);
    screen(block);
    listing(block);
    delta = limit;
    echo_list("Timestep: ", delta);
}

}  // namespace

void write_dtfac_heading() {
    echo_list(" ");
    echo_list("Variable             Max. change     Target change   Dt multiplier   At node");
    echo_list("========             ===========     =============   =============   =======");
}

void compute_dtfac(bool active, double change, int node, double allowed, std::string_view label) {
    using namespace vr_data;
    if (!active) return;
    // The marker stays when nothing changed: the division is skipped, dtfac is left alone, and the
    // record below still gets a full group.
    double m = -9999.0;
    if (std::fabs(change) > 0.0) {
        // The multiplier is the factor that would bring the change to its allowed size: a change
        // of -2 with 0.5 allowed gives 0.25, a change of 0.1 gives 5. The smallest over the rows
        // is kept in dtfac.
        m = allowed / std::fabs(change);
        static const rt::Format row("(a,3g18.5,i8)");
        echo(rt::fmt(row, label, change, allowed, m, node));
        dtfac = std::min(dtfac, m);
    }
    if (runtimeinfo) {
        const arrayhelpersmod::Label lbl = "adaptive timestep info data array";
        // Four values are added per active row, in this order, and writeadaptivetimestepinfo reads
        // them back in groups of four. A value added here needs a change there too.
        arrayhelpersmod::pushback(change, tcontroldatasz, tcontroldata, lbl);
        arrayhelpersmod::pushback(allowed, tcontroldatasz, tcontroldata, lbl);
        arrayhelpersmod::pushback(m, tcontroldatasz, tcontroldata, lbl);
        arrayhelpersmod::pushback(static_cast<double>(node), tcontroldatasz, tcontroldata, lbl);
    }
}

void check_flow_solution() {
    using namespace vr_data;
    if (solution_failed || time_case_flow == 1 || !tcontrol) return;
    write_dtfac_heading();
    dtfacnode = -9999;
    dtfactype = -9999;
    // Both start values are equal, so a row is named as the limiting one only when it lowers
    // dtfac. On a tie the earlier row keeps its place: head and depth both at 0.8 report type 1.
    dtfac = 1.0e30;
    double running = 1.0e30;
    auto row = [&](bool active, double change, int node, double allowed, const char* label, int type,
                   int at) {
        compute_dtfac(active, change, node, allowed, label);
        if (running > dtfac) {
            running = dtfac;
            dtfactype = type;
            dtfacnode = at;
        }
    };
    row(control_head, dh_max, i_dh_max, dh_allowed, " Head          ", 1, i_dh_max);
    row(control_depth, dd_max, i_dd_max, dd_allowed, " Water depth   ", 2, i_dd_max);
    row(control_sat, ds_max, i_ds_max, ds_allowed, " Saturation    ", 3, i_ds_max);
    // Iterations belong to no node, so the printed row shows 0 and the stored node is -9999, which
    // cap_step_multiplier takes as no node.
    row(control_nr, static_cast<double>(nnri), 0, static_cast<double>(nnri_allowed), " NR Iteration  ", 4,
        -9999);
    echo_list("Timestep multiplier: ", dtfac);
    // A multiplier that is too small is only raised here and the flow solution still counts as
    // solved, unlike in check_transport_solution, which marks the step as failed.
    if (dtfac < dtfac_min) {
        report_small_multiplier();
        dtfac = dtfac_min;
        big_delta = std::min(delta, deltamax);
    }
}

void check_transport_solution() {
    using namespace vr_data;
    // The multiplier is not reset here, so the transport rows can only lower what the flow check
    // left. When that check did not run, the starting value is the one set by fit_step_to_target.
    if (!((!gosnapshotmage || do_output) && time_case_transport != 1 && !solution_failed && tcontrol)) return;
    write_dtfac_heading();
    for (int s = 1; s <= nspeciesmob; ++s) {
        // A species without a stored name gets a blank one. The prefix of 6 characters and the
        // name padded to 9 fill the 15 characters of the label column.
        std::string name = spname.allocated() && s <= spname.ubound() ? spname(s) : std::string();
        const std::string label = rt::padded(" Conc_" + rt::padded(name, 9), 15);
        double allowed = dc_allowed(s);
        // With relative control the limit is a fraction of the species' largest old concentration:
        // 0.1 with a maximum of 50 allows a change of 5.
        if (relative_conc_change) {
            double cmax_old = std::numeric_limits<double>::lowest();
            // Old concentrations lie species after species: with 1000 unknowns, species 2 takes
            // entries 1001 to 2000. Widening before the product keeps large models from
            // overflowing int.
            const std::int64_t base = static_cast<std::int64_t>(s - 1) * nunk;
            for (int i = 1; i <= nunk; ++i) cmax_old = std::max(cmax_old, cold(base + i));
            allowed *= cmax_old;
        }
        compute_dtfac(control_conc, dc_max(s), i_dc_max(s), allowed, label);
    }
    compute_dtfac(control_mass_change, dm_change_max, 0, dm_change_allowed, " Mass change % ");
    compute_dtfac(control_mass_error, dm_error_max, 0, dm_error_allowed, " Mass error %  ");
    if (isilica > 0) {
        compute_dtfac(control_por, dp_max, i_dp_max, dp_allowed, " Porosity      ");
        compute_dtfac(control_ap, dap_max, i_dap_max, dap_allowed, " Aperture      ");
    }
    // This has to follow the porosity and aperture rows, as it may lower the dtfac they left, and
    // to precede the minimum test, which must see the final value.
    repeat_for_porosity_changes();
    echo_list("Timestep multiplier: ", dtfac);
    if (dtfac < dtfac_min) {
        report_small_multiplier();
        solution_failed = true;
        dtfac = dtfac_min;
        big_delta = std::min(delta, deltamax);
    }
    // The component masses of a failed step are put back from the kept copy, so that the repeat
    // does not start from masses the failed try has changed. It stands last because the repeat
    // rules and the minimum test above can still set solution_failed.
    if (dissolve && solution_failed && keep_icm.allocated()) {
        for (std::int64_t i = keep_icm.lbound(); i <= keep_icm.ubound(); ++i)
            immiscible_component_mass(i) = keep_icm(i);
    }
}

void writeadaptivetimestepinfo() {
    using namespace vr_data;
    if (tcontroldatasz < 1) return;
    if (itstepinfo > 0) {
        static const rt::Format time_item("(es23.15e3)");
        static const rt::Format group("(3(1x,es23.15e3),1x,i10)");
        std::string line = rt::fmt(time_item, sim_time);
        // The number of groups follows from the full length of the array, not from the filled
        // count tcontroldatasz, so a line can also hold groups that this step did not fill.
        const std::int64_t groups = tcontroldata.size() / 4;
        const std::int64_t lb = tcontroldata.lbound();
        for (std::int64_t g = 0; g < groups; ++g) {
            const std::int64_t k = lb + 4 * g;
            line += rt::fmt(group, tcontroldata(k), tcontroldata(k + 1), tcontroldata(k + 2),
                            static_cast<std::int64_t>(tcontroldata(k + 3)));
        }
        rt::write_line(itstepinfo, line);
    }
    // The record is emptied even when no step-control file is open, so that the rows of one step
    // do not pile up on those of the next. The filler marks slots not written again.
    tcontroldatasz = 0;
    tcontroldata.fill(-9999.0);
}

void time_set() {
    using namespace vr_data;
    // The output opening that follows reports progress against the last target time.
    require_target_times();
    // These four rows judge the change of the flow solution over a step. They are cleared for
    // steady flow and for runs without adaptive control.
    auto clear_flow_rows = [] {
        control_sat = false;
        control_head = false;
        control_nr = false;
        control_depth = false;
    };
    if (steady_state) {
        clear_flow_rows();
        tw = 1.0;
        if (kphead > 0) kphead = 1;
        if (kpvel > 0) kpvel = 1;
        if (kpsat > 0) kpsat = 1;
    } else if (!tcontrol) {
        clear_flow_rows();
        if (!density) control_npicard = false;
    } else {
        if (saturated) control_sat = false;
        if (!transport) {
            control_conc = false;
            control_mass_change = false;
            control_mass_error = false;
            control_por = false;
            control_ap = false;
        }
        if (!density) control_npicard = false;
    }
    if (!transport) return;
    // Only transport runs get this far. In a steady-state one the flow rows were cleared above, so
    // at least one transport control must be on for adaptive stepping to have something to act on.
    if (tcontrol && !(control_head || control_sat || control_nr || control_conc || control_mass_change ||
                      control_mass_error || control_por || control_ap || control_depth)) {
        if (sound_on) make_sound("input_err");
        fatalerror("Adaptive timestepping selected but no timestep controls are set.");
    }
    if (!upstrvel) {
        almax = 0.0;
        betmax = 0.0;
        gammax = 0.0;
    }
}

// With dtfac 0.5 a step of 4 is repeated with 2. No limit is applied here; the test against the
// minimum is made by check_step_size.
void repeat_step_size() {
    vr_data::delta *= vr_data::dtfac;
}

void check_step_size() {
    using namespace vr_data;
    if (delta <= 0.0) fatalerror("Negative or zero time step.");
    if (delta < deltamin) {
        // The output switch and the book_keep call must come before fatalerror, which ends the
        // run.
        debug_do_output = true;
        book_keep();
        fatalerror("Current time step less than minimum time step: " + stringhelpersmod::tostring_r8(delta) +
                   " < " + stringhelpersmod::tostring_r8(deltamin));
    }
}

void fit_step_to_target() {
    using namespace vr_data;
    const rt::Format progress(tfmt2);
    auto line = [&](const char* message) {
        echo(rt::fmt(progress, pcent_done, cur_time, delta, sim_time, message));
    };
    if (!tcontrol) {
        at_target_time = true;
        // The step runs to the target; the sum of the last end and the target interval may miss
        // it by a rounding, which would then carry into every later step.
        const double t = target_time(ntloop_target);
        // Only an end time that equals the target but for rounding is moved onto it; delta is left
        // as it is.
        if (same_time(sim_time, t)) sim_time = t;
        line(" Accept timestep");
    } else {
        at_target_time = false;
        const double t = target_time(ntloop_target);
        // A step that ends a rounding short of the target ends on it: halved, the step towards it
        // could end a rounding short again, and again, until it falls below the minimum.
        const bool reaches = sim_time >= t || same_time(sim_time, t);
        // The step is accepted as it stands only if another one of the same size would still not
        // pass the target. From 90 towards 100, a step of 4 ends at 94 and passes, since 98 is
        // below 100.
        if (!reaches && sim_time + delta <= t) {
            line(" Accept timestep");
        } else if (!reaches) {
            line(" !! Tnext near target");
            // The rest of the way is split into two equal steps, which avoids a tiny last one.
            // From 90 towards 100, a step of 9 would leave 1; instead delta becomes 5 and the step
            // ends at 95.
            delta = (t - cur_time) * 0.5;
            sim_time = cur_time + delta;
            line(" 2 steps to target");
        } else {
            line(" !! Tnext >= target");
            // The step is cut to end on the target: from 90 towards 100, a step of 12 becomes 10.
            delta = t - cur_time;
            at_target_time = true;
            // On the target itself, not a rounding off it.
            sim_time = t;
            line(" 1 step to target");
        }
    }
    // Each step starts without a limit, so that a multiplier of the step before cannot hold this
    // one back.
    dtfac = kNoLimit;
}

void cap_step_multiplier() {
    using namespace vr_data;
    // A step that no row limited still carries a huge multiplier here, and this cap turns it into
    // the largest growth allowed.
    if (dtfac > dtfac_max) {
        const std::string block =
            "\n Minimum dt_multiplier    >    Maximum allowed\n" + rt::list_text(dtfac, " > ", dtfac_max);
        screen(block);
        listing(block);
        dtfac = dtfac_max;
        echo_list("Timestep multiplier: ", dtfac);
    }
    // This comes after the cap, so the record holds the multiplier really used. Only steps that
    // grow by less than a tenth, or shrink, are recorded, and the domain is looked up only for a
    // real node number.
    if (writeflowdivergence && dtfac < 1.1 && itcontrol > 0) {
        int node = -9999;
        int domain = -9999;
        if (dtfacnode >= 1) {
            node = dtfacnode;
            domain = unknowntodomainid(dtfacnode);
        }
        static const rt::Format record("(2es23.15e3,es12.5,i10,i6,i2)");
        rt::write_line(itcontrol, rt::fmt(record, sim_time, delta, dtfac, node, domain, dtfactype));
    }
}

void update_max_step() {
    using namespace vr_data;
    // Searching from the last entry back finds the latest one already reached, which needs the
    // times in ascending order. With times 0, 10 and 50 at time 20 the second entry applies; if
    // none is reached, deltamax stays.
    for (int i = tvnmaxtstep; i >= 1; --i) {
        if (tvmaxtstepton(i) <= sim_time) {
            deltamax = tvmaxtstep(i);
            return;
        }
    }
}

void next_step_size_at_target() {
    using namespace vr_data;
    // A step cut short to meet a target says nothing about the size the solution can bear, so the
    // last full size returns: steps of 10 cut to 2 go on with 10. The limit is applied again
    // because update_max_step may have lowered it since.
    const double restored = std::min(big_delta, deltamax);
    if (!(steady_state && !transport)) {
        const std::string lines = rt::list_text("Met global target time ", target_time(ntloop_target)) +
                                  "\n" + rt::list_text("Restore last big timestep used", restored);
        screen(lines);
        listing(lines);
    }
    delta = restored;
}

void next_step_size_from_multiplier() {
    using namespace vr_data;
    delta = dtfac * delta;
    // The large step is remembered here for next_step_size_at_target, before the clamps below
    // change delta. With delta 4, dtfac 2 and deltamax 6, the new size 8 is stored as 6 and then
    // clamped to 6.
    big_delta = std::min(delta, deltamax);
    if (delta > deltamax) report_clamp("     New timestep         >    Maximum allowed", " > ", deltamax);
    if (delta < deltamin) report_clamp("     New timestep         <    Minimum allowed", " < ", deltamin);
}

void next_step_size_fixed() {
    using namespace vr_data;
    // The step spans the whole interval up to the current target, so ntloop_target must already
    // point to the new one: targets 10 and 25 with index 2 give 15.
    delta = target_time(ntloop_target) - target_time(ntloop_target - 1);
}

}  // namespace tnw
