// Shape functions, Gauss rules, point interpolation and the work-array sizing of the element
// library of the travel-time analysis.
#include "velmora/traveltime/element_lib/element_lib.h"

#include <algorithm>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::element_lib {

namespace {

// Corner signs of the brick (and, in x-y, of the quadrilateral).
constexpr double kXi[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
// Together with kXi this runs round the face: (-1, -1), (1, -1), (1, 1), (-1, 1). The
// quadrilateral uses only the first four entries.
constexpr double kEta[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
// Nodes 1 to 4 form the face at zeta = -1 and nodes 5 to 8 the one at +1, in the same order round
// it.
constexpr double kZeta[8] = {-1, -1, -1, -1, 1, 1, 1, 1};

// 3-point Gauss-Legendre node and 2-point node as the rules hold them.
constexpr double kA = 0.7745966692414834;
constexpr double kG = 0.577350269189626;

// 7-point triangle rule of degree 5 in areal coordinates, and its weights.
constexpr double kB1 = 0.4701420641051151, kA1 = 0.05971587178976981;
constexpr double kB2 = 0.1012865073234563, kA2 = 0.7974269853530873;
constexpr double kT7[7][3] = {{0.3333333333333333, 0.3333333333333333, 0.3333333333333333},
                              {kB1, kB1, kA1},
                              {kA1, kB1, kB1},
                              {kB1, kA1, kB1},
                              {kB2, kB2, kA2},
                              {kA2, kB2, kB2},
                              {kB2, kA2, kB2}};
// The order follows kT7: centroid, three kB1 points, three kB2 points. The weights add up to 0.5,
// the area of the unit triangle.
constexpr double kW7[7] = {0.1125,
                           0.0661970763942531,
                           0.0661970763942531,
                           0.0661970763942531,
                           0.06296959027241358,
                           0.06296959027241358,
                           0.06296959027241358};

// Tensor-product quadrilateral rule over the given 1-D nodes and weights, second coordinate fastest.
void quad_product(int m, const double* nodes, const double* weights, int& n, int& d, double* abss,
                  double* wght) {
    // Writes m * m points of two coordinates each, so abss needs 2 * m * m places. The weights are
    // read only when wght is given, which lets a caller pass null and fill in its own.
    n = m * m;
    d = 2;
    int p = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j, ++p) {
            abss[2 * p] = nodes[i];
            abss[2 * p + 1] = nodes[j];
            if (wght) wght[p] = weights[i] * weights[j];
        }
}

}  // namespace

// ip is the position, counted from 1, of the point's first coordinate in abss, not the point
// number: with three coordinates per point, the second point has ip = 4. The other shape functions
// follow the same rule. Derivatives are stored one local direction after another, eight nodes at a
// time, and skipped if dadl is null.
void br8shp(int ip, const double* abss, double* shap, double* dadl) {
    const double xi = abss[ip - 1], eta = abss[ip], zeta = abss[ip + 1];
    for (int i = 0; i < 8; ++i) {
        // The factors for xi and eta are doubled and the one for zeta is not. The 0.25 in the
        // shape value makes up for this, and the zeta derivative needs 0.125 because its undoubled
        // factor has slope one half.
        const double fx = 2.0 * linf(kXi[i] * xi), fy = 2.0 * linf(kEta[i] * eta), fz = linf(kZeta[i] * zeta);
        shap[i] = fx * fy * fz * 0.25;
        if (dadl) {
            dadl[i] = kXi[i] * fy * fz * 0.25;
            dadl[8 + i] = kEta[i] * fx * fz * 0.25;
            dadl[16 + i] = kZeta[i] * fx * fy * 0.125;
        }
    }
}

// Reads four values per point: three areal coordinates and zeta. Each shape value is an areal
// coordinate times a linear weight across the height, so the areal coordinates must add up to 1
// for the six values to do so.
void pr6shp(int ip, const double* abss, double* shap, double* dadl) {
    const double l[3] = {abss[ip - 1], abss[ip], abss[ip + 1]};
    const double zeta = abss[ip + 2];
    // At zeta = -1 lo is 1 and hi is 0, so only nodes 1 to 3 count; at zeta = 1 only nodes 4 to 6
    // do.
    const double lo = 0.5 * (1.0 - zeta), hi = 0.5 * (1.0 + zeta);
    for (int i = 0; i < 3; ++i) {
        shap[i] = l[i] * lo;
        shap[i + 3] = l[i] * hi;
    }
    if (!dadl) return;
    // Columns: d/dL1, d/dL2 (with L3 = 1 - L1 - L2), d/dzeta.
    const double d1[6] = {lo, 0.0, -lo, hi, 0.0, -hi};
    // Node 3 and node 6 carry the minus sign because L3 falls as L2 rises.
    const double d2[6] = {0.0, lo, -lo, 0.0, hi, -hi};
    const double d3[6] = {-0.5 * l[0], -0.5 * l[1], -0.5 * l[2], 0.5 * l[0], 0.5 * l[1], 0.5 * l[2]};
    for (int i = 0; i < 6; ++i) {
        dadl[i] = d1[i];
        dadl[6 + i] = d2[i];
        dadl[12 + i] = d3[i];
    }
}

// The four volume coordinates are the shape values themselves, so the derivatives are the same at
// every point.
void tet4shp(int ip, const double* abss, double* shap, double* dadl) {
    for (int i = 0; i < 4; ++i) shap[i] = abss[ip - 1 + i];
    if (!dadl) return;
    // Rows: node 1 (0, 1, 0), node 2 (1, 0, 0), node 3 (0, 0, 1), node 4 (-1, -1, -1).
    constexpr double d[3][4] = {{0, 1, 0, -1}, {1, 0, 0, -1}, {0, 0, 1, -1}};
    // The first local direction is the coordinate of node 2 and the second that of node 1.
    // Exchanging these two rows would flip the sign of the Jacobian determinant.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) dadl[4 * j + i] = d[j][i];
}

void quad4shp(int ip, const double* abss, double* shap, double* dadl) {
    const double xi = abss[ip - 1], eta = abss[ip];
    for (int i = 0; i < 4; ++i) {
        const double fx = linf(kXi[i] * xi), fy = linf(kEta[i] * eta);
        shap[i] = fx * fy;
        if (dadl) {
            // The slope of a factor is one half times the corner sign, while the other factor
            // stays as it is.
            dadl[i] = kXi[i] * 0.5 * fy;
            dadl[4 + i] = kEta[i] * 0.5 * fx;
        }
    }
}

// Takes two coordinates per point, with node 1 at the origin, so it must be paired with a rule
// that stores two, such as gpwtria3.
void tria3shp_unit(int ip, const double* abss, double* shap, double* dadl) {
    const double xi = abss[ip - 1], eta = abss[ip];
    shap[0] = 1.0 - xi - eta;
    shap[1] = xi;
    shap[2] = eta;
    if (!dadl) return;
    dadl[0] = -1, dadl[1] = 1, dadl[2] = 0;
    dadl[3] = -1, dadl[4] = 0, dadl[5] = 1;
}

// Takes three areal coordinates per point, as gpwtria7 stores them. The derivatives are for L1 and
// L2 with L3 = 1 - L1 - L2, so node 3 has -1 in both, whereas in tria3shp_unit node 1 does.
void tria3shp_areal(int ip, const double* abss, double* shap, double* dadl) {
    for (int i = 0; i < 3; ++i) shap[i] = abss[ip - 1 + i];
    if (!dadl) return;
    dadl[0] = 1, dadl[1] = 0, dadl[2] = -1;
    dadl[3] = 0, dadl[4] = 1, dadl[5] = -1;
}

void pipe2shp(int ip, const double* abss, double* shap, double* dadl) {
    const double xi = abss[ip - 1];
    shap[0] = linf(-xi);
    shap[1] = linf(xi);
    if (!dadl) return;
    dadl[0] = -0.5;
    dadl[1] = 0.5;
}

// The weights 5/9, 8/9 and 5/9 add up to 2, the length of the interval from -1 to 1. As in the
// other rules, n returns the point count, d the number of coordinates stored per point, and a null
// wght skips the weights.
void gpwpipe3(int& n, int& d, double* abss, double* wght) {
    n = 3;
    d = 1;
    abss[0] = -kA, abss[1] = 0.0, abss[2] = kA;
    if (wght) wght[0] = 0.5555555555555556, wght[1] = 0.8888888888888888, wght[2] = 0.5555555555555556;
}

void gpwquad4(int& n, int& d, double* abss, double* wght) {
    constexpr double nodes[2] = {-kG, kG}, weights[2] = {1.0, 1.0};
    quad_product(2, nodes, weights, n, d, abss, wght);
}

void gpwquad9(int& n, int& d, double* abss, double* wght) {
    constexpr double nodes[3] = {-kA, 0.0, kA};
    // These ones only fill the argument; the null pointer in the call below keeps them from being
    // used.
    constexpr double weights[3] = {1, 1, 1};
    quad_product(3, nodes, weights, n, d, abss, nullptr);
    if (!wght) return;
    for (int p = 0; p < 9; ++p) {
        // The weight depends only on how many coordinates are zero: 25/81 for none, 40/81 for one,
        // 64/81 for both. Over the 4, 4 and 1 such points this adds up to 4, the area of the
        // square. The exact comparison works because the middle node is stored as 0.0.
        const int zeros = (abss[2 * p] == 0.0) + (abss[2 * p + 1] == 0.0);
        wght[p] = zeros == 0 ? 0.308641975308642 : zeros == 1 ? 0.49382716049382713 : 0.7901234567901234;
    }
}

// Five Gauss points per direction integrate polynomials up to degree 9 in each coordinate exactly.
void gpwquad25(int& n, int& d, double* abss, double* wght) {
    constexpr double nodes[5] = {-0.906179845938664, -0.538469310105683, 0.0, 0.538469310105683,
                                 0.906179845938664};
    constexpr double weights[5] = {0.236926885056189, 0.478628670499366, 0.568888888888889, 0.478628670499366,
                                   0.236926885056189};
    quad_product(5, nodes, weights, n, d, abss, wght);
}

// Seven Gauss points per direction raise the exact degree to 13 in each coordinate, at the price
// of 49 evaluations.
void gpwquad49(int& n, int& d, double* abss, double* wght) {
    constexpr double nodes[7] = {-0.949107912342759, -0.741531185599394, -0.405845151377397, 0.0,
                                 0.405845151377397,  0.741531185599394,  0.949107912342759};
    constexpr double weights[7] = {0.12948496616887,  0.279705391489277, 0.381830050505119, 0.417959183673469,
                                   0.381830050505119, 0.279705391489277, 0.12948496616887};
    quad_product(7, nodes, weights, n, d, abss, wght);
}

void gpwtria3(int& n, int& d, double* abss, double* wght) {
    n = 3;
    d = 2;
    // Pairs of xi and eta: (2/3, 1/6), (1/6, 2/3) and (1/6, 1/6). Three weights of 1/6 give the
    // triangle's area 0.5.
    constexpr double pts[6] = {2.0 / 3.0, 1.0 / 6.0, 1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0, 1.0 / 6.0};
    for (int i = 0; i < 6; ++i) abss[i] = pts[i];
    if (wght)
        for (int p = 0; p < 3; ++p) wght[p] = 1.0 / 6.0;
}

void gpwtria7(int& n, int& d, double* abss, double* wght) {
    n = 7;
    d = 3;
    for (int p = 0; p < 7; ++p) {
        for (int k = 0; k < 3; ++k) abss[3 * p + k] = kT7[p][k];
        if (wght) wght[p] = kW7[p];
    }
}

// Eta runs fastest and zeta slowest, unlike gpwbrick27 where xi runs fastest. Values stored per
// point under one rule cannot be read in the order of the other.
void gpwbrick8(int& n, int& d, double* abss, double* wght) {
    n = 8;
    d = 3;
    int p = 0;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j, ++p) {
                abss[3 * p] = i ? kG : -kG;
                abss[3 * p + 1] = j ? kG : -kG;
                abss[3 * p + 2] = k ? kG : -kG;
                if (wght) wght[p] = 1.0;
            }
}

