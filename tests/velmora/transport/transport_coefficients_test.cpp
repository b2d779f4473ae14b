// Block advection tables, upstream factors and prism reference tables of transport.
#include "velmora/transport/transport_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>

#include "trans_element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
namespace rt = tnw::rt;

// Adds the first n columns of row i, counted from 1. A zero sum means that a uniform concentration
// gives no contribution through that row.
double row_sum(const tnw::rt::Array2<double>& a, int i, int n) {
    double s = 0;
    for (int j = 1; j <= n; ++j) s += a(i, j);
    return s;
}

// Both fill routines write the same global tables, so each round must fill and check before the
// next one overwrites them.
TEST(TransportCoefficients, BlockTablesAsTabledWithZeroRowSums) {
    for (int fd = 0; fd < 2; ++fd) {
        fd ? tnw::coeffd_trans() : tnw::coeffe_trans();
        const char* what = fd ? "finite difference" : "finite element";
        for (const auto* t : {&vd::evx, &vd::evy, &vd::evz, &vd::evxu, &vd::evyu})
            for (int i = 1; i <= 8; ++i) EXPECT_NEAR(row_sum(*t, i, 8), 0.0, 1e-15) << what;
        for (const auto* t : {&vd::evtf, &vd::evlf})
            for (int i = 1; i <= 4; ++i) EXPECT_NEAR(row_sum(*t, i, 4), 0.0, 1e-15) << what;
        if (fd) {
            EXPECT_EQ(vd::evx(1, 1), -0.5);
            EXPECT_EQ(vd::evx(7, 7), 0.5);
            EXPECT_EQ(vd::evyu(4, 1), -0.5);
            // In evz a node is paired with the one four places on: row 2 has -0.5 in column 2 and
            // 0.5 in column 6, and nothing for its neighbour 3. As it links the two halves, evz is
            // left out of the decoupling loop below.
            EXPECT_EQ(vd::evz(2, 2), -0.5);
            EXPECT_EQ(vd::evz(6, 2), -0.5);
            EXPECT_EQ(vd::evz(2, 6), 0.5);
            EXPECT_EQ(vd::evz(2, 3), 0.0);
            EXPECT_EQ(vd::evlf(3, 4), -0.5);
            EXPECT_EQ(vd::evtf(1, 4), 0.5);
            // No coupling between the lower and the upper half.
            for (const auto* t : {&vd::evx, &vd::evy, &vd::evxu, &vd::evyu})
                for (int i = 1; i <= 4; ++i)
                    for (int j = 5; j <= 8; ++j) {
                        EXPECT_EQ((*t)(i, j), 0.0);
                        EXPECT_EQ((*t)(j, i), 0.0);
                    }
        } else {
            // Entries within one half carry the weight 2/3 and entries across the halves 1/3, so
            // evx(1, 1) is -2/9 and evx(1, 5) is -1/9. The finite-difference tables put the whole
            // weight on the same half.
            EXPECT_DOUBLE_EQ(vd::evx(1, 1), 2.0 / 3.0 * -2.0 / 6.0);
            EXPECT_DOUBLE_EQ(vd::evx(1, 5), 1.0 / 3.0 * -2.0 / 6.0);
            EXPECT_DOUBLE_EQ(vd::evy(6, 2), 1.0 / 3.0 * -2.0 / 6.0);
            EXPECT_DOUBLE_EQ(vd::evxu(8, 5), 2.0 / 3.0 * 1.0 / 6.0);
            EXPECT_DOUBLE_EQ(vd::evz(1, 1), -4.0 / 18.0);
            EXPECT_DOUBLE_EQ(vd::evz(7, 2), -2.0 / 18.0);
            EXPECT_DOUBLE_EQ(vd::evz(3, 5), 1.0 / 18.0);
            EXPECT_DOUBLE_EQ(vd::evtf(2, 1), -1.0 / 6.0);
            EXPECT_DOUBLE_EQ(vd::evlf(3, 3), 2.0 / 6.0);
        }
    }
}

// The squares are passed in beside the components, so a caller must keep the two consistent. In
// the small-speed row the squares sum to about 1.3e-9, so s is 1: 2e-5 and 3e-5 exceed 1e-5 and
// keep their factors, 5e-6 does not and gives 0. The outputs start at 9, so the zeros must be
// written by the call.
TEST(TransportCoefficients, UpstreamFactors) {
    struct Case {
        double vx, vy, vz, al, be, ga, ax, ay, az;
        const char* what;
    };
    const Case cases[] = {
        {1.0, -2.0, 3.0, 0.3, 0.4, 0.5, 0.3, -0.4, 0.5, "each factor signed by its own component"},
        {0.0, -2.0, 3.0, 0.3, 0.4, 0.5, 0.0, -0.4, 0.5, "a zero component gives 0"},
        // Squares below 1e-5: s = 1 and the components are compared with 1e-5 themselves.
        {2e-5, -3e-5, 5e-6, 0.3, 0.4, 0.5, 0.3, -0.4, 0.0, "small speed: s taken as 1"},
        {1.0, 1.0, 1.0, 0.0005, 0.0002, 0.0001, 0.0, 0.0, 0.0, "maxima below the threshold: all 0"},
        {1.0, -1e-6, 0.0, 0.3, 0.4, 0.5, 0.3, 0.0, 0.0, "a component small against the squared speed"},
    };
    for (const Case& c : cases) {
        double ax = 9, ay = 9, az = 9;
        tnw::upsfac(c.vx, c.vy, c.vz, c.al, c.be, c.ga, ax, ay, az, c.vx * c.vx, c.vy * c.vy, c.vz * c.vz);
        EXPECT_EQ(ax, c.ax) << c.what;
        EXPECT_EQ(ay, c.ay) << c.what;
        EXPECT_EQ(az, c.az) << c.what;
    }
}

