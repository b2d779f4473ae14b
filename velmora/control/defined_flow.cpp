// Flow states taken from outside instead of solved: a given head and velocity field, heads (and
// concentrations) read from files at set-up, and the heads of an earlier run read back from its
// head result files at the output times of this run.
#include "velmora/control/defined_flow.h"

#include <cstdint>
#include <string>
#include <vector>

#include "rt/array.h"
#include "rt/format.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"
#include "velmora/transport/concstatefile.h"

namespace tnw {

namespace {

// Opens an existing file for reading on a new unit of the pool as unformatted sequential
// records; a file that is missing or cannot be opened stops the run naming it.
int open_for_reading(const std::string& name) {
    // The unit stays taken until the caller hands it to freeunit, which each reader in this file
    // does once its records are read.
    const int unit = getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.form = rt::Form::unformatted;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, name, opt), name);
    return unit;
}

// A given field file: a title record, then the record of values read by take. A file that ends
// before either, or whose second record is short, stops the run with eof_message and the name.
template <class Take>
void read_field_file(const std::string& name, const char* eof_message, Take take) {
    const int unit = open_for_reading(name);
    int status = 0;
    // The reader of the title record lives only for this statement, so the next reader starts on
    // the record after it. Nothing of the title is kept.
    bool ok = rt::RecordReader(unit, &status).ok();
    if (ok) {
        rt::RecordReader values(unit, &status);
        ok = values.ok() && take(values);
    }
    // Every way of failing ends here with the same message: no title record, no second record, or
    // a take that returns false because the record holds too few values.
    if (!ok) input_error(eof_message + name);
    freeunit(unit);
}

// Indices run from 1, as in the arrays of vr_data. No size is checked, so n must not exceed the
// size of either array.
template <class A, class B>
void copy_values(A& to, const B& from, std::int64_t n) {
    for (std::int64_t i = 1; i <= n; ++i) to(i) = from(i);
}

// Screen lines first, then the same lines in the listing file.
void report_defined_flow(const std::vector<std::string>& lines) {
    for (const auto& l : lines) screen(l);
    for (const auto& l : lines) listing(l);
}

}  // namespace

// A non-zero ntloop_output wins. Otherwise, with output at every step and do_output set, the
// number is one past the head counter: iphead 3 gives 4. The counter itself is not advanced here.
int readback_output_number() {
    using namespace vr_data;
    if (ntloop_output != 0) return ntloop_output;
    if (output_all && do_output) return iphead + 1;
    return 0;
}

void read_given_flow_field() {
    using namespace vr_data;
    // Both files are read into local arrays first, so the heads and velocities of the model change
    // only after both have been read in full.
    rt::Array<double> flow_field, vx_t, vy_t, vz_t;
    check_alloc(flow_field.allocate(nunk), "modify_time_case flow_field");
    check_alloc(vx_t.allocate(ne), "modify_time_case vx_t");
    check_alloc(vy_t.allocate(ne), "modify_time_case vy_t");
    check_alloc(vz_t.allocate(ne), "modify_time_case vz_t");

    read_field_file(rt::rtrim(flow_field_file), "End-of-file encountered reading head file: ",
                    [&](rt::RecordReader& r) { return r.get(flow_field); });
    read_field_file(rt::rtrim(velocity_field_file),
                    "End-of-file encountered reading velocity file: ", [&](rt::RecordReader& r) {
                        // The velocity record holds the three components of an element side by
                        // side, element after element. Element 2 therefore takes v[3], v[4] and
                        // v[5] as its x, y and z values.
                        std::vector<double> v(3 * static_cast<std::size_t>(ne));
                        if (!r.get_n(v.data(), static_cast<std::int64_t>(v.size()))) return false;
                        for (int e = 1; e <= ne; ++e) {
                            vx_t(e) = v[3 * (e - 1)];
                            vy_t(e) = v[3 * (e - 1) + 1];
                            vz_t(e) = v[3 * (e - 1) + 2];
                        }
                        return true;
                    });

    // Arrays that already have one entry per element are reused; others are allocated before the
    // copy below writes to them.
    for (rt::Array<double>* c : {&vx, &vy, &vz})
        if (!c->allocated() || c->size() != ne) c->allocate(ne);
    copy_values(vx, vx_t, ne);
    copy_values(vy, vy_t, ne);
    copy_values(vz, vz_t, ne);
    // The old and the new heads get the same field, so the given state shows no head change over a
    // step.
    copy_values(hold, flow_field, nunk);
    copy_values(hnew, flow_field, nunk);
}

