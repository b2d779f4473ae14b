#include <gtest/gtest.h>

#include <cmath>

#include "element_2d_trans_fixture.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_2d_trans.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Point;
using tnw::testing::rectangle_tables;
using tnw::testing::Transport2d;
using tnw::testing::transport2d_model;

const std::vector<Point> unit_triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<Point> rectangle = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};

// Kd scale of species isp from 1 at c = 0 to 3 at c = 10 of species g.
void kd_table(int isp, int g) {
    vd::max_nkdsc = 2;
    vd::nkdsc(isp) = 2;
    vd::kd_scaling_species(isp) = g;
    vd::kd_scaling_c.allocate(vd::nsptot, 2);
    vd::kd_scale.allocate(vd::nsptot, 2);
    vd::kd_scaling_c(isp, 1) = 0.0, vd::kd_scaling_c(isp, 2) = 10.0;
    vd::kd_scale(isp, 1) = 1.0, vd::kd_scale(isp, 2) = 3.0;
}

// Control-volume mode without conductance: the element then carries no advection at all.
void no_advection() {
    vd::cvolume = true;
    vd::frack(1) = 0.0;
}

TEST(Transport2dTables, TriangleDispersionTablesFromTheShapeGradients) {
    // Unit right triangle: bx = (-1, 1, 0), by = (-1, 0, 1), area 1/2; a(i, j) = A (Dll bx_i bx_j
    // + Dtt by_i by_j + Dlt (bx_i by_j + by_i bx_j)).
    struct Row {
        double vl, vt;
    };
    const double bx[] = {-1, 1, 0}, by[] = {-1, 0, 1};
    for (const Row r : {Row{2, 0}, Row{0, 2}, Row{1, 1}}) {
        transport2d_model(unit_triangle);
        no_advection();
        vd::alfrac(1) = 1.0;
        vd::vflong(1) = r.vl;
        vd::vflat(1) = r.vt;
        Transport2d el{1, 2, 3};
        el.run();
        const double vm = std::hypot(r.vl, r.vt);
        const double dll = r.vl * r.vl / vm, dtt = r.vt * r.vt / vm, dlt = r.vl * r.vt / vm;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                if (i == j) continue;
                const double e = 0.5 * (dll * bx[i - 1] * bx[j - 1] + dtt * by[i - 1] * by[j - 1] +
                                        dlt * (bx[i - 1] * by[j - 1] + by[i - 1] * bx[j - 1]));
                EXPECT_NEAR(el.a(i, j), e, 1e-14) << r.vl << " " << r.vt << " " << i << j;
            }
    }
}

TEST(Transport2dTables, FiniteDifferenceOverlandTriangleCouplesEdgesByDirection) {
    // Edge 1-2 lies along x, edge 1-3 along y, edge 2-3 has cos^2 = 0.8.
    const double f = 2.0 / (2.0 + 1.0 + std::sqrt(5.0)), A = 1.0;
    for (bool along_x : {true, false}) {
        transport2d_model({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}});
        vd::processing_2d = 4;
        vd::ifdm_olf = true;
        vd::cvolume = true;  // flat water surface: no advection
        for (int k = 1; k <= 3; ++k) vd::hnew(k) = 0.1;
        vd::alolf(1) = 1.0;
        (along_x ? vd::volong : vd::volat)(1) = 1.0;
        Transport2d el{1, 2, 3};
        el.run();
        const double g23 = along_x ? 0.8 : 0.2;
        EXPECT_NEAR(el.a(1, 2), along_x ? -A * f / 2.0 : 0.0, 1e-14);
        EXPECT_NEAR(el.a(1, 3), along_x ? 0.0 : -A * f, 1e-14);
        EXPECT_NEAR(el.a(2, 3), -A * f * g23 / std::sqrt(5.0), 1e-14);
        EXPECT_DOUBLE_EQ(el.a(2, 1), el.a(1, 2));
    }
}

TEST(Transport2dTables, GalerkinAdvectionOfALinearProfileCarriesVelocityTimesArea) {
    // c = x with a velocity along l (c = y along t): the rows of a c sum to v ap A, for triangles
    // (fracture, finite-difference overland) and rectangles with either model table.
    struct Row {
        const char* what;
        std::vector<Point> pts;
        bool overland, fd;
    };
    const Row rows[] = {
        {"fracture triangle", unit_triangle, false, false},
        {"finite-difference overland triangle", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, true, true},
        {"fracture rectangle, element tables", rectangle, false, false},
        {"overland rectangle, finite-difference tables", rectangle, true, true},
    };
    for (const Row& r : rows)
        for (bool along_l : {true, false}) {
            transport2d_model(r.pts);
            const int n = static_cast<int>(r.pts.size());
            if (n == 4) rectangle_tables(r.fd);
            vd::ifdm_olf = r.fd;
            vd::processing_2d = r.overland ? 4 : 2;
            vd::ap(1) = 0.1;
            const double v = 0.7, ap = r.overland ? 1.0 : 0.1, A = n == 4 ? 2.0 : r.pts[1].x * 0.5;
            if (r.overland)
                (along_l ? vd::volong : vd::volat)(1) = v;
            else
                (along_l ? vd::vflong : vd::vflat)(1) = v;
            Transport2d el(n == 4 ? std::initializer_list<int>{1, 2, 3, 4}
                                  : std::initializer_list<int>{1, 2, 3});
            el.run();
            double s = 0.0;
            for (int i = 1; i <= n; ++i)
                s += el.row_times(i, [&](int k) { return along_l ? vd::x(k) : vd::y(k); });
            EXPECT_NEAR(s, v * ap * A, 1e-13) << r.what << (along_l ? " along l" : " along t");
        }
}

