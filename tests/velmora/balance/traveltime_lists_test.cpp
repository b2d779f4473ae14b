/*
 * Checks what traveltime_lists_after_balance does to the global arrays of vr_data once a balance
 * is done. One test marks unknowns in the age species' concentrations and follows them into a
 * first-type zone, the node flags and the listing; the other follows sparse in/out recordings into
 * short lists. Because that state is global, it must be set up before the call, and the fixture
 * switches the bookkeeping off again afterwards.
 */
#include "velmora/balance/traveltime_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "traveltime_flags.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// Four porous-medium unknowns, two mobile species, the age species second. Unknown 2 is marked
// zero age (-1000) and unknown 4 as a cumulative-distribution inflow (-2000). A first-type zone of
// the run holds unknown 1 of species 1 and unknown 3 of the age species.
void four_nodes_two_species() {
    vd::nn = vd::nunk = 4;
    vd::nspeciesmob = 2;
    vd::age_isp = 2;
    for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(4);
    for (int n = 1; n <= 4; ++n) {
        vd::x(n) = n;
        vd::y(n) = 0.5 * n;
        vd::z(n) = -n;
    }
    // Concentrations lie species by species, so unknown n of species s sits at (s - 1) * nunk + n:
    // unknown 2 of the age species is entry 4 + 2 = 6. node_bc1 uses the same numbering.
    vd::cold.allocate(8);
    vd::cold.fill(0.3);
    vd::cold(4 + 2) = -1000.0;
    vd::cold(4 + 4) = -2000.0;
    vd::icc.allocate(4);
    vd::nbc1_zones = 1;
    vd::max_nbc1_conc = 1;
    vd::nbc1tot = vd::max_sum_nbc1 = 2;
    vd::nbc1.allocate(1);
    vd::nbc1(1) = 2;
    vd::node_bc1.allocate(2);
    vd::node_bc1(1) = 1;
    vd::node_bc1(2) = 4 + 3;
    vd::nbc1_conc.allocate(1);
    vd::nbc1_conc(1) = 1;
    for (auto* a : {&vd::conc_bc1, &vd::ton_bc1, &vd::toff_bc1}) {
        a->allocate(1, 1, 2);
        a->fill(0.0);
    }
    vd::conc_bc1(1, 1, 1) = 7.0;
    vd::toff_bc1(1, 1, 1) = 9.0;
    vd::nbc1_init.allocate(1);
    vd::output_time.allocate(2);
    vd::output_time(1) = 10.0;
    vd::output_time(2) = 50.0;
    vd::nts_out = 2;
    vd::travel_time_cdf = true;
    vd::find_zero_age_zones = true;
    vd::mean_age = vd::travel_time_pdf = vd::steady_state = false;
    vd::age_init = false;
    // With the remembered count at 0, the two marked nodes count as a change, so the first pass
    // writes its summary.
    vd::nzero_mage_old = 0;
    vd::overland_flow = vd::fractures = vd::dual_continuum = false;
}

// The age bookkeeping these tests switch on goes off after each.
struct ZeroAgeZones : ::testing::Test {
    void TearDown() override { testing::notraveltime(); }
};

TEST_F(ZeroAgeZones, MarkedNodesBecomeTheAgeSpeciesZoneAndOtherSpeciesKeepTheirs) {
    testing::TempDir dir;
    four_nodes_two_species();
    vd::ilst = newfileunitmod::getunit();
    rt::open(vd::ilst, "run.lst");
    traveltime_lists_after_balance();
    // Same count in a transient run: no second summary.
    vd::cold(4 + 2) = -1000.0;
    // The first pass has replaced both markers by concentrations, so they must be set again for
    // the second pass to find the same two nodes.
    vd::cold(4 + 4) = -2000.0;
    traveltime_lists_after_balance();
    rt::close(vd::ilst);

    EXPECT_FALSE(vd::age_init);
    ASSERT_EQ(vd::nbc1_zones, 2);
    EXPECT_EQ(vd::nbc1(1), 1);  // species 1 keeps unknown 1, the age entry is dropped
    EXPECT_EQ(vd::nbc1(2), 2);
    // Two passes still leave three entries: the age zone is replaced rather than appended to, and
    // the old age entry 7 is gone.
    ASSERT_EQ(vd::node_bc1.size(), 3);
    EXPECT_EQ(vd::node_bc1(1), 1);
    EXPECT_EQ(vd::node_bc1(2), 4 + 2);
    EXPECT_EQ(vd::node_bc1(3), 4 + 4);
    EXPECT_EQ(vd::conc_bc1(1, 1, 1), 7.0);
    EXPECT_EQ(vd::toff_bc1(1, 1, 1), 9.0);
    EXPECT_EQ(vd::conc_bc1(2, 1, 2), 1.0);
    // The panel of the new zone ends at 100, beyond the last output time of 50.
    EXPECT_EQ(vd::toff_bc1(2, 1, 2), 100.0);
    EXPECT_EQ(vd::nbc1_conc(2), 1);
    EXPECT_EQ(vd::cold(4 + 2), 0.0);
    EXPECT_EQ(vd::cold(4 + 4), 1.0);
    // icc is kept per unknown, not per species. Unknown 3 reads 0 because its one first-type entry
    // belonged to the age species and was dropped.
    const int icc[] = {1, 1, 0, 1};
    for (int u = 1; u <= 4; ++u) EXPECT_EQ(vd::icc(u), icc[u - 1]) << u;
    EXPECT_EQ(dir.read("run.lst"), "\n" + std::string(32, '-') + "\nSUMMARY OF INPUT ZERO AGE ZONES\n" +
                                       std::string(32, '-') +
                                       "\nNumber of zero age nodes------------  2\n"
                                       "   Node  X                  Y                  Z\n"
                                       " Porous medium\n"
                                       " 2   0.20000000000E+01  0.10000000000E+01 -0.20000000000E+01\n"
                                       " 4   0.40000000000E+01  0.20000000000E+01 -0.40000000000E+01\n"
                                       "\n");
    newfileunitmod::freeunitall();
}

TEST_F(ZeroAgeZones, InOutListsCompactedToTheRecordings) {
    vd::nunk = 5;
    vd::travel_time = true;
    vd::find_zero_age_zones = false;
    vd::mean_age = true;
    vd::age_init = false;
    // Both lists start with one slot per unknown, and a recording sits at the unknown's own index:
    // slots 2 and 5 here.
    vd::inout_nodes.allocate(5);
    vd::inout_flow.allocate(5);
    vd::inout_nodes.fill(0);
    vd::inout_flow.fill(0.0);
    vd::inout_nodes(2) = 2;
    vd::inout_flow(2) = 0.5;
    vd::inout_nodes(5) = 5;
    vd::inout_flow(5) = 1.5;
    vd::nbinoutn = 3;  // unknown 2 was recorded twice
    traveltime_lists_after_balance();
    // The size follows the recording count of 3, not the two distinct nodes: the pairs (2, 0.5)
    // and (5, 1.5) move to slots 1 and 2, and the spare slot keeps node 0.
    ASSERT_EQ(vd::inout_nodes.size(), 3);
    EXPECT_EQ(vd::inout_nodes(1), 2);
    EXPECT_EQ(vd::inout_nodes(2), 5);
    EXPECT_EQ(vd::inout_nodes(3), 0);
    EXPECT_EQ(vd::inout_flow(2), 1.5);
    EXPECT_TRUE(vd::age_init);
    vd::travel_time = vd::mean_age = vd::age_init = false;
}

}  // namespace
}  // namespace tnw
