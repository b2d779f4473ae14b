// The activity-correction switch: Davies coefficients of the charged species while it is on, all
// coefficients cleared while it is off, and the speciation that turns it on for its own solve.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry_fixture.h"
#include "velmora/chemistry/chemistry.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

TEST(ActivitySwitch, DaviesCoefficientsOnlyWhileOn) {
    testing::one_node(3, 3, 2, 1);
    vd::icharge = {1, -1, 0};
    const double c[3] = {0.05, 0.04, 0.01};

    vd::activ = true;
    double ionic = 0.0;
    calcactivity(c, ionic);
    const double i = 0.5 * (0.05 + 0.04), r = std::sqrt(i);
    const double g = -0.5115 * std::log(10.0) * (r / (1.0 + r) - 0.2 * i);
    EXPECT_DOUBLE_EQ(ionic, i);
    EXPECT_NEAR(vd::activity(1), g, 1e-15);
    EXPECT_NEAR(vd::activity(2), g, 1e-15);
    EXPECT_EQ(vd::activity(3), 0.0);
    ASSERT_LT(g, 0.0);

    // Off: every coefficient cleared, the ionic strength left as the caller had it.
    vd::activ = false;
    vd::activity.fill(7.0);
    ionic = -5.0;
    calcactivity(c, ionic);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(vd::activity(j), 0.0) << j;
    EXPECT_EQ(ionic, -5.0);

    // The speciation of a charged complex turns the correction on for its solve.
    testing::two_component_system(2.0, false, true);
    vd::cnew(1) = 0.05, vd::cnew(2) = 0.04;
    vd::chemc(1) = 0.05, vd::chemc(2) = 0.04, vd::chemc(3) = 0.01;
    vd::activ = false;
    chemistry();
    EXPECT_TRUE(vd::activ);
    EXPECT_LT(vd::activity(1), 0.0);
    EXPECT_EQ(vd::activity(1), vd::activity(2));
    vd::activ = false;
}

}  // namespace
}  // namespace tnw