TEST(Transport2dPhysics, DispersionRowsSumToZeroAndCarryTheGradientFlux) {
    // Fracture 2 x 1, aperture 0.01, D = 1e-3; c = g x: the nodes at x = 0 lose ap D w g.
    const double ap = 0.01, D = 1e-3, g = 0.5, w = 1.0;
    struct Row {
        const char* what;
        bool pair, fd;
    };
    for (const Row r :
         {Row{"rectangle, element tables", false, false}, Row{"rectangle, difference tables", false, true},
          Row{"triangle pair", true, false}}) {
        for (bool mechanical : {false, true}) {
            transport2d_model(rectangle);
            rectangle_tables(r.fd);
            no_advection();
            vd::ap(1) = ap;
            vd::diffrac(1) = D;
            if (mechanical) {
                vd::alfrac(1) = 0.3;
                vd::atfrac(1) = 0.05;
                vd::vflong(1) = 1e-3;
                vd::vflat(1) = 4e-4;
            }
            for (int k = 1; k <= 4; ++k) vd::cnew(k) = g * vd::x(k);
            double rows[5] = {}, left = 0.0;
            auto add = [&](Transport2d& el) {
                el.run();
                for (int i = 1; i <= el.n; ++i) {
                    rows[el.node(i)] += el.row_times(i, [](int k) { return vd::cnew(k); });
                    EXPECT_NEAR(el.row_sum(i), 0.0, 1e-18) << r.what;
                }
            };
            if (r.pair) {
                Transport2d t1{1, 2, 3}, t2{1, 3, 4};
                add(t1);
                add(t2);
            } else {
                Transport2d el{1, 2, 3, 4};
                add(el);
            }
            left = rows[1] + rows[4];
            if (!mechanical) {
                EXPECT_NEAR(left, -ap * D * w * g, 1e-16) << r.what;
            }
            EXPECT_NEAR(left + rows[2] + rows[3], 0.0, 1e-16) << r.what;
        }
    }
}

TEST(Transport2dPhysics, ControlVolumeFracturesCarryTheParallelPlateDischarge) {
    // Saturated fracture 2 x 1 (or tilted 2 x 1 in x-z), c = 1: the upstream nodes lose
    // rho g ap^3 w dh / (12 mu L) whatever the weighting; equal heads give no term at all.
    const double rho = 1000.0, grav = 9.81, mu = 1e-3, ap = 1e-3;
    struct Row {
        const char* what;
        bool fd, upstream;
        double dh;        // head drop from x = 0 to x = L
        double dz;        // rise of the far side
        int irelconc;     // 0: density from rhof
        double rhof, c1;  // nodal density, first species
        double viscf;     // nodal viscosity (variable density only)
        bool density;
    };
    const Row rows[] = {
        {"element tables, upstream", false, true, 0.1, 0, 0, rho, 0, mu, false},
        {"element tables, central", false, false, 0.1, 0, 0, rho, 0, mu, false},
        {"difference tables, upstream", true, true, 0.1, 0, 0, rho, 0, mu, false},
        {"difference tables, central", true, false, 0.1, 0, 0, rho, 0, mu, false},
        {"equal heads", false, true, 0.0, 0, 0, rho, 0, mu, false},
        {"viscosity twice the reference", true, true, 0.1, 0, 0, rho, 0, 2 * mu, true},
        {"denser fluid from rhof on a slope", true, true, 0.0, 1.0, 0, 1.1 * rho, 0, mu, true},
        {"denser fluid from the relative concentration", true, true, 0.0, 1.0, 1, rho, 0.5, mu, true},
    };
    for (const Row& r : rows) {
        transport2d_model({{0, 0, 0}, {2, 0, r.dz}, {2, 1, r.dz}, {0, 1, 0}});
        rectangle_tables(r.fd);
        vd::cvolume = vd::saturated = true;
        vd::upstrvel = r.upstream;
        vd::ap(1) = ap;
        vd::fracyes(1) = 1;
        vd::frack(1) = rho * grav / (12.0 * mu);
        vd::density = r.density;
        vd::irelconc = r.irelconc;
        vd::gamdens = 0.2;
        vd::cmax = 1.0;
        for (int k = 1; k <= 4; ++k) {
            vd::hnew(k) = vd::x(k) == 0.0 ? 1.0 : 1.0 - r.dh;
            vd::cnew(k) = r.c1;
            vd::rhof(k) = r.rhof;
            vd::viscf(k) = r.viscf;
        }
        Transport2d el{1, 2, 3, 4};
        el.run();
        // Equivalent head drop of the denser fluid: (rho_r - 1) dz.
        const double L = std::hypot(2.0, r.dz);
        const double drop = r.dh + 0.1 * r.dz;
        const double q = rho * grav * std::pow(ap, 3) * 1.0 * drop / (12.0 * r.viscf * L);
        // The fluid flows towards x = L unless the denser fluid runs down from there.
        const double out = r.dz > 0 ? -q : q;
        EXPECT_NEAR(el.row_sum(1) + el.row_sum(4), out, 1e-12 * std::abs(q) + 1e-20) << r.what;
        EXPECT_NEAR(el.row_sum(2) + el.row_sum(3), -out, 1e-12 * std::abs(q) + 1e-20) << r.what;
        if (r.dh == 0.0 && r.dz == 0.0) {
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 4; ++j) EXPECT_EQ(el.a(i, j), 0.0) << r.what;
        }
    }
}

