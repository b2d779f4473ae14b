#include "velmora/flow/properties_1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "line_fixture.h"

namespace {

namespace vd = tnw::vr_data;

using tnw::testing::line_model;
constexpr double pi = std::numbers::pi;

struct Props {
    int zone = 0, nodes[8] = {}, unk[8] = {}, up[8][8] = {};
    double volume = 0, length = 0, f = 0;
    float phi = 0;
    double h[8] = {}, ho[8] = {}, hp[8] = {}, z[8] = {}, kr[8] = {}, k[8] = {}, a[8] = {}, krp[8] = {},
           kp[8] = {}, ap[8] = {}, s[8] = {}, so[8] = {}, sp[8] = {}, p[8] = {}, pp[8] = {}, x[8] = {},
           xp[8] = {};
};

Props props() {
    Props r;
    tnw::get_1d_prop(1, r.zone, r.nodes, r.unk, r.volume, r.phi, r.h, r.ho, r.hp, r.z, r.kr, r.k, r.a,
                     r.length, r.krp, r.kp, r.ap, r.s, r.so, r.sp, r.up, r.p, r.pp, r.f, r.x, r.xp);
    return r;
}

// Heads 2 and 0 at elevations 1 and 0 give the gradient 3 / L along the element.
void full_pipe_heads() {
    vd::hnew(3) = 2.0;
    vd::hnew(4) = 0.0;
}

TEST(Properties1d, FullPipeFlowLawsGiveTheirDischarges) {
    const double r = 0.1, area = pi * r * r, rh = r / 2.0;  // hydraulic radius A / P of a full pipe
    const struct {
        int law;
        double velocity_at_s;  // mean velocity of the law at gradient S (filled in below)
    } laws[] = {{1, 0}, {2, 0}, {3, 0}};
    for (const auto& c : laws) {
        SCOPED_TRACE(c.law);
        line_model(6);
        vd::welltype = {c.law};
        full_pipe_heads();
        const Props q = props();
        const double slope = 3.0 / q.length;
        EXPECT_DOUBLE_EQ(q.a[0], area);
        EXPECT_DOUBLE_EQ(q.p[0], 2 * pi * r);
        EXPECT_DOUBLE_EQ(q.s[0], 1.0);
        EXPECT_DOUBLE_EQ(q.kr[1], 1.0);
        EXPECT_NEAR(q.volume, q.length * area, 1e-15);
        double v = 0.0;
        if (c.law == 1) {
            EXPECT_NEAR(q.k[0], r * r * 1000.0 * 9.81 / (8 * 1e-3), 1e-6);  // R^2 rho g / (8 mu)
            v = q.k[0] * slope;
        } else if (c.law == 2) {
            v = 0.849 * 130.0 * std::pow(rh, 0.63) * std::pow(slope, 0.54);
        } else {
            v = 1.0 / 0.012 * std::pow(rh, 2.0 / 3.0) * std::sqrt(slope);
        }
        // K A (head difference) / L is the law's discharge.
        EXPECT_NEAR(q.k[0] * area * 3.0 / q.length, v * area, 1e-9 * v * area);
        EXPECT_EQ(q.up[0][1], 1);
        EXPECT_DOUBLE_EQ(q.x[0], 1000.0 * 9.81 * 4.4e-10);
        EXPECT_NEAR(q.f, q.volume / 10.0 / 2.0, 1e-15);
    }
}

TEST(Properties1d, RectangularChannelAtNormalDepthGivesManningDischarge) {
    line_model(5);
    // Same depth at both nodes: the water surface falls with the bed, S = 1 / L.
    vd::hnew(3) = vd::hnew(4) = 0.5;
    vd::hold(3) = -1.0;  // an empty node is taken at depth 1e-8
    const Props q = props();
    const double a = 2.0 * 0.5, rh = a / (2.0 + 2 * 0.5), slope = 1.0 / q.length;
    EXPECT_DOUBLE_EQ(q.a[0], a);
    EXPECT_DOUBLE_EQ(q.p[1], 3.0);
    EXPECT_DOUBLE_EQ(q.x[0], 2.0);  // storage by the top width
    EXPECT_DOUBLE_EQ(q.kr[0], 1.0);
    EXPECT_DOUBLE_EQ(q.ho[0], 1e-8);
    const double manning = 1.0 / 0.03 * a * std::pow(rh, 2.0 / 3.0) * std::sqrt(slope);
    EXPECT_NEAR(q.k[0] * q.a[0] * slope, manning, 1e-12 * manning);
    EXPECT_NEAR(q.f, q.length / 10.0 / 2.0, 1e-15);
    EXPECT_EQ(q.up[1][0], 1);  // node 1 stands higher
}

TEST(Properties1d, PipeHeadFloorAndPartlyFilledPipe) {
    line_model(7);
    vd::hnew(3) = -3.0;  // below the lowest head -2
    vd::hold(3) = -2.0;  // exactly at it
    vd::hnew(4) = -0.5;
    vd::hold(4) = -0.5;
    const Props q = props();
    EXPECT_DOUBLE_EQ(q.h[0], -2.0);
    EXPECT_DOUBLE_EQ(q.ho[0], -2.0);
    EXPECT_DOUBLE_EQ(q.hp[0], -2.0 + 1e-6);
    const double af = pi * 0.01;
    EXPECT_GT(q.s[0], 0.0);
    EXPECT_LT(q.s[0], 1e-9);
    // hmin < h < 0: depth 1e-8 + (2R - 1e-8) exp(-(h / (h - hmin))^2), from the full pipe at 0 to the
    // empty pipe's 1e-8 at hmin.
    const double d = 1e-8 + (0.2 - 1e-8) * std::exp(-std::pow(-0.5 / 1.5, 2));
    const double t = std::acos((d - 0.1) / 0.1);
    const double area = (pi - t) * 0.01 + (d - 0.1) * std::sqrt(0.01 - (0.1 - d) * (0.1 - d));
    EXPECT_NEAR(q.a[1], area, 1e-15);
    EXPECT_NEAR(q.s[1], area / af, 1e-14);
    EXPECT_DOUBLE_EQ(q.kr[1], q.s[1]);
    EXPECT_DOUBLE_EQ(q.so[1], q.s[1]);

    // A saturated run takes every pipe as full whatever its head.
    vd::saturated = true;
    vd::hnew(3) = -30.0;
    const Props w = props();
    EXPECT_DOUBLE_EQ(w.a[0], af);
    EXPECT_DOUBLE_EQ(w.s[0], 1.0);
    EXPECT_DOUBLE_EQ(w.h[0], -30.0);
}

// The floor of a pipe unknown is the lowest of the lowest heads of its elements' zones: a head
// below it is raised in every element of the node; a channel unknown's is the smallest depth.
// Line nodes that share the porous medium's unknowns and those of a saturated run have none.
TEST(Properties1d, LineFloorsOfTheUnknownsOfTheirOwn) {
    using Floors = std::vector<std::pair<int, double>>;
    line_model(6);
    // A well of three nodes (unknowns 7 to 9) on porous-medium nodes 1 to 3, its two elements in
    // zones of lowest heads -4 and -10; the tile on nodes 1 and 2 with unknowns 10 and 11.
    vd::wellin.allocate(2, 2);
    vd::wellin(1, 1) = 2, vd::wellin(2, 1) = 3, vd::wellin(1, 2) = 1, vd::wellin(2, 2) = 2;
    vd::pmwelllink = {7, 8, 9};
    vd::wellzonenum = {1, 2};
    vd::wellne = 2;
    vd::wellminhead = {-4.0, -10.0};
    vd::wellstartnunk = 7, vd::wellendnunk = 9;
    vd::wellsexist = vd::tilesexist = true;
    vd::pmtilelink = {10, 11};
    vd::tilestartnunk = 10, vd::tileendnunk = 11;
    vd::tileminhead = {-2.0};
    EXPECT_EQ(tnw::line_floors(), (Floors{{7, -10.0}, {8, -10.0}, {9, -4.0}, {10, -2.0}, {11, -2.0}}));
    vd::tilecplscheme = 0;
    EXPECT_EQ(tnw::line_floors(), (Floors{{7, -10.0}, {8, -10.0}, {9, -4.0}}));
    vd::tilesexist = false;
    vd::tilecplscheme = 1;
    EXPECT_EQ(tnw::line_floors(), (Floors{{7, -10.0}, {8, -10.0}, {9, -4.0}}));
    // A channel with unknowns 5 and 6 of its own comes first, at the smallest depth.
    vd::channelsexist = true;
    vd::chanstartnunk = 5, vd::chanendnunk = 6;
    EXPECT_EQ(tnw::line_floors(), (Floors{{5, 1e-8}, {6, 1e-8}, {7, -10.0}, {8, -10.0}, {9, -4.0}}));
    vd::chancplscheme = 0;
    EXPECT_EQ(tnw::line_floors(), (Floors{{7, -10.0}, {8, -10.0}, {9, -4.0}}));
    vd::chancplscheme = 1;
    vd::saturated = true;
    EXPECT_TRUE(tnw::line_floors().empty());
    vd::saturated = false;
    vd::channelsexist = false;
}

TEST(Properties1d, FilledPipeTakesItsFillingZone) {
    line_model(6);
    vd::wellinfilled = {1};
    vd::wellinfilledzone = {2};
    vd::kxx = {5.0, 7.0};
    vd::stor = {1e-4, 2e-4};
    vd::por = {0.3f, 0.25f};
    vd::saturated_wells = true;
    full_pipe_heads();
    const Props q = props();
    EXPECT_DOUBLE_EQ(q.k[0], 7.0);
    EXPECT_DOUBLE_EQ(q.kp[1], 7.0);
    EXPECT_DOUBLE_EQ(q.x[1], 2e-4);
    EXPECT_EQ(q.phi, 0.25f);
    EXPECT_DOUBLE_EQ(q.s[0], 1.0);
}

TEST(Properties1dDeathTest, FilledPipeWithElementPropertiesStops) {
    line_model(7);
    vd::tileinfilled = {1};
    vd::tileinfilledzone = {1};
    vd::kxx = {5.0};
    vd::stor = {1e-4};
    vd::por = {0.3f};
    vd::k_variable = true;
    EXPECT_EXIT(props(), ::testing::ExitedWithCode(1),
                "Tile zone 1 is filled with porous material of zone 1");
}

}  // namespace
