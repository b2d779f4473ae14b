/*
 * Checks how the mesh moves in time: rules that place node layers, prescribed movement of whole
 * columns, and a top surface that follows a table while the layers below are rebuilt. The layer
 * rules work in place on a bare elevation array; the other tests use a one-column mesh in the
 * global state, mostly prepared by zmod_column or tvtopo_column. After a move, heads are adjusted
 * to the new elevations, and properties can be taken from the initial element nearest in height.
 * Cases that share a loop start from a fresh column or copy, since a move would otherwise build on
 * the one before.
 */
#include "velmora/update/timevaryingtopography.h"

#include <gtest/gtest.h>

#include "support/childprocess.h"
#include "updatefixture.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// One column of nz node layers holding z (one node per layer).
rt::Array<double> column(std::initializer_list<double> z) {
    return rt::Array<double>(z);
}

TEST(LayerBuilders, ThicknessRulesAndTheMinimumThicknessCorrection) {
    struct Case {
        const char* name;
        std::function<void(rt::Array<double>&)> build;
        std::vector<double> expected;
    };
    // All cases start from 0, 3, 6, 9, 10 with one node per layer, so layer and node numbers
    // agree. Fixed rules step 0.5 from the layer at one end: upward from 0 gives 0.5 and 1.0,
    // downward from 10 gives 9.5 and 9. The combined rule spreads what is left, 10 - 0.5 = 9.5,
    // evenly over the other three layers.
    const Case cases[] = {
        {"bottom to top",
         [](auto& z) { fixedthicknesslayersbottom2top(1, 1, 3, 0.5, z); },
         {0, 0.5, 1.0, 9, 10}},
        {"top to bottom",
         [](auto& z) { fixedthicknesslayerstop2bottom(1, 3, 5, 0.5, z); },
         {0, 3, 9, 9.5, 10}},
        {"even", [](auto& z) { eventhicknesslayersbottom2top(1, 1, 5, z); }, {0, 2.5, 5, 7.5, 10}},
        {"even, adjacent layers",
         [](auto& z) { eventhicknesslayersbottom2top(1, 2, 3, z); },
         {0, 3, 6, 9, 10}},
        {"fixed from the bottom",
         [](auto& z) { fixedthicknesslayers(1, 5, 1, 1, 0.5, z); },
         {0, 0.5, 6, 9, 10}},
        {"fixed from the top", [](auto& z) { fixedthicknesslayers(1, 5, 3, 4, 0.5, z); }, {0, 3, 9, 9.5, 10}},
        {"fixed in the middle: nothing",
         [](auto& z) { fixedthicknesslayers(1, 5, 2, 3, 0.5, z); },
         {0, 3, 6, 9, 10}},
        {"fixed and even from the bottom",
         [](auto& z) { fixedandeventhicknesslayers(1, 5, 1, 1, 0.5, z); },
         {0, 0.5, 0.5 + 9.5 / 3, 0.5 + 2 * 9.5 / 3, 10}},
        {"fixed and even from the top",
         [](auto& z) { fixedandeventhicknesslayers(1, 5, 4, 4, 0.5, z); },
         {0, 9.5 / 3, 2 * 9.5 / 3, 9.5, 10}},
        {"minimum thickness propagates down",
         [](auto& z) {
             // Leaves 0.2 below the top, less than the minimum of 0.5, so layer 4 drops to 9.5.
             // Layer 3 at 6 is already far enough below and stays.
             z(4) = 9.8;
             correctelevtop2bottom(1, 1, 5, 0.5, z);
         },
         {0, 3, 6, 9.5, 10}},
    };
    for (const auto& c : cases) {
        auto z = column({0, 3, 6, 9, 10});
        c.build(z);
        for (int l = 1; l <= 5; ++l) EXPECT_NEAR(z(l), c.expected[l - 1], 1e-12) << c.name << " layer " << l;
    }
    auto z = column({0, 3, 6, 9.8, 10});
    correctelevtop2bottom(1, 1, 5, 0.5, z);
    EXPECT_DOUBLE_EQ(z(4), 9.5);
    // Each correction pushes the next layer down: 9.8 becomes 9.5, 9.6 becomes 9.0 and 9.4 becomes
    // 8.5. The bottom at 0 leaves ample thickness and does not move.
    z = column({0, 9.4, 9.6, 9.8, 10});
    correctelevtop2bottom(1, 1, 5, 0.5, z);
    EXPECT_NEAR(z(2), 8.5, 1e-12);
    EXPECT_NEAR(z(1), 0.0, 1e-12);
}

