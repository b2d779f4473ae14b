// Shape of the planar fracture and overland elements: lengths, area, dip, the gradients of the
// triangles' shape functions, and the buoyancy side of each node of quadrilateral fractures.
#include "velmora/flow/element_geometry_2d.h"

#include <algorithm>
#include <cmath>

#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

inline double norm3(double a, double b, double c) {
    return std::sqrt(a * a + b * b + c * c);
}

// Corners are held as offsets from node 1, whose own entry stays zero. The area is the product of
// mean edge lengths, which is exact for rectangles.
void quadrilateral(const IVec8& nodes, double& xl, double& yl, double& area, double& angle, bool projected) {
    double dx[5] = {}, dy[5] = {}, dz[5] = {};
    const int n1 = nodes(1);
    for (int k = 2; k <= 4; ++k) {
        dx[k] = vd::x(nodes(k)) - vd::x(n1);
        dy[k] = vd::y(nodes(k)) - vd::y(n1);
        dz[k] = vd::z(nodes(k)) - vd::z(n1);
        if (projected) {
            // Projection drops the vertical coordinate, which is y when yvert is set and z
            // otherwise.
            if (vd::yvert)
                dy[k] = 0.0;
            else
                dz[k] = 0.0;
        }
    }
    auto dist = [&](int a, int b) { return norm3(dx[b] - dx[a], dy[b] - dy[a], dz[b] - dz[a]); };
    xl = (dist(1, 2) + dist(3, 4)) / 2.0;
    yl = (dist(2, 3) + dist(1, 4)) / 2.0;
    area = xl * yl;
    // The cross product of edge 1-2 and diagonal 1-3 has the horizontal projection of the area as
    // its z component, and its ratio to the area is the cosine of the dip. A 3 by 5 rectangle that
    // rises 4 over a run of 3 gives 9 / 15 = 0.6, about 0.927 rad. The cap at 1 guards acos
    // against rounding.
    angle = std::acos(std::min(1.0, std::abs(dx[2] * dy[3] - dy[2] * dx[3]) / (xl * yl)));
}

void triangle(const IVec8& nodes, double& area, Vec8& bx, Vec8& by, double& angle, double& d1, double& d2,
              double& d3, int e, double& f, double& g, bool projected) {
    const int n1 = nodes(1), n2 = nodes(2), n3 = nodes(3);
    const double l23 = dlac(n2, n3), l13 = dlac(n1, n3), l12 = dlac(n1, n2);
    // Law of cosines for the angle at node 1; the clamp keeps rounding on thin triangles from
    // pushing acos out of its range.
    const double cost = std::clamp((l13 * l13 - l23 * l23 + l12 * l12) / (2.0 * l13 * l12), -1.0, 1.0);
    const double t = std::acos(cost);
    const double dx2 = vd::x(n2) - vd::x(n1), dx3 = vd::x(n3) - vd::x(n1);
    const double dy2 = vd::y(n2) - vd::y(n1), dy3 = vd::y(n3) - vd::y(n1);
    const double dz2 = vd::z(n2) - vd::z(n1), dz3 = vd::z(n3) - vd::z(n1);
    if (projected) {
        const rt::Array<double>& u = vd::yvert ? vd::z : vd::y;
        const double x1 = vd::x(n1), x2 = vd::x(n2), x3 = vd::x(n3);
        const double u1 = u(n1), u2 = u(n2), u3 = u(n3);
        // The area is unsigned, so a clockwise node order flips the sign of every gradient.
        // Products of two gradients are the same for either order.
        area = std::abs((x2 - x1) * (u3 - u1) - (x3 - x1) * (u2 - u1)) / 2.0;
        const double q = 1.0 / (2.0 * area);
        bx(1) = (u2 - u3) * q;
        bx(2) = (u3 - u1) * q;
        bx(3) = -(u2 - u1) * q;
        by(1) = (x3 - x2) * q;
        by(2) = -(x3 - x1) * q;
        by(3) = (x2 - x1) * q;
        // The projected case ends here and leaves angle, f, g and d1 to d3 unwritten.
        return;
    }
    const double sint = std::sin(t);
    area = 0.5 * l12 * l13 * sint;
    const double q = 1.0 / (2.0 * area);
    // The local frame has its origin at node 1, its first axis along edge 1-2, and node 3 on the
    // positive side of the second. Sides l12 = 3, l13 = 4 and l23 = 5 give an area of 6, bx =
    // (-1/3, 1/3, 0) and by = (-1/4, 0, 1/4); each set sums to zero.
    bx(1) = -l13 * sint * q;
    bx(2) = l13 * sint * q;
    bx(3) = 0.0;
    by(1) = (l13 * cost - l12) * q;
    by(2) = -l13 * cost * q;
    by(3) = l12 * q;
    if (!vd::density) return;
    f = dz2 / l12;
    // Subtracting s times edge 1-2 from edge 1-3 leaves the in-plane direction at right angles to
    // edge 1-2, and g is its rise per unit length. Edges (1, 0, 0) and (1, 3, 4) give s = 1, the
    // remainder (0, 3, 4) and g = 0.8.
    const double s = (dx2 * dx3 + dy2 * dy3 + dz2 * dz3) / (l12 * l12);
    const double vx = dx3 - s * dx2, vy = dy3 - s * dy2, vz = dz3 - s * dz2;
    g = vz / norm3(vx, vy, vz);
    angle = std::acos(std::min(1.0, std::max(0.0, 0.5 * std::abs(dx2 * dy3 - dy2 * dx3) / area)));
    d1 = vd::x3_(e) - vd::x2_(e);
    d2 = vd::x1_(e) - vd::x3_(e);
    d3 = vd::x2_(e) - vd::x1_(e);
}

}  // namespace