void read_heads_from_file() {
    using namespace vr_data;
    const std::string name = rt::rtrim(v_head_file);
    if (!v_head_vals.allocated() || v_head_vals.size() != nunk)
        check_alloc(v_head_vals.allocate(nunk), "Velocity field from head flow field array");
    const int unit = open_for_reading(name);
    int status = 0;
    // Unlike the given field files, this file has no title record: the heads are its first record.
    // One status serves opening the record and reading its values, so a single test below covers
    // both failures.
    rt::RecordReader r(unit, &status);
    if (r.ok()) r.get(v_head_vals);
    if (status != 0) input_error_stat(status, "Error reading flow field from file " + name);
    freeunit(unit);
    copy_values(hold, v_head_vals, nunk);
    copy_values(hnew, v_head_vals, nunk);
}

void with_given_concentrations(const std::function<void()>& evaluate) {
    using namespace vr_data;
    // Without an allocated cold the count is 0, and the copies that save and restore
    // concentrations do nothing.
    const std::int64_t n = cold.allocated() ? cold.size() : 0;
    rt::Array<double> conc_field;
    check_alloc(conc_field.allocate(n), "modify_time_case conc_field");
    copy_values(conc_field, cold, n);

    const std::string name = rt::rtrim(v_conc_file);
    const int unit = open_for_reading(name);
    readconcfromfile(unit);
    freeunit(unit);
    // The new concentrations are made equal to those just loaded into cold, so evaluate sees one
    // concentration field whichever of the two arrays it uses.
    copy_values(cnew, cold, n);

    // The evaluation changes these for itself only; the run goes on with its own values.
    const double saved_rhomax = rhomax, saved_cmax = cmax, saved_sim_time = sim_time;
    const bool saved_const_visc = const_visc;
    rhomax = vrhomax;
    density = true;
    cmax = vcmax;
    const_visc = true;
    irelconc = 1;
    sim_time = 0.001;
    // The relative density excess at the largest concentration: with rho 1000 and vrhomax 1025 it
    // is 0.025. It must be set before evaluate runs.
    gamdens = vrhomax / rho - 1.0;

    evaluate();

    // density, gamdens and irelconc go to fixed off values and not to saved ones, so a caller that
    // had the density model on would find it off afterwards.
    density = false;
    copy_values(cold, conc_field, n);
    copy_values(cnew, conc_field, n);
    gamdens = 0.0;
    irelconc = 0;
    rhomax = saved_rhomax;
    cmax = saved_cmax;
    const_visc = saved_const_visc;
    sim_time = saved_sim_time;
}

// The three sources exclude each other, tested in this order. Given velocities and heads with
// concentrations end in flow case 1, because their flow state is complete here; heads alone end in
// case 2 and are only loaded, with no assembly at this point.
void modify_time_case() {
    using namespace vr_data;
    if (specified_flow_field) {
        steady_state = true;
        time_case_flow = 1;
        read_given_flow_field();
        ss_flow_book_keep();
        if (flux_limiter) find_upstream_node();
    } else if (v_from_file_h) {
        steady_state = true;
        time_case_flow = 2;
        read_heads_from_file();
    } else if (v_from_file_hc) {
        steady_state = true;
        time_case_flow = 1;
        read_heads_from_file();
        // Assembly, velocities and balance must run inside this callback, because the density
        // settings and the loaded concentrations last only until it returns.
        with_given_concentrations([] {
            set_matrix_flow();
            flow_postprocessing();
            mass_balance_flow();
            ss_flow_book_keep();
        });
    }
}

