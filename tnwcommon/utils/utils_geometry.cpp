// Bounding boxes, point-in-element tests, areas, distances, nodal areas and lengths, water-table depth.

#include "tnwcommon/utils/utils_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/check.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"

namespace tnw::utilsmod {

namespace {

constexpr double big = std::numeric_limits<double>::max();

// Box over several coordinate arrays of one length: (min, max) of each axis in turn.
void boundingbox(std::span<const std::span<const double>> axes, std::span<double> box) {
    // An axis without values keeps lo = big and hi = -big. This inverted interval has volume 0 and
    // intersects nothing, so an empty point set needs no special case.
    for (std::size_t d = 0; d < axes.size(); ++d) {
        double lo = big, hi = -big;
        for (const double v : axes[d]) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        box[2 * d] = lo;
        box[2 * d + 1] = hi;
    }
}

// An axis whose maximum is not above its minimum makes the box empty, also when two such axes
// would give a positive product.
double volume(std::span<const double> box, int dims) {
    double v = 1.0;
    for (int d = 0; d < dims; ++d) {
        const double extent = box[2 * d + 1] - box[2 * d];
        // Written as a negated comparison so that a NaN extent also counts as empty.
        if (!(extent > 0.0)) return 0.0;
        v *= extent;
    }
    return v;
}

// The comparisons are strict, so boxes that only touch do not intersect: for [0, 1] and [1, 2] the
// test 1 < 1 fails.
bool intersects(std::span<const double> a, std::span<const double> b, int dims) {
    for (int d = 0; d < dims; ++d)
        if (!(a[2 * d] < b[2 * d + 1] && b[2 * d] < a[2 * d + 1])) return false;
    return true;
}

// Does not test for overlap: [0, 1] and [3, 4] give the inverted interval 3, 1, which volume turns
// into 0. Each bound is computed from the same position of a and b, so box may be the same storage
// as either of them.
void intersection(std::span<const double> a, std::span<const double> b, std::span<double> box, int dims) {
    for (int d = 0; d < dims; ++d) {
        box[2 * d] = std::max(a[2 * d], b[2 * d]);
        box[2 * d + 1] = std::min(a[2 * d + 1], b[2 * d + 1]);
    }
}

// In plan view in the triangle of local corners i, j, k (0-based) and between the faces whose top
// corners are ti, tj, tk. Returns 1 inside, 0 outside in plan view, -1 in plan view but outside
// the elevation range.
int inprism(std::span<const double> x, std::span<const double> y, std::span<const double> z, int i, int j,
            int k, int ti, int tj, int tk, double px, double py, double pz) {
    // d is twice the signed plan area of the triangle; s and t are the weights of corners j and k,
    // and corner i has 1 - s - t. Dividing by the signed d makes the test work for both windings.
    // For corners (0,0), (2,0), (0,2) and point (0.5,1), d = 4, s = 0.25 and t = 0.5, so the point
    // is inside.
    const double d = (x[j] - x[i]) * (y[k] - y[i]) - (y[j] - y[i]) * (x[k] - x[i]);
    const double s = ((y[k] - y[i]) * (px - x[i]) - (x[k] - x[i]) * (py - y[i])) / d;
    const double t = ((y[i] - y[j]) * (px - x[i]) + (x[j] - x[i]) * (py - y[i])) / d;
    // Points on an edge count as inside. A triangle of zero plan area gives infinite or NaN
    // weights, which fail this negated test and return 0.
    if (!(s >= 0.0 && t >= 0.0 && s + t <= 1.0)) return 0;
    // The plan weights of the bottom triangle serve both faces; x and y of the top corners are not
    // read, so the sides are taken as vertical.
    const double zb = z[i] + s * (z[j] - z[i]) + t * (z[k] - z[i]);
    const double zt = z[ti] + s * (z[tj] - z[ti]) + t * (z[tk] - z[ti]);
    return zb <= pz && pz <= zt ? 1 : -1;
}

// Layer geometry of a node: nodes per layer, the column's bottom node and the node's layer
// (0 = bottom).
struct Column {
    int c, bottom, layer, top;
};
// Nodes are numbered layer by layer from the bottom, so neighbours in a column differ by c. For nn
// = 12, nlayers = 3 and node 7: c = 4, bottom = 3, layer = 1 and top = 11, the column being 3, 7,
// 11.
Column columnof(int node, int nn, int nlayers) {
    TNW_CHECK(nlayers >= 1 && nn >= nlayers && nn % nlayers == 0,
              "layered mesh: nn must be a multiple of nlayers");
    const int c = nn / nlayers;
    const int bottom = (node - 1) % c + 1;
    return {c, bottom, (node - 1) / c, bottom + (nlayers - 1) * c};
}

// Elevation of the water table between the saturated node s and the unsaturated node u above it.
double tablebetween(int s, int u, bool interpolate, const rt::Array<double>& z, const rt::Array<double>& ph) {
    // Without interpolation the table is the head at s, as if pressure were hydrostatic above it.
    // Otherwise it lies where the pressure head falls linearly to zero. With z 10 and 14 and ph 1
    // and -1 the results are 11 and 12. Callers pass ph(s) >= 0 and ph(u) < 0, which keeps the
    // divisor positive.
    if (!interpolate) return z(s) + ph(s);
    return z(s) + ph(s) / (ph(s) - ph(u)) * (z(u) - z(s));
}

// Pressure heads head - z of nodes 1..nn in a work array.
rt::Array<double> pressureheads(int nn, const rt::Array<double>& z, const rt::Array<double>& head,
                                const char* label) {
    rt::Array<double> ph;
    check_alloc(ph.allocate(nn), label);
    for (int i = 1; i <= nn; ++i) ph(i) = head(i) - z(i);
    return ph;
}

}  // namespace

// ---- bounding boxes ----

void getboundingbox2d(std::span<const double> x, std::span<const double> y, std::span<double> box) {
    const std::span<const double> axes[] = {x, y};
    boundingbox(axes, box);
}

void getboundingbox3d(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                      std::span<double> box) {
    const std::span<const double> axes[] = {x, y, z};
    boundingbox(axes, box);
}

double boundingboxvolume2d(std::span<const double> box) {
    return volume(box, 2);
}
double boundingboxvolume3d(std::span<const double> box) {
    return volume(box, 3);
}

bool boundingboxhasintersection2d(std::span<const double> a, std::span<const double> b) {
    return intersects(a, b, 2);
}
bool boundingboxhasintersection3d(std::span<const double> a, std::span<const double> b) {
    return intersects(a, b, 3);
}

void boundingboxintersection2d(std::span<const double> a, std::span<const double> b, std::span<double> box) {
    intersection(a, b, box, 2);
}
void boundingboxintersection3d(std::span<const double> a, std::span<const double> b, std::span<double> box) {
    intersection(a, b, box, 3);
}

// ---- elements, triangles and segments ----

bool pointinelement3d(int nnodes, std::span<const double> x, std::span<const double> y,
                      std::span<const double> z, double px, double py, double pz) {
    // Corners run round the bottom face first and then round the top face in the same order, so
    // top corner k + 3 lies over k here, and k + 4 over k in the block. Other node counts give
    // false.
    if (nnodes == 6) return inprism(x, y, z, 0, 1, 2, 3, 4, 5, px, py, pz) == 1;
    if (nnodes != 8) return false;
    // The diagonal 1-3 is decided by the first triangle; a point in its plan view but outside the
    // elevation range is outside the block.
    const int first = inprism(x, y, z, 0, 1, 2, 4, 5, 6, px, py, pz);
    if (first != 0) return first == 1;
    // Reached only when the point is outside the first triangle in plan view; this prism covers
    // the other side of the diagonal.
    return inprism(x, y, z, 0, 2, 3, 4, 6, 7, px, py, pz) == 1;
}

std::array<double, 3> cross(std::span<const double> a, std::span<const double> b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double trianglearea(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                    double z3) {
    const double e1[] = {x2 - x1, y2 - y1, z2 - z1};
    const double e2[] = {x3 - x1, y3 - y1, z3 - z1};
    const std::array<double, 3> c = cross(e1, e2);
    // Half the length of the cross product of two edges. It is never negative and does not depend
    // on the winding; edges (3,0,0) and (0,4,0) give 6.
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Uses only the first two coordinates. The result is positive when p, a, b run counter-clockwise:
// (0,0), (1,0), (0,1) give 0.5, and swapping a and b gives -0.5.
double triangleareasigned(std::span<const double> p, std::span<const double> a, std::span<const double> b) {
    return 0.5 * ((a[0] - p[0]) * (b[1] - p[1]) - (a[1] - p[1]) * (b[0] - p[0]));
}

// Returns the squared distance, so limits compared with it must be squared too. The size of a sets
// the dimension; b and p must be at least as long.
double pointtosegmentdistsq(std::span<const double> a, std::span<const double> b, std::span<const double> p) {
    const std::size_t n = a.size();
    double len = 0.0, along = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        len += (b[k] - a[k]) * (b[k] - a[k]);
        along += (p[k] - a[k]) * (b[k] - a[k]);
    }
    // Clamping moves a foot point beyond an end back to that end. For a = (0,0), b = (4,0), p =
    // (5,3), 20 / 16 becomes 1 and the result is 1 + 9 = 10. A segment of zero length is treated
    // as the point a.
    const double u = len == 0.0 ? 0.0 : std::clamp(along / len, 0.0, 1.0);
    double dist = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double q = p[k] - (a[k] + u * (b[k] - a[k]));
        dist += q * q;
    }
    return dist;
}

// ---- nodal measures and the node-to-element map ----

void computenodalareas(int ne, int nrows, const rt::Array2<int>& in, const rt::Array<double>& x,
                       const rt::Array<double>& y, const rt::Array<double>& z, rt::Array<double>& area) {
    // Contributions are added up element by element, so the caller's array must already cover all
    // nodes and its old contents are cleared.
    area.fill(0.0);
    auto tri = [&](int e, int i, int j, int k) {
        const int a = in(i, e), b = in(j, e), c = in(k, e);
        return trianglearea(x(a), y(a), z(a), x(b), y(b), z(b), x(c), y(c), z(c));
    };
    for (int e = 1; e <= ne; ++e) {
        // A zero in row 4 marks a triangle in a mixed mesh. The row count is tested first so that
        // row 4 is not read from a three-row table.
        const bool quad = nrows > 3 && in(4, e) != 0;
        double a = tri(e, 1, 2, 3);
        if (quad) a += tri(e, 1, 3, 4);
        const int nv = quad ? 4 : 3;
        // Equal shares keep the nodal sum equal to the total element area: a unit square, split
        // along 1-3 into 0.5 + 0.5, gives each corner 0.25.
        for (int k = 1; k <= nv; ++k) area(in(k, e)) += a / nv;
    }
}

void computenodallengths(int ne, const rt::Array2<int>& in, const rt::Array<double>& x,
                         const rt::Array<double>& y, const rt::Array<double>& z, rt::Array<double>& length) {
    length.fill(0.0);
    // Each two-node element gives half its length to either end, so the nodal lengths add up to
    // the total length.
    for (int e = 1; e <= ne; ++e) {
        const int n1 = in(1, e), n2 = in(2, e);
        const double dx = x(n2) - x(n1), dy = y(n2) - y(n1), dz = z(n2) - z(n1);
        const double half = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
        length(n1) += half;
        length(n2) += half;
    }
}

void nodetoelementmap(int nn, int ne, int npe, const rt::Array2<int>& in, rt::Array<int>& start,
                      rt::Array<int>& list) {
    start.deallocate();
    list.deallocate();
    rt::Array<int> next;
    check_alloc(next.allocate(nn), "node to element mapping work array");
    // First pass: next counts the entries of each node. Every entry of in must be a node number in
    // 1..nn, since it is used directly as an index; a zero for an unused corner is not allowed
    // here.
    for (int e = 1; e <= ne; ++e)
        for (int k = 1; k <= npe; ++k) ++next(in(k, e));

    // Counts become the starting positions; a total beyond 4-byte positions cannot be stored.
    std::int64_t total = 0;
    // Counts 2, 0, 1 become starts 1, 3, 3 with total 3. A node without elements shares its start
    // with the following node.
    for (int n = 1; n <= nn; ++n) {
        const int cnt = next(n);
        next(n) = static_cast<int>(total + 1);
        total += cnt;
    }
    // The total is kept in 64 bits, so this test is reliable even if a start above was narrowed;
    // those starts are not used after a failure. The largest int is refused too, because total + 1
    // must still fit.
    const int status = total >= std::numeric_limits<int>::max() ? rt::iostat::no_memory : 0;
    check_alloc(status, "node to element mapping index arrays");
    check_alloc(start.allocate(static_cast<std::int64_t>(nn) + 1), "node to element mapping index arrays");
    check_alloc(list.allocate(total), "node to element mapping index arrays");
    list.fill(0);
    // Copied before the second pass, which moves next forward.
    for (int n = 1; n <= nn; ++n) start(n) = next(n);
    // The extra entry closes the last list, so the elements of any node n are at start(n) to
    // start(n + 1) - 1.
    start(static_cast<std::int64_t>(nn) + 1) = static_cast<int>(total + 1);

    // Second pass: next(n) is the next free place of node n. As elements are visited in ascending
    // order, each node's list comes out ascending.
    for (int e = 1; e <= ne; ++e)
        for (int k = 1; k <= npe; ++k) list(next(in(k, e))++) = e;
}

// ---- depth to the water table ----

void depth2gwtnode(int node, int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                   const rt::Array<double>& ph, double& depth, double& wtelev) {
    const Column col = columnof(node, nn, nlayers);
    // A pressure head of exactly zero counts as saturated, here and in both searches. The search
    // direction follows the node's own state, so with several wet zones in a column its nodes can
    // refer to different tables.
    if (ph(node) >= 0.0) {
        // Up from a saturated node to the first unsaturated one.
        wtelev = z(col.top) + ph(col.top);
        // If no unsaturated node lies above, the head at the top node set beforehand stands, which
        // can be above the surface.
        for (int u = node + col.c; u <= col.top; u += col.c) {
            if (ph(u) < 0.0) {
                wtelev = tablebetween(u - col.c, u, interpolate, z, ph);
                break;
            }
        }
    } else {
        // Down from an unsaturated node to the first saturated one.
        wtelev = z(col.bottom) + ph(col.bottom);
        // If no saturated node lies below, the head at the bottom node stands; its pressure head
        // is negative, so the table is put below the mesh.
        for (int s = node - col.c; s >= col.bottom; s -= col.c) {
            if (ph(s) >= 0.0) {
                wtelev = tablebetween(s, s + col.c, interpolate, z, ph);
                break;
            }
        }
    }
    // Measured from the node itself, so a node under the water table gets a negative depth.
    depth = z(node) - wtelev;
}

// Any node of the column gives the same answer, as depth is taken from the top node. With z 0, 5,
// 10, ph 7, 2, -3 and interpolation, the crossing is at 5 + 2/5 * 5 = 7 and the depth 3.
void depth2gwtnodebottomup(int node, int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                           const rt::Array<double>& ph, double& depth, double& wtelev) {
    const Column col = columnof(node, nn, nlayers);
    const double ztop = z(col.top);
    bool found = false;
    // Stops at the lowest change from saturated to unsaturated, so wet zones higher up are
    // ignored. The top node is excluded as lower because the node above it is read.
    for (int lower = col.bottom; lower < col.top; lower += col.c) {
        if (ph(lower) >= 0.0 && ph(lower + col.c) < 0.0) {
            wtelev = tablebetween(lower, lower + col.c, interpolate, z, ph);
            found = true;
            break;
        }
    }
    // Without a crossing, an unsaturated top means the whole column is unsaturated and the bottom
    // head is used. A saturated top puts the table at the surface, depth 0, whatever its pressure.
    // A single layer also ends here.
    if (!found) wtelev = ph(col.top) < 0.0 ? z(col.bottom) + ph(col.bottom) : ztop;
    depth = ztop - wtelev;
}

void depth2gwtdomain(int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                     const rt::Array<double>& head, rt::Array<double>& depth) {
    const rt::Array<double> ph = pressureheads(nn, z, head, "depth to groundwater work array");
    for (int i = 1; i <= nn; ++i) {
        // Only the depth is kept; the elevation is required by the call and then dropped.
        double wt;
        depth2gwtnode(i, nn, nlayers, interpolate, z, ph, depth(i), wt);
    }
}

void depth2gwt2ddomain(int nn, int nlayers, bool interpolate, const rt::Array<double>& z,
                       const rt::Array<double>& head, rt::Array<double>& depth) {
    const rt::Array<double> ph = pressureheads(nn, z, head, "depth to groundwater 2D work array");
    const int c = nn / nlayers;
    // Nodes 1..c are the bottom layer, one per column, so each column is searched once.
    for (int i = 1; i <= c; ++i) {
        double wt;
        depth2gwtnodebottomup(i, nn, nlayers, interpolate, z, ph, depth(i), wt);
    }
    // Copies upward from the layer below; the ascending order ensures depth(i - c) is already set,
    // so the value reaches every layer.
    for (int i = c + 1; i <= nn; ++i) depth(i) = depth(i - c);
}

}  // namespace tnw::utilsmod
