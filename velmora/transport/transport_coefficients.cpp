// Block advection tables, upstream factors and prism reference tables of 3-D transport.
#include "velmora/transport/transport_coefficients.h"

#include <cmath>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

using T4 = double[4][4];

// Finite-difference base tables, row by row.
constexpr T4 kFdX = {{-0.5, 0.5, 0, 0}, {-0.5, 0.5, 0, 0}, {0, 0, 0.5, -0.5}, {0, 0, 0.5, -0.5}};
constexpr T4 kFdY = {{-0.5, 0, 0, 0.5}, {0, -0.5, 0.5, 0}, {0, -0.5, 0.5, 0}, {-0.5, 0, 0, 0.5}};
// Symmetric, with a positive diagonal, so a positive multiple added to kFdX shifts the difference
// upstream. For example, row 1 of kFdX + kFdXu is zero and row 2 is c2 - c1, the one-sided
// difference for flow in +x.
constexpr T4 kFdXu = {{0.5, -0.5, 0, 0}, {-0.5, 0.5, 0, 0}, {0, 0, 0.5, -0.5}, {0, 0, -0.5, 0.5}};
constexpr T4 kFdYu = {{0.5, 0, 0, -0.5}, {0, 0.5, -0.5, 0}, {0, -0.5, 0.5, 0}, {-0.5, 0, 0, 0.5}};
constexpr T4 kId = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Finite-element base tables, before their factors (1/6, the mass table 1/9).
constexpr T4 kFeX = {{-2, 2, 1, -1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {-1, 1, 2, -2}};
// Each row sums to zero, so a uniform concentration gives no advection. Row 1 weights the pair 4-1
// by 2 and the neighbouring pair 3-2 by 1; after the factor 1/6 these are 1/3 and 1/6, together
// the 1/2 of kFdY.
constexpr T4 kFeY = {{-2, -1, 1, 2}, {-1, -2, 2, 1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
constexpr T4 kFeXu = {{2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}};
constexpr T4 kFeYu = {{2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
// Each row sums to 9, so the factor 1/9 makes the row sum 1, the same as in the lumped table kId.
constexpr T4 kFeMass = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};

void alloc_tables() {
    for (auto* a : {&vd::evx, &vd::evy, &vd::evz, &vd::evxu, &vd::evyu})
        check_alloc(a->allocate(8, 8), "coeff_trans: block advection tables");
    for (auto* a : {&vd::evtf, &vd::evlf})
        check_alloc(a->allocate(4, 4), "coeff_trans: rectangle advection tables");
}

// a = [fd t, fo t; fo t, fd t] with t = f * base.
void halves(rt::Array2<double>& a, const T4& base, double f, double fd, double fo) {
    // Local nodes 1-4 form one layer and 5-8 the other: fd weights a row's own layer, fo the
    // opposite one. Both callers pass fd + fo = 1, which keeps the total of a row independent of
    // the scheme.
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const double t = f * base[k][l];
            a(k + 1, l + 1) = a(k + 5, l + 5) = fd * t;
            a(k + 1, l + 5) = a(k + 5, l + 1) = fo * t;
        }
}

// Vertical advection [-c/2, c/2; -c/2, c/2] with c = f * mass.
void vertical(rt::Array2<double>& a, const T4& mass, double f) {
    // Rows k and k + 4 are equal: each takes the value of layer 5-8 minus that of layer 1-4,
    // weighted by mass. In the finite-element table entry (1, 1) is -0.5 * 4/9 = -2/9 and entry
    // (1, 5) is +2/9.
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const double c = 0.5 * f * mass[k][l];
            a(k + 1, l + 1) = a(k + 5, l + 1) = -c;
            a(k + 1, l + 5) = a(k + 5, l + 5) = c;
        }
}

void four(rt::Array2<double>& a, const T4& base, double f) {
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) a(k + 1, l + 1) = f * base[k][l];
}

void fill_tables(const T4& x, const T4& y, const T4& xu, const T4& yu, const T4& mass, double f, double fmass,
                 double fd, double fo) {
    alloc_tables();
    halves(vd::evx, x, f, fd, fo);
    halves(vd::evy, y, f, fd, fo);
    halves(vd::evxu, xu, f, fd, fo);
    halves(vd::evyu, yu, f, fd, fo);
    vertical(vd::evz, mass, fmass);
    four(vd::evtf, y, f);
    four(vd::evlf, x, f);
}

// Only the sign of v reaches the result, never its size: the factor is 0 or the full vmax. The
// divisor s must not be zero, which upsfac ensures.
double upstream_factor(double v, double s, double vmax) {
    const double r = v / s;
    if (std::fabs(r) < 1e-5) return 0.0;
    return r >= 0.0 ? vmax : -vmax;
}

}  // namespace

void coeffd_trans() {
    fill_tables(kFdX, kFdY, kFdXu, kFdYu, kId, 1.0, 1.0, 1.0, 0.0);
}

