/*
 * Checks the element coefficient tables that coeffe (finite elements) and coeffd (finite
 * differences) write into vr_data. The finite element tables are compared with integrals built
 * here independently, from trilinear shape functions and Gauss quadrature on the unit cube. Both
 * variants must also keep shared rules such as symmetry and zero row sums. The two routines
 * overwrite the same global tables and depend on vd::nln, so each test sets nln first and reads
 * the tables of the latest call.
 */
#include "velmora/flow/block_influence_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

// Corners of the unit block in local numbering.
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Trilinear shape function of node k (0-based) and its gradient at (x, y, z).
double shape(int k, const double p[3], double g[3]) {
    // The shape function is a product of one linear factor per axis; each gradient component swaps
    // one factor for its slope, +1 or -1.
    double f[3], d[3];
    for (int a = 0; a < 3; ++a) {
        f[a] = kCorner[k][a] ? p[a] : 1.0 - p[a];
        d[a] = kCorner[k][a] ? 1.0 : -1.0;
    }
    g[0] = d[0] * f[1] * f[2];
    g[1] = f[0] * d[1] * f[2];
    g[2] = f[0] * f[1] * d[2];
    return f[0] * f[1] * f[2];
}

// Galerkin integrals over the unit cube by 2-point Gauss quadrature (exact here).
struct Galerkin {
    double xx[8][8] = {}, yy[8][8] = {}, zz[8][8] = {}, xy[8][8] = {}, yz[8][8] = {}, xz[8][8] = {},
           mass[8][8] = {};
};

Galerkin galerkin() {
    Galerkin r;
    // The Gauss points are moved from [-1, 1] to [0, 1], where each weight is 1/2, hence w = 1/8
    // in three dimensions. Two points integrate cubics exactly, and the integrands are at most
    // quadratic along each axis.
    const double gp[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
    for (double a : gp)
        for (double b : gp)
            for (double c : gp) {
                const double p[3] = {a, b, c}, w = 0.125;
                double g[8][3], n[8];
                for (int k = 0; k < 8; ++k) n[k] = shape(k, p, g[k]);
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j) {
                        r.xx[i][j] += w * g[i][0] * g[j][0];
                        r.yy[i][j] += w * g[i][1] * g[j][1];
                        r.zz[i][j] += w * g[i][2] * g[j][2];
                        // Cross terms add both orders of the derivatives, which makes these
                        // matrices symmetric in i and j.
                        r.xy[i][j] += w * (g[i][0] * g[j][1] + g[i][1] * g[j][0]);
                        r.yz[i][j] += w * (g[i][1] * g[j][2] + g[i][2] * g[j][1]);
                        r.xz[i][j] += w * (g[i][0] * g[j][2] + g[i][2] * g[j][0]);
                        r.mass[i][j] += w * n[i] * n[j];
                    }
            }
    return r;
}

TEST(BlockInfluenceCoefficients, FiniteElementTablesAreTheGalerkinIntegrals) {
    vd::nln = 8;
    tnw::coeffe();
    const Galerkin g = galerkin();
    struct Table {
        const char* name;
        const tnw::rt::Array2<double>& a;
        const double (&ref)[8][8];
        double f;
    };
    // The last value is the scale of the stored table: gradient tables hold twice the unit-cube
    // integral, the mass table eight times.
    const Table tables[] = {{"edxx", vd::edxx, g.xx, 2}, {"edyy", vd::edyy, g.yy, 2},
                            {"edzz", vd::edzz, g.zz, 2}, {"edxy", vd::edxy, g.xy, 2},
                            {"edyz", vd::edyz, g.yz, 2}, {"edxz", vd::edxz, g.xz, 2},
                            {"eb", vd::eb, g.mass, 8}};
    for (const Table& t : tables)
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j)
                EXPECT_NEAR(t.a(i, j), t.f * t.ref[i - 1][j - 1], 1e-14)
                    << t.name << "(" << i << "," << j << ")";
    // Hand values guard against an error shared with the quadrature: for nodes 1 and 7 the axes
    // give -1, 1/6 and 1/6, and 2 * (-1/36) = -1/18.
    EXPECT_NEAR(vd::edxx(1, 7), -1.0 / 18.0, 1e-15);
    EXPECT_NEAR(vd::edxy(1, 1), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(vd::eb(1, 1), 8.0 / 27.0, 1e-15);
    // The unit-square tables are the bottom-face integrals.
    double sum_ec = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) sum_ec += vd::ec(i, j);
    // The shape functions sum to 1, so the unit square's mass entries add up to its area, stored
    // here times 4.
    EXPECT_NEAR(sum_ec, 4.0, 1e-14);
    EXPECT_NEAR(vd::edll(1, 1), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(vd::edll(1, 3), -1.0 / 6.0, 1e-15);
    EXPECT_NEAR(vd::edtt(1, 4), -1.0 / 3.0, 1e-15);
    EXPECT_NEAR(vd::edlt(1, 3), -0.5, 1e-15);
    // Only the four bottom nodes take part, so rows and columns 5 to 8 stay zero.
    for (int i = 1; i <= 8; ++i)
        for (int j = 5; j <= 8; ++j) {
            EXPECT_EQ(vd::ec(i, j), 0.0);
            EXPECT_EQ(vd::ec(j, i), 0.0);
        }
}

