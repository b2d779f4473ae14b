// The set-up count of elements whose control-volume pair couplings keep a positive entry.
#include "velmora/transport/control_volume_couplings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "trans_element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

// Prisms over a plan triangle with an angle above 90 degrees have a positive coupling between the
// two nodes of each sheet facing it; right and acute triangles have none. Tetrahedra the same by
// their dihedral angles: a flat sliver over a triangle has them near 180 degrees, the corner of a
// cube none above 90. Bricks take their two-point pairs, never positive, however elongated.
TEST(ControlVolumeCouplings, CountsTheElementsWithoutAPositiveForm) {
    struct Case {
        const char* name;
        int kind;  // 0 prism, 1 tetrahedron, 2 brick
        double p[4][3];
        int count;
        double aspect;
    };
    const Case cases[] = {
        // Aspect ratio: the longest distance between two nodes (a side face's diagonal) over the
        // shortest (the unit edges).
        {"prism over an obtuse triangle",
         0,
         {{0, 0, 0}, {1, 0, 0}, {2.5, 0.5, 0}},
         1,
         std::sqrt(2.5 * 2.5 + 0.5 * 0.5 + 1.0)},
        {"prism over a right triangle", 0, {{0, 0, 0}, {1, 0, 0}, {0, 3, 0}}, 0, 0.0},
        {"flat tetrahedron",
         1,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0.05}},
         1,
         std::sqrt(2.0) / std::sqrt(0.3 * 0.3 * 2 + 0.05 * 0.05)},
        {"corner of a cube", 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, 0.0},
        {"brick 10 x 1 x 0.1", 2, {}, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == 0) {
            const double plan[3][2] = {
                {c.p[0][0], c.p[0][1]}, {c.p[1][0], c.p[1][1]}, {c.p[2][0], c.p[2][1]}};
            ts::single_prism(plan);
        } else if (c.kind == 1) {
            ts::single_tetrahedron(c.p);
            vd::gal_mode = true;  // the linear element's couplings
        } else {
            ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 0.1});
        }
        ts::element_model();
        ts::transport_model();
        vd::cvolume = true;
        const tnw::WrongSignCouplings w = tnw::wrong_sign_control_volume_couplings();
        EXPECT_EQ(w.count, c.count);
        if (c.count > 0) {
            EXPECT_NEAR(w.aspect, c.aspect, 1e-12);
        }
        vd::cvolume = false;
    }
    vd::tetra = vd::tetramesh = vd::gal_mode = false;
}

// Without positive couplings removed, a brick whose own dispersion form couples a pair positively
// for the zone's dispersivities along one of the axes counts too: a thin brick 3 x 0.5 x 0.05
// (the two ends of its long edges, for a flow along x), and a cube under dispersion ten times
// stronger along the flow than across (the ends of an edge across it: (al - at) / 18 > 0), but
// not a cube under isotropic diffusion, whose edges couple by 0 and diagonals negatively (the thin
// brick under diffusion does). With
// the couplings removed the bricks take the two-point form and none counts.
TEST(ControlVolumeCouplings, CountsBricksWhoseDispersionCouplesAPairPositively) {
    struct Case {
        const char* name;
        double dx, dy, dz, al, at, diffusion;
        int count;
    };
    const Case cases[] = {{"thin brick, dispersion", 3.0, 0.5, 0.05, 0.6, 0.03, 0.0, 1},
                          {"cube, dispersion", 1.0, 1.0, 1.0, 1.0, 0.1, 0.0, 1},
                          {"cube, diffusion", 1.0, 1.0, 1.0, 0.0, 0.0, 1.0e-4, 0},
                          {"thin brick, diffusion", 3.0, 0.5, 0.05, 0.0, 0.0, 1.0e-4, 1}};
    for (const Case& c : cases)
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cut ? ", positive couplings removed" : ""));
            ts::block_grid(ts::Grid{1, 1, 1, c.dx, c.dy, c.dz});
            ts::element_model();
            ts::transport_model();
            vd::cvolume = true;
            vd::rem_neg_c = cut;
            vd::al.fill(c.al), vd::at.fill(c.at), vd::atv.fill(c.at);
            vd::diffrac.fill(c.diffusion);
            const tnw::WrongSignCouplings w = tnw::wrong_sign_control_volume_couplings();
            EXPECT_EQ(w.count, cut ? 0 : c.count);
            EXPECT_EQ(w.dispersion, cut ? 0 : c.count);
            EXPECT_EQ(w.conductance, 0);
            vd::cvolume = vd::rem_neg_c = false;
            vd::al.fill(0.0), vd::at.fill(0.0), vd::atv.fill(0.0);
            vd::diffrac.fill(0.0);
        }
}

// A fracture triangle with an angle above 90 degrees counts beside the bricks (which never do);
// a fracture rectangle, whose two-point pairs are never positive, does not.
TEST(ControlVolumeCouplings, CountsObtuseFractureTriangles) {
    ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    vd::cvolume = vd::fractures = true;
    vd::x(3) = 5.0, vd::y(3) = 0.1;  // triangle 1, 2, 3 obtuse at node 3
    vd::nfe = 2;
    vd::inf.allocate(4, 2);
    const int elements[2][4] = {{1, 2, 3, 0}, {5, 6, 7, 8}};
    for (int e = 1; e <= 2; ++e)
        for (int k = 1; k <= 4; ++k) vd::inf(k, e) = elements[e - 1][k - 1];
    const tnw::WrongSignCouplings w = tnw::wrong_sign_control_volume_couplings();
    EXPECT_EQ(w.count, 1);
    EXPECT_NEAR(w.aspect, 10.0 / std::hypot(5.0, 0.1), 1e-12);
    vd::cvolume = vd::fractures = false;
    vd::nfe = 0;
}

}  // namespace
