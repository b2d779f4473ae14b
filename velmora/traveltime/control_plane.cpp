// Control-plane intersection geometry of the travel-time analysis.
#include "velmora/traveltime/control_plane.h"

#include <algorithm>
#include <cmath>

#include "tnwcommon/error/error.h"

namespace tnw {

namespace {

// Measures how large a section the plane normal to an element's velocity cuts out of that element.
// The plane is built through the centre, the element edges are cut one at a time, and the distinct
// crossings gather in a Crossings list. For a 3-D element polygon_area sorts these points by angle
// and sums a fan of triangles; for a 2-D element the largest distance between two points is the
// width. The functions keep no state between calls, and lengths are compared with tolerances
// scaled to the coordinates.
double dot(const Point3& a, const Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 sub(const Point3& a, const Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 cross(const Point3& a, const Point3& b) {
    Point3 c;
    cross_product(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
    return c;
}
double norm(const Point3& a) {
    return std::sqrt(dot(a, a));
}
Point3 lerp(const Point3& a, const Point3& b, double t) {
    // t * a + (1 - t) * b
    return {t * a.x + (1.0 - t) * b.x, t * a.y + (1.0 - t) * b.y, t * a.z + (1.0 - t) * b.z};
}
// Node numbers start at 1, as in the edge tables, with three coordinates stored per node: node 2
// begins at coo[3].
Point3 node(const double* coo, int k) {
    return {coo[3 * (k - 1)], coo[3 * (k - 1) + 1], coo[3 * (k - 1) + 2]};
}

// Crossings of a list of segments with the plane; a segment lying in the plane gives both ends.
// Points closer than tol to one already listed are dropped.
struct Crossings {
    // Room for 24 points covers the worst case of a brick, 12 edges with two ends each.
    Point3 p[24];
    int n = 0;
    void add(const Point3& q, double tol) {
        for (int i = 0; i < n; ++i)
            if (norm(sub(p[i], q)) <= tol) return;
        if (n < 24) p[n++] = q;
    }
};

void cut_segment(const Point3& a, const Point3& b, const Plane& plane, double tol, Crossings& c) {
    double dist = 0.0;
    Point3 x;
    intersect_plane_line(a, b, plane, dist, x);
    // A non-zero distance means the segment does not reach the plane, so it contributes no point.
    if (dist != 0.0) return;
    const double g = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
    const double da = (plane.a * a.x + plane.b * a.y + plane.c * a.z + plane.d) / g;
    const double db = (plane.a * b.x + plane.b * b.y + plane.c * b.z + plane.d) / g;
    // intersect_plane_line returns a single point even for a segment lying in the plane. The end
    // distances are therefore worked out again here, so that both ends of such a segment enter the
    // list.
    if (da == 0.0 && db == 0.0) {
        c.add(a, tol);
        c.add(b, tol);
    } else {
        c.add(x, tol);
    }
}

// The constant term makes the centre satisfy the plane equation. The normal keeps the length of v,
// so distances must be divided by that length.
Plane plane_through(const Point3& centre, const Point3& v) {
    return {v.x, v.y, v.z, -dot(v, centre)};
}

// Size of the element's box, for the tolerance of coincident crossings.
double extent(const double* coo, int nodes) {
    // The box starts from the first node, so coo must hold at least one.
    double lo[3] = {coo[0], coo[1], coo[2]}, hi[3] = {coo[0], coo[1], coo[2]};
    for (int k = 1; k < nodes; ++k)
        for (int r = 0; r < 3; ++r) {
            lo[r] = std::min(lo[r], coo[3 * k + r]);
            hi[r] = std::max(hi[r], coo[3 * k + r]);
        }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

}  // namespace

// The factors are taken by value, so the results may be written to the same variables that
// supplied them.
void cross_product(double a1, double a2, double a3, double b1, double b2, double b3, double& c1, double& c2,
                   double& c3) {
    c1 = a2 * b3 - a3 * b2;
    c2 = a3 * b1 - a1 * b3;
    c3 = a1 * b2 - a2 * b1;
}

void area_triangle(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                   double z3, double& area) {
    // The cross product of two sides from point 1 has twice the triangle's area as its length.
    // Sides (2, 0, 0) and (0, 3, 0) give (0, 0, 6) and so 3; collinear points give 0.
    const Point3 w = cross({x2 - x1, y2 - y1, z2 - z1}, {x3 - x1, y3 - y1, z3 - z1});
    area = 0.5 * norm(w);
}

double polygon_area(const double* xs, const double* ys, const double* zs, int n, const Point3& normal) {
    if (n < 3) return 0.0;
    Point3 pts[24];
    int m = 0;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) scale = std::max({scale, std::abs(xs[i]), std::abs(ys[i]), std::abs(zs[i])});
    // The tolerance follows the largest coordinate but does not drop below 1e-12, so points near
    // the origin still merge.
    const double tol = 1e-12 * std::max(scale, 1.0);
    for (int i = 0; i < n && m < 24; ++i) {
        const Point3 q{xs[i], ys[i], zs[i]};
        bool seen = false;
        for (int j = 0; j < m && !seen; ++j) seen = norm(sub(pts[j], q)) <= tol;
        if (!seen) pts[m++] = q;
    }
    if (m < 3) return 0.0;
    Point3 c;
    // The mean of the distinct points lies inside a convex polygon, so going round it by angle
    // visits the corners in boundary order. Repeated points had to go first, since they would
    // shift this mean.
    for (int i = 0; i < m; ++i) c.x += pts[i].x / m, c.y += pts[i].y / m, c.z += pts[i].z / m;
    // An orthonormal frame (u, w) of the plane.
    const double gn = norm(normal);
    if (gn == 0.0) return 0.0;
    const Point3 nn{normal.x / gn, normal.y / gn, normal.z / gn};
    // The helper axis must not be nearly parallel to the normal, or the cross product below would
    // shrink towards zero. The x axis serves unless the normal lies within about 26 degrees of it;
    // then y does.
    const Point3 helper = std::abs(nn.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
    Point3 u = cross(nn, helper);
    const double gu = norm(u);
    u = {u.x / gu, u.y / gu, u.z / gu};
    const Point3 w = cross(nn, u);
    double angle[24];
    int order[24];
    for (int i = 0; i < m; ++i) {
        const Point3 d = sub(pts[i], c);
        angle[i] = std::atan2(dot(d, w), dot(d, u));
        order[i] = i;
    }
    std::sort(order, order + m, [&angle](int a, int b) { return angle[a] < angle[b]; });
    double area = 0.0;
    const Point3& p0 = pts[order[0]];
    // The fan from the first sorted corner has m - 2 triangles; a unit square gives two of 0.5.
    // The sum is the polygon's area only if the polygon is convex.
    for (int i = 1; i + 1 < m; ++i) {
        const Point3& p1 = pts[order[i]];
        const Point3& p2 = pts[order[i + 1]];
        double a = 0.0;
        area_triangle(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, a);
        area += a;
    }
    return area;
}

void intersect_plane_line(const Point3& p1, const Point3& p2, const Plane& plane, double& dist, Point3& x) {
    const double g = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
    if (g == 0.0) {
        x = {};
        fatalerror("Intersection of plane with line failed. Plane normal vector is zero.");
    }
    // Dividing by the normal's length turns d1 and d2 below into signed distances.
    const double a = plane.a / g, b = plane.b / g, c = plane.c / g, d = plane.d / g;
    if (p1.x == p2.x && p1.y == p2.y && p1.z == p2.z) {
        x = p1;
        dist = std::abs(a * p1.x + b * p1.y + c * p1.z + d);
        return;
    }
    const double d1 = a * p1.x + b * p1.y + c * p1.z + d;
    const double d2 = a * p2.x + b * p2.y + c * p2.z + d;
    // Both ends lie on one side, so the nearer one is returned. At equal distance this is p2.
    if (d1 * d2 > 0.0) {
        if (std::abs(d2) <= std::abs(d1)) {
            x = p2;
            dist = std::abs(d2);
        } else {
            x = p1;
            dist = std::abs(d1);
        }
        return;
    }
    dist = 0.0;
    if (d1 == 0.0) {
        x = p1;
    } else if (d2 == 0.0) {
        x = p2;
    } else {
        // The ends have opposite signs here, so the divisor is not zero. With d1 = -1 and d2 = 3
        // the weight of p1 is 0.75, and 0.75 * -1 + 0.25 * 3 = 0 puts the point on the plane.
        x = lerp(p1, p2, d2 / (d2 - d1));
    }
}

// The plane is moved to pass through r, so plane.d is not read. Corners on the plane are taken
// first, then crossed edges; npts stays 0 if the triangle is missed and becomes 3 if it lies in
// the plane, so pts needs room for three.
void intersect_plane_tria(const Point3* t, const Point3& r, const Plane& plane, Point3* pts, int& npts) {
    const Point3 n{plane.a, plane.b, plane.c};
    const double k = -dot(n, r);
    const double s[3] = {dot(n, t[0]) + k, dot(n, t[1]) + k, dot(n, t[2]) + k};
    // Valid only where s[i] and s[j] have opposite signs; otherwise the divisor may be zero or the
    // point may fall outside the edge.
    const auto edge = [&](int i, int j) { return lerp(t[i], t[j], s[j] / (s[j] - s[i])); };
    npts = 0;
    for (int i = 0; i < 3; ++i)
        if (s[i] == 0.0) pts[npts++] = t[i];
    if (npts >= 2) return;
    if (npts == 1) {
        // With one corner on the plane, only the edge opposite it can still be crossed between its
        // ends.
        const int v = s[0] == 0.0 ? 0 : s[1] == 0.0 ? 1 : 2;
        const int i = (v + 1) % 3, j = (v + 2) % 3;
        if (s[i] * s[j] < 0.0) pts[npts++] = edge(std::min(i, j), std::max(i, j));
        return;
    }
    // With no corner on the plane, a cut separates one corner from the other two. The two edges
    // meeting at that corner are the crossed ones; here it is corner 0.
    if (s[0] * s[1] < 0.0 && s[0] * s[2] < 0.0) {
        pts[0] = edge(0, 1), pts[1] = edge(0, 2), npts = 2;
    } else if (s[0] * s[1] < 0.0 && s[1] * s[2] < 0.0) {
        pts[0] = edge(0, 1), pts[1] = edge(1, 2), npts = 2;
    } else if (s[0] * s[2] < 0.0 && s[1] * s[2] < 0.0) {
        pts[0] = edge(0, 2), pts[1] = edge(1, 2), npts = 2;
    }
}

double section_area(const double* coo, const int* edge_table, int nedges, const Point3& centre,
                    const Point3& v) {
    if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) return 0.0;  // a still element carries no flux
    // The highest node number in the edge table gives the node count, so no separate argument is
    // needed: the brick table yields 8.
    int nodes = 0;
    for (int e = 0; e < 2 * nedges; ++e) nodes = std::max(nodes, edge_table[e]);
    const double tol = 1e-12 * std::max(extent(coo, nodes), 1e-300);
    const Plane plane = plane_through(centre, v);
    Crossings c;
    for (int e = 0; e < nedges; ++e)
        cut_segment(node(coo, edge_table[2 * e]), node(coo, edge_table[2 * e + 1]), plane, tol, c);
    double xs[24], ys[24], zs[24];
    for (int i = 0; i < c.n; ++i) xs[i] = c.p[i].x, ys[i] = c.p[i].y, zs[i] = c.p[i].z;
    return polygon_area(xs, ys, zs, c.n, v);
}

double section_width(const double* coo, int nodes, const Point3& centre, const Point3& v) {
    if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) return 0.0;
    const double tol = 1e-12 * std::max(extent(coo, nodes), 1e-300);
    const Plane plane = plane_through(centre, v);
    Crossings c;
    // The remainder closes the outline: with three nodes the edges are 1-2, 2-3 and 3-1.
    for (int k = 1; k <= nodes; ++k) cut_segment(node(coo, k), node(coo, k % nodes + 1), plane, tol, c);
    // The crossings of a planar convex element lie on one segment: its length is the largest
    // distance between two of them.
    double width = 0.0;
    for (int i = 0; i < c.n; ++i)
        for (int j = i + 1; j < c.n; ++j) width = std::max(width, norm(sub(c.p[i], c.p[j])));
    return width;
}

}  // namespace tnw