// A column (one cell, two node layers) whose top follows a prescribed elevation.
void zmod_column() {
    testing::update_mesh(1, 1, 1, 1.0);
    vd::zmod = true;
    vd::num_zmod_nodes = 4;  // nodes per layer
    // Two intervals for each of the four nodes in a layer: the target is 1 over 0 to 10 and 3 over
    // 10 to 20.
    vd::nintzmod = {2, 2, 2, 2};
    vd::tonzmod.allocate(4, 2);
    vd::toffzmod.allocate(4, 2);
    vd::znew.allocate(4, 2);
    for (int k = 1; k <= 4; ++k) {
        vd::tonzmod(k, 1) = 0.0;
        vd::toffzmod(k, 1) = 10.0;
        vd::tonzmod(k, 2) = 10.0;
        vd::toffzmod(k, 2) = 20.0;
        vd::znew(k, 1) = 1.0;
        vd::znew(k, 2) = 3.0;
    }
}

TEST(ModifyGrid, MovesWholeColumnsToTheTargetKeepingPressureHeadInSaturatedRuns) {
    // Between two targets the elevation is linear, 1 + 2 * 5 / 10 = 2 at time 5. In the last
    // interval its target holds, so 15 gives 3. Time 25 is outside both intervals and leaves the
    // top at its original 1.
    const struct { double t, top; } cases[] = {{0.0, 1.0}, {5.0, 2.0}, {10.0, 3.0}, {15.0, 3.0}, {25.0, 1.0}};
    for (bool saturated : {false, true})
        for (const auto& c : cases) {
            // Rebuilds the mesh and also resets saturated and hold, so both have to be set after
            // it.
            zmod_column();
            vd::saturated = saturated;
            vd::hold.fill(5.0);
            vd::sim_time = c.t;
            modify_grid();
            for (int n = 5; n <= 8; ++n) EXPECT_DOUBLE_EQ(vd::z(n), c.top) << c.t;
            // The bottom nodes rise by the same amount as the top, so the element keeps its
            // thickness of 1.
            for (int n = 1; n <= 4; ++n) EXPECT_DOUBLE_EQ(vd::elev(n), c.top - 1.0) << c.t;
            // A saturated run holds hydraulic head, which must rise with the node to keep pressure
            // head: at time 5 the shift is 1 and 5 becomes 6. An unsaturated run holds pressure
            // head, which stays 5.
            EXPECT_DOUBLE_EQ(vd::hold(1), saturated ? 5.0 + c.top - 1.0 : 5.0) << c.t;
        }
}

// A column of 3 element layers whose top node layer follows a table: 4 at t = 0, 6 at t = 10.
void tvtopo_column() {
    testing::update_mesh(1, 1, 3, 1.0);
    vd::gotvtopo = true;
    vd::ntvtopo = 1;
    // Nodes are numbered layer by layer, four to a layer, so the top layer starts at node 13.
    vd::pmtopondstr = {13};
    // Start positions of each series in tvtopoton, with one extra entry just past the end: series
    // 1 uses times 1 and 2.
    vd::tvtopotonindx = {1, 3};
    vd::tvtopoton = {0.0, 10.0};
    vd::tvtopoval.allocate(2, 4);
    for (int c = 1; c <= 4; ++c) {
        vd::tvtopoval(1, c) = 4.0;
        vd::tvtopoval(2, c) = 6.0;
    }
    vd::gotvtopoevenvertlyr = true;
    vd::gotvtopofixvertlyr = false;
    vd::tvtopominlyrthick = 0.1;
    // The old elevations must match the mesh before it moves, as heads are corrected for the
    // difference.
    vd::z_old = vd::z;
    vd::elev_old = vd::z;
    vd::first_timestep = false;
    vd::nodal_depth.deallocate();
    // No reference zonation of another test: the zones stay as they are unless a test sets one.
    vd::iprop_ref.deallocate();
    vd::elemzcorig.deallocate();
    vd::tvtopoelemmap.deallocate();
}

TEST(TvTopoUpdateZ, InterpolatesKeepsTheLastAndLeavesBeforeTheFirst) {
    tvtopo_column();
    const struct { double t, top; } cases[] = {{-1.0, 3.0}, {0.0, 4.0}, {5.0, 5.0}, {10.0, 6.0}, {30.0, 6.0}};
    for (const auto& c : cases) {
        // A copy for each case, since the update writes into its argument; before the first time
        // the top must still read the original 3.
        auto z = vd::z;
        tvtopoupdatez(c.t, z);
        EXPECT_DOUBLE_EQ(z(13), c.top) << c.t;
        // Node 9, in the layer below, shows that this step moves the top alone and leaves the
        // spacing of the layers to a later one.
        EXPECT_DOUBLE_EQ(z(9), 2.0) << c.t;
    }
}

