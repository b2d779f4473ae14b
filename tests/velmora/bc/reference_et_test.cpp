// The reference evapotranspiration formula and the plain table interpolation of the
// evapotranspiration model.
#include <gtest/gtest.h>

#include "rt/array.h"
#include "velmora/bc/evapotranspiration.h"

namespace tnw {
namespace {

// The worked daily example of the grass reference method: a July day (day 187) at latitude 50.8
// degrees and 100 m, 21.5 / 12.3 degrees C, humidity 84 / 63 %, wind 2.078 m/s at 2 m and solar
// radiation 22.07 MJ m-2 day-1: 3.9 mm/day (net radiation 13.28 MJ m-2 day-1, es - ea 0.589 kPa).
TEST(ReferenceEt, DailyGrassReferenceOfTheWorkedExample) {
    double et0 = 0.0;
    penman_monteith(21.5, 12.3, 84.0, 63.0, 22.07, 2.078, 100.0, 187, 50.8, et0);
    EXPECT_NEAR(et0, 3.88, 0.03);
}

TEST(ReferenceEt, TableInterpolationHeldBeyondItsEnds) {
    rt::Array<double> xs, ys;
    xs.allocate(4);
    ys.allocate(4);
    const double x[] = {1.0, 2.0, 2.0, 4.0}, y[] = {10.0, 20.0, 40.0, 0.0};
    for (int k = 1; k <= 4; ++k) xs(k) = x[k - 1], ys(k) = y[k - 1];
    struct Case {
        double x, y;
    };
    // A repeated abscissa is a step: the first interval holding it ends there.
    for (const Case c : {Case{0.0, 10.0}, Case{1.0, 10.0}, Case{1.5, 15.0}, Case{2.0, 20.0}, Case{3.0, 20.0},
                         Case{4.0, 0.0}, Case{9.0, 0.0}})
        EXPECT_DOUBLE_EQ(fnterpol8_et(xs, ys, 4, c.x), c.y) << c.x;
    EXPECT_EQ(fnterpol8_et(xs, ys, 0, 1.0), 0.0);
}

}  // namespace
}  // namespace tnw