// Couples the layers by 2/3 and 1/3. For example, evx(1, 1) = 2/3 * (-2/6) = -2/9 and evx(1, 5) =
// 1/3 * (-2/6) = -1/9.
void coeffe_trans() {
    fill_tables(kFeX, kFeY, kFeXu, kFeYu, kFeMass, 1.0 / 6.0, 1.0 / 9.0, 2.0 / 3.0, 1.0 / 3.0);
}

void upsfac(double vx, double vy, double vz, double almax, double betmax, double gammax, double& ax,
            double& ay, double& az, double vx2, double vy2, double vz2) {
    // Below the threshold the factors are 0, which switches the upstream terms off.
    ax = ay = az = 0.0;
    // Negating the comparison lets a NaN sum return here too, with all three factors at 0.
    if (!(std::fabs(almax + betmax + gammax) > 0.001)) return;
    double s = vx2 + vy2 + vz2;
    // Replacing a tiny squared speed by 1 avoids a division by zero and compares the component
    // itself with 1e-5. With vx = 1e-3 and s = 1e-6 the ratio becomes 1e-3, so ax is still almax;
    // at rest all three factors are 0.
    if (s < 1e-5) s = 1.0;
    ax = upstream_factor(vx, s, almax);
    ay = upstream_factor(vy, s, betmax);
    az = upstream_factor(vz, s, gammax);
}

void coefpr_trans(int e, double& area, TransRefMatrices& m) {
    const int n1 = vd::in(1, e), n2 = vd::in(2, e), n3 = vd::in(3, e);
    const double x1 = vd::x(n1), x2 = vd::x(n2), x3 = vd::x(n3);
    const double y1 = vd::y(n1), y2 = vd::y(n2), y3 = vd::y(n3);
    area = ((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) / 2.0;
    // The signed area keeps the gradients b and c right for either node orientation, but the three
    // base nodes must not be collinear. For (0,0), (1,0), (0,1) the area is 0.5, b = (-1, 1, 0)
    // and c = (-1, 0, 1).
    const double r = 1.0 / (2.0 * area);
    const double b[3] = {(y2 - y3) * r, (y3 - y1) * r, (y1 - y2) * r};
    const double c[3] = {(x3 - x2) * r, (x1 - x3) * r, (x2 - x1) * r};
    const bool fd = vd::finite_diff;
    // Face weights: 1/2 on the diagonal, 1/4 off it; the lumped form is the identity.
    auto mf = [](int i, int j) { return i == j ? 0.5 : 0.25; };
    auto mass = [&](int i, int j) { return fd ? (i == j ? 1.0 : 0.0) : mf(i, j); };
    // Layer weights [p, q; q, p] of the consistent (2/3, 1/3) and lumped (1, 0) forms.
    const double pc = 2.0 / 3.0, qc = 1.0 / 3.0;
    const double pl = fd ? 1.0 : pc, ql = fd ? 0.0 : qc;
    // Fills the four entries that couple base nodes i and j across the two layers; adding 3 to a
    // local number moves to the node in the upper layer.
    auto put = [&](int t, int i, int j, double tl, double tr, double bl, double br) {
        Mat8& a = m(t);
        a(i, j) = tl;
        a(i, j + 3) = tr;
        a(i + 3, j) = bl;
        a(i + 3, j + 3) = br;
    };
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double bi = b[i - 1], bj = b[j - 1], ci = c[i - 1], cj = c[j - 1];
            const double bb = bi * bj, cc = ci * cj, bc = bi * cj + ci * bj;
            put(1, i, j, pl * bb, ql * bb, ql * bb, pl * bb);
            put(2, i, j, pl * cc, ql * cc, ql * cc, pl * cc);
            const double mz = mass(i, j);
            put(3, i, j, 0.5 * mz, -0.5 * mz, -0.5 * mz, 0.5 * mz);
            // The cross terms keep the consistent weights pc and qc under finite differences as
            // well; switching them to pl and ql would change that scheme.
            put(4, i, j, pc * bc, qc * bc, qc * bc, pc * bc);
            put(5, i, j, -(bi + bj) / 6.0, (bi - bj) / 6.0, (bj - bi) / 6.0, (bi + bj) / 6.0);
            put(6, i, j, -(ci + cj) / 6.0, (ci - cj) / 6.0, (cj - ci) / 6.0, (ci + cj) / 6.0);
            // The entry depends on the column j and not on the row i. Because b sums to zero over
            // the triangle, each row does too, and a uniform concentration yields no advection.
            put(7, i, j, pl * bj / 3.0, ql * bj / 3.0, ql * bj / 3.0, pl * bj / 3.0);
            put(8, i, j, pl * cj / 3.0, ql * cj / 3.0, ql * cj / 3.0, pl * cj / 3.0);
            put(9, i, j, -0.5 * mz, 0.5 * mz, -0.5 * mz, 0.5 * mz);
            // Each row sums to 1 in both forms, so lumping moves storage to the diagonal without
            // changing its total. No z coordinate is read here: the layer thickness is not
            // contained in any of the tables.
            put(10, i, j, pl * mz, ql * mz, ql * mz, pl * mz);
            m(11)(i, j) = mf(i, j);
        }
}

}  // namespace tnw
