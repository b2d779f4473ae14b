// Flat finite-element bricks: which ones couple the nodes of a node sheet positively, and the one
// warning of a run with upstream weighting.
#include "velmora/setup/thin_elements.h"

#include <gtest/gtest.h>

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
    for (int i = 1; i <= vd::nn; ++i) vd::x(i) *= dx, vd::y(i) *= dy, vd::z(i) *= dz;
    vd::kxx.fill(1.0), vd::kyy.fill(1.0), vd::kzz.fill(kz);
    vd::finite_diff = false;
    coeffe();
}

TEST(ThinElements, PositiveSheetCouplingsFromSidesAndConductivities) {
    const struct {
        const char* what;
        double dx, dy, dz, kz;
        int count;
        double aspect;
    } cases[] = {
        {"cube: zero couplings in a sheet", 1.0, 1.0, 1.0, 1.0, 0, 0.0},
        {"flat brick", 10.0, 10.0, 1.0, 1.0, 4, 10.0},
        {"tall brick", 1.0, 1.0, 10.0, 1.0, 0, 0.0},
        {"long brick, flat in one direction", 4.0, 1.0, 1.0, 1.0, 4, 4.0},
        // Flat, but the vertical conductivity a thousandth: as a brick ten times taller than wide.
        {"flat brick of small vertical conductivity", 10.0, 10.0, 1.0, 1.0e-3, 0, 0.0},
    };
    for (const auto& c : cases) {
        bricks(c.dx, c.dy, c.dz, c.kz);
        const ThinBricks t = positive_sheet_couplings();
        EXPECT_EQ(t.count, c.count) << c.what;
        EXPECT_NEAR(t.aspect, c.aspect, 1e-12) << c.what;
    }
    // The control-volume form has no such couplings to report.
    bricks(10.0, 10.0, 1.0, 1.0);
    vd::finite_diff = true;
    EXPECT_EQ(positive_sheet_couplings().count, 0);
    vd::finite_diff = false;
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
        EXPECT_NE(said.find("4 finite-element bricks couple the nodes of a node sheet"), std::string::npos) << said;
        EXPECT_NE(said.find("largest aspect ratio 10)"), std::string::npos) << said;
        EXPECT_NE(said.find("control-volume"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace tnw
