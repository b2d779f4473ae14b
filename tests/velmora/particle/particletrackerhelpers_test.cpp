// Face map, point-in-face and line-plane tests and the pore velocity of particle tracing.
#include <gtest/gtest.h>

#include "particlemesh.h"

namespace tnw {
namespace {

namespace ph = particletrackerhelpers;
using ph::Vec3;
using testing::makebox;
namespace vd = vr_data;

// Two blocks side by side: element 2 lists its nodes starting elsewhere, so the shared face comes
// in another order.
TEST(FaceMap, SharedFacesInAnyNodeOrderAndBoundaryFaces) {
    makebox(false, 2, 1, 1, 1.0, 1.0, 1.0);
    // Rotate element 2's rings by one: (b, c, d, a) bottom and top.
    int ring[8];
    for (int k = 0; k < 8; ++k) ring[k] = vd::in(k + 1, 2);
    for (int k = 0; k < 4; ++k)
        vd::in(k + 1, 2) = ring[(k + 1) % 4], vd::in(k + 5, 2) = ring[4 + (k + 1) % 4];
    ph::initfaces();
    EXPECT_EQ(ph::numfaces, 6);
    // Element 1's face 2 (x = 1) is element 2's face 3 after the rotation (was face 4).
    EXPECT_EQ(ph::elementfromface(1, 2), 2);
    EXPECT_EQ(ph::facefromelement(1, 2), 3);
    EXPECT_EQ(ph::elementfromface(2, 3), 1);
    for (int f : {1, 3, 4, 5, 6}) EXPECT_EQ(ph::elementfromface(1, f), 0) << f;
    EXPECT_EQ(ph::facefromelement(1, 0), 0);
    EXPECT_EQ(ph::facefromelement(7, 1), 0);
}

TEST(FaceMap, StackedPrismsMatchOnlyByTheirRepeatedNode) {
    makebox(true, 1, 1, 2, 1.0, 1.0, 1.0);
    // Elements 1 and 3 are stacked: top face of 1 is (4, 5, 6, 6), bottom of 3 is (1, 2, 3, 3).
    EXPECT_EQ(ph::elementfromface(1, 5), 3);
    EXPECT_EQ(ph::elementfromface(3, 4), 1);
    // The diagonal faces of the two prisms of one layer.
    EXPECT_EQ(ph::elementfromface(1, 3), 2);
    // The upper prism listed with another node first: its repeated node differs, no match.
    const int n[6] = {vd::in(1, 3), vd::in(2, 3), vd::in(3, 3), vd::in(4, 3), vd::in(5, 3), vd::in(6, 3)};
    const int order[6] = {1, 2, 0, 4, 5, 3};
    for (int k = 0; k < 6; ++k) vd::in(k + 1, 3) = n[order[k]];
    ph::initfaces();
    EXPECT_EQ(ph::elementfromface(1, 5), 0);
    EXPECT_EQ(ph::elementfromface(3, 4), 0);
}

TEST(FaceMap, ThreeElementsOnOneFace) {
    makebox(false, 3, 1, 1, 1.0, 1.0, 1.0);
    // Element 3 is moved onto element 2's place, so elements 1, 2 and 3 hold the face x = 1.
    for (int k = 1; k <= 8; ++k) vd::in(k, 3) = vd::in(k, 2);
    ph::initfaces();
    // The first element names the last inserted, each of the others names the first.
    EXPECT_EQ(ph::elementfromface(1, 2), 3);
    EXPECT_EQ(ph::elementfromface(2, 4), 1);
    EXPECT_EQ(ph::elementfromface(3, 4), 1);
    // Element 2 is not listed by element 1.
    EXPECT_EQ(ph::facefromelement(2, 1), 0);
}

TEST(FaceMapDeathTest, OtherElementKindsStopTheRun) {
    auto run = [] {
        makebox(false, 1, 1, 1, 1.0, 1.0, 1.0);
        vd::nln = 4;
        ph::initfaces();
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                "Particle tracking expects hexahedral block or triangular prism elements");
}

TEST(LinePlane, IntersectionTimesAndTheParallelTest) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    struct Case {
        Vec3 p, d;
        bool ok;
        double t;
        double z;
    };
    const Case cases[] = {
        {{0.2, 0.2, 2.0}, {0, 0, -0.5}, true, 4.0, 0.0},                      // ahead
        {{0.2, 0.2, 2.0}, {0, 0, 0.5}, true, -4.0, 0.0},                      // behind: negative time
        {{0.2, 0.2, 0.0}, {1.0, 0, 2.220446049250313e-15}, true, 0.0, 0.0},   // parallel, in the plane
        {{0.2, 0.2, 1.0}, {1.0, 0, 2.220446049250313e-15}, false, 0.0, 1.0},  // parallel, off the plane
        {{0.2, 0.2, 1.0}, {1.0, 0, -3e-15}, true, 1.0 / 3e-15, 0.0},          // just not parallel
    };
    for (const Case& k : cases) {
        Vec3 p = k.p;
        double t = -1.0;
        EXPECT_EQ(ph::lineintersectplane(a, b, c, k.d, p, t), k.ok);
        EXPECT_NEAR(t, k.t, 1e-9 * std::abs(k.t) + 1e-12);
        EXPECT_NEAR(p[2], k.z, 1e-9);
    }
}

TEST(PointInFace, DistanceFromThePlaneAndTheOutline) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    struct Case {
        Vec3 p;
        bool quad, tri;
    };
    const Case cases[] = {
        {{0.5, 0.5, 1e-6}, true, true},         // 1e-6 from the plane
        {{0.5, 0.5, 1.1e-6}, false, false},     // beyond the tolerance
        {{0.3, 0.8, 0.0}, true, false},         // in the second half only
        {{1.0, 0.3, 0.0}, true, false},         // on an edge of the square
        {{0.0, 0.0, 0.0}, true, true},          // on a corner
        {{1.2, -0.2, 0.0}, false, false},       // beyond corner b, opposite its angle
        {{-0.3, -0.3, 0.0}, false, false},      // beyond corner a
        {{1.0 + 5e-7, 0.5, 0.0}, true, false},  // just outside an edge, within the tolerance
        {{1.0 + 2e-6, 0.5, 0.0}, false, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ph::inrectangularface(a, b, c, d, k.p), k.quad) << k.p[0] << " " << k.p[1];
        // A triangle: the fourth corner repeats the third.
        EXPECT_EQ(ph::inrectangularface(a, b, d, d, k.p), k.tri) << k.p[0] << " " << k.p[1];
    }
}