TEST(TvTopoSearchColumnZ, NearestInitialCentroidWithTheUpperOneAtMidway) {
    testing::update_mesh(1, 1, 3, 1.0);
    vd::elemzcorig = {0.5, 1.5, 2.5};
    const struct {
        double zc;
        int e;
    } cases[] = {{0.5, 1}, {1.45, 2}, {1.0, 2}, {0.9, 1}, {-3.0, 1}, {9.0, 3}, {2.0, 3}};
    // Halfway between two centroids the upper element wins: 1.0 gives element 2 and 2.0 gives
    // element 3. Heights beyond the column, such as -3 and 9, take the end elements.
    for (const auto& c : cases) EXPECT_EQ(tvtoposearchcolumnz(1, c.zc, 0.1), c.e) << c.zc;
}

// With a single layer a column offers no other element to choose, so zones and conductivities must
// come through unchanged.
TEST(UpdateZonesTvTopo, OneElementLayerMapsEveryElementToItself) {
    testing::update_mesh(2, 1, 1, 1.0);
    vd::tvtopominlyrthick = 0.1;
    vd::elemzcorig = {0.5, 0.5};
    vd::tvtopoelemmap.allocate(vd::ne);
    vd::iprop = {4, 7};
    vd::iprop_ref = {4, 7};
    vd::kxx = {1.0, 2.0};
    vd::kxx_ref.allocate(vd::ne);
    vd::kyy_ref.allocate(vd::ne);
    vd::kzz_ref.allocate(vd::ne);
    vd::kxterms = false;
    vd::por_variable = vd::stor_variable = false;
    updatezonestvtopo();
    EXPECT_EQ(vd::tvtopoelemmap(1), 1);
    EXPECT_EQ(vd::tvtopoelemmap(2), 2);
    EXPECT_EQ(vd::iprop(2), 7);
    EXPECT_DOUBLE_EQ(vd::kxx(2), 2.0);
}

TEST(UpdateZonesTvTopo, RemapsPropertiesToTheInitialElementAtTheSameElevation) {
    tvtopo_column();
    vd::elemzcorig = {0.5, 1.5, 2.5};
    vd::tvtopoelemmap.allocate(vd::ne);
    vd::iprop = {1, 2, 3};
    vd::iprop_ref = {1, 2, 3};
    vd::kxx = {1.0, 2.0, 3.0};
    // The reference arrays get storage but no values here, so the call has to take the initial
    // conductivities from kxx itself for kxx(1) to become 2.
    vd::kxx_ref.allocate(vd::ne);
    vd::kyy_ref.allocate(vd::ne);
    vd::kzz_ref.allocate(vd::ne);
    vd::kxterms = false;
    vd::por_variable = vd::stor_variable = false;
    // Lift the column by one layer: each element takes the properties of the one above it in the
    // initial mesh, the top one its own.
    for (int n = 1; n <= vd::nn; ++n) vd::z(n) += 1.0;
    // The centroids are now at 1.5, 2.5 and 3.5. The first two match initial elements 2 and 3
    // exactly; the third is above the initial column and takes its nearest, element 3.
    updatezonestvtopo();
    EXPECT_EQ(vd::tvtopoelemmap(1), 2);
    EXPECT_EQ(vd::tvtopoelemmap(2), 3);
    EXPECT_EQ(vd::tvtopoelemmap(3), 3);
    EXPECT_EQ(vd::iprop(1), 2);
    EXPECT_DOUBLE_EQ(vd::kxx(1), 2.0);
    EXPECT_DOUBLE_EQ(vd::kxx(2), 3.0);
    EXPECT_TRUE(vd::update_iprop_nd);
}

TEST(TimeVaryingTopography, KeepsHydraulicHeadAndTheEvenLayers) {
    tvtopo_column();
    vd::saturated = false;
    // Pressure head 2 at every node of layer 2 (z = 1): hydraulic head 3.
    for (int n = 5; n <= 8; ++n) vd::hold(n) = 2.0;
    vd::sim_time = 0.0;  // top to 4: even layers at 0, 4/3, 8/3, 4
    auto r = testing::run_in_child([] {
        timevaryingtopography();
        std::string s;
        for (int n : {5, 9, 13}) s += std::to_string(vd::z(n)) + " " + std::to_string(vd::hold(n)) + " ";
        rt::write_line(rt::stdout_unit, s);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1.333333 1.666667 2.666667 -0.666667 4.000000 -1.000000 \n");
}

}  // namespace
}  // namespace tnw