// Outputs that do not belong to the element's shape keep their old values: xl and yl for
// triangles, the gradients, slopes and d1 to d3 for quadrilaterals.
void freldim(int n, const IVec8& nodes, double& xl, double& yl, double& area, Vec8& bx, Vec8& by,
             double& angle, double& d1, double& d2, double& d3, int e, double& f, double& g, bool projected) {
    if (n == 4)
        quadrilateral(nodes, xl, yl, area, angle, projected);
    else if (n == 3)
        triangle(nodes, area, bx, by, angle, d1, d2, d3, e, f, g, projected);
}

void freldim_df(int n, const IVec8& nodes, double& zl, Vec8& fdens_frac) {
    if (n != 4) return;
    auto hdist = [&](int a, int b) { return dlac_xy(nodes(a), nodes(b)); };
    const double l1 = (hdist(1, 2) + hdist(4, 3)) / 2.0;
    const double l2 = (hdist(2, 3) + hdist(1, 4)) / 2.0;
    const double ah = l1 * l2;
    // The limit is an absolute horizontal area in squared coordinate units, so a very small
    // sloping element is also handled as vertical.
    if (ah > 1e-5) {
        zl = l1;
        const double dz = vd::z(nodes(3)) - vd::z(nodes(1));
        const double s = dz > 1e-20 ? 1.0 : (dz < -1e-20 ? -1.0 : 0.0);
        fdens_frac(1) = -s;
        fdens_frac(2) = -s;
        fdens_frac(3) = s;
        fdens_frac(4) = s;
        return;
    }
    // A quadrilateral standing in a vertical plane: order the nodes by height, equal heights by
    // local number, and take the last two as the upper pair.
    int order[4] = {1, 2, 3, 4};
    // The stable sort keeps equal heights in local order, which settles the pairing on ties.
    // Heights 5, 0, 0, 5 sort to nodes 2, 3, 1, 4, so 2 and 3 form the lower pair.
    std::stable_sort(order, order + 4, [&](int a, int b) { return vd::z(nodes(a)) < vd::z(nodes(b)); });
    int lo[2] = {std::min(order[0], order[1]), std::max(order[0], order[1])};
    int up[2] = {std::min(order[2], order[3]), std::max(order[2], order[3])};
    zl = (dlac(nodes(lo[0]), nodes(lo[1])) + dlac(nodes(up[0]), nodes(up[1]))) / 2.0;
    fdens_frac(lo[0]) = -1.0;
    fdens_frac(lo[1]) = -1.0;
    fdens_frac(up[0]) = 1.0;
    fdens_frac(up[1]) = 1.0;
}

}  // namespace tnw