TEST(BlockInfluenceCoefficients, FiniteDifferenceTablesAndCommonProperties) {
    for (bool fd : {true, false}) {
        vd::nln = 8;
        fd ? tnw::coeffd() : tnw::coeffe();
        const tnw::rt::Array2<double>* dir[] = {&vd::edxx, &vd::edyy, &vd::edzz,
                                                &vd::edxy, &vd::edyz, &vd::edxz};
        for (const auto* a : dir)
            for (int i = 1; i <= 8; ++i) {
                double s = 0;
                for (int j = 1; j <= 8; ++j) {
                    s += (*a)(i, j);
                    EXPECT_EQ((*a)(i, j), (*a)(j, i));
                }
                // A zero row sum means that a uniform head drives no flow.
                EXPECT_NEAR(s, 0.0, 1e-15) << (fd ? "fd" : "fe") << " row " << i;
            }
        double sum_eb = 0;
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) sum_eb += vd::eb(i, j);
        // The entries add up to 8 times the unit volume, whether the mass is lumped or spread over
        // the nodes.
        EXPECT_NEAR(sum_eb, 8.0, 1e-14);
        for (int k = 1; k <= 8; ++k) EXPECT_EQ(vd::fdens(k), k <= 4 ? -1.0 : 1.0);
    }
    // The loop ended with coeffe, so the finite difference tables must be built again.
    tnw::coeffd();
    EXPECT_EQ(vd::edxx(1, 4), 0.0);
    // Nodes 1 and 2 share an edge along x, while 1 and 4 differ in y and get 0 above. Four such
    // edges at 0.5 carry 2, the same scale as the finite element table.
    EXPECT_EQ(vd::edxx(1, 2), -0.5);
    EXPECT_EQ(vd::edxx(3, 4), -0.5);
    EXPECT_EQ(vd::edyy(2, 3), -0.5);
    EXPECT_EQ(vd::edzz(1, 5), -0.5);
    // The mass is lumped: each corner checked by its diagonal holds 1 and shares nothing with its
    // neighbour.
    EXPECT_EQ(vd::eb(3, 3), 1.0);
    EXPECT_EQ(vd::eb(1, 2), 0.0);
    EXPECT_EQ(vd::edxy(1, 3), 0.0);
    // A second call gives the same tables (nothing is scaled twice).
    tnw::coeffe();
    tnw::coeffe();
    // One scaling gives 2 * 1 * 1/3 * 1/3 = 2/9.
    EXPECT_NEAR(vd::edxx(1, 1), 2.0 / 9.0, 1e-15);
}

TEST(BlockInfluenceCoefficients, PrismMeshesGetThePrismSigns) {
    vd::nln = 6;
    tnw::coeffe();
    // The sign changes after the third node, so node 4 is +1 here but -1 in a block.
    const double want[6] = {-1, -1, -1, 1, 1, 1};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(vd::fdens(k), want[k - 1]) << k;
}

}  // namespace