TEST(TransportCoefficients, PrismTablesOnTheRightTriangle) {
    const double tri[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    ts::single_prism(tri);
    for (int fd = 0; fd < 2; ++fd) {
        vd::finite_diff = fd;
        tnw::TransRefMatrices m;
        // The value 7 marks entries the routine must not touch: it fills the leading 6 by 6 block,
        // or 3 by 3 for table 11, and the loop below checks that the rest is unchanged.
        for (auto& t : m.m) t.fill(7.0);
        double area = 0;
        tnw::coefpr_trans(1, area, m);
        EXPECT_DOUBLE_EQ(area, 0.5);
        // b = (-1, 1, 0), c = (-1, 0, 1).
        EXPECT_DOUBLE_EQ(m(1)(1, 1), fd ? 1.0 : 2.0 / 3.0);
        EXPECT_DOUBLE_EQ(m(1)(1, 4), fd ? 0.0 : 1.0 / 3.0);
        EXPECT_DOUBLE_EQ(m(2)(3, 1), fd ? -1.0 : -2.0 / 3.0);
        EXPECT_DOUBLE_EQ(m(4)(1, 4), 1.0 / 3.0 * 2.0);
        EXPECT_DOUBLE_EQ(m(5)(1, 2), 0.0);
        EXPECT_DOUBLE_EQ(m(5)(1, 1), 2.0 / 6.0);
        EXPECT_DOUBLE_EQ(m(7)(1, 2), (fd ? 1.0 : 2.0 / 3.0) / 3.0);
        EXPECT_DOUBLE_EQ(m(9)(1, 4), fd ? 0.5 : 0.25);
        EXPECT_DOUBLE_EQ(m(10)(1, 2), fd ? 0.0 : 1.0 / 6.0);
        EXPECT_DOUBLE_EQ(m(11)(2, 2), 0.5);
        EXPECT_DOUBLE_EQ(m(11)(2, 3), 0.25);
        for (int t = 1; t <= 11; ++t) {
            const int lead = t == 11 ? 3 : 6;
            for (int i = 1; i <= 8; ++i)
                for (int j = 1; j <= 8; ++j)
                    if (i > lead || j > lead) {
                        EXPECT_EQ(m(t)(i, j), 7.0) << "table " << t << " untouched outside";
                    }
            // Tables 10 and 11 are left out of the zero-sum check.
            for (int i = 1; i <= lead && t <= 9; ++i) {
                double s = 0;
                for (int j = 1; j <= 6; ++j) s += m(t)(i, j);
                EXPECT_NEAR(s, 0.0, 1e-15) << "table " << t << " row " << i;
            }
            // Tables 7 and 8 cannot join the symmetry check: their rows repeat within each layer,
            // as tested further down.
            if (t <= 6 || t == 10) {
                for (int i = 1; i <= 6; ++i)
                    for (int j = 1; j <= 6; ++j) EXPECT_DOUBLE_EQ(m(t)(i, j), m(t)(j, i)) << "table " << t;
            }
        }
        // The block of the second three nodes is the first block with its sign turned.
        for (int t : {5, 6})
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(m(t)(i + 3, j + 3), -m(t)(i, j));
        for (int t : {7, 8})
            for (int i = 1; i <= 6; ++i)
                for (int j = 1; j <= 6; ++j) EXPECT_DOUBLE_EQ(m(t)(i, j), m(t)(i <= 3 ? 1 : 4, j));
    }
    // The loop above ends with finite differences switched on, and the 2/3 expected below holds
    // only for finite elements.
    vd::finite_diff = false;
    // Clockwise numbering: the signed area is negative, the gradients follow the nodes.
    const double cw[3][2] = {{0, 0}, {0, 1}, {1, 0}};
    ts::single_prism(cw);
    tnw::TransRefMatrices m;
    double area = 0;
    tnw::coefpr_trans(1, area, m);
    EXPECT_DOUBLE_EQ(area, -0.5);
    EXPECT_DOUBLE_EQ(m(1)(3, 3), 2.0 / 3.0);
}

}  // namespace