TEST(Transport2dPhysics, ControlVolumeOverlandCarriesTheManningDischarge) {
    // Rectangle 2 x 1 sloping along x at S, uniform depth d, friction n: (1/n) d^(5/3) S^(1/2)
    // per unit width, with either flow weighting and either transport weighting, also when the
    // fluid's viscosity differs from the reference.
    const double S = 0.01, d = 0.05, nm = 0.03;
    const double q = std::pow(d, 5.0 / 3.0) * std::sqrt(S) / nm;
    for (bool fd : {false, true})
        for (bool flow_upstream : {false, true})
            for (bool upstrvel : {false, true})
                for (bool viscous : {false, true}) {
                    transport2d_model({{0, 0, 0}, {2, 0, -2 * S}, {2, 1, -2 * S}, {0, 1, 0}});
                    rectangle_tables(fd);
                    vd::processing_2d = 4;
                    vd::cvolume = true;
                    vd::upstream = flow_upstream;
                    vd::upstrvel = upstrvel;
                    vd::xyfrictionsave.fill(nm);
                    vd::density = viscous;
                    for (int k = 1; k <= 4; ++k) {
                        vd::hnew(k) = d;
                        vd::cnew(k) = 1.0;
                        vd::rhof(k) = vd::rho;
                        vd::viscf(k) = 3.0 * vd::visc;
                    }
                    Transport2d el{1, 2, 3, 4};
                    el.run();
                    EXPECT_NEAR(el.row_sum(1) + el.row_sum(4), q, 1e-12 * q)
                        << fd << flow_upstream << upstrvel << viscous;
                    EXPECT_NEAR(el.row_sum(2) + el.row_sum(3), -q, 1e-12 * q);
                    EXPECT_EQ(el.v(1), 0.0);
                }
}

TEST(Transport2dPhysics, UpstreamWeightingPutsTheFluxOnTheUpstreamColumn) {
    // One pair (1, 2) of a triangle carries |Q| = 0.5 ((H1 - H2) K ap A bx1 bx2, K = ap = 1), from
    // 1 to 2 or back; twc 1/2 splits it between a and b, all on the upstream node's column.
    for (bool forward : {true, false}) {
        transport2d_model(unit_triangle);
        vd::cvolume = vd::saturated = vd::upstrvel = true;
        vd::twc = 0.5;
        vd::hnew(1) = vd::hnew(3) = forward ? 1.0 : 0.0;
        vd::hnew(2) = forward ? 0.0 : 1.0;
        vd::cold(1) = 2.0;
        vd::cold(2) = 5.0;
        Transport2d el{1, 2, 3};
        el.run();
        const int up = forward ? 1 : 2, down = forward ? 2 : 1;
        const double Q = forward ? 0.5 : -0.5;
        EXPECT_DOUBLE_EQ(el.a(1, up), 0.5 * Q) << forward;
        EXPECT_DOUBLE_EQ(el.a(2, up), -0.5 * Q) << forward;
        EXPECT_NEAR(el.a(1, down), 0.0, 1e-15) << forward;
        EXPECT_NEAR(el.a(2, down), 0.0, 1e-15) << forward;
        EXPECT_NEAR(el.b(1), -0.5 * Q * vd::cold(up), 1e-15) << forward;
        EXPECT_NEAR(el.b(2), 0.5 * Q * vd::cold(up), 1e-15) << forward;
    }
}

