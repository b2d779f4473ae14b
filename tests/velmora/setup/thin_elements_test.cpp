// Flat finite-element bricks and elongated finite-element overland rectangles: which ones couple
// nodes positively, and the one warning of each kind in a run with upstream weighting.
#include "velmora/setup/thin_elements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/childprocess.h"
#include "support/modelwriter.h"
#include "velmora/flow/block_influence_coefficients.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// A 3 x 3 x 2 node block mesh (four bricks) stretched to sides dx, dy, dz, conductivities kx = ky
// = 1 and kz.
void bricks(double dx, double dy, double dz, double kz) {
    testing::block_model(3, 3, 2);
    testing::finish_model();
    testing::run_settings();
    vd::tetra = false;
    vd::overland_flow = vd::yvert = false;  // z vertical and no surface domain, whatever another test left
    vd::nolfe = 0;
    for (int i = 1; i <= vd::nn; ++i) vd::x(i) *= dx, vd::y(i) *= dy, vd::z(i) *= dz;
    vd::kxx.fill(1.0), vd::kyy.fill(1.0), vd::kzz.fill(kz);
    vd::finite_diff = false;
    vd::impmat = false;
    coeffe();
}

TEST(ThinElements, OneWarningOnlyUnderUpstreamWeighting) {
    for (bool upstream : {false, true}) {
        const testing::ChildResult r = testing::run_in_child([upstream] {
            bricks(10.0, 10.0, 1.0, 1.0);
            vd::upstream = upstream;
            warn_thin_elements();
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
        const std::string said = r.out + r.err;
        if (!upstream) {
            EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
            continue;
        }
        EXPECT_NE(said.find("4 finite-element bricks couple the nodes of a node sheet"), std::string::npos)
            << said;
        EXPECT_NE(said.find("largest aspect ratio 10)"), std::string::npos) << said;
        EXPECT_NE(said.find("control-volume"), std::string::npos) << said;
    }
}

// A zero vertical conductivity couples across the sheets only, and the element routine weighs
// those pairs so that the iteration converges: no warning. A tall brick of every conductivity
// gets the between-sheets warning.
TEST(ThinElements, BetweenSheetsWarningForTallBricksNoneForAZeroComponent) {
    for (double kz : {0.0, 1.0}) {
        const testing::ChildResult r = testing::run_in_child([kz] {
            bricks(1.0, 1.0, kz == 0.0 ? 1.0 : 10.0, kz);
            vd::upstream = true;
            warn_thin_elements();
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
        const std::string said = r.out + r.err;
        if (kz == 0.0) {
            EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
            continue;
        }
        EXPECT_NE(
            said.find(
                "4 finite-element bricks couple the nodes of neighbouring node sheets through positive"),
            std::string::npos)
            << said;
        EXPECT_EQ(said.find("couple the nodes of a node sheet"), std::string::npos) << said;
        EXPECT_NE(said.find("control-volume"), std::string::npos) << said;
    }
}

// The 3 x 3 x 2 node block mesh of unit conductivities under a dual-node overland domain (four
// rectangles on the top sheet) stretched to sides dx, dy, with x friction fx and y friction fy in the
// overland zone.
void rectangles(double dx, double dy, double fx, double fy) {
    testing::block_model(3, 3, 2);
    testing::add_overland(1);
    testing::finish_model();
    testing::run_settings();
    vd::tetra = false;
    for (int i = 1; i <= vd::nn; ++i) vd::x(i) *= dx, vd::y(i) *= dy;
    vd::kxx.fill(1.0), vd::kyy.fill(1.0), vd::kzz.fill(1.0);
    vd::iolf_id_elem.fill(1);
    vd::xfrictn(1) = fx, vd::yfrictn(1) = fy;
    vd::yvert = false;  // z vertical, whatever another test left
    vd::finite_diff = false;
    vd::impmat = false;
    coeffe();
}

// Bricks: positive in-sheet couplings once flatter than wide, positive couplings between the sheets
// once taller than wide (bricks without vertical conductivity left out), their vertical conductivity counted;
// overland rectangles: positive couplings above an aspect ratio of sqrt 2, their friction counted.
TEST(ThinElements, PositiveCouplingsFromSidesAndMaterial) {
    using Count = ThinElements (*)();
    const Count sheet = positive_sheet_couplings, across = positive_cross_sheet_couplings,
                overland = positive_overland_couplings;
    const struct {
        const char* what;
        std::function<void()> build;
        Count count_of;
        int count;
        double aspect;
    } cases[] = {
        {"cube: zero couplings in a sheet", [] { bricks(1.0, 1.0, 1.0, 1.0); }, sheet, 0, 0.0},
        {"flat brick", [] { bricks(10.0, 10.0, 1.0, 1.0); }, sheet, 4, 10.0},
        {"tall brick", [] { bricks(1.0, 1.0, 10.0, 1.0); }, sheet, 0, 0.0},
        {"long brick, flat in one direction", [] { bricks(4.0, 1.0, 1.0, 1.0); }, sheet, 4, 4.0},
        // Flat, but the vertical conductivity a thousandth: as a brick ten times taller than wide.
        {"flat brick of small vertical conductivity", [] { bricks(10.0, 10.0, 1.0, 1.0e-3); }, sheet, 0, 0.0},
        // Between the sheets: the same rule turned on its side.
        {"cube: zero couplings between sheets", [] { bricks(1.0, 1.0, 1.0, 1.0); }, across, 0, 0.0},
        {"flat brick, between sheets", [] { bricks(10.0, 10.0, 1.0, 1.0); }, across, 0, 0.0},
        {"tall brick, between sheets", [] { bricks(1.0, 1.0, 10.0, 1.0); }, across, 4, 10.0},
        // Without vertical conductivity the couplings are positive, but such bricks are weighted safely.
        {"cube without vertical conductivity", [] { bricks(1.0, 1.0, 1.0, 0.0); }, across, 0, 0.0},
        {"flat brick of small vertical conductivity, between sheets", [] { bricks(10.0, 10.0, 1.0, 1.0e-3); },
         across, 4, 10.0},
        {"squares", [] { rectangles(1.0, 1.0, 0.03, 0.03); }, overland, 0, 0.0},
        {"1 x 2 rectangles", [] { rectangles(1.0, 2.0, 0.03, 0.03); }, overland, 4, 2.0},
        {"2 x 1 rectangles", [] { rectangles(2.0, 1.0, 0.03, 0.03); }, overland, 4, 2.0},
        {"just below sqrt 2", [] { rectangles(1.41, 1.0, 0.03, 0.03); }, overland, 0, 0.0},
        {"just above sqrt 2", [] { rectangles(1.42, 1.0, 0.03, 0.03); }, overland, 4, 1.42},
        // x friction a third of y: conducts as a square three times as wide in x under equal friction.
        {"squares of anisotropic friction", [] { rectangles(1.0, 1.0, 0.01, 0.03); }, overland, 4, 1.0},
    };
    for (const auto& c : cases) {
        c.build();
        const ThinElements t = c.count_of();
        EXPECT_EQ(t.count, c.count) << c.what;
        EXPECT_NEAR(t.aspect, c.aspect, 1e-12) << c.what;
        // The control-volume form has no such couplings to report.
        vd::finite_diff = true;
        EXPECT_EQ(c.count_of().count, 0) << c.what;
        vd::finite_diff = false;
        // Nor has a porous medium held out of the system as impermeable: its bricks are never
        // assembled, while the overland elements above it are.
        vd::impmat = true;
        EXPECT_EQ(c.count_of().count, c.count_of == overland ? c.count : 0) << c.what;
        vd::impmat = false;
    }
}

TEST(ThinElements, OneOverlandWarningForElongatedRectanglesNoneForSquares) {
    for (double dy : {1.0, 2.0}) {
        const testing::ChildResult r = testing::run_in_child([dy] {
            rectangles(1.0, dy, 0.03, 0.03);
            vd::upstream = true;
            warn_thin_elements();
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
        const std::string said = r.out + r.err;
        if (dy == 1.0) {
            EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
            continue;
        }
        const std::string text =
            "4 finite-element overland elements couple their nodes through positive "
            "off-diagonal entries (largest aspect ratio 2).";
        const auto at = said.find(text);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(text, at + 1), std::string::npos) << "one warning: " << said;
        EXPECT_NE(said.find("control-volume", at), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace tnw