TEST(ElementVelocity, PorosityByZoneOrElementBackwardAndDry) {
    makebox(false, 2, 1, 1, 1.0, 1.0, 1.0, {1.0, 2.0, -0.5}, 0.25f);
    Vec3 v;
    ph::elementvelocity(v, 2);
    EXPECT_DOUBLE_EQ(v[0], 4.0);
    EXPECT_DOUBLE_EQ(v[1], 8.0);
    EXPECT_DOUBLE_EQ(v[2], -2.0);
    // Porosity per element, widened from single precision, and the saturation.
    vd::por_variable = true;
    vd::por.allocate(2), vd::por(1) = 0.25f, vd::por(2) = 0.1f;
    vd::satpm(2) = 0.5;
    ph::elementvelocity(v, 2);
    EXPECT_DOUBLE_EQ(v[0], 1.0 / (static_cast<double>(0.1f) * 0.5));
    vd::backward_trace_particle = true;
    ph::elementvelocity(v, 1);
    EXPECT_DOUBLE_EQ(v[0], -4.0);
    EXPECT_DOUBLE_EQ(v[2], 2.0);
    // A dry element holds its particles still.
    vd::satpm(1) = 0.0;
    ph::elementvelocity(v, 1);
    EXPECT_EQ(v, (Vec3{0.0, 0.0, 0.0}));
}

TEST(VectorRoutines, NormalsReflectionLinesAndSpeeds) {
    makebox(false, 1, 1, 1, 2.0, 1.0, 1.0);
    Vec3 n;
    ph::outwardfacenormal(n, 1, 2);  // x = 2
    EXPECT_EQ(n, (Vec3{1.0, 0.0, 0.0}));
    ph::outwardfacenormal(n, 1, 5);  // bottom
    EXPECT_EQ(n, (Vec3{0.0, 0.0, -1.0}));
    Vec3 r;
    ph::planereflection(r, Vec3{0, 0, 2}, Vec3{1, 2, 3});
    EXPECT_EQ(r, (Vec3{1, 2, -3}));
    EXPECT_DOUBLE_EQ(ph::pointlinedistance({0, 0, 0}, {2, 0, 0}, {5, 3, 4}), 5.0);
    ph::pointlineprojection(r, {0, 0, 0}, {2, 0, 0}, {5, 3, 4});
    EXPECT_EQ(r, (Vec3{5, 0, 0}));
    EXPECT_DOUBLE_EQ(ph::averagevelocity({0, 0, 0}, {3, 4, 0}, 1.0, 3.0), 2.5);
    EXPECT_EQ(ph::averagevelocity({0, 0, 0}, {3, 4, 0}, 3.0, 3.0), 0.0);
    EXPECT_EQ(ph::facefrompoint(1, {2.0, 0.5, 0.5}), 2);
    EXPECT_EQ(ph::facefrompoint(1, {1.0, 0.5, 0.5}), 0);
    EXPECT_TRUE(ph::pointinelement(1, {2.0, 0.5, 0.5}));
    EXPECT_FALSE(ph::pointinelement(1, {2.1, 0.5, 0.5}));
}

}  // namespace
}  // namespace tnw
