// One particle through one element: face search along the pore velocity, neighbour, exit or wall,
// and reflections up to the limit.
#include "velmora/particle/traceinelement.h"

#include <omp.h>

#include <cmath>
#include <limits>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {

namespace ph = particletrackerhelpers;
namespace tp = trace_particle;
using ph::Vec3;

namespace {

double dist(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

std::string i4(int v) {
    return stringhelpersmod::tostring_i4(v);
}
std::string r8(double v) {
    return stringhelpersmod::tostring_r8(v);
}
std::string pt(const Vec3& p) {
    return tp::pointtostring(p);
}

// An unallocated set, or a thread without a column of its own, counts as nothing marked, which
// keeps the read inside the array.
bool isblackhole(int e) {
    if (!tp::blackhole.allocated()) return false;
    const int c = blackholecolumn();
    if (c > tp::blackhole.size(2)) return false;
    return bitarraymod::bitarraytest(
        bitarraymod::ConstBitWords(tp::blackhole.column(c), tp::blackhole.size(1)), e);
}

Vec3 nodepoint(int n) {
    return {vr_data::x(n), vr_data::y(n), vr_data::z(n)};
}

// The face (other than skip) that the particle at p lies in and moves out through along v, or 0.
// A particle that reaches an element edge or vertex may sit on the plane of a face it leaves by at
// once; the face search skips such planes (their time is 0 or, by rounding, just below).
int leavingface(int e, int skip, const Vec3& p, const Vec3& v) {
    // The lowest-numbered face that qualifies is returned. The negated test drops faces the
    // velocity runs along or away from, and also a velocity that is not a number.
    for (int f = 1; f <= ph::numfaces; ++f) {
        if (f == skip) continue;
        Vec3 n;
        ph::outwardfacenormal(n, e, f);
        if (!(v[0] * n[0] + v[1] * n[1] + v[2] * n[2] > 0.0)) continue;
        if (ph::pointinface(e, f, p)) return f;
    }
    return 0;
}

}  // namespace

// Thread numbers start at 0 and columns at 1. Outside a parallel region, as in the logging loop,
// the thread number is 0 and column 1 is used.
int blackholecolumn() {
    return omp_get_thread_num() + 1;
}

// The count of sink nodes among the face's corners decides: none makes a wall, with q left at
// point and nearest at 0; one or more make an exit, and their number and position fix where q
// goes.
void checkexitorreflectingwall(int e, int f, const Vec3& point, Vec3& q, bool& isexit, bool& iswall,
                               int& nearest) {
    TRACE_LOG("--- Check exit or reflection ---");
    q = point;
    nearest = 0;
    const int n = ph::numberoffacenodes(f);
    int nodes[4] = {};
    bool issink[4] = {};
    int count = 0;
    double dmin = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        nodes[i] = vr_data::in(ph::facenodes[f - 1][i], e);
        if (!tp::tr.sink(nodes[i])) continue;
        issink[i] = true;
        ++count;
        const double d = dist(point, nodepoint(nodes[i]));
        // The strict comparison keeps the node that comes first in face order when two are equally
        // near.
        if (nearest == 0 || d < dmin) {
            dmin = d;
            nearest = nodes[i];
        }
    }
    if (count == 0) {
        TRACE_LOG("No sink nodes in face");
        iswall = true;
        isexit = false;
        return;
    }
    isexit = true;
    iswall = false;
    TRACE_LOG(n == 3 ? "Triangular face" : "Rectangular face");
    if (count == n) {
        TRACE_LOG("All nodes in face are sink nodes");
        return;
    }
    if (count == 1) {
        TRACE_LOG("One sink node in face");
        q = nodepoint(nearest);
        return;
    }
    if (count == 2) {
        TRACE_LOG("Two sink nodes in face");
        int s[2] = {}, m = 0;
        for (int i = 0; i < n; ++i)
            if (issink[i]) s[m++] = i;
        // On a quadrilateral, nodes 1-3 and 2-4 lie on its diagonals.
        const bool diagonal = n == 4 && s[1] - s[0] == 2;
        // Local indices 0 and 2, or 1 and 3, differ by 2 and share no edge, so the nearer node is
        // taken. Indices 0 and 3 differ by 3 and are joined by the closing edge, so they take the
        // projection.
        if (diagonal) {
            q = nodepoint(nearest);
        } else {
            ph::pointlineprojection(q, nodepoint(nodes[s[0]]), nodepoint(nodes[s[1]]), point);
        }
        return;
    }
    // Three sink nodes of a quadrilateral: B is opposite the dry node, A and C follow in face order.
    TRACE_LOG("Three sink nodes in face");
    // Only a quadrilateral gets here, since a triangle with three sink nodes returned above, so
    // exactly one node is dry and the search ends. With the dry node at 1, A, B and C are 2, 3 and
    // 0, and both edges AB and BC join sink nodes.
    int j = 0;
    while (issink[j]) ++j;
    const int ia = (j + 1) % 4, ib = (j + 2) % 4, ic = (j + 3) % 4;
    const Vec3 a = nodepoint(nodes[ia]), b = nodepoint(nodes[ib]), c = nodepoint(nodes[ic]);
    const double d1 = ph::pointlinedistance(a, b, point);
    const double d2 = ph::pointlinedistance(b, c, point);
    if (d2 <= d1)
        ph::pointlineprojection(q, b, c, point);
    else
        ph::pointlineprojection(q, a, b, point);
}

