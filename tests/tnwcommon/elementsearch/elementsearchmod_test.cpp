/*
 * Checks point location and interpolation in layered meshes of blocks and triangular prisms. The
 * fixture hands its mesh to the module, sets the module's switches and installs hooks that collect
 * messages, so a test can compare both the returned value and the exact text. Switches, counts and
 * hooks are global state, so each set-up assigns them again and teardown puts the switches and
 * hooks back. With usenearest on, a point outside leads to a warning and the nearest element; with
 * it off, to the error hook and element 0. Expected values come from hand-worked geometry, a
 * brute-force pass or linear fields.
 */
#include "tnwcommon/elementsearch/elementsearchmod.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "layeredmesh.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace es = tnw::elementsearchmod;
using tnw::rt::Array;
using tnw::testing::layered_mesh;
using tnw::testing::LayeredMesh;

namespace {

// Every test starts from a freshly set-up module with hooks that record the texts they get.
class ElementSearch : public ::testing::Test {
  protected:
    // The module looks at these arrays during later searches, so the mesh has to stay alive and in
    // place for as long as a test searches it.
    LayeredMesh mesh;
    std::vector<std::string> warnings, errors;

    // The mesh is moved into the member before the module sees it, so the module refers to the
    // member's arrays and not to those of a parameter about to end. The message lists are not
    // cleared here; a test that sets up several meshes has to do that itself.
    void setup(LayeredMesh m) {
        mesh = std::move(m);
        es::initelementsearch(mesh.ne, mesh.ne2d, mesh.nln, mesh.nz, mesh.in, mesh.x, mesh.y, mesh.z);
        es::usenearest = false;
        es::verbosewarn = true;
        es::setwarncallback([this](std::string_view s) { warnings.emplace_back(s); });
        // This hook returns instead of ending the run, so a failed search carries on and its
        // result can be checked as well.
        es::seterrorcallback([this](std::string_view s) { errors.emplace_back(s); });
    }
    // 2 x 2 unit columns, 3 element layers, sheets tilted along x: sheet k at (k - 1) + x / 4.
    void setup_tilted(bool prisms, bool clockwise) {
        // Four sheets bound the three layers, giving 12 blocks or 24 prisms. At x = 0.5 the tilt
        // adds 0.125, so the sheets there lie at 0.125, 1.125, 2.125 and 3.125.
        setup(layered_mesh(prisms, clockwise, 2, 2, 4,
                           [](int k, double x, double) { return (k - 1) + 0.25 * x; }));
    }
    // The recording hooks hold a pointer to this fixture and must be replaced before it is
    // destroyed. The death test at the end also counts on finding the default error hook.
    void TearDown() override {
        es::setwarncallback([](std::string_view m) { tnw::warningmsg(m); });
        es::seterrorcallback([](std::string_view m) { tnw::fatalerror(m); });
        es::usenearest = false;
        es::verbosewarn = true;
    }
    // Builds the tail that a message about a point in space must carry, using the module's own
    // formatting so that a comparison does not depend on how numbers are printed.
    std::string pt3(double x, double y, double z) { return "\npoint: " + es::pointtostring3d(x, y, z); }
    std::string pt2(double x, double y) { return "\npoint: " + es::pointtostring2d(x, y); }
};

// A point with the footprint that holds it in a block mesh and in a prism mesh, and its layer
// counted from the bottom. Where several elements share the point, the lowest number is expected:
// (1.5, 1.5) touches prism footprints 7 and 8 and belongs to 7.
struct Located {
    double px, py, pz;
    int block_foot, prism_foot, layer;
    const char* what;
};

// Expected elements in the tilted mesh. Block footprints 1 2 / 3 4; prism footprints 2s - 1 below
// and 2s above the diagonal of square s.
const Located inside_cases[] = {
    {0.5, 0.25, 0.5, 1, 1, 1, "inside layer 1"},
    {0.5, 0.25, 1.125, 1, 1, 1, "on the face between layers 1 and 2"},
    {0.5, 0.25, 0.125, 1, 1, 1, "on the column's bottom face"},
    {0.5, 0.25, 3.125, 1, 1, 3, "on the column's top face"},
    {0.5, 0.25, 1.6, 1, 1, 2, "inside layer 2"},
    {1.0, 0.5, 1.6, 1, 1, 2, "on the vertical face shared by two columns"},
    {1.5, 1.5, 2.5, 4, 7, 3, "on the diagonal of a square"},
    {2.0, 2.0, 1.0, 4, 7, 1, "on the mesh's corner"},
    {0.25, 1.75, 2.0, 3, 6, 2, "upper left column"},
};

TEST_F(ElementSearch, LocatesPointsInLayeredMeshesOfEitherKindAndOrientation) {
    for (const bool prisms : {false, true})
        for (const bool cw : {false, true}) {
            setup_tilted(prisms, cw);
            for (const Located& c : inside_cases) {
                // Elements are numbered layer by layer, so the one above has a number larger by
                // ne2d. Footprint 4 in layer 3 is block 4 + 2 * 4 = 12; prism footprint 7 there is
                // 7 + 2 * 8 = 23.
                const int expect = (prisms ? c.prism_foot : c.block_foot) + (c.layer - 1) * mesh.ne2d;
                EXPECT_EQ(es::findelement3d(c.px, c.py, c.pz), expect)
                    << c.what << (prisms ? " prisms" : " blocks") << (cw ? " clockwise" : "");
                EXPECT_EQ(es::findelement2d(c.px, c.py), prisms ? c.prism_foot : c.block_foot) << c.what;
                EXPECT_EQ(es::findelementbylayer(c.px, c.py, c.layer), expect) << c.what;
                EXPECT_TRUE(es::pointinelement3d(expect, c.px, c.py, c.pz)) << c.what;
            }
            EXPECT_TRUE(warnings.empty());
            EXPECT_TRUE(errors.empty());
        }
}

TEST_F(ElementSearch, OutsideEventsFallBackToTheNearestWithUsenearest) {
    struct Case {
        double px, py, pz;
        int block_elem, prism_elem;
        const char* warning;
    };
    // A point below falls to layer 1 of its column and one above to layer 3: 1 + 2 * 4 = 9 for
    // blocks, 1 + 2 * 8 = 17 for prisms. The point beside the mesh goes to layer 2: 2 + 4 = 6 or 3
    // + 8 = 11.
    const Case cases[] = {
        {0.5, 0.25, -0.5, 1, 1, "findElement3D: point below mesh: using nearest element"},
        {0.5, 0.25, 5.0, 9, 17, "findElement3D: point above mesh: using nearest element"},
        {3.0, 0.5, 1.6, 6, 11, "findElement3D: point outside mesh: using nearest element"},
    };
    for (const bool prisms : {false, true}) {
        setup_tilted(prisms, true);
        // Set-up switches this off, so it has to be turned on after each set-up, not once before
        // the loop.
        es::usenearest = true;
        for (const Case& c : cases) {
            warnings.clear();
            EXPECT_EQ(es::findelement3d(c.px, c.py, c.pz), prisms ? c.prism_elem : c.block_elem) << c.warning;
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], c.warning + pt3(c.px, c.py, c.pz));
        }
        // Quiet without verbosewarn; the same results.
        es::verbosewarn = false;
        warnings.clear();
        for (const Case& c : cases)
            EXPECT_EQ(es::findelement3d(c.px, c.py, c.pz), prisms ? c.prism_elem : c.block_elem);
        EXPECT_TRUE(warnings.empty());
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(ElementSearch, OutsideEventsWithoutUsenearestGoToTheErrorHook) {
    setup_tilted(false, false);
    EXPECT_EQ(es::findelement3d(0.5, 0.25, -0.5), 0);
    EXPECT_EQ(es::findelement3d(0.5, 0.25, 5.0), 0);
    EXPECT_EQ(es::findelement3d(3.0, 0.5, 1.0), 0);
    EXPECT_EQ(es::findelement2d(-1.0, 0.5), 0);
    EXPECT_EQ(es::findelementbylayer(-1.0, 0.5, 1), 0);
    // The point is inside, but the mesh has only three layers, so the layer alone causes this
    // error.
    EXPECT_EQ(es::findelementbylayer(0.5, 0.5, 4), 0);
    // One error for each call, in call order. The search by layer reports a plan point without z,
    // and a bad layer is reported with the valid range instead of a point.
    const std::vector<std::string> expect = {
        "findElement3D: point below mesh" + pt3(0.5, 0.25, -0.5),
        "findElement3D: point above mesh" + pt3(0.5, 0.25, 5.0),
        "findElement3D: point outside mesh" + pt3(3.0, 0.5, 1.0),
        "findElement2D: point outside mesh" + pt2(-1.0, 0.5),
        "findElementByLayer: point outside mesh" + pt2(-1.0, 0.5),
        "findElementByLayer: layer outside range\nlayer: 4, expected: 1,3",
    };
    EXPECT_EQ(errors, expect);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ElementSearch, SearchByLayerClampsTheLayerAndNamesTheOneGiven) {
    setup_tilted(false, false);
    es::usenearest = true;
    EXPECT_EQ(es::findelementbylayer(1.5, 0.5, 2), 6);
    // Layer 0 is clamped to 1, giving footprint 2 itself; layer 9 in the next call is clamped to
    // 3, giving 2 + 2 * 4 = 10. The warnings still quote 0 and 9.
    EXPECT_EQ(es::findelementbylayer(1.5, 0.5, 0), 2);
    EXPECT_EQ(es::findelementbylayer(1.5, 0.5, 9), 10);
    EXPECT_EQ(es::findelementbylayer(2.5, 1.9, 2), 8);  // outside: nearest footprint 4, layer 2
    const std::vector<std::string> expect = {
        "findElementByLayer: layer outside range: using nearest layer\nlayer: 0, expected: 1,3",
        "findElementByLayer: layer outside range: using nearest layer\nlayer: 9, expected: 1,3",
        "findElementByLayer: point outside mesh: using nearest element" + pt2(2.5, 1.9),
    };
    EXPECT_EQ(warnings, expect);
    EXPECT_EQ(es::findelement2d(-0.2, 1.4), 3);
    EXPECT_EQ(warnings.back(), "findElement2D: point outside mesh: using nearest element" + pt2(-0.2, 1.4));
}

TEST_F(ElementSearch, NearestElementTiesGoToTheLowerNumber) {
    setup_tilted(false, false);
    // (1, -1) is as far from the centroid of footprint 1 as from that of footprint 2.
    EXPECT_EQ(es::findnearestelement2d(1.0, -1.0), 1);
    // Here footprint 2 is strictly nearer: squared distance 2.5 to its centroid (1.5, 0.5),
    // against 4.5 to (0.5, 0.5).
    EXPECT_EQ(es::findnearestelement2d(2.0, -1.0), 2);
    // With no elements there is no candidate, and the nearest search answers 0 instead of a number
    // that could be used as an index.
    es::ne = es::ne2d = 0;
    EXPECT_EQ(es::findnearestelement2d(1.0, -1.0), 0);
    EXPECT_EQ(es::findnearestelement3d(1.0, -1.0, 0.0), 0);
}

TEST_F(ElementSearch, AHintOnlyShortensTheSearch) {
    setup_tilted(true, false);
    for (const Located& c : inside_cases) {
        const int plain = es::findelement3d(c.px, c.py, c.pz);
        // The mesh has 8 footprints, so 1, 5 and 8 name real ones, while 0, 99 and -3 do not and
        // must leave the plain search unaffected.
        for (int hint : {0, 1, 5, 8, 99, -3}) {
            const int hinted = es::findelement3d(c.px, c.py, c.pz, hint);
            // A hint whose footprint holds the point may pick that column (the point is on its
            // boundary); anything else gives the plain result.
            if (hinted != plain) {
                EXPECT_TRUE(es::pointinelement2d(hint, c.px, c.py)) << c.what << " hint " << hint;
                EXPECT_TRUE(es::pointinelement3d(hinted, c.px, c.py, c.pz)) << c.what << " hint " << hint;
            }
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ElementSearch, InterpolationReproducesLinearFieldsOnRandomPoints) {
    // Jittered footprints, uneven layers, a linear field v = 2x - 3y + 5z + 7: the search must agree
    // with a brute-force pass over all elements, and the interpolation must be exact.
    auto elev = [](int k, double x, double y) {
        return 10.0 * (k - 1) + (k == 2 ? 3.0 * x * y : 0.0) + 0.5 * y;
    };
    for (const bool prisms : {false, true})
        for (const bool cw : {false, true}) {
            setup(layered_mesh(prisms, cw, 5, 4, 4, elev, 0.3, prisms ? 17u : 23u));
            Array<double> v(mesh.x.size());
            for (int n = 1; n <= v.size(); ++n)
                v(n) = 2.0 * mesh.x(n) - 3.0 * mesh.y(n) + 5.0 * mesh.z(n) + 7.0;
            // Each of the four mesh variants gets its own fixed seed, from 0 to 3, so a failure
            // can be repeated.
            std::mt19937 rng(prisms * 2 + cw);
            // The ranges reach a little past the mesh on all sides, so the sample includes points
            // with no element.
            std::uniform_real_distribution<double> ux(-0.2, 5.2), uy(-0.2, 4.2), uz(-2.0, 35.0);
            int inside = 0;
            for (int k = 0; k < 2000; ++k) {
                const double px = ux(rng), py = uy(rng), pz = uz(rng);
                // Stops at the first element that holds the point, that is the lowest number, so
                // agreement also covers points shared by several elements.
                int brute = 0;
                for (int e = 1; e <= mesh.ne && brute == 0; ++e)
                    if (es::pointinelement3d(e, px, py, pz)) brute = e;
                // Points outside send a text to the error hook on each search; clearing keeps the
                // list from growing over the 2000 points.
                errors.clear();
                const int found = es::findelement3d(px, py, pz);
                ASSERT_EQ(found, brute) << px << " " << py << " " << pz;
                if (found == 0) continue;
                ++inside;
                const double exact = 2.0 * px - 3.0 * py + 5.0 * pz + 7.0;
                EXPECT_NEAR(es::interpelement3dindex(found, px, py, pz, v), exact, 1e-9);
                EXPECT_NEAR(es::interpelement3dnoindex(px, py, pz, v), exact, 1e-9);
                // On the faces the field is linear in x and y over each triangle of the face.
                const double zb = es::interpelementbottomindex(found, px, py, mesh.z);
                EXPECT_NEAR(es::interpelementbottomindex(found, px, py, v),
                            2.0 * px - 3.0 * py + 5.0 * zb + 7.0, 1e-9);
            }
            // Guards against a run that passes because nearly all points missed the mesh: more
            // than half of the 2000 must have reached the interpolation checks.
            EXPECT_GT(inside, 1000);
            EXPECT_TRUE(warnings.empty());
        }
    // Every error above came from searches of points outside the mesh, which the brute force
    // agreed were outside.
}

TEST_F(ElementSearch, QuadInterpolationIsLinearOnEachTriangle) {
    // The quad is split along the diagonal from corner 1 to corner 3. (0.25, 0.75) lies in
    // triangle 1, 3, 4, where corner 3 has weight 0.25 and the others have value 0, so the result
    // is 0.25.
    const double xv[] = {0.0, 1.0, 1.0, 0.0}, yv[] = {0.0, 0.0, 1.0, 1.0};
    const double vv[] = {0.0, 1000.0, 1.0, 0.0};  // corner 2 does not reach the second triangle
    EXPECT_DOUBLE_EQ(es::interpquad(xv, yv, vv, 0.25, 0.75), 0.25);
    EXPECT_DOUBLE_EQ(es::interpquad(xv, yv, vv, 0.5, 0.5),
                     0.5);  // on the diagonal; bilinear would give 250.25
    // In triangle 1, 2, 3 the weights are 0.25, 0.5 and 0.25, giving 0.5 * 1000 + 0.25 * 1 =
    // 500.25.
    EXPECT_DOUBLE_EQ(es::interpquad(xv, yv, vv, 0.75, 0.25), 500.25);
    double s, t;
    // s is the weight of the second corner and t that of the third; the first takes the rest, 1 -
    // 0.5 - 0.25 = 0.25. Only the first three corners matter here.
    es::barycentriccoords(xv, yv, 0.75, 0.25, s, t);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(t, 0.25);
}

TEST_F(ElementSearch, OutsideATriangleTheNearestCornerDecides) {
    // The triangle and the quad below bring their own coordinates; the mesh is set up only for the
    // switches and the recording hooks.
    setup_tilted(false, false);
    const double xv[] = {0.0, 2.0, 0.0}, yv[] = {0.0, 0.0, 2.0}, vv[] = {10.0, 20.0, 30.0};
    es::usenearest = true;
    EXPECT_EQ(es::interptriangle(xv, yv, vv, 1.0, -0.5), 10.0);  // as near corner 1 as corner 2
    EXPECT_EQ(es::interptriangle(xv, yv, vv, 2.5, -0.1), 20.0);
    EXPECT_DOUBLE_EQ(es::interptriangle(xv, yv, vv, 1.0, 1.0), 25.0);  // on the edge: no event
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "interpTriangle: point outside triangle: using value of nearest vertex" + pt2(1.0, -0.5));
    const double qx[] = {0.0, 1.0, 1.0, 0.0}, qy[] = {0.0, 0.0, 1.0, 1.0}, qv[] = {1.0, 2.0, 3.0, 4.0};
    // Corner 4 at (0, 1) is nearest, at squared distance 1 + 0.04.
    EXPECT_EQ(es::interpquad(qx, qy, qv, -1.0, 1.2), 4.0);
    EXPECT_EQ(warnings[2], "interpQuad: point outside quad: using value of nearest vertex" + pt2(-1.0, 1.2));
    // With the switch off only the error texts are checked; the returned values are left unused.
    es::usenearest = false;
    es::interptriangle(xv, yv, vv, 3.0, 3.0);
    es::interpquad(qx, qy, qv, 3.0, 3.0);
    EXPECT_EQ(errors, (std::vector<std::string>{"interpTriangle: point outside of triangle" + pt2(3.0, 3.0),
                                                "interpQuad: point outside quad" + pt2(3.0, 3.0)}));
}

TEST_F(ElementSearch, ThreeDInterpolationStopsAtTheFaces) {
    for (const bool prisms : {false, true}) {
        setup_tilted(prisms, true);
        Array<double> v(mesh.x.size());
        // Integer division turns the node number into a zero-based sheet index. At x = 0.5 the
        // four sheets therefore carry 0.5, 100.5, 200.5 and 300.5.
        for (int n = 1; n <= v.size(); ++n)
            v(n) = 100.0 * ((n - 1) / mesh.ntopond) + mesh.x(n);  // 100 per sheet
        const int e = es::findelement3d(0.5, 0.25, 1.6);          // layer 2: faces at 1.125 and 2.125
        EXPECT_NEAR(es::interpelement3dindex(e, 0.5, 0.25, 1.125, v), 100.5, 1e-12);
        EXPECT_NEAR(es::interpelement3dindex(e, 0.5, 0.25, 2.125, v), 200.5, 1e-12);
        // Halfway between the faces the result is the mean of the two face values, (100.5 + 200.5)
        // / 2.
        EXPECT_NEAR(es::interpelement3dindex(e, 0.5, 0.25, 1.625, v), 150.5, 1e-12);
        EXPECT_NEAR(es::interpelementtopindex(e, 0.5, 0.25, v), 200.5, 1e-12);
        es::usenearest = true;
        warnings.clear();
        // Beyond a face the value is held at that face and not extrapolated: z = 0 gives the
        // bottom value and z = 9 the top value, each with a warning.
        EXPECT_NEAR(es::interpelement3dindex(e, 0.5, 0.25, 0.0, v), 100.5, 1e-12);
        EXPECT_NEAR(es::interpelement3dindex(e, 0.5, 0.25, 9.0, v), 200.5, 1e-12);
        EXPECT_EQ(warnings,
                  (std::vector<std::string>{
                      "interpElement: point below element: interpolating to bottom" + pt3(0.5, 0.25, 0.0),
                      "interpElement: point above element: interpolating to top" + pt3(0.5, 0.25, 9.0)}));
        es::usenearest = false;
        es::interpelement3dindex(e, 0.5, 0.25, 0.0, v);
        es::interpelement3dindex(e, 0.5, 0.25, 9.0, v);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "interpElement: point below element" + pt3(0.5, 0.25, 0.0));
        EXPECT_EQ(errors[1], "interpElement: point above element" + pt3(0.5, 0.25, 9.0));
        // Set-up keeps the recorded texts, so without this the prism pass would count four errors
        // instead of two.
        errors.clear();
    }
}

TEST_F(ElementSearch, PointInElement3DIsQuietAndKeepsTheSwitches) {
    setup_tilted(false, false);
    // With these settings a search that misses would call the error hook. The containment test
    // must answer through its return value alone and leave both switches as it found them.
    es::usenearest = false;
    es::verbosewarn = true;
    // Element 5 is footprint 1 in layer 2. Both of its faces count as inside, although a search
    // for a point on the bottom face would pick element 1.
    EXPECT_TRUE(es::pointinelement3d(5, 0.5, 0.25, 1.125));  // bottom face of layer 2
    EXPECT_TRUE(es::pointinelement3d(5, 0.5, 0.25, 2.125));  // top face
    EXPECT_FALSE(es::pointinelement3d(5, 0.5, 0.25, 2.2));   // above
    EXPECT_FALSE(es::pointinelement3d(5, 1.5, 0.25, 1.5));   // other column
    EXPECT_TRUE(es::pointinelement3d(5, 1.0, 1.0, 1.5));     // on the column's edge
    EXPECT_FALSE(es::usenearest);
    EXPECT_TRUE(es::verbosewarn);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ElementSearch, MovedNodesAreSeenThroughTheViews) {
    setup_tilted(false, false);
    // This search runs before the nodes move, so whatever it prepares is in place and the next one
    // shows that no old heights are kept.
    EXPECT_EQ(es::findelement3d(0.5, 0.25, 1.6), 5);
    for (int n = 1; n <= mesh.z.size(); ++n) mesh.z(n) += 10.0;  // the whole mesh rises
    EXPECT_EQ(es::findelement3d(0.5, 0.25, 11.6), 5);
    double cx, cy, cz;
    es::elementcentroid3d(5, cx, cy, cz);
    // Layer 2 is centred at 1.5, the tilt adds 0.25 * 0.5 = 0.125 at the column's centre, and the
    // shift adds 10.
    EXPECT_DOUBLE_EQ(cz, 11.5 + 0.125);
}

// The grid is built by the first search, not by the set-up, and a mesh set up again is searched
// on a grid of its own: a 2 x 2 mesh replaced by a 3 x 1 one.
TEST_F(ElementSearch, TheGridIsBuiltByTheFirstSearchOfEachMesh) {
    setup_tilted(false, false);
    EXPECT_TRUE(es::frg.empty());
    EXPECT_EQ(es::findelement2d(1.5, 1.5), 4);
    EXPECT_FALSE(es::frg.empty());
    // Two sheets make a single layer, so in this mesh the element number equals the footprint
    // number.
    setup(layered_mesh(false, false, 3, 1, 2, [](int k, double, double) { return k - 1.0; }));
    EXPECT_TRUE(es::frg.empty());
    EXPECT_EQ(es::findelement2d(2.5, 0.5), 3);
    EXPECT_EQ(es::findelement3d(2.5, 0.5, 0.5), 3);
    // This point lay in footprint 4 of the first mesh, so a grid left over from it could still
    // offer an element here.
    EXPECT_EQ(es::findelementbylayer(1.5, 1.5, 1), 0);  // outside the new mesh
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ElementSearch, ElementGeometry) {
    setup(layered_mesh(false, false, 1, 1, 2,
                       [](int k, double x, double y) { return k == 1 ? x + y : 5.0 + x; }));
    double cx, cy, cz;
    es::elementcentroid3d(1, cx, cy, cz);
    EXPECT_DOUBLE_EQ(cx, 0.5);
    // The bottom corners have heights 0, 1, 2 and 1, the top ones 5, 6, 6 and 5. The centroid is
    // the plain mean of all eight nodes, 26 / 8 = 3.25.
    EXPECT_DOUBLE_EQ(cz, (4.0 + 22.0) / 8.0);
    es::elementcentroidbottom(1, cx, cy, cz);
    EXPECT_DOUBLE_EQ(cz, 1.0);
    es::elementcentroidtop(1, cx, cy, cz);
    EXPECT_DOUBLE_EQ(cz, 5.5);
    es::elementcentroid2d(1, cx, cy);
    EXPECT_DOUBLE_EQ(cx, 0.5);
    EXPECT_DOUBLE_EQ(cy, 0.5);
    double px, py, pz;
    // A block lists its four bottom nodes first, so local node 7 sits over node 3; its height is 5
    // + x = 6.
    es::elementcoords3d(1, 7, px, py, pz);  // top node over local node 3 = (1, 1)
    EXPECT_EQ(px, 1.0);
    EXPECT_EQ(py, 1.0);
    EXPECT_EQ(pz, 6.0);
    es::elementcoords2d(1, 2, px, py);
    EXPECT_EQ(px, 1.0);
    EXPECT_EQ(py, 0.0);
    // The box holds the three minima followed by the three maxima.
    double box[6];
    es::elementaabb(1, box);
    EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{0.0, 0.0, 0.0, 1.0, 1.0, 6.0}));
    // With no node to widen it, the box keeps its starting limits, where each minimum exceeds its
    // maximum.
    es::nln = 0;  // no nodes per element: the empty box
    es::elementaabb(1, box);
    EXPECT_EQ(box[0], std::numeric_limits<double>::max());
    EXPECT_EQ(box[5], -std::numeric_limits<double>::max());
}