void gpwbrick27(int& n, int& d, double* abss, double* wght) {
    n = 27;
    d = 3;
    constexpr double nodes[3] = {-kA, 0.0, kA};
    // Indexed by the number of middle nodes among the three coordinates, from 125/729 for a corner
    // point to 512/729 for the centre. With 8, 12, 6 and 1 points of these kinds the sum is 8, the
    // volume of the cube.
    constexpr double w[4] = {0.1714677640603567, 0.27434842249657065, 0.43895747599451296,
                             0.7023319615912208};
    int p = 0;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i, ++p) {
                abss[3 * p] = nodes[i];
                abss[3 * p + 1] = nodes[j];
                abss[3 * p + 2] = nodes[k];
                if (wght) wght[p] = w[(i == 1) + (j == 1) + (k == 1)];
            }
}

void gpwtprism21(int& n, int& d, double* abss, double* wght) {
    n = 21;
    d = 4;
    constexpr double zeta[3] = {-kA, 0.0, kA};
    // Triangle weights times the line weight of the layer: 0.1125 * 5/9 = 0.0625 here, and 0.1125
    // * 8/9 = 0.1 in wmid. All 21 add up to 1, the area 0.5 times the height 2.
    constexpr double wouter[3] = {0.0625, 0.036776153552362835, 0.03498310570689644};
    constexpr double wmid[3] = {0.09999999999999999, 0.05884184568378053, 0.05597296913103429};
    int p = 0;
    for (int layer = 0; layer < 3; ++layer)
        for (int t = 0; t < 7; ++t, ++p) {
            for (int k = 0; k < 3; ++k) abss[4 * p + k] = kT7[t][k];
            abss[4 * p + 3] = zeta[layer];
            if (wght) {
                const double* w = layer == 1 ? wmid : wouter;
                // Picks centroid, first group or second group by position, so it depends on the
                // order of the rows in kT7.
                wght[p] = w[t == 0 ? 0 : t <= 3 ? 1 : 2];
            }
        }
}