// A saturated fracture rectangle four times longer along the flow than across, or across than
// along, c = 1, upstream weighting: every pair's flux runs from the higher head to the lower (a
// node's row takes concentrations from upstream nodes only), and the element carries
// K ap w dh / L whatever its shape.
TEST(Transport2dPhysics, UpstreamPairFluxesFollowTheHeadsOnElongatedRectangles) {
    for (const double length : {4.0, 0.25}) {
        transport2d_model({{0, 0, 0}, {length, 0, 0}, {length, 1, 0}, {0, 1, 0}});
        rectangle_tables(false);
        vd::cvolume = vd::saturated = vd::upstrvel = true;
        vd::ap(1) = 1e-3;
        vd::fracyes(1) = 1;
        vd::frack(1) = 1.0 / std::pow(vd::ap(1), 3);
        for (int k = 1; k <= 4; ++k) {
            vd::hnew(k) = 2.0 - 0.5 * vd::x(k);
            vd::cnew(k) = 1.0;
        }
        Transport2d el{1, 2, 3, 4};
        el.run();
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                if (i == j) continue;
                EXPECT_LE(el.a(j, i), 0.0) << "length " << length << " row " << j << " column " << i;
                if (el.a(j, i) < 0.0) {
                    EXPECT_GT(vd::hnew(i), vd::hnew(j)) << "length " << length;
                }
            }
        const double q = 0.5;  // frack ap^3 = 1, width 1, gradient 0.5
        EXPECT_NEAR(el.row_sum(1) + el.row_sum(4), q, 1e-12) << "length " << length;
        EXPECT_NEAR(el.row_sum(2) + el.row_sum(3), -q, 1e-12) << "length " << length;
    }
}

// Diffusion in a fracture rectangle four times longer than wide: its own form couples the two
// ends of each long side positively. With positive couplings removed it takes the two-point form
// (no positive pair), which carries along the rectangle what its own form carries for a
// concentration varying along it alone; dropping the positive pairs alone would carry a third of
// it (the diagonals' share).
TEST(Transport2dPhysics, RemovedPositiveCouplingsLeaveTheTwoPointDiffusionOfARectangle) {
    double own = 0.0;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut);
        transport2d_model({{0, 0, 0}, {4.0, 0, 0}, {4.0, 1, 0}, {0, 1, 0}});
        rectangle_tables(false);
        vd::cvolume = vd::saturated = vd::upstrvel = true;
        vd::ap(1) = 1e-3;
        vd::fracyes(1) = 1;
        vd::diffrac(1) = 1.0e-2;
        vd::rem_neg_c = cut;
        for (int k = 1; k <= 4; ++k) vd::hnew(k) = 1.0;
        Transport2d el{1, 2, 3, 4};
        el.run();
        vd::rem_neg_c = false;
        // What the nodes at x = 0 lose by diffusion for c = x, over c(4) - c(0).
        double carried = 0.0;
        for (const int i : {1, 4})
            for (int j = 1; j <= 4; ++j)
                if (j != i) carried += el.a(i, j) * (vd::x(j) - vd::x(i)) / 4.0;
        if (!cut) {
            own = carried;
            EXPECT_GT(std::max(el.a(1, 2), el.a(3, 4)), 0.0);
            continue;
        }
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                if (j != i) {
                    EXPECT_LE(el.a(i, j), 0.0) << "row " << i << " column " << j;
                }
        EXPECT_NEAR(carried, own, 1e-12 * std::fabs(own));
        EXPECT_LT(own, 0.0);
    }
}

TEST(Transport2dLimiter, HalfVanLeerOfTheGradientRatio) {
    // Triangle pair (1, 2) carries Q = 0.5 from 1 to 2; node 4 (outside, 1 behind node 1) is the
    // second upstream point. r = (c1 - c4) L12 / ((c2 - c1) L14), psi = r / (1 + r).
    struct Row {
        const char* what;
        double c[4], co[4], twc, v1;
    };
    const double Q = 0.5;
    const Row rows[] = {
        {"r = 1/2, new level only at twc 1", {1, 3, 0, 0}, {5, 0, 0, 9}, 1.0, 2.0 * Q / 3.0},
        {"r < 0: a local extremum", {1, 3, 0, 2}, {5, 0, 0, 9}, 1.0, 0.0},
        {"twc 1/2: both levels", {1, 3, 0, 0}, {1, 2, 0, 0}, 0.5, 0.5 * 2.0 * Q / 3.0 + 0.5 * 1.0 * Q * 0.5},
    };
    for (const Row& r : rows) {
        transport2d_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
        vd::cvolume = vd::saturated = vd::flux_limiter = true;
        vd::twc = r.twc;
        vd::hnew(1) = vd::hnew(3) = 1.0;
        vd::hnew(2) = 0.0;
        vd::iups2(1) = 4;
        for (int k = 1; k <= 4; ++k) {
            vd::cnew(k) = r.c[k - 1];
            vd::cold(k) = r.co[k - 1];
        }
        Transport2d el{1, 2, 3};
        el.run();
        EXPECT_NEAR(el.v(1), r.v1, 1e-15) << r.what;
        EXPECT_NEAR(el.v(2), -r.v1, 1e-15) << r.what;
        EXPECT_EQ(el.v(3), 0.0) << r.what;
        // The limiter implies upstream weighting of the matrix.
        EXPECT_DOUBLE_EQ(el.a(1, 1), r.twc * Q) << r.what;
        EXPECT_EQ(el.a(1, 2), 0.0) << r.what;
    }
    EXPECT_DOUBLE_EQ(tnw::limiter_psi(1.0), 0.5);
    EXPECT_EQ(tnw::limiter_psi(0.0), 0.0);
}