TEST_F(ElementSearch, ElementKindErrorsCarryNoPoint) {
    setup_tilted(false, false);
    // Four nodes fit neither a prism with 6 nor a block with 8. The next set-up assigns the count
    // again.
    es::nln = 4;
    // Turned on to show that the switch does not soften this kind of error: there is no nearest
    // element to fall back to, so the error hook is called anyway.
    es::usenearest = true;
    EXPECT_FALSE(es::pointinelement2d(1, 0.5, 0.5));
    es::interpelementtopindex(1, 0.5, 0.5, mesh.z);
    es::interpelementbottomindex(1, 0.5, 0.5, mesh.z);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"pointInElement2D: expected triangular prism or block elements",
                                        "interpElementTop: expected triangular prism or block elements",
                                        "interpElementBottom: expected triangular prism or block elements"}));
}

TEST_F(ElementSearch, PointTextsJoinTheDefaultNumberTexts) {
    using tnw::stringhelpersmod::tostring_r8;
    // The expected text uses the same number formatter, so this checks the brackets, the
    // separators and the order, not the digits.
    EXPECT_EQ(es::pointtostring2d(1.5, -2.0), "(" + tostring_r8(1.5) + ", " + tostring_r8(-2.0) + ")");
    EXPECT_EQ(es::pointtostring3d(0.0, 3.25, 1e10),
              "(" + tostring_r8(0.0) + ", " + tostring_r8(3.25) + ", " + tostring_r8(1e10) + ")");
}

TEST(ElementSearchDeath, DefaultErrorHookEndsTheRun) {
    LayeredMesh m = layered_mesh(true, false, 1, 1, 2, [](int k, double, double) { return k - 1.0; });
    // There is no fixture here, so the default error hook is in force and the mesh is a local that
    // outlives the search.
    es::initelementsearch(m.ne, m.ne2d, m.nln, m.nz, m.in, m.x, m.y, m.z);
    es::usenearest = false;
    // The search runs in a child process, because the default hook ends the process with exit code
    // 1. The pattern stops at the opening bracket of the point, so it does not depend on number
    // formatting.
    EXPECT_EXIT(es::findelement2d(5.0, 5.0), ::testing::ExitedWithCode(1),
                "FATAL ERROR, HALTING EXECUTION.*findElement2D: point outside mesh\npoint: \\(");
}

}  // namespace
