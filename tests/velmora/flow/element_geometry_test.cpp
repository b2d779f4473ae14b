#include "velmora/flow/element_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Grid;

// Moves the top face of a single block sideways by s in x.
void shear_top(double s) {
    for (int k = 5; k <= 8; ++k) vd::x(vd::in(k, 1)) += s;
}

TEST(ElementGeometry, BlockLengthsOnBothGridKinds) {
    struct Row {
        const char* what;
        int kgrid;
        double shear, dx, dy, dz;
    };
    const double slanted = std::sqrt(0.75 * 0.75 + 3.0 * 3.0);
    const Row rows[] = {
        {"regular", 1, 0.0, 1.0, 2.0, 3.0},
        {"general", 0, 0.0, 1.0, 2.0, 3.0},
        // A sheared block: the regular form takes the plain elevation difference, the general
        // form the slanted vertical edges.
        {"regular sheared", 1, 0.75, 1.0, 2.0, 3.0},
        {"general sheared", 0, 0.75, 1.0, 2.0, slanted},
    };
    for (const Row& r : rows) {
        tnw::testing::block_grid(Grid{1, 1, 1, 1.0, 2.0, 3.0});
        vd::kgrid = r.kgrid;
        shear_top(r.shear);
        vd::z_old = vd::z;
        double dx = 0, dy = 0, dz = 0;
        tnw::elemdim(1, dx, dy, dz);
        EXPECT_DOUBLE_EQ(dx, r.dx) << r.what;
        EXPECT_DOUBLE_EQ(dy, r.dy) << r.what;
        EXPECT_DOUBLE_EQ(dz, r.dz) << r.what;
        // The old elevations are half the current ones.
        for (int n = 1; n <= vd::nn; ++n) vd::z_old(n) = 0.5 * vd::z(n);
        tnw::elemdim_zold(1, dx, dy, dz);
        if (r.shear == 0.0) {
            EXPECT_DOUBLE_EQ(dz, 1.5) << r.what;
        }
    }
    // Any other grid kind leaves the lengths alone.
    vd::kgrid = 2;
    double dx = -1, dy = -2, dz = -3;
    tnw::elemdim(1, dx, dy, dz);
    EXPECT_EQ(dx, -1);
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(dz, -3);
}

TEST(ElementGeometry, DistancesAndTriangleAreas) {
    tnw::testing::block_grid(Grid{1, 1, 1, 3.0, 4.0, 12.0});
    vd::z_old = vd::z;
    vd::z_old(8) = 0.0;
    EXPECT_EQ(tnw::dlac(3, 3), 0.0);
    EXPECT_DOUBLE_EQ(tnw::dlac(1, 8), 13.0);
    EXPECT_DOUBLE_EQ(tnw::dlac_zold(1, 8), 5.0);
    EXPECT_DOUBLE_EQ(tnw::dlac_xy(1, 8), 5.0);
    EXPECT_DOUBLE_EQ(tnw::areatriangle2d(0, 0, 2, 0, 0, 3), 3.0);
    EXPECT_DOUBLE_EQ(tnw::areatriangle2d(0, 0, 0, 3, 2, 0), 3.0);
}

TEST(ElementGeometry, PrismBaseAndHeightAreUnsigned) {
    tnw::testing::prism_grid(Grid{1, 1, 1, 2.0, 3.0, 1.5});
    double area = 0, height = 0;
    tnw::elemdimpr(1, area, height);
    EXPECT_DOUBLE_EQ(area, 3.0);
    EXPECT_DOUBLE_EQ(height, 1.5);
    // Top nodes below the bottom nodes.
    for (int k = 4; k <= 6; ++k) vd::z(vd::in(k, 1)) = -1.5;
    tnw::elemdimpr(1, area, height);
    EXPECT_DOUBLE_EQ(height, 1.5);
    EXPECT_DOUBLE_EQ(tnw::pmtopfaceareaprojected(2), 3.0);
}

// A quadrilateral face bent out of plane and folded in plan: its area is the sum of the triangles on
// its 1-3 diagonal.
TEST(ElementGeometry, QuadrilateralFaceIsSplitOnTheFirstDiagonal) {
    tnw::testing::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
    // Node 3 pulled in to (0.25, 0.25, 0.4): the 1-3 split gives 0.25, the 2-4 split would give 0.75.
    vd::x(vd::in(3, 1)) = 0.25;
    vd::y(vd::in(3, 1)) = 0.25;
    vd::z(vd::in(3, 1)) = 0.4;
    EXPECT_DOUBLE_EQ(tnw::pmtopfaceareaprojected(1), 0.25);
    vd::inolf.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::inolf(k, 1) = vd::in(k, 1);
    EXPECT_DOUBLE_EQ(tnw::olfelemareaprojected(1), 0.25);
}

}  // namespace