TEST(Transport2dStorage, RetardationAndKdScalingOnTheDiagonal) {
    // Fracture triangle, aperture 0.1, saturation 0.5, step 2: a(i, i) = V phi sat R_e / dt with
    // V = A ap / 3 and R_e = (R - 1) s + 1; overland elements apply no Kd scaling.
    struct Row {
        const char* what;
        bool overland, kd2rf, scaled;
        double expected_R;
    };
    const double ap = 0.1, kd = 0.05;
    const Row rows[] = {
        {"rfrac", false, false, false, 3.0},
        {"1 + 2 kdfrac / ap", false, true, false, 1.0 + 2.0 * kd / ap},
        {"scaled by 2", false, true, true, 1.0 + 2.0 * 2.0 * kd / ap},
        {"overland rolf, never scaled", true, false, true, 3.0},
    };
    for (const Row& r : rows) {
        transport2d_model(unit_triangle, 2);
        no_advection();
        vd::processing_2d = r.overland ? 4 : 2;
        vd::xyfrictionsave.fill(1e30);
        vd::delta = 2.0;
        vd::ap(1) = ap;
        vd::satfrac(1) = 0.5;
        vd::rfrac(1, 1) = vd::rolf(1, 1) = 3.0;
        vd::kdfrac(1, 1) = kd;
        vd::kd2rf_frac(1) = r.kd2rf;
        if (r.scaled) {
            // Scale 1 at c = 0 to 3 at c = 10 of species 2, whose mean is 5.
            kd_table(1, 2);
            for (int k = 1; k <= 3; ++k) vd::cnew(3 + k) = 5.0;
        }
        for (int k = 1; k <= 3; ++k) vd::hnew(k) = 1.0;  // overland depth 1: unit water volume
        Transport2d el{1, 2, 3};
        el.run();
        const double V = r.overland ? 0.5 / 3.0 : 0.5 * ap / 3.0 * 0.5;
        EXPECT_NEAR(el.a(1, 1), V * r.expected_R / 2.0, 1e-15) << r.what;
    }
}

TEST(Transport2dStorage, OverlandStorageOnTheNodesWaterVolume) {
    // Depressions 0.1 deep: the new storage on volume_depth(hnew), the old one on
    // volume_depth(hold) in control-volume mode and on the new volume otherwise.
    for (bool cv : {false, true}) {
        transport2d_model(unit_triangle);
        vd::processing_2d = 4;
        vd::cvolume = cv;
        vd::xyfrictionsave.fill(1e30);
        vd::obstsh(1) = 0.1;
        vd::rolf(1, 1) = 2.0;
        const double h[] = {0.04, 0.2, 0.07}, ho[] = {0.02, 0.1, 0.3};
        for (int k = 1; k <= 3; ++k) {
            vd::hnew(k) = h[k - 1];
            vd::hold(k) = ho[k - 1];
            vd::cold(k) = 1.5;
        }
        Transport2d el{1, 2, 3};
        el.run();
        const double V = 0.5 / 3.0;
        for (int k = 1; k <= 3; ++k) {
            const double dn = tnw::volume_depth(h[k - 1], 0.1), dold = tnw::volume_depth(ho[k - 1], 0.1);
            EXPECT_NEAR(el.a(k, k), 2.0 * V * dn, 1e-9 * V) << cv << k;
            EXPECT_NEAR(el.b(k), 1.5 * 2.0 * V * (cv ? dold : dn), 1e-15) << cv << k;
        }
    }
}

TEST(Transport2dStorage, FirstOrderDecayOverOneStep) {
    // c_new / c_old = (1 - (1 - twc) lambda dt) / (1 + twc lambda dt), whatever R.
    const double lambda = 0.1, dt = 2.0;
    for (double twc : {1.0, 0.5, 0.0}) {
        transport2d_model(unit_triangle);
        no_advection();
        vd::twc = twc;
        vd::delta = dt;
        vd::rfrac(1, 1) = 2.0;
        vd::clambda_f(1, 1) = lambda;
        for (int k = 1; k <= 3; ++k) vd::cold(k) = 4.0;
        Transport2d el{1, 2, 3};
        el.run();
        const double ratio = (1.0 - (1.0 - twc) * lambda * dt) / (1.0 + twc * lambda * dt);
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(el.b(k) / el.a(k, k) / 4.0, ratio, 1e-14) << twc;
    }
}