// One point at the centroid, weighted with the whole volume 1/6 of the unit tetrahedron; exact for
// linear integrands.
void gpwtet1(int& n, int& d, double* abss, double* wght) {
    n = 1;
    d = 4;
    for (int k = 0; k < 4; ++k) abss[k] = 0.25;
    if (wght) wght[0] = 1.0 / 6.0;
}

void gpwtet4(int& n, int& d, double* abss, double* wght) {
    n = 4;
    d = 4;
    for (int p = 0; p < 4; ++p) {
        // Each point leans towards one node, and 0.5854102 + 3 * 0.1381966 = 1, as volume
        // coordinates require.
        for (int k = 0; k < 4; ++k) abss[4 * p + k] = k == p ? 0.5854102 : 0.1381966;
        if (wght) wght[p] = 1.0 / 24.0;
    }
}

void gpwtet15(int& n, int& d, double* abss, double* wght) {
    n = 15;
    d = 4;
    // Each set of constants fills one symmetric group of points: 3 * p1 + q1 = 1, 3 * p2 + q2 = 1
    // and 2 * c + 2 * e = 1.
    constexpr double p1 = 0.09197107805272303, q1 = 0.7240867658418308;
    constexpr double p2 = 0.3197936278296299, q2 = 0.04061911651111026;
    constexpr double c = 0.05635083268962915, e = 0.4436491673103709;
    const double pts[15][4] = {{0.25, 0.25, 0.25, 0.25},
                               {p1, p1, p1, q1},
                               {p1, p1, q1, p1},
                               {p1, q1, p1, p1},
                               {q1, p1, p1, p1},
                               {p2, p2, p2, q2},
                               {p2, p2, q2, p2},
                               {p2, q2, p2, p2},
                               {q2, p2, p2, p2},
                               {c, c, e, e},
                               {c, e, c, e},
                               {c, e, e, c},
                               {e, c, c, e},
                               {e, c, e, c},
                               {e, e, c, c}};
    for (int p = 0; p < 15; ++p) {
        for (int k = 0; k < 4; ++k) abss[4 * p + k] = pts[p][k];
        // The limits 0, 4 and 8 mark the last point of each group in pts, so rows may be exchanged
        // only within a group. The groups of 1, 4, 4 and 6 points add up to 1/6.
        if (wght)
            wght[p] = p == 0   ? 0.019753086419753086
                      : p <= 4 ? 0.01198951396316977
                      : p <= 8 ? 0.011511367871045397
                               : 0.008818342151675485;
    }
}

