// The flow and transport parameter check at the start of set-up: each meaningless value stops the
// run naming the parameter, where it is and the value; zones no element uses, a zero conductivity
// component, negative off-diagonal conductivities, negative temperatures and the undershoots of a
// saved concentration state pass; every finding is listed in one stop.
#include "velmora/setup/parameter_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;

// Any ordered comparison with NaN is false, so a test such as value < 0 alone lets it pass. Cases
// place it in conductivities, heads, panel times and concentrations to show that a range check
// also catches what is not a number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// An infinity does compare, so the upper bound 1e+20 catches it where there is one. Values without
// a stated range, such as a rain rate, need a test for being finite.
constexpr double inf = std::numeric_limits<double>::infinity();

// Gives the array the index range 1 to the list's length, so the first value lands at index 1 as
// the model's numbering expects. T is deduced from the list alone, which is why all values of one
// list must have the same type: {0.3f, 0.0f} compiles, {0.3f, 0.0} does not.
template <class A, class T>
void set(A& a, std::initializer_list<T> v) {
    a.allocate(1, static_cast<std::int64_t>(v.size()));
    int i = 1;
    for (T x : v) a(i++) = x;
}

// Two elements of zone 1; zone 2 is used by no element and holds values that would be refused.
void sound_model() {
    // What the checks read, as before a model is read.
    for (bool* p : {&vd::clambda_variable, &vd::dual_continuum, &vd::dual_porosity, &vd::fractures,
                    &vd::impmat, &vd::isotope_fractionation, &vd::k_variable, &vd::kd_rand, &vd::krestarc,
                    &vd::kxterms, &vd::overland_flow, &vd::por_variable, &vd::saturated, &vd::steady_state,
                    &vd::stor_variable, &vd::tcontrol, &vd::transport})
        *p = false;
    // Zero is a refused value for deltain and deltamin once adaptive steps are on, so a model that
    // turns tcontrol on must also set both, as the lines further down do.
    for (double* p : {&vd::deltain, &vd::deltamin, &vd::twc}) *p = 0.0;
    for (int* p :
         {&vd::bc3frac_npanel, &vd::itemperature, &vd::nbc1_zones,   &vd::nbc1tot,     &vd::nbc2_zones,
          &vd::nbc2tot,        &vd::nbc3_zones,   &vd::nbc3frac,     &vd::nbc3tot,     &vd::ne,
          &vd::nfrac_id,       &vd::nn,           &vd::nspeciesmob,  &vd::nsptot,      &vd::nts,
          &vd::nunk,           &vd::nz,           &vd::nzones_oprop, &vd::nzones_prop, &vd::nzones_prop_dual,
          &vd::restart_sim,    &vd::nts_out,      &vd::irelconc})
        *p = 0;
    // Optional arrays are released instead of filled, so that a case which needs one has to
    // allocate it itself and a value from an earlier model cannot take part.
    vd::inactive.deallocate();
    vd::iprop_dual.deallocate();
    vd::kd2rf_frac.deallocate();
    // Both elements carry zone 1 although two zones are defined. A check that ran over zones 1 to
    // nzones_prop without looking at iprop would stop at kxx = -1 or kyy = NaN of zone 2, and even
    // the "sound" case would fail.
    vd::ne = 2;
    vd::nzones_prop = 2;
    set(vd::iprop, {1, 1});
    set(vd::kxx, {1e-5, -1.0});
    set(vd::kyy, {1e-5, nan});
    set(vd::kzz, {1e-6, 1e-6});
    set(vd::kxy, {-2e-6, 0.0});
    set(vd::kyz, {0.0, 0.0});
    set(vd::kzx, {0.0, 0.0});
    // Brings the off-diagonal terms into play. kxy of zone 1 is -2e-6, which has to pass: these
    // terms are limited in magnitude to 1e+20, not in sign.
    vd::kxterms = true;
    set(vd::por, {0.3f, 0.0f});
    set(vd::stor, {1e-4, -1.0});
    // With saturated flow off, alpha, beta and swr count. Zone 1 has type 3, the state in which
    // the van Genuchten cases expect a refusal; the table cases change it to type 2.
    vd::saturated = false;
    set(vd::mprops_unsat_type, {3, 3});
    set(vd::unsat_functype, {0, 0});
    set(vd::alpha, {1.0, 0.0});
    set(vd::beta, {2.0, 1.0});
    set(vd::swr, {0.1, 1.0});
    // The number of unknowns fixes how many initial heads there are, and with two species it also
    // gives the concentration array its length of 2 * 3 = 6.
    vd::nunk = 3;
    set(vd::hold, {1.0, 2.0, 3.0});
    // One condition with two panels. Messages number both from 1, so bc_val(2, 1) is reported as
    // panel 2 of boundary condition 1.
    bc_data::nbc = 1;
    set(bc_data::bc_npanel, {2});
    // The four arguments are two pairs of lower and upper bounds: panels 1..2 by conditions 1..1.
    // The first index is the panel, the second the condition.
    bc_data::bc_time.allocate(1, 2, 1, 1);
    bc_data::bc_val.allocate(1, 2, 1, 1);
    bc_data::bc_time(1, 1) = 0.0, bc_data::bc_time(2, 1) = 10.0;
    bc_data::bc_val(1, 1) = 1e-3, bc_data::bc_val(2, 1) = 2e-3;
    set(bc_data::bc_name, {std::string("rain")});
    // The start time is the lower limit for target and output times. The targets 1 and 2 and the
    // output at 2 lie after it, and the targets rise strictly, as they must.
    vd::tinit = 0.0;
    vd::nts = 2;
    set(vd::target_time, {1.0, 2.0});
    vd::nts_out = 1;
    set(vd::output_time, {2.0});
    // Adaptive stepping makes the two step sizes below matter. With it off, or with steady flow,
    // zeros in both are accepted.
    vd::tcontrol = true;
    vd::deltain = 1.0, vd::deltamin = 1e-3;
}

