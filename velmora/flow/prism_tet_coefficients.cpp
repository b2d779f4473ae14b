// Influence coefficients of one prism or tetrahedron from its node coordinates, formed per call
// (the results belong to the caller, so concurrent elements never share them).
#include "velmora/flow/prism_tet_coefficients.h"

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Computes geometry factors of 3-D elements from global node coordinates. For a prism, coefpr
// takes the base gradients from prism_base and passes them to coefpr_tables, which spreads 3 x 3
// triangle products over the two layers. For a tetrahedron, coeftet gives shape function gradients
// and coeftet_osc gives edge coefficients, finishing with coeftet_osc_diagonals. Helpers on P3
// carry the vector algebra, and preldim flattens triangles into their own plane. A zero area,
// volume or edge length leads to a division by zero, so elements must not be degenerate.
struct P3 {
    double x, y, z;
};
P3 point(int n) {
    return {vd::x(n), vd::y(n), vd::z(n)};
}
P3 sub(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
P3 cross(P3 a, P3 b) {
    P3 c;
    cross_product_osc(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
    return c;
}
double det(P3 a, P3 b, P3 c) {
    return dot(a, cross(b, c));
}

// Prism mass table of the vertical term (finite elements) and its lumped form.
constexpr double kCmi[3][3] = {{0.5, 0.25, 0.25}, {0.25, 0.5, 0.25}, {0.25, 0.25, 0.5}};
// Every row sums to 1 here as in kCmi, so lumping keeps the row totals and only moves them onto
// the diagonal.
constexpr double kCmiLump[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// m = [[fp T, fq T], [fq T, fp T]] over the prism's two layers.
void layers(Mat8& m, const double t[3][3], double fp, double fq) {
    for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) {
            const double v = t[k - 1][l - 1];
            m(k, l) = fp * v;
            m(k + 3, l + 3) = fp * v;
            m(k, l + 3) = fq * v;
            m(k + 3, l) = fq * v;
        }
}

}  // namespace

void cross_product_osc(double ax, double ay, double az, double bx, double by, double bz, double& cx,
                       double& cy, double& cz) {
    cx = ay * bz - az * by;
    cy = az * bx - ax * bz;
    cz = ax * by - ay * bx;
}

void prism_base(int e, double& area, double b[3], double c[3]) {
    const int n1 = vd::in(1, e), n2 = vd::in(2, e), n3 = vd::in(3, e);
    const double dx2 = vd::x(n2) - vd::x(n1), dx3 = vd::x(n3) - vd::x(n1);
    const double dy2 = vd::y(n2) - vd::y(n1), dy3 = vd::y(n3) - vd::y(n1);
    // For the triangle (0,0), (2,0), (0,1) the area is 1, b is (-0.5, 0.5, 0) and c is (-1, 0, 1);
    // each set sums to 0, as gradients of functions that add up to 1 must.
    const double a = std::fabs(dx2 * dy3 - dx3 * dy2) / 2.0;
    area = a;
    // Triangle gradients with the unsigned area (their signs follow the base's orientation).
    b[0] = (dy2 - dy3) / (2 * a);
    b[1] = dy3 / (2 * a);
    b[2] = -dy2 / (2 * a);
    c[0] = (dx3 - dx2) / (2 * a);
    c[1] = -dx3 / (2 * a);
    c[2] = dx2 / (2 * a);
}

double prism_height(int e) {
    auto z = [e](int k) { return vd::z(vd::in(k, e)); };
    return std::fabs(z(4) + z(5) + z(6) - z(1) - z(2) - z(3)) / 3.0;
}

void coefpr(int e, double& area, Mat8& axx, Mat8& ayy, Mat8& azz, Mat8& axy, Mat8& axz, Mat8& ayz) {
    double b[3], c[3];
    prism_base(e, area, b, c);
    coefpr_tables(b, c, axx, ayy, azz, axy, axz, ayz);
}

void coefpr_tables(const double b[3], const double c[3], Mat8& axx, Mat8& ayy, Mat8& azz, Mat8& axy,
                   Mat8& axz, Mat8& ayz) {
    double bb[3][3], cc[3][3], mz[3][3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            bb[k][l] = b[k] * b[l];
            cc[k][l] = c[k] * c[l];
        }
    // The two layer factors add up to 1 in both modes, so finite_diff moves the coupling with the
    // other layer into the node's own layer without changing the sum.
    if (!vd::finite_diff) {
        layers(axx, bb, 2.0 / 3.0, 1.0 / 3.0);
        layers(ayy, cc, 2.0 / 3.0, 1.0 / 3.0);
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) mz[k][l] = kCmi[k][l] / 2.0;
    } else {
        layers(axx, bb, 1.0, 0.0);
        layers(ayy, cc, 1.0, 0.0);
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) mz[k][l] = kCmiLump[k][l] / 2.0;
    }
    // Opposite signs for the two layers make each row sum to 0, so equal values at all nodes give
    // no vertical term. Neither area nor height is in the table.
    layers(azz, mz, 1.0, -1.0);
    if (vd::kxterms) {
        double x[3][3];
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) x[k][l] = b[k] * c[l] + c[k] * b[l];
        layers(axy, x, 2.0 / 3.0, 1.0 / 3.0);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) {
                // Local nodes 4 to 6 reuse the base gradients of 1 to 3 and differ only in the
                // layer sign; for example i = 5 gives ai = 1 and si = 1.
                const int ai = (i - 1) % 3, aj = (j - 1) % 3;
                const double si = i <= 3 ? -1.0 : 1.0, sj = j <= 3 ? -1.0 : 1.0;
                axz(i, j) = (b[ai] * sj + b[aj] * si) / 6.0;
                ayz(i, j) = (c[ai] * sj + c[aj] * si) / 6.0;
            }
    }
}

