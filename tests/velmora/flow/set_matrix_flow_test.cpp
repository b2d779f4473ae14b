#include "velmora/flow/set_matrix_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/tempdir.h"
#include "velmora/control/defined_flow.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

// Four porous-medium nodes and three cut-off-wall duplicates 5, 6, 7 of nodes 1, 2, 3, with a
// diagonal-only pattern. Node 2 carries a fracture; nodes 3, 4 and the duplicate 7 are inactive;
// node 4 is also an active seepage node.
void pin_model(bool saturated) {
    vd::nn = 4;
    vd::nunk = 7;
    vd::ia.allocate(8);
    vd::ja.allocate(7);
    vd::iadpiv.allocate(7);
    for (int i = 1; i <= 7; ++i) {
        vd::ia(i) = i;
        vd::ja(i) = i;
        vd::iadpiv(i) = i;
    }
    vd::ia(8) = 8;
    vd::r.allocate(7);
    vd::gb.allocate(7);
    vd::r.fill(5.0);
    vd::gb.fill(5.0);
    vd::hnew = {1, 2, 3, 4, 5, 6, 7};
    vd::delu = {1, 1, 1, 1, 1, 1, 1};
    vd::elev = {10.0, 20.0, 30.0, 40.0};
    vd::fracnode = {0, 1, 0, 0, 0, 0, 0};
    vd::wellnode = {0, 0, 0, 0, 0, 0, 0};
    vd::inactnode = {0, 0, 1, 1, 0, 0, 1};
    vd::all_activenodes = false;
    vd::wallnodestartpm = 5;
    vd::wallnodeendpm = 7;
    vd::linkwallnodepm = {1, 2, 3};
    vd::impmat = true;
    vd::saturated = saturated;
    vd::existbc_seepage = true;
    vd::seepage_nodeactive = {0, 0, 0, 1, 0, 0, 0};
    vd::ic = {0, 0, 0, 0, 0, 0, 0};
    vd::first_nliter = true;
    vd::evapotranspiration = vd::nodelay_compaction = vd::hydromechs = vd::freezing_thawing = false;
    vd::fractures = vd::overland_flow = vd::wellsexist = vd::tilesexist = vd::channelsexist = false;
    vd::selfcouplerisclient = vd::existbc_seepagenode = vd::redo_timestep = false;
    vd::nhs = 0;
}

TEST(SetMatrixFlow, PinnedRowsOfImpermeableAndInactiveNodes) {
    for (bool sat : {true, false}) {
        SCOPED_TRACE(sat ? "saturated" : "unsaturated");
        pin_model(sat);
        tnw::set_matrix_flow();
        // Impermeable: node 1 and its wall duplicate 5.
        for (int i : {1, 5}) {
            EXPECT_EQ(vd::r(i), 1e20);
            EXPECT_EQ(vd::gb(i), 0.0);
            EXPECT_EQ(vd::hnew(i), 9999.0);
            EXPECT_EQ(vd::delu(i), sat ? 1.0 : 0.0);
        }
        // A fracture node and the wall duplicate of one keep their (cleared) rows.
        for (int i : {2, 6}) {
            EXPECT_EQ(vd::r(i), 0.0);
            EXPECT_EQ(vd::gb(i), 0.0);
            EXPECT_EQ(vd::hnew(i), i == 2 ? 2.0 : 6.0);
        }
        // Inactive nodes end with the inactive values, also the one the seepage condition pinned.
        for (int i : {3, 4, 7}) {
            const double z = i == 7 ? 30.0 : vd::elev(i);
            EXPECT_EQ(vd::r(i), 1e30);
            if (sat) {
                EXPECT_EQ(vd::gb(i), -9.999e33);
                EXPECT_EQ(vd::hnew(i), -9999.0);
            } else {
                EXPECT_EQ(vd::gb(i), 0.0);
                EXPECT_EQ(vd::delu(i), 0.0);
                EXPECT_EQ(vd::hnew(i), -9999.0 - z);
            }
        }
        EXPECT_FALSE(vd::do_mass_balance);
        EXPECT_EQ(vd::processing_3d, 1);
    }
}

TEST(SetMatrixFlow, SeepageRowOfAnActiveNodeStays) {
    pin_model(true);
    vd::impmat = false;
    vd::ne = vd::netet = 0;
    vd::tetra = false;
    vd::dual_continuum = false;
    vd::inactnode.fill(0);
    vd::seepage_nodeactive = {0, 0, 0, 1, 0, 0, 0};
    tnw::set_matrix_flow();
    EXPECT_EQ(vd::r(4), 1e25);
    EXPECT_EQ(vd::gb(4), 1e25 * 40.0);  // pressure head 0: the node's elevation
    EXPECT_EQ(vd::r(1), 0.0);
}

// ---- stress rates ----

class StressRate : public ::testing::Test {
  protected:
    tnw::testing::TempDir dir;
    void SetUp() override {
        vd::ne = 3;
        vd::nintesv = 3;
        vd::tonesv = {10.0, 20.0, 40.0};
        vd::esvfile = {"s1.txt", "s2.txt", "s3.txt"};
        vd::stressrateval = {7.0, 7.0, 7.0};
        vd::current_esv = 0;
        write("s1.txt", "1.0\n2.0 99\n3.0\n");
        write("s2.txt", "2.0\n4.0\n6.0\n");
        write("s3.txt", "6.0\n4.0\n2.0\n");
    }
    void write(const char* name, const char* text) { std::ofstream(name) << text; }
};