TEST(Transport2dStorage, DaughterGainsExactlyTheParentsDecayedMass) {
    // twc 1: the parent's decay term at each node equals the daughter's ingrowth there, on an
    // overland element of uneven water volumes and on a sorbing, Kd-scaled fracture.
    for (bool overland : {true, false}) {
        auto setup = [&](double lambda) {
            transport2d_model(unit_triangle, 2);
            no_advection();
            vd::processing_2d = overland ? 4 : 2;
            vd::xyfrictionsave.fill(1e30);
            vd::obstsh(1) = 0.1;
            vd::ap(1) = 0.2;
            vd::satfrac(1) = 0.7;
            vd::rfrac(1, 1) = vd::rolf(1, 1) = 3.0;
            vd::clambda_f(1, 1) = vd::clambda_o(1, 1) = lambda;
            vd::npa(2) = 1;
            vd::kparen(2, 1) = 1;
            vd::aparen(2, 1) = 1.0;
            kd_table(1, 1);
            const double h[] = {0.04, 0.2, 0.07}, c[] = {1.0, 2.0, 4.0};
            for (int k = 1; k <= 3; ++k) {
                vd::hnew(k) = vd::hold(k) = h[k - 1];
                vd::cnew(k) = c[k - 1];
                vd::cold(k) = 0.5 * c[k - 1];
            }
        };
        setup(0.0);
        Transport2d still{1, 2, 3};
        still.run(1);
        setup(0.25);
        Transport2d parent{1, 2, 3}, daughter{1, 2, 3};
        parent.run(1);
        daughter.run(2);
        double total = 0.0;
        for (int k = 1; k <= 3; ++k) {
            const double decayed = (parent.a(k, k) - still.a(k, k)) * vd::cnew(k);
            EXPECT_GT(decayed, 0.0);
            EXPECT_NEAR(daughter.b(k), decayed, 1e-14 * decayed) << overland << k;
            total += decayed;
        }
        EXPECT_NEAR(daughter.rec(25), total, 1e-14 * total);
        EXPECT_EQ(parent.rec(25), 0.0);
    }
    // Species 1 takes no ingrowth whatever npa says.
    transport2d_model(unit_triangle, 2);
    vd::npa(1) = 1;
    vd::kparen(1, 1) = 2;
    vd::aparen(1, 1) = 1.0;
    vd::clambda_f(2, 1) = 1.0;
    for (int k = 1; k <= 3; ++k) vd::cnew(3 + k) = 1.0;
    Transport2d el{1, 2, 3};
    el.run(1);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(el.b(k), 0.0);
    EXPECT_EQ(el.rec(25), 0.0);
}

TEST(Transport2dStorage, AgeGrowsAtRateOne) {
    // Age from zero over one step of 3 on uneven overland water volumes and in a half-saturated
    // fracture: every node's new age is the step.
    for (bool overland : {true, false}) {
        transport2d_model(unit_triangle);
        no_advection();
        vd::processing_2d = overland ? 4 : 2;
        vd::xyfrictionsave.fill(1e30);
        vd::obstsh(1) = 0.1;
        vd::satfrac(1) = 0.5;
        vd::rfrac(1, 1) = vd::rolf(1, 1) = 1.0;
        vd::mean_age = true;
        vd::age_isp = 1;
        vd::delta = 3.0;
        const double h[] = {0.04, 0.2, 0.07};
        for (int k = 1; k <= 3; ++k) vd::hnew(k) = h[k - 1];
        Transport2d el{1, 2, 3};
        el.run();
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(el.b(k) / el.a(k, k), 3.0, 1e-12) << overland << k;
    }
}

TEST(Transport2dStorage, HeatConductsWithoutCrossTerms) {
    // Fracture rectangle (element tables, edlt(1, 3) = -1/2) with a diagonal velocity: a(1, 3)
    // holds only the principal terms, with the fluid heat capacity or conduction alone.
    const double vl = 1.0, vt = 1.0, aL = 2.0, aT = 0.5, ap = 0.01;
    for (bool mech : {false, true}) {
        transport2d_model(rectangle);
        no_advection();
        vd::is_temperature(1) = 1;
        vd::rfrac(1, 1) = 1.0;
        vd::mech_heat_dispersion = mech;
        vd::ap(1) = ap;
        vd::alfrac(1) = aL;
        vd::atfrac(1) = aT;
        vd::vflong(1) = vl;
        vd::vflat(1) = vt;
        Transport2d el{1, 2, 3, 4};
        el.run();
        const double vm = std::sqrt(2.0), rc = vd::rho * vd::c_l;
        const double dll = mech ? (aL * vl * vl + aT * vt * vt) / vm * rc + vd::k_l : vd::k_l;
        const double dtt = mech ? (aT * vl * vl + aL * vt * vt) / vm * rc + vd::k_l : vd::k_l;
        const double e = ap * dll * 0.5 * (-1.0 / 6.0) + ap * dtt * 2.0 * (-1.0 / 6.0);
        EXPECT_NEAR(el.a(1, 3), e, 1e-12 * std::abs(e)) << mech;
        // The storage carries the heat capacity of the water.
        EXPECT_NEAR(
            el.a(1, 1) -
                [&] {
                    double o = 0.0;
                    for (int j = 2; j <= 4; ++j) o -= el.a(1, j);
                    return o;
                }(),
            rc * 0.25 * 2.0 * ap, 1e-9 * rc)
            << mech;
    }
}

