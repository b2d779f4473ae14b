// Start elements and points: by coordinates, layer and water table, the nudge off faces, and the
// definitions of an unknown kind skipped with a warning.
#include "velmora/particle/initializeparticle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "particlemesh.h"
#include "support/childprocess.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"

namespace tnw {
namespace {

using testing::makebox;
namespace vd = vr_data;
namespace tp = trace_particle;
namespace es = elementsearchmod;

// Definitions of the given kinds and counts, and their particles at the given start values.
void definitions(const std::vector<int>& kinds, const std::vector<int>& counts,
                 const std::vector<std::vector<double>>& starts) {
    tp::tr.ninit = static_cast<int>(kinds.size());
    tp::tr.init.allocate(tp::tr.ninit);
    for (int i = 1; i <= tp::tr.ninit; ++i)
        tp::tr.init(i).kind = kinds[i - 1], tp::tr.init(i).count = counts[i - 1];
    testing::makeparticles(starts, std::vector<int>(starts.size(), 0), 0);
}

TEST(StartPositions, ByLayerAtMidHeightAndBeyondTheTop) {
    // Two layers: 10 to 14 and 14 to 20 (the box is shifted and the top sheet raised).
    makebox(false, 2, 1, 2, 1.0, 1.0, 4.0);
    for (int n = 1; n <= vd::nn; ++n) vd::z(n) = vd::z(n) == 0.0 ? 10.0 : vd::z(n) == 4.0 ? 14.0 : 20.0;
    es::verbosewarn = false;
    definitions({2}, {2}, {{0.5, 0.5, 1.0}, {1.5, 0.5, 7.0}});
    initializeparticle();
    EXPECT_EQ(tp::ptc(1).element(1), 1);
    EXPECT_DOUBLE_EQ(tp::ptc(1).xyz(1, 3), 12.0);
    EXPECT_EQ(tp::ptc(2).element(1), 4);
    EXPECT_DOUBLE_EQ(tp::ptc(2).xyz(1, 3), 17.0);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(tp::ptc(i).npoints, 1);
        EXPECT_EQ(tp::ptc(i).status(1), tp::status_unreleased);
    }
    // The search switches are given back.
    EXPECT_FALSE(es::usenearest);
    EXPECT_FALSE(es::verbosewarn);
    es::verbosewarn = true;
}

TEST(StartPositions, ByCoordinatesOnAFaceOrAboveTheLand) {
    makebox(false, 2, 1, 1, 1.0, 1.0, 1.0);
    // Kinds 1, 4 and 1: the kind-4 definition is skipped and places nothing.
    definitions({1, 4, 1}, {2, 5, 1}, {{1.0, 0.5, 0.5}, {0.5, 0.5, 3.0}, {0.25, 0.5, 0.5}});
    initializeparticle();
    const int e = tp::ptc(1).element(1);
    ASSERT_TRUE(e == 1 || e == 2);
    // On the shared face x = 1: 1e-4 of the way to the centroid of the element found.
    const double cx = e == 1 ? 0.5 : 1.5;
    EXPECT_DOUBLE_EQ(tp::ptc(1).xyz(1, 1), 1.0 + 1e-4 * (cx - 1.0));
    EXPECT_DOUBLE_EQ(tp::ptc(1).xyz(1, 2), 0.5);
    // Above the land surface: the centroid of the element below.
    EXPECT_EQ(tp::ptc(2).element(1), 1);
    EXPECT_DOUBLE_EQ(tp::ptc(2).xyz(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(tp::ptc(2).xyz(1, 3), 0.5);
    // Inside: unchanged.
    EXPECT_EQ(tp::ptc(3).element(1), 1);
    EXPECT_DOUBLE_EQ(tp::ptc(3).xyz(1, 1), 0.25);
}

TEST(StartPositions, DefinitionOfAnUnknownKindIsSkippedWithAWarning) {
    for (int kind : {0, 4}) {
        const testing::ChildResult r = testing::run_in_child([kind] {
            makebox(false, 2, 1, 1, 1.0, 1.0, 1.0);
            definitions({1, kind}, {1, 3}, {{0.25, 0.5, 0.5}});
            tp::tr.init(2).init("odd.txt", kind);
            tp::tr.init(2).count = 3;
            initializeparticle();
            if (tp::ptc(1).element(1) != 1) std::exit(3);
        });
        EXPECT_TRUE(r.exited && r.status == 0) << r.err;
        EXPECT_NE(r.err.find("Particle start definition 2 (odd.txt) has kind " + std::to_string(kind)),
                  std::string::npos)
            << r.err;
    }
}

TEST(StartPositions, AtTheWaterTable) {
    // Three layers 0..3; heads put the water table at 1.5 in the columns at x = 0 and at 2.5 in
    // those at x = 1.
    makebox(false, 1, 1, 3, 1.0, 1.0, 1.0);
    vd::hold.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = (vd::x(n) == 0.0 ? 1.5 : 2.5) - vd::z(n);
    for (bool saturated : {true, false}) {
        vd::saturated = saturated;
        definitions({3}, {1}, {{0.25, 0.5, 0.0}});
        initializeparticle();
        const auto& p = tp::ptc(1);
        if (saturated) {
            // On the top face, then 1e-4 of the way toward the top element's centroid.
            EXPECT_EQ(p.element(1), 3);
            EXPECT_DOUBLE_EQ(p.xyz(1, 3), 3.0 + 1e-4 * (2.5 - 3.0));
        } else {
            // Interpolated over the 2-D element: 1.5 + 0.25 (2.5 - 1.5).
            EXPECT_EQ(p.element(1), 2);
            EXPECT_DOUBLE_EQ(p.xyz(1, 3), 1.75);
        }
    }
    vd::saturated = false;
}

}  // namespace
}  // namespace tnw
