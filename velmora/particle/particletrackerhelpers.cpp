// Face tables, face map, pore velocity and vector routines of particle tracing.
#include "velmora/particle/particletrackerhelpers.h"

#include <cmath>
#include <limits>

#include "tnwcommon/error/error.h"
#include "tnwcommon/meshhashtable/meshhashtablemod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::particletrackerhelpers {

namespace vd = vr_data;

namespace {

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const Vec3& a) {
    return std::sqrt(dot(a, a));
}
Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 node(int n) {
    return {vd::x(n), vd::y(n), vd::z(n)};
}

// Signed distances of p from the three edge lines of triangle abc, positive inside, measured in
// the triangle's plane.
bool intriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, double tol) {
    double l1 = 0.0, l2 = 0.0, l3 = 0.0;
    barycentriccoords3d(a, b, c, p, l1, l2, l3);
    Vec3 n;
    crossproduct(n, sub(b, a), sub(c, a));
    const double s = norm(n);
    // A coordinate times twice the area is the distance from the opposite edge times its length.
    return l1 * s >= -tol * norm(sub(c, b)) && l2 * s >= -tol * norm(sub(a, c)) &&
           l3 * s >= -tol * norm(sub(b, a));
}

}  // namespace

// Copying into facenodes lets the other routines index one table whatever the element kind. The
// sixth row of a prism is copied as zeros, which are no local nodes, so face loops must stop at
// numfaces. The table must be in place before buildetoefacemap, which forms its keys from it.
void initfaces() {
    const int(*table)[4] = nullptr;
    if (vd::nln == 6) {
        numfaces = 5;
        table = facestri;
    } else if (vd::nln == 8) {
        numfaces = 6;
        table = facesrec;
    } else {
        input_error("Particle tracking expects hexahedral block or triangular prism elements");
    }
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) facenodes[f][k] = table[f][k];
    buildetoefacemap();
}

void buildetoefacemap() {
    meshhashtablemod::MeshHashTable table;
    table.init(4, vd::ne * numfaces);
    std::array<int, 4> key{};
    auto facekey = [&](int e, int f) {
        for (int k = 0; k < 4; ++k) key[k] = vd::in(facenodes[f - 1][k], e);
    };
    // Two passes are needed, as a lookup can name both owners of a face only once every element
    // has entered its faces. If elements 3 and 7 share a face, the second pass stores 7 for
    // element 3 and 3 for element 7.
    for (int e = 1; e <= vd::ne; ++e)
        for (int f = 1; f <= numfaces; ++f) {
            facekey(e, f);
            table.insert(key, e);
        }
    check_alloc(etoefacemap.allocate(numfaces, vd::ne), "Element to element face map");
    etoefacemap.fill(0);
    for (int e = 1; e <= vd::ne; ++e)
        for (int f = 1; f <= numfaces; ++f) {
            facekey(e, f);
            int v1 = 0, v2 = 0;
            if (!table.get(key, v1, v2)) fatalerror("Element to element face map: face not found");
            etoefacemap(f, e) = v1 == e ? v2 : v1;
        }
    table.destroy();
}

int numberoffacenodes(int face) {
    if (vd::nln == 8) return 4;
    // The prism table lists its quadrilaterals first, so faces 4 and 5 are the triangles.
    if (vd::nln == 6) return face >= 4 ? 3 : 4;
    input_error("Particle tracking expects hexahedral block or triangular prism elements");
}

void elementtovertex1(int element, int localnode, int& n) {
    n = vd::in(localnode, element);
}

void elementtovertex2(int element, std::span<const int> localnodes, std::span<int> nodes) {
    // The length of nodes sets the count, so localnodes must hold at least as many entries.
    for (std::size_t k = 0; k < nodes.size(); ++k) nodes[k] = vd::in(localnodes[k], element);
}

void vertices1(int n, Vec3& p) {
    p = node(n);
}

void vertices2(std::span<const int> nodes, std::span<double> xyz) {
    for (std::size_t k = 0; k < nodes.size() && 3 * k + 2 < xyz.size(); ++k) {
        xyz[3 * k] = vd::x(nodes[k]);
        xyz[3 * k + 1] = vd::y(nodes[k]);
        xyz[3 * k + 2] = vd::z(nodes[k]);
    }
}

