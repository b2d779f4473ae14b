#include "velmora/flow/channel_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
constexpr double pi = std::numbers::pi;

// Four channel zones, one of each kind, and one element per zone: 1 rectangle of width 3,
// 2 trapezoid of width 2 with banks at 30 degrees, 3 circle of radius 1.5, 4 a three-point table.
void four_zones() {
    vd::min_depth = 1e-3;
    vd::epsilon = 1e-6;
    vd::chanzonenum = {1, 2, 3, 4};
    vd::chantype = {1, 2, 3, 4};
    vd::chanwidth = {3.0, 2.0, 0.0, 0.0};
    vd::chantrapbankangle = {0.0, pi / 6.0, 0.0, 0.0};
    vd::chanradius = {0.0, 0.0, 1.5, 0.0};
    vd::nchantab = {0, 0, 0, 3};
    vd::chantabd.allocate(3, 4);
    vd::chantabaf.allocate(3, 4);
    vd::chantabtw.allocate(3, 4);
    const double d[3] = {0.0, 1.0, 2.0}, a[3] = {0.0, 2.0, 6.0}, t[3] = {1.0, 3.0, 5.0};
    for (int k = 1; k <= 3; ++k) {
        vd::chantabd(k, 4) = d[k - 1];
        vd::chantabaf(k, 4) = a[k - 1];
        vd::chantabtw(k, 4) = t[k - 1];
    }
}

struct SectionCase {
    int element;
    double depth, area, deriv, top;
};

TEST(ChannelSections, AreaDerivativeAndTopWidthOfEveryKind) {
    four_zones();
    const double t30 = std::tan(pi / 6.0);
    const double r = 1.5;
    const double seg = r * r * std::acos((r - 0.5) / r) - (r - 0.5) * std::sqrt(0.5 * (2 * r - 0.5));
    const SectionCase cases[] = {
        {1, 0.7, 2.1, 3.0, 3.0},
        {1, 0.0, 0.0, 3.0, 3.0},  // top width still defined at depth 0
        {2, 0.6, (t30 * 0.6 + 2.0) * 0.6, 2 * 0.6 * t30 + 2.0, 2.0 + 1.2 * t30},
        {2, 0.0, 0.0, 2.0, 2.0 + 2e-3 * t30},  // top width at min_depth
        {3, r, pi * r * r / 2, 2 * r, 2 * r},  // both formulas meet at d = R
        {3, 0.5, seg, 2 * std::sqrt(0.5 * (2 * r - 0.5)), 2 * std::sqrt(r * r - 1.0)},
        {3, 2.5, pi * r * r / 2 + 2 * r * 1.0, 2 * r, 2 * r},  // 2R per unit depth above R
        {3, 0.0, 0.0, 0.0, 2 * std::sqrt(r * r - (r - 1e-3) * (r - 1e-3))},
        {3, -0.4, 0.0, 0.0,
         2 * std::sqrt(r * r - (r - 1e-3) * (r - 1e-3))},  // a level below the bottom holds nothing
        {4, 1.5, 4.0, 4.0, 4.0},
        {4, 3.0, 6.0, 0.0, 5.0},  // clamped beyond the last point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "element " << c.element << " depth " << c.depth);
        EXPECT_NEAR(tnw::chanflowarea(c.element, c.depth), c.area, 1e-12);
        EXPECT_NEAR(tnw::chanflowareaderiv(c.element, c.depth), c.deriv, 1e-6);
        EXPECT_NEAR(tnw::chan_top_width(vd::chanzonenum(c.element), c.depth), c.top, 1e-12);
    }
    // A run without a Newton increment (saturated) still gets the table's slope.
    vd::epsilon = 0.0;
    EXPECT_NEAR(tnw::chanflowareaderiv(4, 1.5), 4.0, 1e-6);
    vd::epsilon = 1e-6;
    // Just below R the segment's area and derivative join the half circle continuously.
    EXPECT_NEAR(tnw::chanflowarea(3, r - 1e-9), pi * r * r / 2, 1e-8);
    EXPECT_NEAR(tnw::chanflowareaderiv(3, r - 1e-9), 2 * r, 1e-3);
}

TEST(ChannelSections, TileTopWidthIsTheChordUpToTheCentre) {
    vd::min_depth = 1e-3;
    const double r = 0.2;
    EXPECT_DOUBLE_EQ(tnw::tile_top_width(7, 0.5, r), 2 * r);
    EXPECT_DOUBLE_EQ(tnw::tile_top_width(7, r, r), 2 * r);
    EXPECT_NEAR(tnw::tile_top_width(7, 0.1, r), 2 * std::sqrt(r * r - 0.01), 1e-15);
    EXPECT_NEAR(tnw::tile_top_width(7, -3.0, r), 2 * std::sqrt(r * r - (r - 1e-3) * (r - 1e-3)), 1e-15);
}

TEST(ChannelSections, ConveyanceTermsAndUpstreamNode) {
    vd::chanwidth = {2.0};
    const double d[2] = {1.0, 3.0}, d2[2] = {0.00005, 2.00005}, z[2] = {1.0, -1.0};
    double f2[2], f[2], cube[2];
    int up = 0;
    tnw::compute_nlterms_channel(d, d2, z, f2, f, cube, up, 1);
    const double y = 0.5;  // 0.00005 / 0.0001
    EXPECT_NEAR(f2[0], std::pow(y, 2 * (1 - y)), 1e-12);
    EXPECT_NEAR(f2[1], 1.0 - std::pow(y, 2 * (1 - y)), 1e-9);
    EXPECT_DOUBLE_EQ(f[0], 1.0);  // far below the reference depth
    EXPECT_DOUBLE_EQ(f[1], 0.0);  // far above it
    const double s = 0.5, red = 0.01 + 0.99 * std::pow(s, 2 * (1 - s));
    EXPECT_NEAR(cube[0], std::pow(red * 2.0, 3), 1e-12);
    EXPECT_DOUBLE_EQ(cube[1], 8.0);
    EXPECT_EQ(up, 2);  // equal levels: node 2

    const double dlow[2] = {0.001, 0.0};
    tnw::compute_nlterms_channel(dlow, dlow, z, f2, f, cube, up, 1);
    EXPECT_NEAR(cube[0], std::pow(0.01 * 2.0, 3), 1e-15);  // reduction floor 0.01
    EXPECT_DOUBLE_EQ(f[1], 0.0);                           // zero depth: empty
    EXPECT_EQ(up, 1);
}

}  // namespace