void update_defined_flow() {
    using namespace vr_data;
    compute_flow_fluxes();
    set_matrix_flow();
    flow_postprocessing();
    mass_balance_flow();
    // The switch comes last, so the present state is still assembled and balanced once before
    // later steps use case 1.
    if (gopredefinedflow) time_case_flow = 1;
}

void driverdefinedtransientflow() {
    using namespace vr_data;
    const int k = readback_output_number();
    if (k != 0) {
        report_defined_flow(
            {"", rt::fmt("(a,es17.10)", "Defined transient flow reading head files at time ", sim_time)});
        // The heads must be in hnew before assembly, since the matrix and the balance that follow
        // are meant for the state just read. On a step without an output number the heads already
        // in hnew are used and the velocities are not post-processed again.
        readheadfiles(k);
        set_matrix_flow();
        mass_balance_flow();
        flow_postprocessing();
    } else {
        set_matrix_flow();
        mass_balance_flow();
    }
    if (flux_limiter) find_upstream_node();
}

void readheadfiles(int k) {
    using namespace vr_data;
    const std::string t = outputtimeindex(k);
    report_defined_flow({"Defined transient flow reading head files at time index " + t, ""});
    const std::string path = rt::rtrim(dtfpath);

    // count values into the unknowns unknown(1..count); the elevation of the porous-medium node
    // pmnode(i) is taken off value i when subtract holds.
    auto read_domain = [&](const char* stem, int count, auto unknown, auto pmnode, bool subtract) {
        const std::string name = path + stem + t;
        // The test comes before any value is stored, so a missing file leaves the whole domain
        // untouched and the other domains are still read.
        if (!rt::file_exists(name)) {
            warningmsg("Head file not found: " + name + "\nThe heads of its domain are kept as they are.");
            return;
        }
        std::vector<double> values(static_cast<std::size_t>(count));
        tnwbinaryfilemod::read_safe_r8_1d(name, count, tnwbinaryfilemod::Span1<double>(values));
        // values counts from 0 and the unknowns from 1. Where the elevation is taken off, a head
        // of 12.5 at a node of elevation 10 is stored as a pressure head of 2.5.
        for (int i = 1; i <= count; ++i)
            hnew(unknown(i)) = values[i - 1] - (subtract ? elev(pmnode(i)) : 0.0);
    };
    auto block = [&](const char* stem, int count, int first, const rt::Array<int>& link, bool subtract) {
        // A domain that is not in the model is skipped here, before the file test, so it causes no
        // warning about a missing file.
        if (count <= 0) return;
        read_domain(
            stem, count, [first](int i) { return first + i - 1; }, [&link](int i) { return link(i); },
            subtract);
    };

    const int n = nn;
    // The file lists the nn porous-medium nodes first and then the wall nodes, which sit elsewhere
    // among the unknowns. With nn 100 and wallnodestartpm 501, value 100 goes to unknown 100,
    // value 101 to 501 and value 102 to 502. Wall nodes take their elevation through
    // linkwallnodepm, counted from 1.
    read_domain(
        "o.head_pm.", nn + numwallnodepm, [n](int i) { return i <= n ? i : wallnodestartpm + i - n - 1; },
        [n](int i) { return i <= n ? i : linkwallnodepm(i - n); }, !saturated);
    block("o.head_dual.", nndual, dual_s, link_d2pm, !saturated);
    // The overland elevation is taken off even in a saturated run, because this domain is kept as
    // water depth.
    block("o.head_olf.", nnolf, olf_s, link_olf2pm, true);
    block("o.head_frac.", nnfrac, frac_s, link_frac2pm, !saturated);
    block("o.head_chan.", channn, chanstartnunk, chanpmlink, !saturated);
    block("o.head_well.", wellnn, wellstartnunk, wellpmlink, !saturated);
    block("o.head_tile.", tilenn, tilestartnunk, tilepmlink, !saturated);
}

}  // namespace tnw
