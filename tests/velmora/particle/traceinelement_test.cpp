// Exit or wall at a face, and one particle through one element: faces, neighbours, reflections.
#include "velmora/particle/traceinelement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "particlemesh.h"

namespace tnw {
namespace {

namespace ph = particletrackerhelpers;
using ph::Vec3;
using testing::makebox;
using testing::makeparticles;
using testing::settracing;
namespace vd = vr_data;
namespace tp = trace_particle;

void expectpoint(const Vec3& a, const Vec3& b, double tol = 1e-12) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tol) << "coordinate " << k;
}

// Face 2 of element 3 of a 3 x 1 x 1 row lies at x = 3; its nodes in face order are at
// (3,0,0), (3,1,0), (3,1,1), (3,0,1).
TEST(ExitOrWall, ExitPointsBySinkNodes) {
    makebox(false, 3, 1, 1, 1.0, 1.0, 1.0);
    settracing();
    const Vec3 p{3.0, 0.3, 0.6};
    struct Case {
        std::vector<int> sinks;  // face positions 1..4
        Vec3 exit;
        int nearest;  // face position of the nearest sink node
    };
    const Case cases[] = {
        {{}, p, 0},                // wall
        {{1}, {3, 0, 0}, 1},       // one sink: its node
        {{1, 2}, {3, 0.3, 0}, 1},  // an edge: onto its line
        {{1, 3}, {3, 0, 0}, 1},    // a diagonal: the nearest node
        {{2, 4}, {3, 0, 1}, 4},
        {{1, 2, 3}, {3, 0.3, 0}, 1},  // dry node 4: A, B, C = 1, 2, 3; d2 > d1, onto AB
        {{3, 4, 1}, {3, 0, 0.6}, 4},  // dry node 2: A, B, C = 3, 4, 1; d2 <= d1, onto BC
        {{1, 2, 3, 4}, p, 4},         // all: the point itself
    };
    for (const Case& c : cases) {
        tp::tr.sink.fill(false);
        int facenode[4];
        for (int i = 0; i < 4; ++i) facenode[i] = vd::in(ph::facenodes[1][i], 3);
        for (int i : c.sinks) tp::tr.sink(facenode[i - 1]) = true;
        Vec3 q;
        bool isexit = false, iswall = false;
        int nearest = -1;
        checkexitorreflectingwall(3, 2, p, q, isexit, iswall, nearest);
        EXPECT_EQ(isexit, !c.sinks.empty());
        EXPECT_NE(isexit, iswall);
        expectpoint(q, c.exit);
        EXPECT_EQ(nearest, c.nearest == 0 ? 0 : facenode[c.nearest - 1]);
    }
}

TEST(ExitOrWall, TriangularFaces) {
    makebox(true, 1, 1, 1, 1.0, 1.0, 1.0);
    settracing();
    // Top face (5) of prism 1: nodes at (0,0,1), (1,0,1), (1,1,1).
    const Vec3 p{0.6, 0.2, 1.0};
    int n[3];
    for (int i = 0; i < 3; ++i) n[i] = vd::in(ph::facenodes[4][i], 1);
    Vec3 q;
    bool isexit = false, iswall = false;
    int nearest = 0;
    tp::tr.sink(n[0]) = tp::tr.sink(n[1]) = true;
    checkexitorreflectingwall(1, 5, p, q, isexit, iswall, nearest);
    EXPECT_TRUE(isexit);
    expectpoint(q, {0.6, 0.0, 1.0});
    tp::tr.sink(n[2]) = true;
    checkexitorreflectingwall(1, 5, p, q, isexit, iswall, nearest);
    expectpoint(q, p);
}

TEST(TraceInElement, ExitTimeFollowsTheMovedExitPoint) {
    makebox(false, 3, 1, 1, 1.0, 1.0, 1.0, {1.0, 0.0, 0.0}, 0.25f);
    settracing();
    for (bool all : {false, true}) {
        tp::tr.sink.fill(false);
        for (int i = 0; i < 4; ++i)
            if (all || i == 0)
                tp::tr.sink(vd::in(ph::facenodes[1][i], 3)) = true,
                                                        tp::tr.sinkbc(vd::in(ph::facenodes[1][i], 3)) =
                                                            10 + i;
        makeparticles({{2.5, 0.3, 0.6}}, {3});
        TraceResult r;
        traceinelement(tp::ptc(1), 10.0, r);
        EXPECT_EQ(r.code, trace_exited);
        if (all) {
            expectpoint(r.resultpoint, {3.0, 0.3, 0.6});
            EXPECT_DOUBLE_EQ(r.timeend, 0.125);
        } else {
            expectpoint(r.resultpoint, {3.0, 0.0, 0.0});
            EXPECT_NEAR(r.timeend, std::sqrt(0.7) / 4.0, 1e-15);
        }
        EXPECT_EQ(tp::ptc(1).exitbc, all ? 13 : 10);  // the nearest sink node
    }
}