// Each pass of the loop follows one straight segment to the nearest face ahead. The pass either
// ends the call (time used up, neighbour entered, exit, failed intersection) or puts cur on the
// wall, and the next pass starts by reflecting v there. Results go into r only;
// updatepointlocation turns them into path points.
void traceinelement(tp::particle& p, double trackingtime, TraceResult& r) {
    const int np = p.npoints;
    r.timestart = 0.0;
    r.timeend = 0.0;
    r.code = trace_moved;
    Vec3 cur = {p.xyz(np, 1), p.xyz(np, 2), p.xyz(np, 3)};
    r.startpoint = cur;
    r.resultpoint = cur;
    const int e = p.element(np);
    int face = p.face(np);
    r.elementout = e;
    r.faceout = face;
    Vec3 v;
    ph::elementvelocity(v, e);
    TRACE_LOG("\n--- Trace in element ---");
    if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) {
        TRACE_LOG("Element: " + i4(e));
        TRACE_LOG("Face: " + i4(face));
        TRACE_LOG("Point: " + pt(cur));
        TRACE_LOG("Velocity: " + pt(v));
        TRACE_LOG("Particle is stationary over trace time interval");
        // Twice the tracking time makes updatepointlocation take its branch for time running out.
        // With 10 left, timeend is 20 and the fraction 0.5, but start and end point are equal, so
        // the particle stays where it is and the step is used up.
        r.timeend = 2.0 * trackingtime;
        return;
    }
    const int maxpasses = tp::tr.maxreflections;
    // The first pass is the unreflected one, so a limit of 3 allows one straight segment and two
    // reflections.
    for (int k = 1; k <= maxpasses; ++k) {
        if (k > 1) {
            // Without a current face (a start point inside the element) there is nothing to
            // reflect in: the particle cannot get on.
            if (face == 0) break;
            Vec3 n;
            ph::outwardfacenormal(n, e, face);
            // The reflected velocity replaces v for the remaining passes; the element's own
            // velocity is not read again.
            ph::planereflection(v, n, v);
            TRACE_LOG("Reflect point, count: " + i4(k - 1));
            TRACE_LOG("New velocity: " + pt(v));
            TRACE_LOG("Outward face normal: " + pt(n));
        }
        TRACE_LOG("Element: " + i4(e));
        TRACE_LOG("Face: " + i4(face));
        TRACE_LOG("Point: " + pt(cur));
        TRACE_LOG("Velocity: " + pt(v));
        // Start point and timestart describe the current segment rather than the whole call,
        // because updatepointlocation interpolates within the last segment only.
        r.startpoint = cur;
        r.faceout = 0;
        int fstar = 0;
        double tmin = std::numeric_limits<double>::max();
        Vec3 x{};
        for (int f = 1; f <= ph::numfaces; ++f) {
            // The particle already lies in this face, so its plane would be met at a time of about
            // zero and could win the search by rounding.
            if (f == face) continue;
            Vec3 a, b, c, d;
            ph::facevertices(e, f, a, b, c, d);
            Vec3 y = cur;
            double t = 0.0;
            // Since v is a velocity, t is a travel time. Planes behind the particle give a
            // negative t and are passed over; the smallest positive one is the first plane
            // reached.
            if (ph::lineintersectplane(a, b, c, v, y, t) && t > 0.0 && t < tmin) {
                fstar = f;
                tmin = t;
                x = y;
                r.faceout = f;
            }
        }
        // Nothing has moved, so the next pass reflects v in the same face and searches again, or
        // gives up when there is no current face.
        if (fstar == 0) {
            TRACE_LOG("No intersection face");
            continue;
        }
        // face is overwritten at once so that a later pass reflects in the face just reached; the
        // old one is kept for leavingface to skip.
        const int onface = face;
        face = fstar;
        if (!ph::pointinface(e, fstar, x)) {
            // On an edge or vertex the particle may leave through a face whose plane holds it.
            const int g = leavingface(e, onface, cur, v);
            if (g != 0) {
                TRACE_LOG("Particle leaves through the face it lies in: " + i4(g));
                // The particle crosses where it stands: a segment of no length that takes no time.
                face = fstar = g;
                x = cur;
                tmin = 0.0;
                r.faceout = g;
            }
        }
        // A face supplied by leavingface passes, as it was tested there with the same point. What
        // fails here is a plane hit outside the face with no other face to leave by.
        if (!ph::pointinface(e, fstar, x)) {
            TRACE_LOG("Intersection test failed");
            TRACE_LOG("Intersection point: " + pt(x));
            TRACE_LOG("Element: " + i4(e));
            TRACE_LOG("Intersection face: " + i4(fstar));
            r.code = trace_badintersection;
            return;
        }
        TRACE_LOG("Intersection face found: " + i4(fstar));
        TRACE_LOG("Intersection point: " + pt(x));
        TRACE_LOG("Travel time to face: " + r8(tmin));
        // Times add up over the reflections: segments lasting 2 and 3 give 0 to 2, then 2 to 5.
        r.timestart = r.timeend;
        r.timeend += tmin;
        // The face lies beyond the time left, so resultpoint is only the far end of the segment
        // and updatepointlocation finds the stop on the way. Arriving exactly at the tracking time
        // still counts as reaching the face.
        if (r.timeend > trackingtime) {
            TRACE_LOG("Travel time > tracking time");
            TRACE_LOG("Time start: " + r8(r.timestart));
            TRACE_LOG("Time end: " + r8(r.timeend));
            r.resultpoint = x;
            r.code = trace_moved;
            return;
        }
        const int nb = ph::elementfromface(e, fstar);
        r.elementout = nb;
        r.faceout = ph::facefromelement(e, nb);
        bool isexit = false, iswall = false;
        int nearest = 0;
        // A face that does not let the particle on: it leaves through sink nodes or is reflected.
        auto exitorwall = [&] {
            checkexitorreflectingwall(e, fstar, x, r.resultpoint, isexit, iswall, nearest);
            if (!isexit) {
                TRACE_LOG("Reflecting wall found");
                // The next segment starts from the point on the wall; face already names that
                // wall.
                cur = x;
            }
            return isexit;
        };
        if (nb == 0) {
            TRACE_LOG("No new element that shares face");
            if (!exitorwall()) continue;
        } else {
            if (r.faceout == 0) {
                // The neighbour does not list this element (more than two elements on one face):
                // the face is closed.
                TRACE_LOG("Element face is wall");
                TRACE_LOG("Reflecting wall found");
                cur = x;
                continue;
            }
            Vec3 m, w;
            ph::outwardfacenormal(m, nb, r.faceout);
            ph::elementvelocity(w, nb);
            const double wn = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            // Scaling does not change the sign tested below. A neighbour without flow keeps its
            // zero vector, which avoids a division by zero and fails the test, so its face is an
            // exit or a wall.
            if (wn != 0.0)
                for (double& c : w) c /= wn;
            TRACE_LOG("New element that shares face: " + i4(nb));
            TRACE_LOG("Outward face normal: " + pt(m));
            TRACE_LOG("New element velocity: " + pt(w));
            // This comes before the flow test, so a marked neighbour turns the particle back even
            // where its flow would carry it on.
            if (isblackhole(nb)) {
                TRACE_LOG("Element is black hole");
                TRACE_LOG("Reflecting wall found");
                cur = x;
                continue;
            }
            // The normal points out of the neighbour, so a negative product means that the
            // neighbour's flow leads away from the shared face into its interior.
            if (w[0] * m[0] + w[1] * m[1] + w[2] * m[2] < 0.0) {
                TRACE_LOG("Element face exits, still moving");
                r.resultpoint = x;
                r.code = trace_moved;
                return;
            }
            TRACE_LOG("Element face is wall");
            if (!exitorwall()) continue;
        }
        TRACE_LOG("Exiting face found");
        const Vec3& q = r.resultpoint;
        // The exit point was moved onto sink nodes, so the last segment is timed again from its
        // start s to q at the same speed. With speed 2, tmin 3 and a distance of 8, the 3 is
        // replaced by 4.
        if (q[0] != x[0] || q[1] != x[1] || q[2] != x[2]) {
            const double vn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const Vec3 s = {x[0] - tmin * v[0], x[1] - tmin * v[1], x[2] - tmin * v[2]};
            r.timeend = r.timeend - tmin + dist(s, q) / vn;
        }
        r.code = trace_exited;
        // An exit has at least one sink node, so nearest is not 0 here.
        p.exitbc = tp::tr.sinkbc(nearest);
        return;
    }
    // Also reached through the break above. updatepointlocation answers this code by marking the
    // element and stepping back one point.
    TRACE_LOG("Too many reflections");
    r.code = trace_stuck;
}

}  // namespace tnw
