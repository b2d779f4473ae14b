// Water age over a step whose storage changes: the mixed age is taken over the storage at the end
// of each sub-step, which the storage reaches linearly over the step.
#include <gtest/gtest.h>

#include <vector>

#include "support/interfacemodel.h"
#include "support/wateragestate.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

namespace vd = tnw::vr_data;
namespace wa = tnw::trackwateragemod;
using tnw::testing::InterfaceModel;

// One unknown of age 4 over a step of 1, its storage going from s0 to s1 through a boundary
// inflow (q > 0) or outflow (q < 0) of s1 - s0, in the given number of sub-steps.
struct Case {
    const char* what;
    double s0, s1;
    int substeps;
    double age;  // at the end of the step
};

TEST(WaterAgeStorage, AgeIsMixedOverTheEndStorageOfEachSubstep) {
    const std::vector<Case> cases = {
        // (S a + 0) / S_end + dt: 4 / 2 + 1.
        {"filling, one sub-step", 1.0, 2.0, 1, 3.0},
        // 1 -> 1.5: 4 / 1.5 + 0.5; 1.5 -> 2: 1.5 (8 / 3 + 0.5) / 2 + 0.5.
        {"filling, two sub-steps", 1.0, 2.0, 2, 2.875},
        // Outflow leaves at the cell's age: ((2 - 1) 4) / 1 + 1.
        {"draining, one sub-step", 2.0, 1.0, 1, 5.0},
        // 2 -> 1.5: (1.5 4) / 1.5 + 0.5; 1.5 -> 1: (1 4.5) / 1 + 0.5.
        {"draining, two sub-steps", 2.0, 1.0, 2, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ratio is 1/2 either way; a coefficient of 2 per sub-step makes the count.
        tnw::testing::wateragestate(1, 8, 2.0 * c.substeps, 1e30);
        vd::ilst = 0;
        vd::solution_failed = false;
        vd::dodefinedtransientflow = false;
        wa::agenew.fill(4.0);
        InterfaceModel m(1, 1, 1.0);
        m.domain(1, {1});
        m.storage(1, c.s0, c.s1);
        m.bc(1, 1, c.s1 - c.s0);
        wa::trackwateragedriver();
        EXPECT_FALSE(vd::solution_failed);
        EXPECT_EQ(wa::nsubt(1), c.substeps);
        EXPECT_NEAR(wa::agenew(1), c.age, 1e-14);
    }
    wa::trackwaterage = false;
}

}  // namespace
