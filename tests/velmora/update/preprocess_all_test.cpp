/*
 * Checks the work done before each time step: resetting conductivities, applying element
 * modifiers, setting initial reservoir storage and switching property zones over time. The tests
 * set switches, lists and sim_time in the global state and call preprocess_all or one of its
 * parts. Calls that may end the program or that write output run in a child process, where status
 * and text can be compared. State changed in the child does not reach the parent, so a later call
 * there starts from the parent's setup.
 */
#include "velmora/update/preprocess_all.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "updatefixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/update/timevaryingzones.h"
#include "velmora/update/uplift_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::run_in_child;
using testing::TempDir;

TEST(PreprocessAll, EverySwitchOffChangesNothingButTheConductivityReset) {
    testing::update_mesh(2, 1, 2, 3.0);
    vd::kxx.fill(9.0);
    const auto z = vd::z;
    vd::sim_time = 1.0;
    // The order matters: once k_variable is true, kxx is reset from kxx0 to 3, and the 9 expected
    // for the other case would be gone.
    for (bool kvar : {false, true}) {
        vd::k_variable = kvar;
        preprocess_all();
        for (int e = 1; e <= vd::ne; ++e) EXPECT_DOUBLE_EQ(vd::kxx(e), kvar ? 3.0 : 9.0);
    }
    for (int n = 1; n <= vd::nn; ++n) EXPECT_EQ(vd::z(n), z(n));
}

// Each step starts again from kxx0 = 1 and is reduced to 0.1. Working on the previous step's
// result would give 0.1, 0.01 and 0.001 instead.
TEST(PreprocessAll, ModifiersDoNotCompoundAcrossStepsWithElementConductivities) {
    testing::update_mesh(1, 1, 1, 1.0);
    vd::k_reduction_by_impedance = true;
    vd::kred_nzone = 1;
    vd::kred_npanel = {1};
    vd::kred_nelem = {1};
    vd::kred_ton.allocate(1, 1);
    vd::kred_toff.allocate(1, 1);
    // The single panel runs from 0 to 100 and so covers all three times of the loop.
    vd::kred_ton(1, 1) = 0.0;
    vd::kred_toff(1, 1) = 100.0;
    vd::kred_imped = {1.0};
    vd::kred_kmin = {0.0};
    vd::kred_elist.allocate(1, 1);
    vd::kred_elist(1, 1) = 1;
    vd::kred_factor.allocate(1, 1);
    vd::kred_tupdate = {0.0};
    vd::satpm_old = {1.0};
    for (double t : {1.0, 2.0, 3.0}) {
        vd::sim_time = t;
        preprocess_all();
        EXPECT_DOUBLE_EQ(vd::kxx(1), 0.1) << "t = " << t;
    }
}

// Two reservoir conditions with a condition of another type between them.
void reservoirs() {
    bc_data::nbc = 3;
    bc_data::bc_type = {39, 1, 39};
    bc_data::bc_name = {"upper", "head", "lower"};
    bc_data::bc_res_context.allocate(3);
    const double times[] = {10.0, 20.0}, values[] = {100.0, 200.0};
    bc_data::bc_res_context(3).storagetable.init2(2, times, values);
    // One entry per reservoir condition, counted in order and not by condition number: condition 3
    // is the second of type 39 and uses entry 2. Condition 1 gets no table, so its entry must stay
    // as it was.
    vd::resspilldata.allocate(2);
    vd::existbc_reservoirspillway = true;
    vd::idbg = 0;
}

// The tolerance follows delta = 1, not deltaprev = 2, which would give 1.8 and match 11.0. With
// 0.9, time 10.85 takes the value at 10 and 19.1 the value at 20, while 11.0 and 15.0 are too far
// from both. Time 5 lies before the table, and the last table time itself, 20, sets nothing.
TEST(SetReservoirInitialStorage, NearATableTimeWithinNinetyPercentOfTheStep) {
    reservoirs();
    vd::deltaprev = 2.0;
    vd::delta = 1.0;  // tolerance 0.9
    const struct {
        double cur, storage;
    } cases[] = {{10.0, 100.0}, {10.85, 100.0}, {11.0, -1.0}, {19.1, 200.0},
                 {15.0, -1.0},  {5.0, -1.0},    {20.0, -1.0}};
    for (const auto& c : cases) {
        // A time without a match leaves the entry untouched, so the result of the case before has
        // to be cleared.
        vd::resspilldata(2).storage_init = -1.0;
        vd::resspilldata(1).storage_init = -1.0;
        vd::cur_time = c.cur;
        setreservoirinitialstorage();
        EXPECT_DOUBLE_EQ(vd::resspilldata(2).storage_init, c.storage) << "cur_time " << c.cur;
        EXPECT_DOUBLE_EQ(vd::resspilldata(1).storage_init, -1.0);
    }
    // Midway between the times, the later value when within the tolerance.
    vd::delta = vd::deltaprev = 10.0;
    // The tolerance is now 9 and both table times are 5 away, so both qualify.
    vd::cur_time = 15.0;
    setreservoirinitialstorage();
    EXPECT_DOUBLE_EQ(vd::resspilldata(2).storage_init, 200.0);
}