// One spoiled value and the outcome it should have. The starting model passes the check, so a
// refusal can be traced to what spoil changed.
struct Case {
    const char* name;
    // Runs inside the child after the sound model is in place, and may set switches, replace
    // arrays or write files.
    std::function<void()> spoil;
    // Searched for as a substring of the error output, so a shortened text such as "Porosity of
    // zone 1 is 1.5" is enough where another case already holds the full sentence. A text with a
    // line break also fixes the order of two findings.
    const char* message;  // nullptr: accepted
};

// A refused value ends the process with status 1, so each case runs in a child and the loop can go
// on. Besides refusals, the table holds neighbouring values that must pass, such as a zero kzz
// next to a negative kyy, to keep the limits from creeping inwards.
TEST(FlowParameterCheck, EachMeaninglessValueIsRefusedNamingItsPlaceAndValue) {
    const Case cases[] = {
        {"sound", [] {}, nullptr},
        {"zero component", [] { vd::kzz(1) = 0.0; }, nullptr},
        {"element-wise conductivity",
         [] {
             // The conductivity index now means an element instead of a zone, and the named file
             // changes with it. All three components are replaced because their second entries,
             // ignored as zone 2, would now belong to element 2 and give findings of their own.
             vd::k_variable = true;
             set(vd::kxx, {1e-5, -1e-5});
             set(vd::kyy, {1e-5, 1e-5});
             set(vd::kzz, {1e-5, 1e-5});
         },
         "Hydraulic conductivity kxx of element 2 is -1e-05 in file ao.ElemK_pm.0001: it must be at least 0 "
         "and at most 1e+20."},
        {"conductivity beyond any model", [] { vd::kzz(1) = 1.4e306; },
         "Hydraulic conductivity kzz of zone 1 is 1.4e+306 in file ao.gen: it must be at least 0 and at most "
         "1e+20."},
        {"negative kyy", [] { vd::kyy(1) = -1e-5; }, "Hydraulic conductivity kyy of zone 1 is -1e-05"},
        {"NaN kzz", [] { vd::kzz(1) = nan; }, "Hydraulic conductivity kzz of zone 1 is nan"},
        {"infinite off-diagonal", [] { vd::kyz(1) = -inf; },
         "Hydraulic conductivity kyz of zone 1 is -inf in file ao.gen: it must be between -1e+20 and 1e+20."},
        {"off-diagonal beyond any model", [] { vd::kxy(1) = -2e20; },
         "Hydraulic conductivity kxy of zone 1 is -2e+20"},
        {"zero porosity", [] { vd::por(1) = 0.0f; },
         "Porosity of zone 1 is 0: it must be greater than 0 and at most 1."},
        {"porosity above 1", [] { vd::por(1) = 1.5f; }, "Porosity of zone 1 is 1.5"},
        {"negative storage", [] { vd::stor(1) = -1e-4; }, "Specific storage of zone 1 is -0.0001"},
        {"element storage beyond any model",
         [] {
             // Same change of meaning for storage: entry 2 was the unused zone and now is element
             // 2, so 1e300 has to be refused against the upper bound.
             vd::stor_variable = true;
             set(vd::stor, {1e-4, 1e300});
         },
         "Specific storage of element 2 is 1e+300 in file ao.ElemStor_pm.0001: it must be at least 0 and at "
         "most 1e+20."},
        {"alpha 0", [] { vd::alpha(1) = 0.0; },
         "Van Genuchten alpha of zone 1 is 0: it must be greater than 0."},
        {"n 1", [] { vd::beta(1) = 1.0; }, "Van Genuchten n of zone 1 is 1: it must be greater than 1."},
        {"residual saturation 1", [] { vd::swr(1) = 1.0; }, "Residual saturation of zone 1 is 1"},
        {"negative residual saturation", [] { vd::swr(1) = -0.1; }, "Residual saturation of zone 1 is -0.1"},
        {"tabulated zone with rows",
         [] {
             // Type 2 makes zone 1 tabulated. Its pressure-saturation table gets two rows and its
             // saturation-permeability table one, the smallest count that is accepted.
             vd::mprops_unsat_type(1) = 2;
             set(vd::npstab_size, {2, 0});
             set(vd::nsktab_size, {1, 0});
             // Rows come first and zones second: two rows by two zones, and one row by two zones.
             vd::pstab_sw.allocate(2, 2), vd::sktab_sw.allocate(1, 2);
             // Saturations of exactly 0 and 1 are valid, so both ends of the range belong to it.
             vd::pstab_sw(1, 1) = 0.0, vd::pstab_sw(2, 1) = 1.0, vd::sktab_sw(1, 1) = 0.5;
             vd::pstab_sw(1, 2) = vd::sktab_sw(1, 2) = 7.0;  // zone 2 is not in use
         },
         nullptr},
        {"table saturation above 1",
         [] {
             // Spoils one row in each table. The expected text spans both findings, which shows
             // that the check goes on after the first and reports the pressure-saturation table
             // before the other.
             vd::mprops_unsat_type(1) = 2;
             set(vd::npstab_size, {2, 0});
             set(vd::nsktab_size, {1, 0});
             vd::pstab_sw.allocate(2, 2), vd::sktab_sw.allocate(1, 2);
             vd::pstab_sw(2, 1) = 1e300;
             vd::sktab_sw(1, 1) = -0.5;
         },
         "Saturation of row 2 of the pressure-saturation table of zone 1 is 1e+300 in file ao.gen: it must "
         "be "
         "between 0 and 1.\nSaturation of row 1 of the saturation-permeability table of zone 1 is -0.5"},
        {"empty pressure-saturation table",
         [] {
             // Only the row counts are set here, so the finding must come from the count 0 and not
             // from a saturation. Zone 2 also has no rows but raises nothing, since its type stays
             // 3 and no element uses it.
             vd::mprops_unsat_type(1) = 2;
             set(vd::npstab_size, {0, 0});
             set(vd::nsktab_size, {2, 0});
         },
         "Pressure-saturation table of zone 1 has no rows: a tabulated zone needs at least one."},
        {"empty saturation-permeability table",
         [] {
             // The mirror case: rows in the first table do not make up for a second one that is
             // empty.
             vd::mprops_unsat_type(1) = 2;
             set(vd::npstab_size, {2, 0});
             set(vd::nsktab_size, {0, 0});
         },
         "Saturation-permeability table of zone 1 has no rows"},
        {"empty fracture table",
         [] {
             // Fracture zones have their own type and row-count arrays. With one zone of type 2
             // and counts 3 and 0, just the second table is at fault, and the message must speak
             // of a fracture zone.
             vd::fractures = true;
             vd::nfrac_id = 1;
             set(vd::fprops_unsat_type, {2});
             set(vd::npstab_sizef, {3});
             set(vd::nsktab_sizef, {0});
         },
         "Saturation-permeability table of fracture zone 1 has no rows"},
        {"empty interface table",
         [] {
             // The interface between the two continua has a third set of tables, counted by dual
             // zone: the single entry here is reported as zone 1 of the interface.
             vd::dual_continuum = true;
             vd::nzones_prop_dual = 1;
             set(vd::dprops_int_unsat_type, {2});
             set(vd::npstab_sizeint, {0});
             set(vd::nsktab_sizeint, {3});
         },
         "Pressure-saturation table of the dual-continuum interface of zone 1 has no rows"},
        {"NaN initial head", [] { vd::hold(2) = nan; },
         "Initial head of unknown 2 is nan, outside -1e+20..1e+20, in file ao.hi."},
        // The upper half of a binary64 NaN's bits alone: finite, and beyond every model.
        {"initial head 2.2e307", [] { vd::hold(3) = 2.247116418577895e+307; },
         "Initial head of unknown 3 is 2.24711642e+307, outside -1e+20..1e+20, in file ao.hi."},
        {"initial head from a flow restart file",
         [] { vd::krestar = true, vd::flow_restart_file_name = "old.hen", vd::hold(1) = -1e21; },
         "Initial head of unknown 1 is -1e+21, outside -1e+20..1e+20, in file old.hen."},
        {"infinite rain rate", [] { bc_data::bc_val(2, 1) = inf; },
         "Boundary condition 1 (rain): value of panel 2 is inf."},
        {"NaN panel time", [] { bc_data::bc_time(1, 1) = nan; },
         "Boundary condition 1 (rain): time of panel 1 is nan."},
        {"time table value",
         [] {
             // The condition gets a table of times and values besides its panels. The entry (1,
             // NaN) has a valid time, so a check that looked at times alone would miss it.
             bc_data::bc_tvtab1.allocate(1, 1);
             const double t[2] = {0.0, 1.0}, v[2] = {1.0, nan};
             bc_data::bc_tvtab1(1).init2(2, t, v);
         },
         "Boundary condition 1 (rain): time table entry 2 is (1, nan)."},
        {"equal target times", [] { vd::target_time(2) = 1.0; },
         "Target time 2 in ao.gen (1) is not later than target time 1 (1)."},
        {"descending target times", [] { vd::target_time(1) = 3.0; },
         "Target time 2 in ao.gen (2) is not later than target time 1 (3)."},
        {"target time before the start", [] { vd::target_time(1) = -1e300; },
         "Target time 1 in ao.gen is -1e+300: it must lie from the start time 0 on and below 1e+20."},
        {"target time of a steady result's row", [] { vd::target_time(2) = 1e20; },
         "Target time 2 in ao.gen is 1e+20: it must lie from the start time 0 on and below 1e+20."},
        {"output time before the start",
         [] {
             // The targets move to 4 and 5 along with the start, as the old ones would now lie
             // before it. That leaves the output time 2 as the value that is too early for a start
             // at 3.
             vd::tinit = 3.0;
             set(vd::target_time, {4.0, 5.0});
         },
         "Output time 1 in ao.gen is 2: it must lie from the start time 3 on"},
        {"times before 0 from an earlier start",
         [] { vd::tinit = -10.0, vd::target_time(1) = -10.0, vd::output_time(1) = -5.0; }, nullptr},
        {"steady flow steps through no target time",
         [] { vd::steady_state = true, vd::target_time(2) = 1e300; }, nullptr},
        {"no conductivity in any direction", [] { vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 0.0; },
         "Hydraulic conductivity of zone 1 is 0 in every direction: at least one of kxx, kyy and kzz must be "
         "greater "
         "than 0."},
        {"impermeable matrix", [] { vd::impmat = true, vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 0.0; },
         nullptr},
        {"element without conductivity",
         [] {
             // Element 1 keeps its conductivity and element 2 has none in any direction. Each zero
             // is valid by itself, as the "zero component" case shows; it is the three together
             // that are refused.
             vd::k_variable = true;
             set(vd::kxx, {1e-5, 0.0});
             set(vd::kyy, {1e-5, 0.0});
             set(vd::kzz, {1e-5, 0.0});
         },
         "Hydraulic conductivity of element 2 is 0 in every direction"},
        {"first adaptive step 0", [] { vd::deltain = 0.0; },
         "First time step (deltain) in ao.gen is 0: it must be greater than 0."},
        {"smallest adaptive step 0", [] { vd::deltamin = 0.0; },
         "Smallest time step (deltamin) in ao.gen is 0: it must be greater than 0."},
        {"fixed steps leave the adaptive sizes alone",
         [] { vd::tcontrol = false, vd::deltain = vd::deltamin = 0.0; }, nullptr},
        {"steady flow takes no steps", [] { vd::steady_state = true, vd::deltain = vd::deltamin = 0.0; },
         nullptr},
        {"continued run starts with its saved step", [] { vd::restart_sim = 2, vd::deltain = 0.0; }, nullptr},
    };
    // Every case starts again from the sound model, so the order of the table has no effect on the
    // outcome.
    for (const Case& c : cases) {
        testing::TempDir dir;
        // The order matters: the sound model overwrites the same arrays that spoil changes, so
        // spoil has to come second and the check last. The prefix "a" is what turns into names
        // such as ao.gen and ao.hi in the messages.
        ChildResult r = run_in_child([&c] {
            vd::prefix = "a";
            sound_model();
            c.spoil();
            check_flow_parameters();
        });
        // The status has a meaning only if the child ended by exiting. A crash stops the whole
        // test here, with the name of the case.
        ASSERT_TRUE(r.exited) << c.name;
        // An accepted model must end with status 0, and the child's error text is printed if it
        // does not. The loop then moves on, because searching for a null message would be
        // undefined.
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        // The heading and the finding are tested apart, so that a message printed by some other
        // kind of stop does not count as a refusal.
        EXPECT_NE(r.err.find("INPUT ERROR"), std::string::npos) << c.name << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }
}

