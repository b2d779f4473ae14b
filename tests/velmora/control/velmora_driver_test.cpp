#include "velmora/control/velmora_driver.h"

#include <gtest/gtest.h>

namespace tnw {
namespace {

TEST(VelmoraDriver, WallClockBudgetLeavesRoomForTwoMorePasses) {
    struct Case {
        double elapsed, pass, budget;
        bool stop;
    };
    const Case cases[] = {
        {60.0, 25.0, 100.0, true},      // 40 s remain, but two more passes would take 50
        {50.0, 25.0, 100.0, false},     // exactly at the budget: the run goes on
        {1.0e6, 1.0e5, 1.0e30, false},  // no budget
        {0.001, 0.0, 0.0, true},        // a budget of 0 stops after the first step
    };
    for (const auto& c : cases)
        EXPECT_EQ(wallclock_budget_exceeded(c.elapsed, c.pass, c.budget), c.stop)
            << c.elapsed << " " << c.pass;
}

}  // namespace
}  // namespace tnw