void elementvelocity(Vec3& v, int e) {
    const float phi = vd::por_variable ? vd::por(e) : vd::por(vd::iprop(e));
    // Dividing by the water-filled share of the volume turns the flux into the speed of the water
    // itself. With vx 0.2, por 0.4 and satpm 0.5, ws is 0.2 and the x velocity 1.0.
    const double ws = static_cast<double>(phi) * vd::satpm(e);
    // A dry element (or one without pore space) holds no moving water: its particles stand still.
    if (!(ws > 0.0) || !std::isfinite(ws)) {
        v = {0.0, 0.0, 0.0};
        return;
    }
    v = {vd::vx(e) / ws, vd::vy(e) / ws, vd::vz(e) / ws};
    // Backward tracing follows the same flow upstream, so only the sign changes.
    if (vd::backward_trace_particle)
        for (double& c : v) c = -c;
}

void elementcentroid(Vec3& c, int e) {
    c = {0.0, 0.0, 0.0};
    for (int k = 1; k <= vd::nln; ++k) {
        const int n = vd::in(k, e);
        c[0] += vd::x(n);
        c[1] += vd::y(n);
        c[2] += vd::z(n);
    }
    for (double& v : c) v /= vd::nln;
}

int elementfromface(int element, int face) {
    return etoefacemap(face, element);
}

int facefromelement(int neighbour, int element) {
    // An element number of 0 stands for outside the mesh and has no column in the map. With
    // neighbour 0 the search below returns the lowest-numbered boundary face of the element.
    if (element <= 0) return 0;
    for (int f = 1; f <= numfaces; ++f)
        if (etoefacemap(f, element) == neighbour) return f;
    return 0;
}

