#include "velmora/chemistry/power.h"

#include <gtest/gtest.h>

namespace {

TEST(GuardedPower, Cases) {
    struct Row {
        double x, y, want, tol;
    };
    const Row rows[] = {
        {-8.0, 1.0 / 3.0, -2.0, 1e-14},           // odd root of a negative base keeps the sign
        {-2.0, 2.0, 4.0, 1e-14},                  // even exponent: positive
        {-2.0, 3.0, -8.0, 1e-13},                 // odd exponent: negative
        {0.0, 0.0, 1.0, 0.0},                     // 0^0
        {0.0, -1.0, 0.0, 0.0},                    // zero base, negative exponent: 0, not infinity
        {1e-16, 2.0, 0.0, 0.0},                   // tiny base counts as zero
        {2.0, 1e-16, 1.0, 0.0},                   // tiny exponent counts as zero
        {-2.0, 0.5, -1.4142135623730951, 1e-14},  // fractional power of a negative base: no NaN
        {2.0, -2.0, 0.25, 1e-15},                 // negative exponent through the reciprocal
        {9.0, 0.5, 3.0, 1e-14},
    };
    for (const Row& r : rows) {
        const double p = tnw::power(r.x, r.y);
        EXPECT_NEAR(p, r.want, r.tol) << r.x << "^" << r.y;
    }
}

}  // namespace