TEST(SetReservoirInitialStorage, WritesTheDebugListingLine) {
    TempDir dir;
    reservoirs();
    vd::deltaprev = vd::delta = 1.0;
    vd::cur_time = 10.0;
    auto r = run_in_child([] {
        // A nonzero debug unit turns the listing on; reservoirs() leaves it at 0. It is set in the
        // child, so the parent's value stays 0.
        vd::idbg = newfileunitmod::getunit();
        rt::open(vd::idbg, "vr.dbg");
        setreservoirinitialstorage();
        newfileunitmod::freeunit(vd::idbg);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("vr.dbg"),
              "Reservoir BC lower initial storage set to 100.000000000000 @ t = 10.0000000000000\n");
}

TEST(CheckElementModifiers, RefusesModifiersOnZoneConductivitiesAndElementsOutsideTheMesh) {
    testing::update_mesh(1, 1, 1, 1.0);
    vd::num_soilfrost_elems = 1;
    vd::jsoilfrost = {1};
    vd::k_variable = false;
    auto r = run_in_child([] { check_element_modifiers(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Soil frost changes element conductivities, which this model gives by zone."),
              std::string::npos)
        << r.err;
    // Element conductivities allow the modifier, so the next refusal can come from the element
    // number alone.
    vd::k_variable = true;
    vd::jsoilfrost = {5};
    r = run_in_child([] { check_element_modifiers(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Soil frost lists element 5 outside 1..1."), std::string::npos) << r.err;
    vd::jsoilfrost = {1};
    r = run_in_child([] { check_element_modifiers(); });
    EXPECT_EQ(r.status, 0) << r.err;
}

// Zonation panels at 0, 10 and 20 with a file for each; the third is never read.
void zonation(const TempDir& dir) {
    testing::update_mesh(2, 1, 1, 1.0);
    vd::nzones_prop = 3;
    vd::iprop = {1, 1};
    vd::iprop_prev = {0, 0};
    vd::tv_pm_npanel = 3;
    vd::tv_pm_times = {0.0, 10.0, 20.0};
    vd::tv_pm_files = {"z1.txt", "z2.txt", "z3.txt"};
    dir.write("z1.txt", "2 2\n");
    // Text after the two numbers is ignored, and element 1 is listed twice: the later line wins,
    // so it ends in zone 2, not 3.
    dir.write("z2.txt", "1 3 extra\n2 2\n1 2\n");
    vd::kzoned.allocate(3, 3);
    // Each value tells its zone and component: zone 2, component 1 is 21. Times the element's
    // kscale this gives 21 for element 1 and 42 for element 2.
    for (int z = 1; z <= 3; ++z)
        for (int c = 1; c <= 3; ++c) vd::kzoned(z, c) = 10.0 * z + c;
    vd::kscale = {1.0, 2.0};
    vd::overwriteelemk = true;
    vd::overwriteelemkzonalonly = false;
    vd::kzonedmask.deallocate();
    vd::tv_pm_icache = 0;
}

TEST(TimeVaryingPmZones, ReadsAFileOnlyOnAPanelChangeAndUpdatesChangedElements) {
    TempDir dir;
    zonation(dir);
    auto r = run_in_child([] {
        // At 5 only element 2 changes zone, so element 1 keeps 1 and does not take zone 1's 11.
        // Time 7 is in the same panel and 25 is past the last time, so neither reads a file.
        // Stepping back to 10 reads nothing either, since a time on a boundary belongs to the
        // panel that starts there, the one already loaded.
        for (double t : {-1.0, 5.0, 7.0, 15.0, 25.0, 10.0}) {
            vd::sim_time = t;
            preprocess_all();
            rt::write_line(rt::stdout_unit,
                           std::to_string(vd::iprop(1)) + " " + std::to_string(vd::iprop(2)) + " " +
                               std::to_string(vd::kxx(1)) + " " + std::to_string(vd::kxx(2)));
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1 1 1.000000 1.000000\n"
              "Updating pm zonation at time 5.00000000000000 from file z1.txt\n"
              "1 2 1.000000 42.000000\n"
              "1 2 1.000000 42.000000\n"
              "Updating pm zonation at time 15.0000000000000 from file z2.txt\n"
              "2 2 21.000000 42.000000\n"
              "2 2 21.000000 42.000000\n"
              "2 2 21.000000 42.000000\n");
}

TEST(TimeVaryingPmZones, MaskedElementsAlwaysAndOutOfRangeNumbersRefused) {
    TempDir dir;
    zonation(dir);
    // Element 1 is in the mask: updated although its zone stays.
    vd::kzonedmask = {1};
    vd::sim_time = 5.0;
    auto r = run_in_child([] {
        timevaryingpmzones(5.0);
        // kxx0 is checked because it is the base that preprocess_all copies into kxx at each step.
        rt::write_line(rt::stdout_unit, std::to_string(vd::kxx0(1)));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("11.000000"), std::string::npos) << r.out;

    // The parent's tv_pm_icache is still 0, as the first call ran in a child, so the rewritten
    // file is read at the same time 5.
    dir.write("z1.txt", "3 1\n");
    r = run_in_child([] { timevaryingpmzones(5.0); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Element 3 or zone 1 out of range on line 1 of file z1.txt"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tnw