TEST_F(StressRate, IntervalsByTime) {
    vd::sim_time = 5.0;  // before the first stress time
    tnw::stress_rate();
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(vd::stressrateval(e), 0.0);

    vd::sim_time = 20.0;  // interior time: the interval ending there
    tnw::stress_rate();
    EXPECT_EQ(vd::current_esv, 1);
    EXPECT_DOUBLE_EQ(vd::stressrateval(1), 0.1);
    EXPECT_DOUBLE_EQ(vd::stressrateval(2), 0.2);
    EXPECT_DOUBLE_EQ(vd::stressrateval(3), 0.3);

    tnw::stress_rate();  // the same time again: the interval ending there is loaded, take the next
    EXPECT_EQ(vd::current_esv, 2);
    EXPECT_DOUBLE_EQ(vd::stressrateval(1), 0.2);
    EXPECT_DOUBLE_EQ(vd::stressrateval(3), -0.2);

    vd::sim_time = 100.0;  // after the last time the loaded rates stay
    tnw::stress_rate();
    EXPECT_EQ(vd::current_esv, 2);
    EXPECT_DOUBLE_EQ(vd::stressrateval(2), 0.0);
}

TEST_F(StressRate, MissingOrShortFileStops) {
    vd::esvfile(2) = "missing.txt";
    vd::sim_time = 15.0;
    EXPECT_EXIT(tnw::stress_rate(), ::testing::ExitedWithCode(1), "Stress file not found: missing.txt");
    EXPECT_FALSE(std::filesystem::exists("missing.txt"));

    vd::esvfile(2) = "s2.txt";
    write("s2.txt", "2.0\n4.0\n");
    EXPECT_EXIT(tnw::stress_rate(), ::testing::ExitedWithCode(1),
                "Stress file s2.txt holds fewer than 3 values.");
}

// ---- ice saturation ----

TEST(ComputeIceSat, FreezingCurveAndDualRule) {
    // At t = 0 the ground temperature is the background value below the surface, and the surface
    // series holds the same value: every node takes it.
    vd::nn = 4;
    vd::nz = 1;
    vd::pm_s = 1;
    vd::pm_e = 4;
    vd::atm_temp_from_raster = false;
    vd::max_freezing_depth = 10.0;
    vd::nodal_depth = {1.0, 2.0, 3.0, 12.0};
    vd::nodal_ice_sat = {0.5, 0.5, 0.5, 0.5};
    vd::temperature_pm = {9.0, 9.0, 9.0, 9.0};
    vd::freezing_temperature = 0.0;
    vd::melting_temperature = -2.0;
    vd::dual_continuum = false;
    const struct {
        double t, ice;
    } cases[] = {{0.0, 0.0}, {-2.0, 0.99}, {-1.0, std::pow(0.5, 0.42)}, {1.0, 0.0}, {-3.0, 0.99}};
    vd::ntime_atm_temp = 2;
    vd::ton_atm_temp = {-1.0, 1.0};
    vd::atm_temp_index = 0;
    for (const auto& c : cases) {
        vd::temperature_background = c.t;
        vd::atm_temp = {c.t, c.t};
        tnw::compute_ice_sat(0.0);
        EXPECT_NEAR(vd::nodal_ice_sat(1), c.ice, 1e-15) << c.t;
        EXPECT_DOUBLE_EQ(vd::temperature_pm(2), c.t);
        EXPECT_EQ(vd::nodal_ice_sat(4), 0.0);  // below the largest freezing depth
        EXPECT_EQ(vd::temperature_pm(4), 9.0);
    }

    // Dual nodes follow the porous-medium temperature: at T = 0 the old ice stays, clamped.
    vd::dual_continuum = true;
    vd::no_freezing_dual = false;
    vd::dual_freezing_by_pm_temperature = true;
    vd::nndual = 3;
    vd::link_d2pm = {1, 2, 4};
    vd::nodal_ice_sat_dual_old = {0.4, 1.3, 0.2};
    vd::nodal_ice_sat_dual = {0, 0, 0};
    vd::ctrans_freeze = 0.01;
    vd::delta = 5.0;
    vd::temperature_background = 0.0;
    vd::atm_temp = {0.0, 0.0};
    tnw::compute_ice_sat(0.0);
    EXPECT_DOUBLE_EQ(vd::nodal_ice_sat_dual(1), 0.4);
    EXPECT_DOUBLE_EQ(vd::nodal_ice_sat_dual(2), 0.99);
    vd::temperature_background = -2.0;
    vd::atm_temp = {-2.0, -2.0};
    tnw::compute_ice_sat(0.0);
    EXPECT_DOUBLE_EQ(vd::nodal_ice_sat_dual(1), 0.4 + 0.01 * 5.0 * 2.0);
    EXPECT_EQ(vd::nodal_ice_sat_dual(3), 0.0);  // node 4 below the freezing depth keeps its 9 degrees
}

}  // namespace