// The first run spoils three unrelated groups at once: material, initial state and times. The
// second shows that an initial head is left alone when the run is a continued one.
TEST(FlowParameterCheck, EveryFindingIsListedInOneStopAndAContinuedRunKeepsItsHeads) {
    ChildResult r = run_in_child([] {
        vd::prefix = "a";
        sound_model();
        // Any one of these three values would stop the run by itself. Finding all three texts
        // after a single exit proves that the check gathers its findings before it stops.
        vd::por(1) = 2.0f;
        vd::hold(3) = nan;
        vd::target_time(2) = 0.5;
        check_flow_parameters();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    for (const char* m : {"Porosity of zone 1 is 2", "Initial head of unknown 3", "Target time 2"})
        EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;

    // Same NaN head as before, but now the expected status is 0, since restart_sim = 2 is the one
    // other change to the sound model.
    r = run_in_child([] {
        sound_model();
        vd::restart_sim = 2;
        vd::hold(3) = nan;
        check_flow_parameters();
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

// Two species over the sound flow model: a tracer and its daughter, which takes half of the
// tracer's decay; zone 2, used by no element, holds values that would be refused. Species 2 is
// not set in its first-type panel (below -100).
void sound_transport() {
    // Has to come first: it resets the transport switch and the species counts, which would undo
    // the settings below.
    sound_model();
    vd::transport = true;
    // Both species are mobile. The species number is the first index of the decay, distribution
    // and parent arrays, and the last one of the boundary concentrations.
    vd::nspeciesmob = vd::nsptot = 2;
    set(vd::spname, {std::string("tracer"), std::string("daughter")});
    set(vd::is_temperature, {std::uint8_t{0}, std::uint8_t{0}});
    vd::itemperature = 0;
    // Species by zone. Column 1 is in use and its zero decay for the daughter is valid; column 2
    // belongs to the unused zone, where -1 and NaN must go unnoticed.
    vd::clambda.allocate(2, 2);
    vd::clambda(1, 1) = 1e-3, vd::clambda(2, 1) = 0.0, vd::clambda(1, 2) = -1.0, vd::clambda(2, 2) = nan;
    vd::dkd.allocate(2, 2);
    vd::dkd(1, 1) = 0.5, vd::dkd(2, 1) = 0.0, vd::dkd(1, 2) = -1.0;
    set(vd::npa, {0, 1});
    // Indexed by species and then by parent. npa gives the tracer no parent and the daughter one,
    // so entry (2, 1) is the one in use: parent species 1 with a yield fraction of 0.5.
    vd::kparen.allocate(2, 2);
    vd::aparen.allocate(2, 2);
    vd::kparen(2, 1) = 1, vd::aparen(2, 1) = 0.5;
    set(vd::cold, {0.0, 1.0, 2.0, 0.0, 0.0, 0.0});
    vd::nbc1tot = 1, vd::nbc1_zones = 1;
    set(vd::nbc1_conc, {1});
    vd::conc_bc1.allocate(1, 1, 2);
    // Indexed by zone, panel and species. The -999 would be a negative concentration if it were
    // read as a value; the limit is strict, so exactly -100 counts as set and is refused.
    vd::conc_bc1(1, 1, 1) = 1.0, vd::conc_bc1(1, 1, 2) = -999.0;
    vd::nbc3tot = 1, vd::nbc3_zones = 1;
    set(vd::nbc3_conc, {1});
    set(vd::flushing, {std::uint8_t{0}});
    // Same index order as for the first-type zones. Here there is no mark for "not set": a
    // negative value is refused unless flushing is on for the zone, when the sign is free.
    vd::conc_bc3.allocate(1, 1, 2);
    vd::conc_bc3(1, 1, 1) = 0.5;
    // The middle of the permitted range 0 to 1; the cases step outside on both sides with 1.5 and
    // -0.1.
    vd::twc = 0.5;
}

// The condition of the sound model as a transport record of nodal mass flux by concentration.
void inflow_record() {
    set(bc_data::bc_type, {38});
    set(bc_data::bc_equation, {2});
    set(bc_data::bc_input_type, {1});
    set(bc_data::bc_nodata_val, {-9999.0});
}

// The same record with its concentrations in a file for each panel: input type 2 (a condition
// data file) or 6 (a field data file).
void inflow_files(int input_type, const std::string& first, const std::string& second) {
    // Comes before the input type is set, because it sets that type to 1 itself.
    inflow_record();
    set(bc_data::bc_input_type, {input_type});
    set(bc_data::bc_nodata_file, {std::string("none")});
    bc_data::bc_file_name.allocate(1, 2, 1, 1);
    bc_data::bc_file_name(1, 1) = "c1.dat", bc_data::bc_file_name(2, 1) = "c2.dat";
    // The first number in a file is its count, so "3, 0.5, -0.25, 1" has -0.25 as value 2. For a
    // field data file each line ends with the value, after the coordinates. The unnamed stream is
    // destroyed at the end of the statement, which closes the file before the check opens it.
    std::ofstream("c1.dat") << first;
    std::ofstream("c2.dat") << second;
}

// The same record over nodes 1 and 2 at (0.5, 0.5, 0.5) and (1.5, 5.5, 0.5) in a mesh box of
// 0..2 x 0..6 x 0..1, with a raster of each panel (input type 3: x-y plane, 4: x-z, 5: y-z). Each
// raster is two pixels wide and one high over 0..2 of its first axis and 0..1 of its second: in
// the x-y plane only node 1 lies on one, in the x-z plane both do.
void inflow_rasters(int input_type, double left, double right) {
    inflow_record();
    set(bc_data::bc_input_type, {input_type});
    set(bc_data::bc_nodata_raster, {std::string("none")});
    bc_data::bc_raster_name.allocate(1, 2, 1, 1);
    bc_data::bc_raster_band.allocate(1, 2, 1, 1);
    // Panel 2 bears the name set as the no-data raster, so it has no raster to read and findings
    // can come from panel 1 alone.
    bc_data::bc_raster_name(1, 1) = "r1.tif", bc_data::bc_raster_name(2, 1) = "none";
    bc_data::bc_raster_band(1, 1) = bc_data::bc_raster_band(2, 1) = 1;
    // Raster values are judged at the nodes of the condition, not pixel by pixel, so the check
    // needs this list and the coordinates that follow.
    bc_data::bc_nodelist.allocate(1);
    bc_data::bc_nodelist(1).size = 2;
    set(bc_data::bc_nodelist(1).node, {1, 2});
    set(vd::x, {0.5, 1.5});
    set(vd::y, {0.5, 5.5});
    set(vd::z, {0.5, 0.5});
    vd::meshaabb = {0.0, 2.0, 0.0, 6.0, 0.0, 1.0};
    testing::RasterSpec r;
    r.nx = 2, r.ny = 1;
    // Origin at (0, 1), pixels 1 wide and rows running downwards. A first coordinate of 0.5 falls
    // in the left pixel and 1.5 in the right one. In the y-z plane node 2 has 5.5, beyond the edge
    // at 2, so a negative right pixel is not picked up there.
    r.gt = {0.0, 1.0, 0.0, 1.0, 0.0, -1.0};
    r.values = {left, right};
    testing::write_geotiff("r1.tif", r);
}

// The same record mapped onto the values of another run (input type 7): node 1 takes source 1,
// node 2 the mean of sources 2 and 3 of the data file.
void inflow_mapping(const std::string& values) {
    inflow_record();
    set(bc_data::bc_input_type, {7});
    bc_data::bc_maptnw.allocate(1);
    bc_data::bcmappingdata& m = bc_data::bc_maptnw(1);
    // Two nodes, at most two sources for each, and three values expected in the data file.
    m.nnode = 2, m.maxsrc = 2, m.nvalues = 3;
    set(m.count, {1, 2});
    // Indexed by node and then by source slot. Node 1 has a count of 1, so its second slot is left
    // unset and must not be used.
    m.srcnode.allocate(2, 2);
    m.weight.allocate(2, 2);
    m.srcnode(1, 1) = 1, m.weight(1, 1) = 1.0;
    // With the file values 0.5, -2 and 1, node 2 gets 0.5 * -2 + 0.5 * 1 = -0.5. The message
    // therefore names the mapped value -0.5 and node 2, not the -2 in the file.
    m.srcnode(2, 1) = 2, m.srcnode(2, 2) = 3, m.weight(2, 1) = m.weight(2, 2) = 0.5;
    set(bc_data::bc_datain_name, {std::string("source.dat")});
    // The cases of the transport test share a directory, so a data file from an earlier case would
    // still be there when a case wants none.
    std::filesystem::remove("source.dat");
    // An empty text means that no file is written at all, which stands for a source run that has
    // not finished yet and must be accepted.
    if (!values.empty()) std::ofstream("source.dat") << values;
}

// Initial concentrations lie in one array, species after species: with three unknowns, entry 4 is
// unknown 1 of species 2 and entry 3 is unknown 3 of species 1. The messages must undo this
// numbering.
TEST(TransportParameterCheck, EachMeaninglessValueIsRefusedNamingSpeciesPlaceAndValue) {
    // One directory for all cases, unlike the flow test. The helpers rewrite c1.dat, c2.dat and
    // r1.tif each time they are called, so older contents do no harm.
    testing::TempDir dir;
    const Case cases[] = {
        {"sound", [] {}, nullptr},
        {"negative decay", [] { vd::clambda(1, 1) = -0.1; },
         "Decay constant of species 1 (tracer) in zone 1 is -0.1: it must be at least 0 and at most 1e+20."},
        {"infinite decay", [] { vd::clambda(2, 1) = inf; },
         "Decay constant of species 2 (daughter) in zone 1 is inf"},
        {"element-wise decay of the dual continuum",
         [] {
             // Element-wise decay with a second continuum needs a column for each element of both:
             // 1 and 2 for the porous medium, 3 and 4 for the dual one. Column 4 is thus dual
             // element 2, as the message must say.
             vd::clambda_variable = true;
             vd::dual_continuum = true;
             set(vd::iprop_dual, {0, 3});
             vd::clambda.allocate(2, 4);
             vd::clambda(1, 4) = -2.0;
         },
         "Decay constant of species 1 (tracer) in the dual continuum of element 2 is -2"},
        {"dual zone in use",
         [] {
             // Dual zones are numbered after the porous ones: two of those plus one dual zone
             // makes it zone 3. Both elements use it, so its negative coefficient is refused.
             vd::dual_continuum = true;
             vd::nzones_prop_dual = 1;
             set(vd::iprop_dual, {3, 3});
             vd::clambda.allocate(2, 3);
             vd::dkd.allocate(2, 3);
             vd::dkd(2, 3) = -0.25;
         },
         "Distribution coefficient of species 2 (daughter) in zone 3 is -0.25: it must be at least 0 and at "
         "most 1e+20."},
        {"NaN distribution coefficient", [] { vd::dkd(1, 1) = nan; },
         "Distribution coefficient of species 1 (tracer) in zone 1 is nan"},
        {"Freundlich coefficient beyond any model",
         [] {
             // No switch is set, so an allocated array is enough for its values to be checked. The
             // finding names ao.species, the file these coefficients come from, and not ao.gen.
             vd::freundlich_coeff.allocate(2, 2);
             vd::freundlich_coeff(1, 1) = 0.5, vd::freundlich_coeff(2, 1) = 1e300;
             vd::freundlich_coeff(1, 2) = -1.0;  // zone 2 is not in use
         },
         "Freundlich coefficient of species 2 (daughter) in zone 1 is 1e+300 in file ao.species: it must be "
         "at "
         "least 0 and at most 1e+20."},
        {"fracture decay",
         [] {
             // The single fracture element lies in fracture zone 2, so the -5 of zone 1 is passed
             // over just like an unused porous zone, while -0.001 in zone 2 is refused.
             vd::fractures = true;
             vd::nfrac_id = 2;
             set(vd::ifrac_id_elem, {2});
             vd::clambda_f.allocate(2, 2);
             vd::clambda_f(1, 1) = -5.0;  // zone 1: no fracture element
             vd::clambda_f(2, 2) = -1e-3;
         },
         "Decay constant of species 2 (daughter) in fracture zone 2 is -0.001"},
        {"yield fraction above 1", [] { vd::aparen(2, 1) = 1.5; },
         "Yield fraction of parent 1 of species 2 (daughter) is 1.5: it must be between 0 and 1."},
        {"negative yield fraction", [] { vd::aparen(2, 1) = -0.5; },
         "Yield fraction of parent 1 of species 2"},
        {"own parent", [] { vd::kparen(2, 1) = 2; },
         "Parent 1 of species 2 (daughter) is the species itself: a species cannot decay into itself."},
        {"negative initial concentration", [] { vd::cold(4) = -1.0; },
         "Initial concentration of species 2 (daughter) at unknown 1 in ao.ci is -1: it must not be "
         "negative."},
        {"NaN initial concentration", [] { vd::cold(3) = nan; },
         "Initial concentration of species 1 (tracer) at unknown 3 in ao.ci is nan."},
        {"negative temperature", [] { vd::itemperature = 1, vd::is_temperature(1) = 1, vd::cold(1) = -5.0; },
         nullptr},
        {"undershoot in a saved concentration state",
         [] { vd::krestarc = true, vd::transport_restart_file_name = "prev.cen", vd::cold(5) = -1e-9; },
         nullptr},
        {"infinite saved concentration",
         [] { vd::krestarc = true, vd::transport_restart_file_name = "prev.cen", vd::cold(2) = inf; },
         "Initial concentration of species 1 (tracer) at unknown 2 in prev.cen is inf."},
        {"continued run takes its concentrations from the restart state",
         [] { vd::restart_sim = 2, vd::cold(2) = nan; }, nullptr},
        {"negative first-type value", [] { vd::conc_bc1(1, 1, 1) = -0.5; },
         "First-type concentration of species 1 (tracer) in first-type zone 1, panel 1 is -0.5: it must not "
         "be "
         "negative."},
        {"first-type value -100 is set", [] { vd::conc_bc1(1, 1, 2) = -100.0; },
         "First-type concentration of species 2 (daughter) in first-type zone 1, panel 1 is -100"},
        {"NaN inflow concentration", [] { vd::conc_bc3(1, 1, 2) = nan; },
         "Inflow concentration of species 2 (daughter) in third-type zone 1, panel 1 is nan."},
        {"negative inflow concentration", [] { vd::conc_bc3(1, 1, 1) = -0.5; },
         "Inflow concentration of species 1 (tracer) in third-type zone 1, panel 1 is -0.5"},
        {"flushing rate by its magnitude", [] { vd::flushing(1) = 1, vd::conc_bc3(1, 1, 1) = -0.5; },
         nullptr},
        {"negative concentration of an inflow record",
         [] {
             // Turns the rain of the flow model into an inflow with a concentration. The same
             // negative number would pass as a plain condition value, where only being finite is
             // asked for.
             inflow_record();
             bc_data::bc_val(2, 1) = -0.5;
         },
         "Boundary condition 1 (rain): inflow concentration of panel 2 is -0.5: it must not be negative."},
        {"inflow record panel without data", [] { inflow_record(), bc_data::bc_val(1, 1) = -9999.0; },
         nullptr},
        {"inflow record with a heat species",
         [] {
             inflow_record();
             bc_data::bc_val(2, 1) = -5.0;
             // Once a species is a temperature the value of the record may be below zero, so the
             // -5 that would be refused for two solutes is accepted.
             vd::itemperature = 1, vd::is_temperature(1) = 1;
         },
         nullptr},
        {"inflow concentrations of a file", [] { inflow_files(2, "3\n0.5\n-0.25\n1\n", "2\n1\nnan\n"); },
         "Boundary condition 1 (rain): inflow concentration value 2 in c1.dat (panel 1) is -0.25: it must "
         "not be "
         "negative.\nBoundary condition 1 (rain): inflow concentration value 2 in c2.dat (panel 2) is nan."},
        {"inflow concentrations of a field data file",
         [] { inflow_files(6, "1\n0 0 2\n", "2\n0 0 1\n1 1 -inf\n"); },
         "Boundary condition 1 (rain): inflow concentration of point 2 in c2.dat (panel 2) is -inf."},
        {"no-data and unwritten panel files",
         [] {
             // Both files hold -1, so the case passes only if neither is read as data: the first
             // is declared the no-data file, and the second panel is pointed to a name that does
             // not exist.
             inflow_files(2, "1\n-1\n", "1\n-1\n");
             bc_data::bc_nodata_file(1) = "c1.dat", bc_data::bc_file_name(2, 1) = "later.dat";
         },
         nullptr},
        {"inflow file with a heat species",
         [] {
             // The exemption for a heat species must hold for values read from a file as well as
             // for those given in the record.
             inflow_files(2, "1\n-5\n", "1\n2\n");
             vd::itemperature = 1, vd::is_temperature(1) = 1;
         },
         nullptr},
        {"inflow file holding fewer values than its count",
         [] { inflow_files(2, "2000000000\n1\n", "1\n1\n"); },
         "Input error reading file c1.dat: number of values = 2000000000 is outside 0..7, the values the "
         "file can hold"},
        {"inflow concentration of an x-y raster", [] { inflow_rasters(3, -0.25, -7.0); },
         "Boundary condition 1 (rain): inflow concentration at node 1 in raster r1.tif (panel 1) is -0.25: "
         "it must "
         "not be negative."},
        {"x-y raster beside the node it does not cover", [] { inflow_rasters(3, 0.25, -7.0); }, nullptr},
        {"inflow concentration of an x-z raster", [] { inflow_rasters(4, 0.25, -inf); },
         "Boundary condition 1 (rain): inflow concentration at node 2 in raster r1.tif (panel 1) is -inf."},
        {"inflow concentration of a y-z raster", [] { inflow_rasters(5, 0.25, -7.0); }, nullptr},
        {"inflow raster with a heat species",
         [] {
             // In the x-z plane both nodes lie on the raster, so both negative pixels are met and
             // both must pass as temperatures.
             inflow_rasters(4, -5.0, -6.0);
             vd::itemperature = 1, vd::is_temperature(1) = 1;
         },
         nullptr},
        {"mapped inflow concentration", [] { inflow_mapping("0.5\n-2\n1\n"); },
         "Boundary condition 1 (rain): inflow concentration at mapped node 2 from source.dat is -0.5: it "
         "must not be "
         "negative."},
        {"mapped source value that is not a number", [] { inflow_mapping("nan\n1\n1\n"); },
         "inflow concentration at mapped node 1 from source.dat is nan."},
        {"mapping whose data file is not written yet", [] { inflow_mapping(""); }, nullptr},
        {"density of a relative concentration",
         [] { vd::irelconc = 1, vd::rhomax = 1025.0, vd::cmax = 35.0; }, nullptr},
        {"maximum density 0", [] { vd::irelconc = 1, vd::rhomax = 0.0, vd::cmax = 35.0; },
         "Maximum fluid density (rhomax) in ao.gen is 0: it must be greater than 0 and at most 1e+20."},
        {"concentration of the maximum density 0",
         [] { vd::irelconc = 1, vd::rhomax = 1025.0, vd::cmax = 0.0; },
         "Concentration of the maximum fluid density (cmax) in ao.gen is 0"},
        {"time weighting above 1", [] { vd::twc = 1.5; },
         "Time weighting of transport (twc) in ao.gen is 1.5: it must be between 0 and 1."},
        {"negative time weighting", [] { vd::twc = -0.1; },
         "Time weighting of transport (twc) in ao.gen is -0.1"},
        {"without transport", [] { vd::transport = false, vd::clambda(1, 1) = -1.0, vd::twc = 2.0; },
         nullptr},
    };
    // Same procedure as in the flow test, but built on the two-species model.
    for (const Case& c : cases) {
        ChildResult r = run_in_child([&c] {
            vd::prefix = "a";
            sound_transport();
            c.spoil();
            // Transport has no entry point of its own: this one call checks flow and transport,
            // and leaves the transport values alone when the switch is off.
            check_flow_parameters();
        });
        ASSERT_TRUE(r.exited) << c.name;
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find("INPUT ERROR"), std::string::npos) << c.name << r.err;
        // Printed with the full error text, so that a changed wording can be told from a finding
        // that is absent.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }
}

}  // namespace
}  // namespace tnw