void coeftet(double bx[4], double by[4], double bz[4], double vol[3], const int nodes[4]) {
    P3 p[4];
    for (int k = 0; k < 4; ++k) p[k] = point(nodes[k]);
    // Changing the base vertex reorders the corners, so the three values are V, -V and V for one
    // signed volume V.
    vol[0] = det(sub(p[1], p[0]), sub(p[2], p[0]), sub(p[3], p[0])) / 6.0;
    vol[1] = det(sub(p[0], p[1]), sub(p[2], p[1]), sub(p[3], p[1])) / 6.0;
    vol[2] = det(sub(p[0], p[2]), sub(p[1], p[2]), sub(p[3], p[2])) / 6.0;
    // Gradient of N_k: the normal of the opposite face over its product with the edge to node k.
    constexpr int opp[3][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
    // Dividing by d scales the normal so that N_k is 0 on the face and 1 at node k. A reversed
    // normal also reverses d, so the order of the face's nodes does not matter.
    for (int k = 0; k < 3; ++k) {
        const P3 a = p[opp[k][0]];
        const P3 nrm = cross(sub(p[opp[k][1]], a), sub(p[opp[k][2]], a));
        const double d = dot(nrm, sub(p[k], a));
        bx[k] = nrm.x / d;
        by[k] = nrm.y / d;
        bz[k] = nrm.z / d;
    }
    bx[3] = -(bx[0] + bx[1] + bx[2]);
    by[3] = -(by[0] + by[1] + by[2]);
    bz[3] = -(bz[0] + bz[1] + bz[2]);
}

double coeftet_osc(const int nodes[4], TetEdgeCoefficients& t) {
    P3 p[4];
    for (int k = 0; k < 4; ++k) p[k] = point(nodes[k]);
    const double v = det(sub(p[1], p[0]), sub(p[2], p[0]), sub(p[3], p[0])) / 6.0;
    const double av = std::fabs(v);
    for (int q = 0; q < 4; ++q)
        for (int w = q + 1; w < 4; ++w) {
            int o[2], no = 0;
            for (int k = 0; k < 4; ++k)
                if (k != q && k != w) o[no++] = k;
            const P3 e = sub(p[w], p[q]);
            const double len = std::sqrt(dot(e, e));
            t.edx[q][w] = static_cast<float>(e.x / len);
            t.edy[q][w] = static_cast<float>(e.y / len);
            t.edz[q][w] = static_cast<float>(e.z / len);
            const P3 pi = p[o[0]], pr = p[o[1]];
            const double u = dot(sub(pi, p[q]), sub(pi, p[w]));
            const double s = dot(sub(pr, p[w]), sub(pr, p[q]));
            const P3 c1 = cross(sub(pi, p[q]), e), c2 = cross(e, sub(pr, p[q]));
            const double a1 = dot(c1, c1) / 4.0, a2 = dot(c2, c2) / 4.0;
            // Worked case with corners at the origin and the unit points on x, y and z, edge 0-1:
            // u = s = 1, the two faces are perpendicular so the second term is 0, av = 1/6, and ed
            // = -(1/8) * 2 = -0.25.
            const double ed =
                -(1.0 / (48.0 * av)) * (2.0 * u * s + dot(c1, c2) / 4.0 * (u * u / a1 + s * s / a2));
            t.ed[q][w] = static_cast<float>(ed);
        }
    for (int q = 0; q < 4; ++q)
        for (int w = 0; w < 4; ++w) t.edxx[q][w] = t.edyy[q][w] = t.edzz[q][w] = 0.0f;
    for (int q = 0; q < 4; ++q)
        for (int w = q + 1; w < 4; ++w) {
            const float ed = t.ed[q][w];
            t.edxx[q][w] = t.edxx[w][q] = ed * t.edx[q][w] * t.edx[q][w];
            t.edyy[q][w] = t.edyy[w][q] = ed * t.edy[q][w] * t.edy[q][w];
            t.edzz[q][w] = t.edzz[w][q] = ed * t.edz[q][w] * t.edz[q][w];
        }
    // Must follow the loop above, since each diagonal is built from the off-diagonal entries on
    // both sides of it.
    coeftet_osc_diagonals(t);
    return v;
}

void coeftet_osc_diagonals(TetEdgeCoefficients& t) {
    for (int q = 0; q < 4; ++q) {
        float sx = 0, sy = 0, sz = 0;
        for (int w = 0; w < 4; ++w)
            if (w != q) {
                sx += t.edxx[q][w];
                sy += t.edyy[q][w];
                sz += t.edzz[q][w];
            }
        t.edxx[q][q] = -sx;
        t.edyy[q][q] = -sy;
        t.edzz[q][q] = -sz;
    }
}

void preldim(double& x2, double& y2, double& x3, double& y3, double& area, bool two_triangles,
             const int* nodes) {
    auto one = [](const int* q, double& ox2, double& oy2, double& ox3, double& oy3, double& oa) {
        const P3 p1 = point(q[0]), e12 = sub(point(q[1]), p1), e13 = sub(point(q[2]), p1);
        const double l12 = std::sqrt(dot(e12, e12));
        const P3 u = {e12.x / l12, e12.y / l12, e12.z / l12};
        // t lies in the triangle's plane, at right angles to the first edge and pointing away from
        // node 3, so oy3 comes out negative and oy2 is 0 up to rounding. Nodes (0,0,0), (2,0,0),
        // (0,3,0) give x2 = 2, x3 = 0, y3 = -3 and area 3.
        const P3 t = cross(e12, cross(e12, e13));
        const double lt = std::sqrt(dot(t, t));
        const P3 a = cross(e12, e13);
        ox2 = l12;
        oy2 = dot(e12, t) / lt;
        ox3 = dot(e13, u);
        oy3 = dot(e13, t) / lt;
        oa = std::sqrt(dot(a, a)) / 2.0;
    };
    one(nodes, x2, y2, x3, y3, area);
    if (two_triangles) {
        double b[5];
        one(nodes + 3, b[0], b[1], b[2], b[3], b[4]);
        x2 = 0.5 * (x2 + b[0]);
        y2 = 0.5 * (y2 + b[1]);
        x3 = 0.5 * (x3 + b[2]);
        y3 = 0.5 * (y3 + b[3]);
        area = 0.5 * (area + b[4]);
    }
}

}  // namespace tnw
