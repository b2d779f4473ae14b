/*
 * Checks the surface-flow terms of the overland domain: how depth becomes stored volume and
 * conveyance, how conveyance is weighted between two nodes, and which friction an element gets
 * from constants, time tables and temperature rasters. Expected values are closed formulas written
 * beside each call. The tests build a small mesh first and then change single globals in vr_data,
 * because the functions read zone properties, switches and the current time from there.
 */
#include "velmora/flow/overland_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "flow2d_fixture.h"
#include "support/tempdir.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/model/vr_data/timevaryingfrictionfromtempraster.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::IMat8;
using tnw::Mat8;
using tnw::Vec8;

// Comparisons with NaN are false, so these cases pin down which branch a depth that is not a
// number ends in.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(OverlandFunctions, VolumeDepthAndObstructionFactor) {
    // The label in what is printed when a row fails, since all rows share one assertion.
    struct Row {
        const char* what;
        double got, want;
    };
    // h is the rim depth of the depressions or the height of the obstructions. Filled to the rim
    // the storage is h * pi / 4, about 0.314, and deeper water adds its full excess: at 1.4 that
    // is 1.0 + 0.314. The rows a hair above and below the rim check that the two formulas meet
    // without a jump.
    const double h = 0.4, pi = 3.141592653589793;
    vd::min_depth = 1e-3;
    const Row rows[] = {
        {"volume at the rim", tnw::volume_depth(h, h), h * pi / 4},
        {"volume just above the rim", tnw::volume_depth(h * (1 + 1e-12), h), h * pi / 4},
        {"volume just below the rim", tnw::volume_depth(h * (1 - 1e-12), h), h * pi / 4},
        {"no depressions", tnw::volume_depth(0.5, 0.0), 0.5},
        {"no depressions, negative depth", tnw::volume_depth(-1.0, 0.0), -1.0},
        {"negative depth", tnw::volume_depth(-1.0, 1.0), 0.0},
        {"above the rim counts in full", tnw::volume_depth(1.4, h), 1.0 + h * pi / 4},
        {"k at half height", tnw::relative_k_olf(h / 2, h), 0.5},
        {"k at the top", tnw::relative_k_olf(h, h), 1.0},
        {"k dry", tnw::relative_k_olf(0.0, h), 0.0},
        {"k without obstructions", tnw::relative_k_olf(1e-6, 0.0), 1.0},
        {"k of no number", tnw::relative_k_olf(nan, h), 0.0},
        {"bounded depth of no number", tnw::comp_min_depth(nan), 1e-3},
        {"bounded depth below", tnw::comp_min_depth(-2.0), 1e-3},
        {"bounded depth above", tnw::comp_min_depth(2.0), 2.0},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.got, r.want, 1e-12) << r.what;
    // The segment below the rim: a quarter of the rim depth holds less than a quarter of the rim
    // volume.
    EXPECT_LT(tnw::volume_depth(h / 4, h), h * pi / 16);
    // Shallow water is still stored, so the volume may be small but not zero.
    EXPECT_GT(tnw::volume_depth(h / 4, h), 0.0);
}

// Provides one triangle of three nodes, so a single call covers three depths. The result vectors
// are members and terms does not clear them, which lets a test see whether an entry was written.
class OverlandNodes : public ::testing::Test {
  protected:
    void SetUp() override {
        tnw::testing::flow2d_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        // Conveyance changes from the power law to a linear law at this depth.
        vd::max_flow_depth = 0.5;
    }
    // Volumes and conductances of depths d1..d3.
    void terms(double d1, double d2, double d3) {
        Vec8 D, DO, DP;
        D(1) = d1, D(2) = d2, D(3) = d3;
        DO = D;
        // DP holds the depths shifted by 1e-3, from which the perturbed volumes VP and conveyances
        // CP are computed alongside the unperturbed ones.
        for (int k = 1; k <= 3; ++k) DP(k) = D(k) + 1e-3;
        tnw::compute_nlterms_olf(1, 1, D, 3, VO, V, C, DO, DP, VP, CP);
    }
    Vec8 VO, V, C, VP, CP;
};