// Balance items ----------------------------------------------------------------------------------

struct BalanceCase {
    bool overland;
    double W;  // water volume of the element
    double R, s, lambda;
};

// Triangle with cnew (1, 2, 6), cold (3, 3, 0), twc 1/2, R = 3, lambda 0.1, a Kd scale of 2 on
// fractures (species 2 controls it), a parent (species 1 with lambda 0.2) feeding species 2.
BalanceCase balance_model(bool overland) {
    transport2d_model(unit_triangle, 2);
    no_advection();
    vd::processing_2d = overland ? 4 : 2;
    vd::xyfrictionsave.fill(1e30);
    vd::obstsh(1) = 0.1;
    vd::twc = 0.5;
    vd::ap(1) = 0.2;
    vd::satfrac(1) = 0.5;
    vd::rfrac(1, 1) = vd::rolf(1, 1) = 1.0;
    vd::rfrac(2, 1) = vd::rolf(2, 1) = 3.0;
    vd::clambda_f(2, 1) = vd::clambda_o(2, 1) = 0.1;
    vd::clambda_f(1, 1) = vd::clambda_o(1, 1) = 0.2;
    vd::npa(2) = 1;
    vd::kparen(2, 1) = 1;
    vd::aparen(2, 1) = 1.0;
    kd_table(2, 1);
    const double c[] = {1, 2, 6}, co[] = {3, 3, 0}, h[] = {0.04, 0.2, 0.07};
    for (int k = 1; k <= 3; ++k) {
        vd::cnew(k) = vd::cold(k) = 5.0;  // parent: Kd scale 2
        vd::cnew(3 + k) = c[k - 1];
        vd::cold(3 + k) = co[k - 1];
        vd::hnew(k) = h[k - 1];
    }
    double dbar = 0.0;
    for (double d : h) dbar += tnw::volume_depth(d, 0.1) / 3.0;
    const double W = overland ? dbar * 0.5 : 1.0 * 0.5 * 0.2 * 0.5;
    return {overland, W, 3.0, overland ? 1.0 : 2.0, 0.1};
}

TEST(Transport2dBalance, ItemsOfTheAssemblyAndTheBalancePass) {
    for (bool overland : {false, true}) {
        // First step of an assembly pass: initial masses at the old concentrations (mean 2).
        BalanceCase bc = balance_model(overland);
        vd::first_timestep = true;
        Transport2d first{1, 2, 3};
        first.run(2);
        EXPECT_NEAR(first.rec(17), bc.W * 2.0, 1e-15) << overland;
        EXPECT_NEAR(first.rec(18), bc.s * (bc.R - 1.0) * bc.W * 2.0, 1e-14) << overland;
        for (int i : {20, 21, 22, 23, 28, 29, 30}) EXPECT_EQ(first.rec(i), 0.0) << overland << i;
        const double g = first.rec(25);
        EXPECT_GT(g, 0.0);

        // Balance pass on the first step: new means 3 (theta-mean 2.5); no initial masses.
        bc = balance_model(overland);
        vd::first_timestep = true;
        vd::do_mass_balance = true;
        Transport2d bal{1, 2, 3};
        bal.run(2);
        const double sr = (bc.R - 1.0) * bc.s;
        EXPECT_EQ(bal.rec(17), 0.0);
        EXPECT_EQ(bal.rec(18), 0.0);
        EXPECT_NEAR(bal.rec(20), bc.W * 3.0, 1e-14) << overland;
        EXPECT_NEAR(bal.rec(21), bc.W * bc.lambda * 2.5, 1e-14) << overland;
        EXPECT_NEAR(bal.rec(22), bc.W * sr * 3.0, 1e-14) << overland;
        EXPECT_NEAR(bal.rec(23), bc.W * sr * bc.lambda * 2.5, 1e-14) << overland;
        const double c[] = {1, 2, 6};
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(bal.rec(27 + i), sr * bc.W * c[i - 1] / 3.0, 1e-14);
        for (int i = 31; i <= 35; ++i) EXPECT_EQ(bal.rec(i), 0.0);
        EXPECT_DOUBLE_EQ(bal.rec(25), g);
        // No first-type node: no matrix, b only the ingrowth.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(bal.a(i, j), 0.0);
        double gb = 0.0;
        for (int i = 1; i <= 3; ++i) gb += bal.b(i);
        EXPECT_NEAR(gb, g, 1e-15);
        // A first-type node, or an entering-volume balance, needs the matrix.
        for (int variant = 0; variant < 2; ++variant) {
            vd::nodtyp_t(2) = variant == 0 ? 1 : 0;
            vd::flux_volume_calc = variant == 1;
            Transport2d full{1, 2, 3};
            full.run(2);
            EXPECT_GT(full.a(1, 1), 0.0) << variant;
            EXPECT_NEAR(full.rec(20), bal.rec(20), 1e-15);
        }
    }
}

