// The tracing pass: release, the stop rules, path points, black holes and the thread count.
#include "velmora/particle/traceparticleelemvelocity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "particlemesh.h"
#include "support/tempdir.h"

namespace tnw {
namespace {

using testing::makebox;
using testing::makeparticles;
using testing::settracing;
namespace vd = vr_data;
namespace tp = trace_particle;

// A row of three unit blocks, pore velocity 4 along x, sinks at x = 3 (condition 1).
void row(int maxtracecount = 1000, double maxtracetime = 1e30, int reflections = 5) {
    // Flux 1 over the last argument 0.25 gives the pore velocity 4, so a block is crossed in 0.25.
    // Tests that need other sinks, steps or velocities change them after calling row(), which sets
    // them anew.
    makebox(false, 3, 1, 1, 1.0, 1.0, 1.0, {1.0, 0.0, 0.0}, 0.25f);
    settracing(maxtracecount, maxtracetime, reflections);
    testing::sinksat(3.0, 1);
    vd::steady_state = false;
    vd::cur_time = 0.0;
    vd::delta = 10.0;
    tp::tracelogging = false;
    tp::allexited = false;
}

std::vector<double> xs(const tp::particle& p) {
    std::vector<double> v;
    for (int k = 1; k <= p.npoints; ++k) v.push_back(p.xyz(k, 1));
    return v;
}

TEST(TracingPass, ThroughTheRowToTheSink) {
    row();
    makeparticles({{0.5, 0.5, 0.5}}, {1});
    traceparticleelemvelocity();
    const auto& p = tp::ptc(1);
    // One point is stored at the start and one at each face reached; 2.5 length units at velocity
    // 4 take 0.625.
    EXPECT_EQ(xs(p), (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
    EXPECT_EQ(p.status(p.npoints), tp::status_normalexit);
    // A crossing point belongs to the element being entered, with that element's own face number:
    // at x = 1 it is block 2 and its face 4, not face 2 of block 1.
    EXPECT_EQ(p.element(2), 2);
    EXPECT_EQ(p.face(2), 4);
    EXPECT_DOUBLE_EQ(p.traveltime, 0.625);
    EXPECT_DOUBLE_EQ(p.time(p.npoints), 0.625);
    EXPECT_EQ(p.exitbc, 1);
    EXPECT_FALSE(tp::allexited);
    // The next pass counts it as finished and trims its path.
    traceparticleelemvelocity();
    EXPECT_TRUE(tp::allexited);
    EXPECT_EQ(p.time.size(), 4);
    EXPECT_EQ(p.xyz.size(1), 4);
}

TEST(TracingPass, StopRulesInOrder) {
    struct Case {
        const char* name;
        int maxcount;
        double maxtime;
        double start;  // time of the first point
        double delta;
        int status;
        int npoints;
        double traveltime;
    };
    // The two stopped cases get no new point, and the time of their start becomes the travel time.
    // A particle still moving keeps travel time 0, even in the third case, where the pass adds a
    // second point.
    const Case cases[] = {
        {"time at the limit", 1000, 5.0, 5.0, 10.0, tp::status_maxtracetime, 1, 5.0},
        {"count at the limit", 1, 1e30, 2.0, 10.0, tp::status_maxtracecount, 1, 2.0},
        {"tracking time 1e-10 is traced", 1000, 1e30, 0.0, 1e-10, tp::status_moving, 2, 0.0},
        {"below it the particle waits", 1000, 1e30, 0.0, 0.99e-10, tp::status_moving, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row(c.maxcount, c.maxtime);
        vd::delta = c.delta;
        makeparticles({{0.5, 0.5, 0.5}}, {1}, tp::status_moving, c.start);
        traceparticleelemvelocity();
        const auto& p = tp::ptc(1);
        EXPECT_EQ(p.status(p.npoints), c.status);
        EXPECT_EQ(p.npoints, c.npoints);
        EXPECT_EQ(p.traveltime, c.traveltime);
    }
}

TEST(TracingPass, ReleaseAtOrAfterTheStepStart) {
    row();
    vd::cur_time = 4.0;
    vd::delta = 0.1;
    // The step runs from 4.0 to 4.1. The first particle is due exactly at its start, so it is
    // released and gets a point at the step's end.
    makeparticles({{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, {1, 1}, tp::status_unreleased, 4.0);
    tp::ptc(2).time(1) = 4.05;  // inside the step, still unreleased
    traceparticleelemvelocity();
    EXPECT_EQ(tp::ptc(1).npoints, 2);
    EXPECT_EQ(tp::ptc(1).status(1), tp::status_moving);
    EXPECT_DOUBLE_EQ(tp::ptc(1).time(2), 4.1);
    EXPECT_EQ(tp::ptc(2).npoints, 1);
    EXPECT_EQ(tp::ptc(2).status(1), tp::status_unreleased);
}

TEST(TracingPass, TimeOutPointIsInterpolatedInsideTheElement) {
    row();
    vd::delta = 0.1;
    makeparticles({{0.5, 0.5, 0.5}}, {1});
    traceparticleelemvelocity();
    const auto& p = tp::ptc(1);
    ASSERT_EQ(p.npoints, 2);
    // The face x = 1 would be reached after 0.125, so the point lies 0.1 / 0.125 = 0.8 of the way:
    // 0.5 + 0.8 * 0.5 = 0.9. Being inside the element, it has face 0.
    EXPECT_DOUBLE_EQ(p.xyz(2, 1), 0.9);
    EXPECT_EQ(p.face(2), 0);
    EXPECT_EQ(p.element(2), 1);
    EXPECT_EQ(p.status(2), tp::status_moving);
    EXPECT_DOUBLE_EQ(p.time(2), 0.1);
}

TEST(TracingPass, AnExitLongerThanTheTimeLeftWaits) {
    // One sink node at (3, 0, 0): the face is reached after 0.125, the moved exit point after
    // sqrt(0.7) / 4 = 0.209, beyond the step of 0.15.
    row();
    tp::tr.sink.fill(false);
    tp::tr.sink(vd::in(2, 3)) = true;
    vd::delta = 0.15;
    makeparticles({{2.5, 0.3, 0.6}}, {3});
    traceparticleelemvelocity();
    const auto& p = tp::ptc(1);
    ASSERT_EQ(p.npoints, 2);
    EXPECT_EQ(p.status(2), tp::status_moving);
    EXPECT_EQ(p.face(2), 0);
    // The particle covers f = 0.717 of the straight line to the moved exit point and ends near
    // (2.859, 0.085, 0.170); along x alone it would already have reached the face.
    const double f = 0.15 / (std::sqrt(0.7) / 4.0);
    EXPECT_NEAR(p.xyz(2, 1), 2.5 + f * 0.5, 1e-14);
    EXPECT_NEAR(p.xyz(2, 2), 0.3 - f * 0.3, 1e-14);
    EXPECT_NEAR(p.xyz(2, 3), 0.6 - f * 0.6, 1e-14);
    EXPECT_DOUBLE_EQ(p.time(2), 0.15);
}

TEST(TracingPass, PointsWithinTheMinimumIntervalAreOverwritten) {
    // The crossing of x = 1 comes exactly 0.125 after the start.
    for (double interval : {0.125, 0.1}) {
        row();
        tp::tr.mininterval = interval;
        makeparticles({{0.5, 0.5, 0.5}}, {1});
        traceparticleelemvelocity();
        // A gap equal to the interval still counts as within it, so with 0.125 the point at x = 1
        // gives way to the one at x = 2. The gaps of 0.25 between later crossings are long enough.
        // The value 0.125 is exact in binary, which makes the equality dependable.
        EXPECT_EQ(xs(tp::ptc(1)), interval == 0.125 ? (std::vector<double>{0.5, 2.0, 3.0})
                                                    : (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
    }
}

TEST(TracingPass, StuckElementsBecomeBlackHolesForTheStep) {
    // Element 3 flows back at element 2, element 1 flows on: element 2 has no way out, and after
    // stepping back neither has element 1.
    row(1000, 1e30, 3);
    vd::vx(3) = -1.0;
    tp::tracelogging = true;  // one thread: column 1
    makeparticles({{0.5, 0.5, 0.5}}, {1});
    traceparticleelemvelocity();
    const auto& p = tp::ptc(1);
    // Stepping back takes the crossing point at x = 1 off the path again; the start point is left
    // as the last one and carries the abnormal exit.
    EXPECT_EQ(p.npoints, 1);
    EXPECT_EQ(p.status(1), tp::status_abnormalexit);
    bitarraymod::ConstBitWords col(tp::blackhole.column(1), tp::blackhole.size(1));
    EXPECT_TRUE(bitarraymod::bitarraytest(col, 1));
    EXPECT_TRUE(bitarraymod::bitarraytest(col, 2));
    // Block 3 turned the particle away at its face and was not entered, so it is not marked.
    EXPECT_FALSE(bitarraymod::bitarraytest(col, 3));
    tp::tracelogging = false;
}

TEST(TracingPass, EachParticleStartsWithoutTheWallsOfTheOneBefore) {
    // Element 2 was walled for the thread's previous particle.
    row();
    tp::tracelogging = true;  // one thread: column 1
    bitarraymod::bitarrayset2(bitarraymod::BitWords(tp::blackhole.column(1), tp::blackhole.size(1)), 2);
    // The flag says that the column holds marks; it counts threads from 0 while the columns count
    // from 1. Were the mark on block 2 kept, the particle would be turned back at x = 1 and miss
    // the sink.
    tp::blackholeset[0] = true;
    makeparticles({{0.5, 0.5, 0.5}}, {1});
    traceparticleelemvelocity();
    const auto& p = tp::ptc(1);
    EXPECT_EQ(xs(p), (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
    EXPECT_EQ(p.status(p.npoints), tp::status_normalexit);
    tp::tracelogging = false;
}

TEST(TracingPass, SteadyStateTracesForTheTraceTime) {
    row(1000, 0.3);
    vd::steady_state = true;
    makeparticles({{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, {1, 1});
    tp::ptc(2).xyz(1, 1) = 2.5, tp::ptc(2).element(1) = 3;  // exits at 0.125
    traceparticleelemvelocity();
    // In steady state the trace time 0.3 is the limit, not the step of 10 set by row(): 0.5 + 0.3
    // * 4 = 1.7.
    EXPECT_NEAR(tp::ptc(1).xyz(tp::ptc(1).npoints, 1), 1.7, 1e-12);
    EXPECT_EQ(tp::ptc(2).status(tp::ptc(2).npoints), tp::status_normalexit);
    EXPECT_FALSE(tp::allexited);
    // The last point now lies at the limit, which gives the particle its stop status without a new
    // point; the third pass then counts both particles as finished.
    traceparticleelemvelocity();
    EXPECT_EQ(tp::ptc(1).status(tp::ptc(1).npoints), tp::status_maxtracetime);
    EXPECT_EQ(tp::ptc(1).traveltime, 0.3);
    traceparticleelemvelocity();
    EXPECT_TRUE(tp::allexited);
}

TEST(TracingPass, NoParticles) {
    row();
    makeparticles({}, {});
    traceparticleelemvelocity();
    // row() cleared the flag, so the pass itself must set it for an empty set.
    EXPECT_TRUE(tp::allexited);
}

// Oblique flow through a 6 x 6 x 2 box of prisms with walls on every side but the outlet: many
// particles, reflections and edge crossings.
void obliquebox(int n) {
    makebox(true, 6, 6, 2, 1.0, 1.0, 0.5, {0.8, 0.45, 0.05}, 0.3f);
    settracing(200, 1e30, 4);
    testing::sinksat(6.0, 1);
    vd::steady_state = false;
    vd::cur_time = 0.0;
    vd::delta = 2.0;
    tp::allexited = false;
    std::vector<std::vector<double>> s;
    std::vector<int> e;
    for (int i = 0; i < n; ++i) {
        // The factors 37 and 61 share no divisor with 100, so up to 100 starts differ in x and in
        // y. They stay within x 0.05 to 0.941, y 0.05 to 5.891 and z 0.1 to 0.82, and are the same
        // in both runs.
        const double x = 0.05 + 0.9 * ((i * 37) % 100) / 100.0, y = 0.05 + 5.9 * ((i * 61) % 100) / 100.0;
        s.push_back({x, y, 0.1 + 0.8 * ((i * 13) % 10) / 10.0});
        e.push_back(elementsearchmod::findelement3d(s.back()[0], s.back()[1], s.back()[2]));
    }
    makeparticles(s, e);
}

TEST(TracingPass, FourThreadsTraceTheSamePathsAsOneWithLogging) {
    testing::TempDir dir;
    std::vector<std::vector<double>> paths[2];
    for (int run = 0; run < 2; ++run) {
        obliquebox(60);
        tp::tracelogging = run == 1;
        if (tp::tracelogging) tp::initlog(tp::tlog, "t.log");
        for (int step = 0; step < 3; ++step) {
            traceparticleelemvelocity();
            vd::cur_time += vd::delta;
        }
        tp::closelog(tp::tlog);
        for (int i = 1; i <= tp::tr.nparticles; ++i) {
            const auto& p = tp::ptc(i);
            // The status comes last for each point, so the end of the vector is the status of the
            // last point, which the exit count below reads.
            std::vector<double> v;
            for (int k = 1; k <= p.npoints; ++k)
                v.insert(v.end(), {p.time(k), p.xyz(k, 1), p.xyz(k, 2), p.xyz(k, 3), 1.0 * p.element(k),
                                   1.0 * p.face(k), 1.0 * p.status(k)});
            paths[run].push_back(v);
        }
    }
    tp::tracelogging = false;
    ASSERT_EQ(paths[0].size(), paths[1].size());
    int exited = 0;
    for (std::size_t i = 0; i < paths[0].size(); ++i) {
        // Compared without a tolerance: a path must not depend on which thread traces the particle
        // or on what that thread traced before.
        EXPECT_EQ(paths[0][i], paths[1][i]) << "particle " << i + 1;
        exited += paths[0][i].back() == tp::status_normalexit;
    }
    // More than half of the 60 must leave through the outlet, so two runs that both trace nothing
    // do not pass as equal.
    EXPECT_GT(exited, 30);
    EXPECT_NE(dir.read("t.log").find("Particle ID: 60"), std::string::npos);
}

// Uniform flow whose lines pass exactly through element edges (and, with a vertical component,
// through a vertex): every particle runs straight to the outflow sides.
TEST(TracingPass, StraightThroughEdgesAndVertices) {
    const double c = std::cos(std::numbers::pi / 6.0), s = std::sin(std::numbers::pi / 6.0);
    for (double w : {0.0, 0.35}) {
        SCOPED_TRACE(w);
        makebox(false, 4, 4, 2, 1.0, 1.0, 1.0, {c, s, w}, 0.25f);
        settracing(1000, 1e30, 10);
        for (int n = 1; n <= vd::nn; ++n)
            if (vd::x(n) >= 4.0 || vd::y(n) >= 4.0 || vd::z(n) >= 2.0)
                tp::tr.sink(n) = true, tp::tr.sinkbc(n) = 1;
        vd::steady_state = false, vd::cur_time = 0.0, vd::delta = 100.0;
        tp::tracelogging = false;
        std::vector<std::vector<double>> st;
        std::vector<int> el;
        for (int k = 0; k < 40; ++k) {
            // On lines through the vertical edge at (2, 2), at height 1 when the flow rises.
            const double back = 0.3 + 0.017 * k;
            // At w = 0.35 the start lies back * 0.35 below height 1, so the line meets the vertex
            // (2, 2, 1); at w = 0 it crosses the vertical edge halfway up its block.
            st.push_back({2.0 - back * c, 2.0 - back * s, w == 0.0 ? 0.5 : 1.0 - back * w});
            el.push_back(elementsearchmod::findelement3d(st.back()[0], st.back()[1], st.back()[2]));
        }
        makeparticles(st, el);
        traceparticleelemvelocity();
        const double speed = std::sqrt(c * c + s * s + w * w) * 4.0;
        for (int i = 1; i <= tp::tr.nparticles; ++i) {
            const auto& p = tp::ptc(i);
            const auto& q = st[i - 1];
            EXPECT_EQ(p.status(p.npoints), tp::status_normalexit) << "particle " << i;
            // The straight line leaves by the outflow plane it meets first. For back = 0.3 that is
            // x = 4 at 2 / c + 0.3 = 2.609, against 4.3 for y = 4 and 3.157 for z = 2.
            double t = std::min((4.0 - q[0]) / c, (4.0 - q[1]) / s);
            if (w > 0.0) t = std::min(t, (2.0 - q[2]) / w);
            // Both sides are path lengths. The speed is four times the flux, so the travel time is
            // t / 4; a detour at an edge would add length and exceed the tolerance.
            EXPECT_NEAR(p.traveltime * speed, t * std::sqrt(c * c + s * s + w * w), 1e-12)
                << "particle " << i;
        }
    }
}

}  // namespace
}  // namespace tnw