void crossproduct(Vec3& r, const Vec3& a, const Vec3& b) {
    r = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The length of the cross product is the divisor, so a and b must be neither zero nor parallel.
void unitnormal(Vec3& r, const Vec3& a, const Vec3& b) {
    crossproduct(r, a, b);
    const double s = norm(r);
    for (double& c : r) c /= s;
}

void outwardunitnormal(Vec3& r, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& inside) {
    unitnormal(r, sub(b, a), sub(c, a));
    // The corner order decides which way r first points. A positive product means it points to the
    // side of the inside point, so it is turned round.
    if (dot(sub(inside, a), r) > 0.0)
        for (double& v : r) v = -v;
}

void facevertices(int element, int face, Vec3& a, Vec3& b, Vec3& c, Vec3& d) {
    const int* ln = facenodes[face - 1];
    a = node(vd::in(ln[0], element));
    b = node(vd::in(ln[1], element));
    c = node(vd::in(ln[2], element));
    d = node(vd::in(ln[3], element));
}

void outwardfacenormal(Vec3& r, int element, int face) {
    Vec3 a, b, c, d, centre;
    facevertices(element, face, a, b, c, d);
    elementcentroid(centre, element);
    outwardunitnormal(r, a, b, c, centre);
}

// With n and u of unit length, h / l is the distance along u to the plane, and dividing by the
// length of d gives the time. For the plane z = 0, p at z = 3 and d = (0, 0, -2), s is 3 and t is
// 1.5. A negative t means the plane lies behind p. d must not be zero.
bool lineintersectplane(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, Vec3& p, double& t) {
    t = 0.0;
    const double dn = norm(d);
    const Vec3 u = {d[0] / dn, d[1] / dn, d[2] / dn};
    Vec3 n;
    unitnormal(n, sub(b, a), sub(c, a));
    const double l = dot(n, u);
    const double h = -dot(sub(p, a), n);
    // A parallel path has no single crossing point, so p stays put with t at 0, and the result is
    // true only if p already lies exactly in the plane.
    if (std::abs(l) <= parallel_tolerance) return h == 0.0;
    const double s = h / l;
    t = s / dn;
    for (int k = 0; k < 3; ++k) p[k] += s * u[k];
    return true;
}

void pointplaneprojection(Vec3& r, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p) {
    Vec3 n;
    unitnormal(n, sub(b, a), sub(c, a));
    const double h = dot(sub(p, a), n);
    for (int k = 0; k < 3; ++k) r[k] = p[k] - h * n[k];
}

void barycentriccoords3d(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, double& l1, double& l2,
                         double& l3) {
    // Each sub-triangle's area carries the sign of its normal against the triangle's normal, so a
    // point beyond an edge gets a negative coordinate.
    Vec3 n, w;
    crossproduct(n, sub(b, a), sub(c, a));
    const double s2 = dot(n, n);
    // An offset of p along n changes w only at right angles to n, so the dot product ignores it.
    // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and p = (0.25, 0.25, 0), l1 is 0.5, l2 is
    // 0.25 and l3 is the remaining 0.25.
    crossproduct(w, sub(b, p), sub(c, p));
    l1 = dot(w, n) / s2;
    crossproduct(w, sub(c, p), sub(a, p));
    l2 = dot(w, n) / s2;
    l3 = 1.0 - l1 - l2;
}

bool inrectangularface(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& p,
                       std::optional<double> tolerance) {
    const double tol = tolerance.value_or(face_tolerance);
    Vec3 q;
    pointplaneprojection(q, a, b, c, p);
    // Written as a negated comparison so that a distance that is not a number is refused too.
    if (!(norm(sub(p, q)) <= tol)) return false;
    if (intriangle(a, b, c, q, tol)) return true;
    // The face is cut along the diagonal from a to c. When d repeats c the face is a triangle, and
    // its second half has no area to divide by.
    if (c[0] == d[0] && c[1] == d[1] && c[2] == d[2]) return false;
    return intriangle(a, c, d, q, tol);
}

bool pointinface(int element, int face, const Vec3& p) {
    Vec3 a, b, c, d;
    facevertices(element, face, a, b, c, d);
    return inrectangularface(a, b, c, d, p);
}

int facefrompoint(int element, const Vec3& p, std::optional<double> tolerance) {
    for (int f = 1; f <= numfaces; ++f) {
        Vec3 a, b, c, d;
        facevertices(element, f, a, b, c, d);
        // A point on a shared edge or corner lies in several faces; the lowest-numbered one is
        // returned.
        if (inrectangularface(a, b, c, d, p, tolerance.value_or(face_tolerance))) return f;
    }
    return 0;
}

bool pointinelement(int element, const Vec3& p) {
    Vec3 centre;
    elementcentroid(centre, element);
    for (int f = 1; f <= numfaces; ++f) {
        Vec3 a, b, c, d, n;
        facevertices(element, f, a, b, c, d);
        outwardunitnormal(n, a, b, c, centre);
        // A point exactly in a face plane gives 0 and still counts as inside; no tolerance is
        // applied here.
        if (dot(sub(p, a), n) > 0.0) return false;
    }
    return true;
}

void planereflection(Vec3& r, const Vec3& n, const Vec3& v) {
    // Dividing by dot(n, n) means n need not be of unit length. With n = (0, 0, 2) and v = (1, 0,
    // -3), s is -3 and r becomes (1, 0, 3).
    const double s = 2.0 * (dot(n, v) / dot(n, n));
    for (int k = 0; k < 3; ++k) r[k] = v[k] - s * n[k];
}

double pointlinedistance(const Vec3& a, const Vec3& b, const Vec3& p) {
    Vec3 w;
    crossproduct(w, sub(p, a), sub(b, a));
    return norm(w) / norm(sub(b, a));
}

void pointlineprojection(Vec3& r, const Vec3& a, const Vec3& b, const Vec3& p) {
    const Vec3 ab = sub(b, a);
    // lambda is not held between 0 and 1, so the projection may fall beyond a or b.
    const double lambda = dot(sub(p, a), ab) / dot(ab, ab);
    for (int k = 0; k < 3; ++k) r[k] = a[k] + lambda * ab[k];
}

double traveltime(const Vec3& p1, const Vec3& p2, const Vec3& v) {
    const Vec3 d = sub(p2, p1);
    const double d2 = dot(d, d);
    if (d2 == 0.0) return 0.0;
    // This is the distance divided by the speed along the path. For d = (3, 0, 0) and v = (1.5, 2,
    // 0) it is 9 / 4.5 = 2. The equal-points case is handled first because it would give 0 / 0.
    return d2 / std::abs(dot(d, v));
}

double averagevelocity(const Vec3& p1, const Vec3& p2, double t1, double t2) {
    if (!(t1 < t2)) return 0.0;
    return norm(sub(p2, p1)) / (t2 - t1);
}

}  // namespace tnw::particletrackerhelpers