TEST(Transport2dBalance, NodalMassStorageReportsCountEveryChoosingReport) {
    BalanceCase bc = balance_model(false);
    namespace nm = tnw::nodalmassstoragemod;
    nm::nodalmsobscount = 2;
    nm::nodalms.allocate(2);
    tnw::rt::Array<int> one, two;
    one.allocate(1);
    one(1) = 1;
    two.allocate(2);
    two(1) = 1;
    two(2) = 2;
    nm::nodalms(1).init(one, "a", 2);
    nm::nodalms(2).init(two, "b", 2);
    vd::do_mass_balance = true;
    Transport2d el{1, 2, 3};
    el.run(2);
    const double sr = (bc.R - 1.0) * bc.s;
    // Node 1: c 1, old 3 (theta-mean 2); node 2: c 2, old 3 (2.5); node 3 is in no report.
    const auto& f1 = nm::nodalms(1).storage.frac;
    const auto& f2 = nm::nodalms(2).storage.frac;
    EXPECT_NEAR(f1.storage, bc.W * 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(f1.decayrate, bc.lambda * bc.W * 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(f1.sorbed, bc.W / 3.0 * sr, 1e-15);
    EXPECT_NEAR(f1.sorbeddecayrate, bc.lambda * bc.W * 2.0 / 3.0 * sr, 1e-15);
    EXPECT_NEAR(f2.storage, bc.W * 3.0 / 3.0, 1e-15);
    EXPECT_NEAR(f2.decayrate, bc.lambda * bc.W * 4.5 / 3.0, 1e-15);
    EXPECT_EQ(nm::nodalms(2).storage.olf.storage, 0.0);
    nm::nodalms(1).destroy();
    nm::nodalms(2).destroy();
}

TEST(Transport2dBalance, MassEnteringASelectedVolume) {
    // Saturated fracture 2 x 1 (difference tables) flowing along x; the volume holds nodes 2, 3.
    // Concentrations 2 at x = 0 and 1 at x = 2, D = 1e-3, ap = 0.1, K = 1: Q = K ap (dh = 0.1).
    struct Row {
        const char* what;
        bool upstrvel;
        double dh;  // head drop towards the volume
        bool node4_contributes;
        double adv, adv_neg;  // in units of one pair's flux
    };
    const Row rows[] = {
        {"upstream inflow", true, 0.1, true, 4.0, 0.0},
        {"central inflow at the mean concentration", false, 0.1, true, 3.0, 0.0},
        {"central outflow routed negative", false, -0.1, true, 0.0, -3.0},
        {"upstream, one contributing neighbour", true, 0.1, false, 2.0, 0.0},
    };
    const double ap = 0.1, D = 1e-3;
    for (const Row& r : rows) {
        transport2d_model(rectangle);
        rectangle_tables(true);
        vd::cvolume = vd::saturated = true;
        vd::upstrvel = r.upstrvel;
        vd::twc = 0.5;  // the sums hold at the new level whatever the time weight
        vd::ap(1) = ap;
        vd::diffrac(1) = D;
        vd::do_mass_balance = vd::flux_volume_calc = vd::do_flux_volume_calc = true;
        vd::n_fvol = 1;
        vd::fluid_slice_active.allocate(1, 1);
        vd::fluid_slice_contributing.allocate(1, 1);
        vd::fluid_slice_active.fill(0);
        vd::fluid_slice_contributing.fill(0);
        vd::fluid_slice_active(1, 1) = 0b0110;
        vd::fluid_slice_contributing(1, 1) = r.node4_contributes ? 0b1001 : 0b0001;
        for (auto* s : {&vd::fluid_slice_mat_a, &vd::fluid_slice_mat_a_neg, &vd::fluid_slice_mat_d,
                        &vd::fluid_slice_mat_d_neg}) {
            s->allocate(1, 4);
            s->fill(0.0);
        }
        for (int k = 1; k <= 4; ++k) {
            const bool near = vd::x(k) == 0.0;
            vd::hnew(k) = near ? 1.0 : 1.0 - r.dh;
            vd::cnew(k) = near ? 2.0 : 1.0;
        }
        Transport2d el{1, 2, 3, 4};
        el.run();
        const double q = ap * 0.1 * 0.5 * 0.5;  // per pair: K ap yl / xl * 0.5 * dh
        EXPECT_NEAR(vd::fluid_slice_mat_a(1, 2), r.adv * q, 1e-15) << r.what;
        EXPECT_NEAR(vd::fluid_slice_mat_a_neg(1, 2), r.adv_neg * q, 1e-15) << r.what;
        const double fd = ap * D * 0.5 * 0.5 * (r.node4_contributes ? 2.0 : 1.0);
        EXPECT_NEAR(vd::fluid_slice_mat_d(1, 2), fd, 1e-18) << r.what;
        EXPECT_EQ(vd::fluid_slice_mat_d_neg(1, 2), 0.0) << r.what;
        for (int col : {1, 3, 4}) EXPECT_EQ(vd::fluid_slice_mat_a(1, col), 0.0);
    }
}

}  // namespace