TEST(TraceInElement, EqualTimesKeepTheLowerFace) {
    // Heading for the edge x = 1, y = 1: faces 2 and 3 are reached at once.
    makebox(false, 2, 2, 1, 1.0, 1.0, 1.0, {1.0, 1.0, 0.0}, 0.25f);
    settracing();
    makeparticles({{0.5, 0.5, 0.5}}, {1});
    TraceResult r;
    traceinelement(tp::ptc(1), 10.0, r);
    EXPECT_EQ(r.code, trace_moved);
    EXPECT_EQ(r.elementout, 2);
    EXPECT_EQ(r.faceout, 4);
    expectpoint(r.resultpoint, {1.0, 1.0, 0.5});
    EXPECT_DOUBLE_EQ(r.timeend, 0.125);
}

// A particle in the middle block of a row heads for x = 2 at (2, 0.75, 0.5) after 0.125; what lies
// beyond decides between entering and reflecting, and a reflected particle reaches the wall
// y = 1 at (1.5, 1, 0.5) at 0.25, beyond the tracking time of 0.2.
TEST(TraceInElement, NeighboursThatReflect) {
    struct Case {
        const char* name;
        std::vector<double> beyond;  // Darcy flux of element 3
        bool blackhole;
        bool sinks;  // sink nodes on the face x = 2
        int reflections;
        int code;
    };
    const Case cases[] = {
        {"flowing on", {1.0, 0.5, 0.0}, false, false, 5, trace_moved},
        {"black hole", {1.0, 0.5, 0.0}, true, false, 5, -10},
        {"flowing back", {-1.0, 0.5, 0.0}, false, false, 5, -10},
        {"still", {0.0, 0.0, 0.0}, false, false, 5, -10},
        {"flowing back onto sinks", {-1.0, 0.5, 0.0}, false, true, 5, trace_exited},
        {"one pass only", {-1.0, 0.5, 0.0}, false, false, 1, trace_stuck},
        {"no passes", {1.0, 0.5, 0.0}, false, false, 0, trace_stuck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makebox(false, 3, 1, 1, 1.0, 1.0, 1.0, {1.0, 0.5, 0.0}, 0.25f);
        vd::vx(3) = c.beyond[0], vd::vy(3) = c.beyond[1], vd::vz(3) = c.beyond[2];
        settracing(1000, 1e30, c.reflections);
        if (c.blackhole)
            bitarraymod::bitarrayset2(bitarraymod::BitWords(tp::blackhole.column(1), tp::blackhole.size(1)),
                                      3);
        if (c.sinks) testing::sinksat(2.0, 7), testing::sinksat(2.5, 0);
        for (int n = 1; n <= vd::nn; ++n)
            if (vd::x(n) > 2.5) tp::tr.sink(n) = false;
        makeparticles({{1.5, 0.5, 0.5}}, {2});
        TraceResult r;
        traceinelement(tp::ptc(1), 0.2, r);
        if (c.code == -10) {
            // Reflected at x = 2, then the wall y = 1 comes after the tracking time.
            EXPECT_EQ(r.code, trace_moved);
            expectpoint(r.startpoint, {2.0, 0.75, 0.5});
            expectpoint(r.resultpoint, {1.5, 1.0, 0.5});
            EXPECT_DOUBLE_EQ(r.timestart, 0.125);
            EXPECT_DOUBLE_EQ(r.timeend, 0.25);
            continue;
        }
        EXPECT_EQ(r.code, c.code);
        if (c.code == trace_moved) {
            EXPECT_EQ(r.elementout, 3);
            EXPECT_EQ(r.faceout, 4);
            expectpoint(r.resultpoint, {2.0, 0.75, 0.5});
        }
        if (c.code == trace_exited) {
            EXPECT_EQ(tp::ptc(1).exitbc, 7);
            expectpoint(r.resultpoint, {2.0, 0.75, 0.5});
        }
    }
}

TEST(TraceInElement, StillParticleWaitsTwiceTheTrackingTime) {
    makebox(false, 1, 1, 1, 1.0, 1.0, 1.0, {0.0, 0.0, 0.0});
    settracing(1000, 1e30, 0);
    makeparticles({{0.5, 0.5, 0.5}}, {1});
    TraceResult r;
    traceinelement(tp::ptc(1), 3.0, r);
    EXPECT_EQ(r.code, trace_moved);
    EXPECT_EQ(r.timeend, 6.0);
    expectpoint(r.resultpoint, {0.5, 0.5, 0.5});
}

TEST(TraceInElement, TheCurrentFaceIsNeverChosenAndExactTimesAreNoTimeOut) {
    // On face 4 (x = 0) flowing in +x: the next face is 2, after exactly the tracking time.
    makebox(false, 1, 1, 1, 1.0, 1.0, 1.0, {1.0, 0.0, 0.0}, 0.25f);
    settracing();
    testing::sinksat(1.0, 3);
    makeparticles({{0.0, 0.5, 0.5}}, {1});
    tp::ptc(1).face(1) = 4;
    TraceResult r;
    traceinelement(tp::ptc(1), 0.25, r);
    EXPECT_EQ(r.code, trace_exited);
    EXPECT_EQ(r.timeend, 0.25);
    EXPECT_EQ(tp::ptc(1).exitbc, 3);
}

}  // namespace
}  // namespace tnw