TEST_F(OverlandNodes, ConveyanceFollowsTheFiveThirdsLawUpToTheFlowDepth) {
    // One depth below the limit of 0.5, one exactly on it and one beyond. At 2.0 the law gives
    // 0.5^(2/3) * 2, about 1.26, where the unlimited power would give about 3.17; both laws agree
    // at 0.5.
    terms(0.1, 0.5, 2.0);
    EXPECT_NEAR(C(1), std::pow(0.1, 5.0 / 3.0), 1e-14);
    EXPECT_NEAR(C(2), std::pow(0.5, 5.0 / 3.0), 1e-14);
    // Linear beyond max_flow_depth.
    EXPECT_NEAR(C(3), std::pow(0.5, 2.0 / 3.0) * 2.0, 1e-14);
    EXPECT_NEAR(CP(1), std::pow(0.101, 5.0 / 3.0), 1e-14);
    // Without rills or obstructions the stored volume equals the depth.
    EXPECT_DOUBLE_EQ(V(3), 2.0);
    // Balance passes leave the perturbed values alone.
    vd::do_mass_balance = true;
    // A conveyance cannot be negative, so finding -7 afterwards proves the entry was not written.
    CP.fill(-7.0);
    terms(0.1, 0.5, 2.0);
    EXPECT_EQ(CP(1), -7.0);
}

TEST_F(OverlandNodes, RillStorageFillsBeforeWaterFlows) {
    // Index 1 is a zone shared by the three nodes, so all three depths feel these heights.
    vd::rillsh(1) = 0.2;
    vd::obstsh(1) = 0.1;
    terms(0.2, 0.25, 0.5);
    // At 0.2 the water just fills the rills: it is stored, hence the positive volume, but nothing
    // flows.
    EXPECT_EQ(C(1), 0.0);
    EXPECT_GT(V(1), 0.0);
    // 0.05 above the rills, half the obstruction height: reduced by 0.5.
    EXPECT_NEAR(C(2), 0.5 * std::pow(0.05, 5.0 / 3.0), 1e-14);
    // The flowing depth is 0.5 - 0.2 = 0.3, above the obstruction height, so no reduction remains.
    EXPECT_NEAR(C(3), std::pow(0.3, 5.0 / 3.0), 1e-14);
}

TEST_F(OverlandNodes, UpstreamTableNamesTheHigherLevelAndTheLargerNodeOnTies) {
    // Selects upstream weighting, in which U(i, j) names the node whose water level drives the
    // flow between i and j.
    vd::upstream = true;
    Vec8 D, Z, C;
    D(1) = 0.3, Z(1) = 0.2;  // level 0.5
    D(2) = 0.1, Z(2) = 0.4;  // level 0.5, a tie with node 1
    D(3) = 0.6, Z(3) = 0.0;  // level 0.6
    C.fill(1.0);
    IMat8 U;
    Mat8 W, X;
    // A non-zero fill makes the cleared diagonal of X visible below.
    X.fill(3.0);
    tnw::weighting_krw_olf(1, D, Z, 3, U, W, C, X);
    EXPECT_EQ(U(1, 2), 2);
    // The table is symmetric: the tie gives node 2 whichever node comes first.
    EXPECT_EQ(U(2, 1), 2);
    EXPECT_EQ(U(1, 3), 3);
    EXPECT_EQ(U(2, 3), 3);
    EXPECT_EQ(U(3, 3), 3);
    // Depth at the upstream node above the higher bed: 0.5 - 0.4 for the tie, 0.6 - 0.4 for (2, 3).
    EXPECT_NEAR(W(1, 2), std::pow(0.1, 5.0 / 3.0), 1e-14);
    EXPECT_NEAR(W(2, 3), std::pow(0.2, 5.0 / 3.0), 1e-14);
    // Node 3 stands at 0.6 and the higher bed of the pair is 0.2, which leaves 0.4.
    EXPECT_NEAR(W(1, 3), std::pow(0.4, 5.0 / 3.0), 1e-14);
    EXPECT_EQ(X(2, 2), 0.0);
    // A node below the bed of its neighbour carries nothing towards it.
    D(3) = 0.1;
    tnw::weighting_krw_olf(1, D, Z, 3, U, W, C, X);
    EXPECT_EQ(U(2, 3), 2);
    EXPECT_NEAR(W(2, 3), std::pow(0.1, 5.0 / 3.0), 1e-14);
}

