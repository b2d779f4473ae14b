#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "element_2d_fixture.h"
#include "flow2d_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::Mat8;
using tnw::Vec8;
using tnw::testing::Element2d;
using tnw::testing::flow2d_model;

struct Case {
    int domain;  // 2 fracture, 4 overland
    int n;
    bool upstream;
    bool nearly_dry = false;  // overland: depths a few tenths of a millimetre above the rills
};

std::string name(const Case& c) {
    return std::string(c.domain == 4 ? "overland " : "fracture ") +
           (c.n == 3 ? "triangle " : "quadrilateral ") + (c.upstream ? "upstream" : "central") +
           (c.nearly_dry ? ", nearly dry" : "");
}

// A sloping element in an unsaturated transient step: overland with rills and obstructions, its
// friction slope the slope of the water surface (so that every column holds the change of the
// friction factor with the raised depth), fractures with a pseudo-soil relation and compressive
// storage; distinct heads everywhere.
void set_case(const Case& c) {
    flow2d_model({{0, 0, 0.30}, {1.2, 0, 0.22}, {1.1, 0.9, 0.05}, {0, 1.0, 0.12}});
    vd::processing_2d = c.domain;
    vd::upstream = c.upstream;
    vd::delta = 0.5;
    if (c.domain == 4) {
        vd::rillsh(1) = 0.02;
        vd::obstsh(1) = 0.15;
        vd::max_flow_depth = 0.12;
        vd::min_depth = 1e-6;
        vd::xyfrictionsave(1, 1) = 0.05;
        vd::xyfrictionsave(1, 2) = 0.08;
        const double wet[] = {0.09, 0.21, 0.17, 0.06}, wet_old[] = {0.05, 0.2, 0.1, 0.08};
        const double dry[] = {0.0207, 0.0203, 0.0212, 0.0205}, dry_old[] = {0.0209, 0.0202, 0.0214, 0.0201};
        for (int k = 1; k <= 4; ++k) {
            vd::hnew(k) = c.nearly_dry ? dry[k - 1] : wet[k - 1];
            vd::hold(k) = c.nearly_dry ? dry_old[k - 1] : wet_old[k - 1];
        }
    } else {
        tnw::testing::pseudo_soil_zones(-2.0);
        vd::ap(1) = 0.01;
        vd::frack(1) = 3.0;
        vd::stfrac(1) = 0.2;
        vd::fzpor(1) = 0.4;
        const double h[] = {-0.3, -1.1, -0.7, -0.45}, hold[] = {-0.5, -1.0, -0.9, -0.2};
        for (int k = 1; k <= 4; ++k) {
            vd::hnew(k) = h[k - 1];
            vd::hold(k) = hold[k - 1];
        }
    }
}

Element2d element(int n) {
    return n == 3 ? Element2d{1, 2, 3} : Element2d{1, 2, 3, 4};
}

// Largest difference between the Jacobian of the Newton form and central differences of the
// residual, relative to the largest Jacobian entry.
double jacobian_mismatch(const Case& c, double eps) {
    vd::epsilon = eps;
    vd::epsinv = 1.0 / eps;
    Element2d el = element(c.n);
    el.run();
    const Mat8 J = el.A;
    const Vec8 minus_f = el.b;
    const Vec8 f = el.residual();
    double scale = 0.0, worst = 0.0;
    for (int i = 1; i <= c.n; ++i) {
        EXPECT_NEAR(minus_f(i), -f(i), 1e-12 * (1.0 + std::abs(f(i))))
            << name(c) << ": b is minus the residual";
        for (int j = 1; j <= c.n; ++j) scale = std::max(scale, std::abs(J(i, j)));
    }
    const double h = 1e-6;
    for (int j = 1; j <= c.n; ++j) {
        const double keep = vd::hnew(j);
        vd::hnew(j) = keep + h;
        const Vec8 fp = el.residual();
        vd::hnew(j) = keep - h;
        const Vec8 fm = el.residual();
        vd::hnew(j) = keep;
        for (int i = 1; i <= c.n; ++i) worst = std::max(worst, std::abs(J(i, j) - (fp(i) - fm(i)) / (2 * h)));
    }
    return worst / scale;
}

TEST(Newton2d, JacobianColumnsAgreeWithDifferencesOfTheResidual) {
    for (int domain : {4, 2})
        for (int n : {3, 4})
            for (bool upstream : {true, false})
                for (bool dry : {false, true}) {
                    if (dry && domain != 4) continue;
                    const Case c{domain, n, upstream, dry};
                    set_case(c);
                    // Increments below the depth above the rills of the nearly dry surface.
                    const double m1 = jacobian_mismatch(c, dry ? 1e-5 : 1e-4);
                    const double m2 = jacobian_mismatch(c, dry ? 5e-6 : 5e-5);
                    EXPECT_LT(m1, 1e-2) << name(c);
                    EXPECT_GT(m1, 0.0) << name(c);
                    // The mismatch is the one-sided increment's own error: it halves with the increment.
                    EXPECT_NEAR(m2 / m1, 0.5, 0.05) << name(c) << " " << m1 << " " << m2;
                }
}

TEST(Newton2d, UnitConductanceFunctionsReproduceTheConductanceMatrix) {
    for (int n : {3, 4}) {
        Case c{2, n, true};
        set_case(c);
        // Heads at or above 0: saturation and relative permeability 1 at every node.
        for (int k = 1; k <= 4; ++k) vd::hnew(k) = vd::hold(k) = 0.1 * k;
        Element2d el = element(n);
        el.residual();
        const Mat8 A = el.A;
        el.run();
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                if (i != j) {
                    EXPECT_NEAR(el.A(i, j), A(i, j), 1e-9 * std::abs(A(i, j)) + 1e-15) << n << " " << i << j;
                }
    }
}

TEST(Newton2d, SteadyDryOverlandPairsCarryNothing) {
    const Case c{4, 4, true};
    set_case(c);
    vd::steady_state = true;
    for (int k = 1; k <= 4; ++k) vd::hnew(k) = 0.01;  // below the rills
    Element2d el = element(4);
    el.run();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(el.b(i), 0.0);
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(el.A(i, j), 0.0) << i << j;
    }
}

}  // namespace
