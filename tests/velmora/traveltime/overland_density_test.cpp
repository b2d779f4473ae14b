// Travel-time densities of an overland element: the quadrilateral's area from the edge lengths of
// the porous-medium nodes below it, times the mean water depth.
#include <gtest/gtest.h>

#include <cmath>

#include "tt_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/traveltime/travel_time_pdf_eval.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// The unit block's bottom nodes 1..4 moved to a trapezoid in z = 0 (an irregular shape, so that
// every edge of the area formula has its own length), under one overland element of dual nodes
// 9..12 whose depths are 0.1, 0.2, 0.3, 0.4, ages 2, 4, 6, 8, reference mass 2, speed (0.3, 0.4).
void trapezoid_under_overland() {
    tt_fixture::unit_block();
    const double xy[4][2] = {{0.0, 0.0}, {4.0, 0.0}, {3.0, 2.0}, {0.0, 2.5}};
    for (int k = 1; k <= 4; ++k) vd::x(k) = xy[k - 1][0], vd::y(k) = xy[k - 1][1], vd::z(k) = 0.0;
    vd::nunk = 12, vd::nndual = 0, vd::olf_scheme = 1, vd::saturated = false;
    vd::vx.allocate(1), vd::vy.allocate(1), vd::vz.allocate(1);
    vd::vx(1) = 0.3, vd::vy(1) = 0.4, vd::vz(1) = 0.0;
    vd::link_pm2olf.allocate(8), vd::link_olf2pm.allocate(4);
    vd::link_pm2olf.fill(0);
    for (int k = 1; k <= 4; ++k) vd::link_pm2olf(k) = 8 + k, vd::link_olf2pm(k) = k;
    vd::nolfe = 1, vd::nfe = 0, vd::channe = 0;
    vd::inolf.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::inolf(k, 1) = k;
    vd::iolf_id_elem.allocate(1), vd::iolf_id_elem(1) = 1;
    vd::rillstoragebyelement = false;
    vd::rillsh.allocate(1), vd::rillsh(1) = 0.0;
    vd::obstsh.allocate(1), vd::obstsh(1) = 0.0;
    vd::hnew.allocate(12), vd::elev.allocate(8);
    vd::hnew.fill(0.0), vd::elev.fill(0.0);
    vd::cnew.allocate(12), vd::cold.allocate(12);
    vd::cnew.fill(0.0);
    for (int k = 1; k <= 4; ++k) vd::hnew(8 + k) = 0.1 * k, vd::cnew(8 + k) = 2.0 * k;
    vd::volong.allocate(1), vd::volat.allocate(1);
    vd::volong(1) = 0.3, vd::volat(1) = 0.4;
    vd::initmass = 2.0;
    vd::first_timestep = true;
    vd::do_output = false;
    vd::tt_pdf.deallocate();
    vd::owpdf.deallocate();
}

TEST(OverlandTravelTimeDensity, QuadrilateralAreaFromTheEdgesBelow) {
    trapezoid_under_overland();
    travel_time_pdf_eval(3, 1, 1.0);
    travel_time_pdf_eval(22, 1, 1.0);
    // Edges: 1-2 of 4, 3-4 of sqrt(9.25), 1-4 of 2.5, 2-3 of sqrt(5); the area is the product of
    // the means of the opposite pairs.
    const double area = (4.0 + std::sqrt(9.25)) * 0.25 * (2.5 + std::sqrt(5.0));
    const double depth = 0.25, c = 5.0 / 2.0;
    EXPECT_NEAR(vd::loc_pdf(2), c * area * depth, 1e-13);
    EXPECT_NEAR(vd::tt_pdf(2), c * 0.5 * vd::control_plane_area(2), 1e-13);
    vd::olf_scheme = 0, vd::nolfe = 0, vd::nunk = 8;
}

}  // namespace
}  // namespace tnw