TEST_F(OverlandNodes, CentralWeightIsZeroWhileBothNodesFillTheirRills) {
    Vec8 D, Z, C;
    Z.fill(0.0);
    // Nodes 1 and 2 are no deeper than the rill height of 0.2 set below; node 3 is well above it.
    D(1) = 0.2, D(2) = 0.15, D(3) = 0.6;
    C(1) = 0.3, C(2) = 0.5, C(3) = 0.8;
    vd::rillsh(1) = 0.2;
    IMat8 U;
    Mat8 W, X;
    tnw::weighting_krw_olf(1, D, Z, 3, U, W, C, X);
    // Zero although both conveyances are positive: the rill test comes before the mean.
    EXPECT_EQ(W(1, 2), 0.0);
    // One node above its rills is enough for flow. The weight is the logarithmic mean of 0.3 and
    // 0.8, about 0.51, and central weighting names no upstream node.
    EXPECT_NEAR(W(1, 3), (0.3 - 0.8) / std::log(0.3 / 0.8), 1e-14);
    EXPECT_EQ(U(1, 3), 0);
}

TEST(OverlandFriction, TimeTablesAndStoredPairs) {
    tnw::testing::flow2d_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    vd::xfrictn.allocate(1);
    vd::yfrictn.allocate(1);
    vd::xfrictn(1) = 0.03;
    vd::yfrictn(1) = 0.05;
    // The zone's time table is used only while is_manning_t is 1; the constants above serve as the
    // fallback outside its times.
    vd::is_manning_t.allocate(1);
    vd::interp_manning_t.allocate(1);
    vd::ntime_manning.allocate(1);
    vd::ton_manning_t.allocate(1, 3);
    vd::manning_t.allocate(1, 3);
    vd::timefrictionscale.allocate(1);
    vd::is_manning_t(1) = 1;
    vd::ntime_manning(1) = 3;
    const double times[] = {10.0, 20.0, 30.0}, values[] = {0.1, 0.2, 0.3};
    for (int i = 1; i <= 3; ++i) {
        vd::ton_manning_t(1, i) = times[i - 1];
        vd::manning_t(1, i) = values[i - 1];
    }
    struct Row {
        double t;
        bool interp;
        double fx, fy;
    };
    // The last entry closes the table: 0.3 acts only as the end point for interpolation, so 25
    // gives (0.2 + 0.3) / 2 = 0.25, while 30 is already outside. A table value applies to both
    // directions.
    const Row rows[] = {
        {5.0, false, 0.03, 0.05},                             // before the table: the constants
        {10.0, false, 0.1, 0.1},                              // at a panel start: that panel
        {20.0, false, 0.2, 0.2},   {25.0, true, 0.25, 0.25},  // interpolated
        {30.0, false, 0.03, 0.05},                            // at and after the last time: the constants
    };
    for (const Row& r : rows) {
        vd::sim_time = r.t;
        vd::interp_manning_t(1) = r.interp;
        double fx = 0, fy = 0;
        tnw::computefriction(1, 1, fx, fy);
        EXPECT_NEAR(fx, r.fx, 1e-15) << r.t;
        EXPECT_NEAR(fy, r.fy, 1e-15) << r.t;
    }
    // get_friction returns the stored pair, x in column 1 and y in column 2, and does not evaluate
    // the tables again.
    vd::xyfrictionsave(1, 1) = 0.7;
    vd::xyfrictionsave(1, 2) = 0.9;
    double fx = 0, fy = 0;
    tnw::get_friction(1, fx, fy);
    EXPECT_EQ(fx, 0.7);
    EXPECT_EQ(fy, 0.9);
    // The depth exponent of Manning's law, 2/3 even for an argument as large as 123, and the
    // reciprocal of the friction, 1 / 4.
    EXPECT_DOUBLE_EQ(tnw::roughp(123.0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(tnw::roughn(4.0), 0.25);
}

// Overland element 1 over a unit block whose centroid lies under constant temperature rasters.
TEST(OverlandFriction, FreezingRuleAndScaleTable) {
    namespace tf = tnw::timevaryingfrictionfromtempraster;
    tnw::testing::TempDir dir;
    tnw::testing::block_grid(tnw::testing::Grid{1, 1, 1, 1.0, 1.0, 1.0});
    // The element search is set up on the block mesh before any friction is computed, since the
    // temperature is looked up by position.
    tnw::elementsearchmod::initelementsearch(1, 1, 8, 2, vd::in, vd::x, vd::y, vd::z);
    vd::xfrictn.allocate(1);
    vd::yfrictn.allocate(1);
    vd::xfrictn(1) = 0.03;
    vd::yfrictn(1) = 0.05;
    vd::is_manning_t.allocate(1);
    vd::timefrictionscale.allocate(1);
    tf::chosenelems.allocate(1);
    tf::chosenelems(1) = 1;
    tf::freezingtemp = -1.0;
    // Both rasters hold the same value, so the temperature at time 50 does not depend on how the
    // table moves between them. The table is destroyed before each init because the helper runs
    // repeatedly, and its file names are relative to the temporary directory.
    auto with_temperature = [&](double temp) {
        tnw::testing::write_constant((dir.path() / "a.tif").string(), temp);
        tnw::testing::write_constant((dir.path() / "b.tif").string(), temp);
        const double times[] = {0.0, 100.0};
        const std::string files[] = {"a.tif", "b.tif"};
        tf::table.destroy();
        tf::table.init(2, times, files);
        double fx = 0, fy = 0;
        tnw::computefriction(1, 1, fx, fy);
        return std::pair{fx, fy};
    };
    vd::sim_time = 50.0;
    // The rule is off while the factor is 1.
    tf::scalefactor = 1.0;
    EXPECT_EQ(with_temperature(-5.0).first, 0.03);
    tf::scalefactor = 4.0;
    EXPECT_EQ(with_temperature(-1.0).first, 0.03);  // at the freezing temperature: not scaled
    // Below freezing both directions are multiplied by 4: 0.03 becomes 0.12 and 0.05 becomes 0.2.
    auto frozen = with_temperature(-1.5);
    EXPECT_DOUBLE_EQ(frozen.first, 0.12);
    EXPECT_DOUBLE_EQ(frozen.second, 0.2);
    // A zone with a time table ignores the rule.
    vd::is_manning_t(1) = 1;
    vd::ntime_manning.allocate(1);
    // An empty time table yields the constant, so an unscaled 0.03 at -1.5 shows that the freezing
    // rule was skipped.
    vd::ntime_manning(1) = 0;
    EXPECT_EQ(with_temperature(-1.5).first, 0.03);
    vd::is_manning_t(1) = 0;
    // The scale table multiplies both directions, stepping or interpolating.
    const double st[] = {0.0, 100.0}, sv[] = {2.0, 4.0};
    // Time 50 lies halfway: stepping takes the factor 2 from time 0, interpolation gives 3.
    vd::timefrictionscale(1).init2(2, st, sv);
    vd::timefrictionscaleinterp = false;
    // At 5 degrees the freezing factor stays out, leaving 0.03 * 2 = 0.06 and 0.05 * 2 = 0.1.
    auto scaled = with_temperature(5.0);
    EXPECT_DOUBLE_EQ(scaled.first, 0.06);
    EXPECT_DOUBLE_EQ(scaled.second, 0.1);
    vd::timefrictionscaleinterp = true;
    // Freezing and scale table combine by multiplication: 0.05 * 4 * 3 = 0.6.
    EXPECT_DOUBLE_EQ(with_temperature(-1.5).second, 0.05 * 4.0 * 3.0);
}

}  // namespace