// The length of shap sets the number of terms, so values must be at least as long; further entries
// are ignored.
double fe_interp(std::span<const double> values, std::span<const double> shap) {
    double s = 0.0;
    for (std::size_t i = 0; i < shap.size(); ++i) s += values[i] * shap[i];
    return s;
}

// Only the first n of the rows stored per node are interpolated, but the step between nodes is
// rows. With rows = 3, the second coordinate of the second node is xe[4].
void xloc2glo(double* x, int n, const double* xe, int rows, std::span<const double> shap) {
    for (int r = 0; r < n; ++r) {
        double s = 0.0;
        for (std::size_t k = 0; k < shap.size(); ++k) s += xe[r + rows * static_cast<int>(k)] * shap[k];
        x[r] = s;
    }
}

// Pairs a Gauss rule with the shape function that reads its coordinate layout, so the two must be
// changed together. The last number is points times coordinates per point: 7 * 3 = 21 for the
// finer triangle rule, but 3 * 2 = 6 for the coarser.
ElementRule element_rule(int dim, int m, int prec) {
    const bool p1 = prec == 1, p2 = prec == 2;
    ElementRule r;
    // One-dimensional elements get this rule whatever m and prec are.
    if (dim == 1) return {gpwpipe3, pipe2shp, 3, 3};
    if (dim == 2 && m == 3) {
        if (p1) return {gpwtria3, tria3shp_unit, 3, 6};
        if (p2) return {gpwtria7, tria3shp_areal, 7, 21};
        // For another precision only the shape function is set and no Gauss rule is chosen; the
        // quadrilateral, tetrahedron and brick do the same.
        r.shape = tria3shp_unit;
        return r;
    }
    if (dim == 2 && m == 4) {
        if (p1) return {gpwquad4, quad4shp, 4, 8};
        if (p2) return {gpwquad49, quad4shp, 49, 98};
        r.shape = quad4shp;
        return r;
    }
    if (dim == 3 && m == 4) {
        if (p1) return {gpwtet1, tet4shp, 1, 4};
        if (p2) return {gpwtet15, tet4shp, 15, 60};
        r.shape = tet4shp;
        return r;
    }
    // The prism has a single rule, so prec has no effect on it.
    if (dim == 3 && m == 6) return {gpwtprism21, pr6shp, 21, 84};
    if (dim == 3 && m == 8) {
        if (p1) return {gpwbrick8, br8shp, 8, 24};
        if (p2) return {gpwbrick27, br8shp, 27, 81};
        r.shape = br8shp;
        return r;
    }
    r.points = -1;  // no element of this kind
    return r;
}

}  // namespace tnw::element_lib

