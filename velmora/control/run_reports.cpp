// Run reports: the progress file, the time report and run report file, the partial-run note, and
// the auto-save of heads and concentrations on a wall-clock interval.
#include "velmora/control/run_reports.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "rt/clock.h"
#include "rt/format.h"
#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/concstatefile.h"

namespace tnw {

namespace {

// Text without its leading and trailing blanks.
std::string trimmed(std::string s) {
    // Leading blanks are removed first and trailing ones by the return value, so the copy passed
    // in can be changed freely.
    stringhelpersmod::trimfull1(s);
    return rt::rtrim(s);
}

// The hydraulic head of every unknown into dr_prop: hnew plus, unless the run is saturated, the
// elevation of the unknown's porous-medium node.
void heads_to_dr_prop() {
    using namespace vr_data;
    // The array only grows: a missing or too short one is reallocated, a longer one is kept.
    // Readers must therefore take the first nunk values, as auto_save does, and not the whole
    // array.
    if (!dr_prop.allocated() || dr_prop.size() < nunk) check_alloc(dr_prop.allocate(nunk), "dr_prop");
    dr_prop.fill(0.0);
    // The factor switches the elevation term on or off for every block. With hnew 2.5 at elevation
    // 100 the result is 102.5 in an unsaturated run and 2.5 in a saturated one.
    const double f = saturated ? 0.0 : 1.0;
    for (int i = pm_s; i <= pm_e; ++i) dr_prop(i) = hnew(i) + f * elev(i);
    // Link arrays count from 1 within their block while i is the number among all unknowns: in a
    // block starting at 501, unknown 503 reads link(3). An absent block returns before its link
    // array is indexed.
    auto block = [&](bool present, int first, int last, const rt::Array<int>& link) {
        if (!present) return;
        for (int i = first; i <= last; ++i) dr_prop(i) = hnew(i) + f * elev(link(i - first + 1));
    };
    block(nndual > 0, dual_s, dual_e, link_d2pm);
    block(nnolf > 0, olf_s, olf_e, link_olf2pm);
    block(nnfrac > 0, frac_s, frac_e, link_frac2pm);
    block(channn > 0, chanstartnunk, chanendnunk, chanpmlink);
    block(wellnn > 0, wellstartnunk, wellendnunk, wellpmlink);
    block(tilenn > 0, tilestartnunk, tileendnunk, tilepmlink);
    // There is no node count to test here, so the range itself tells whether the block exists: an
    // empty one ends below its start.
    block(wallnodeendpm >= wallnodestartpm, wallnodestartpm, wallnodeendpm, linkwallnodepm);
}

// Writes a save file through a temporary file that replaces the earlier save only once it is
// complete, so that a failed or interrupted save leaves the last good one in place.
template <class Write>
void save_file(const std::string& name, Write write) {
    using namespace vr_data;
    // The temporary name differs only by its suffix, which keeps both files in one folder and lets
    // the rename replace the old save without copying data.
    const std::string tmp = name + ".tmp";
    iasv = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.form = rt::Form::unformatted;
    opt.action = rt::Action::write;
    checkfileopen(rt::open(iasv, tmp, opt), tmp);
    write(iasv, tmp);
    // The close is checked before the rename because buffered data may fail to reach the disk only
    // at this point. Renaming first could replace a good save by a cut-off one.
    checkfilewrite(rt::close(iasv), tmp);
    newfileunitmod::freeunit(iasv);
    std::error_code ec;
    // The overload with an error code does not throw, so a failed rename is reported through
    // fatalerror with both names.
    std::filesystem::rename(tmp, name, ec);
    if (ec) fatalerror("Failed to replace file " + name + " by " + tmp + ": " + ec.message());
}

}  // namespace

void auto_save(double& last_saved, double now) {
    using namespace vr_data;
    // A save is due as soon as the full interval has passed: with an interval of 600 and a last
    // save at 1200, a call at 1799 returns and one at 1800 saves.
    if (!asv_on || asv_interval > now - last_saved) return;
    last_saved = now;
    echo_list("auto save at", sim_time);
    const std::string stem = rt::rtrim(prefix);
    // A steady-state run saves no heads; with transport it still saves its concentrations below.
    if (!steady_state) {
        heads_to_dr_prop();
        save_file(stem + "o.head.asv", [](int unit, const std::string& file) {
            int st = 0;
            // All heads go into one unformatted record, and st receives the status when the record
            // is ended. The lower bound of 0 keeps a negative count away from put_n.
            rt::RecordWriter(unit).put_n(dr_prop.data(), std::max(nunk, 0)).end(&st);
            checkfilewrite(st, file);
        });
    }
    if (transport) save_file(stem + "o.conc.asv", [](int unit, const std::string&) { saveconctofile(unit); });
}

void writesimprogress(double t) {
    using namespace vr_data;
    double p = 100.0;
    if (!(steady_state && !transport)) {
        // Progress is the share of the span from tinit to the last target: with 0, 200 and t = 50
        // it is 25. A zero span at t = tinit gives 0/0, which is not a number and is turned into
        // 100 before the clamp to 0 to 100.
        p = 100.0 * (t - tinit) / (target_time(nts) - tinit);
        if (std::isnan(p)) p = 100.0;
        p = std::max(std::min(p, 100.0), 0.0);
    }
    const double c = rt::cpu_time() - time_begin;
    const double w = rt::wall_time() - start_sim_time;
    static const rt::Format f62("(f6.2)");
    static const rt::Format g125("(g12.5)");
    const std::string values = stringhelpersmod::tostring_r8(t) + "," + trimmed(rt::fmt(f62, p)) + "," +
                               trimmed(rt::fmt(g125, w)) + "," + trimmed(rt::fmt(g125, c));
    // Rewinding before each write keeps only the latest state in the file, and the flush makes it
    // visible to other programs while the run goes on.
    rt::rewind(isimprog);
    rt::write_line(isimprog, "sim time,%done,wall time,cpu time");
    rt::write_line(isimprog, values);
    rt::flush(isimprog);
}

void writesimtimereport(int unit) {
    using namespace vr_data;
    static const rt::Format count("(a,i10)");
    static const rt::Format seconds("(a,g12.5)");
    rt::write_line(unit, rt::list_text());
    rt::write_line(unit, "--------- SIMULATION TIME REPORT -------------------------");
    rt::write_line(unit, rt::fmt(count, "Number of CPUs applied               = ", numthread));
    rt::write_line(unit, rt::fmt(count, "Number of time steps                 = ", ntstep));
    rt::write_line(unit, rt::fmt(count, "Number of total Newton-Raphson loops = ", nr_iteration));
    rt::write_line(unit, rt::fmt(count, "Number of total solver iterations    = ", solver_iteration));
    rt::write_line(unit, rt::fmt(count, "Number of equations                  = ", nunk));
    rt::write_line(unit, rt::fmt(seconds, "Global assembly time (s) = ", wctime_assembly));
    rt::write_line(unit, rt::fmt(seconds, "ILUC            time (s) = ", wctime_iluc));
    rt::write_line(unit, rt::fmt(seconds, "Solver          time (s) = ", wctime_solver));
    rt::write_line(unit, rt::fmt(seconds, "SetBC           time (s) = ", wctime_bc));
    rt::write_line(unit, rt::fmt(seconds, "Simulation wall time (s) = ", total_sim_time));
    rt::write_line(unit, rt::fmt(seconds, "Simulation CPU  time (s) = ", total_cpu_time));
    rt::write_line(unit, std::string(58, '-'));
}

void sim_time_report() {
    using namespace vr_data;
    time_end = rt::cpu_time();
    // The CPU total has to be set before the report block is written, since writesimtimereport
    // only reads it. The wall-clock total total_sim_time is not computed here and must be set
    // before the call.
    total_cpu_time = time_end - time_begin;
    writesimtimereport(rt::stdout_unit);
    if (ilst > 0) writesimtimereport(ilst);
    if (!write_time_report) return;

    const int unit = open_text_for_writing(rt::rtrim(prefix) + "o.sim_time_report");
    // Each heading is as wide as its column: a12 matches i11 plus a comma, a16 matches f15.5 plus
    // a comma. A change to one format needs the same change in the other.
    rt::write_line(unit, rt::fmt("(5(a12,1x),5(a16,1x),a15)", "CPU,", "NEQ,", "Time_step,", "NR_iter,",
                                 "Solver_iter,", "Global_assembly,", "Precondition,", "Solver,", "BC_sets,",
                                 "4_Major_times,", "Total_time"));
    const double major = wctime_assembly + wctime_iluc + wctime_solver + wctime_bc;
    rt::write_line(unit, rt::fmt("(5(i11,a,1x),5(f15.5,a,1x),f15.5)", numthread, ",", nunk, ",", ntstep, ",",
                                 nr_iteration, ",", solver_iteration, ",", wctime_assembly, ",", wctime_iluc,
                                 ",", wctime_solver, ",", wctime_bc, ",", major, ",", total_sim_time));
    newfileunitmod::freeunit(unit);
}

// The caller holds the unit from here on and gives it back with freeunit, as sim_time_report does.
int open_text_for_writing(const std::string& name) {
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.action = rt::Action::write;
    checkfileopen(rt::open(unit, name, opt), name);
    return unit;
}

void writepartialsimnote(int n) {
    echo("\n*** NOTE: PARTIAL SIMULATION: " + std::to_string(n) + vr_data::ordinal(n) + " ***");
}

}  // namespace tnw