namespace tnw {

void alloc_shape_gauss_weights(int dim, int m) {
    namespace vd = vr_data;
    const element_lib::ElementRule r = element_lib::element_rule(dim, m, vd::gauss_quad_prec);
    // The check for a negative count comes before the arrays are touched, so an unknown element
    // kind is reported without using -1 as a size.
    if (r.points < 0)
        fatalerror("alloc_shape_gauss_weights: no element of dimension " + std::to_string(dim) + " with " +
                   std::to_string(m) + " nodes.");
    // The old arrays are released first because their sizes depend on the element kind, which may
    // differ from that of the previous call.
    vd::shap.deallocate();
    vd::dadl.deallocate();
    vd::abss.deallocate();
    vd::wght.deallocate();
    int status = vd::shap.allocate(std::max(m, 0));
    // One row per node and one column per local direction, matching the order in which the shape
    // functions write derivatives. After a failure the remaining allocations are skipped, so the
    // first error status is the one reported.
    if (status == 0) status = vd::dadl.allocate(std::max(m, 0), std::max(dim, 0));
    if (status == 0) status = vd::abss.allocate(r.abscissas);
    if (status == 0) status = vd::wght.allocate(r.points);
    check_alloc(status, "shap,dadl,abss,wght");
}

}  // namespace tnw
