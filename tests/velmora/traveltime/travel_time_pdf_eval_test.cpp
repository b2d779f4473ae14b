// Element travel-time densities of the porous medium and fractures, the observation-well means
// and the location-density files of output steps.
#include "velmora/traveltime/travel_time_pdf_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "tt_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// The unit block with ages 1..8 at its nodes, a Darcy flux (0.3, 0.4, 0) and reference mass 2.
void block_with_flow() {
    tt_fixture::unit_block();
    for (int k = 1; k <= 8; ++k) vd::cnew(k) = k;
    vd::initmass = 2.0;
    vd::satpm(1) = 0.8;
    vd::vx.allocate(1), vd::vy.allocate(1), vd::vz.allocate(1);
    vd::vx(1) = 0.3, vd::vy(1) = 0.4, vd::vz(1) = 0.0;
    vd::nfe = 0, vd::nolfe = 0, vd::channe = 0;
    vd::first_timestep = true;
    vd::do_output = false;
    vd::tt_pdf.deallocate();
    vd::owpdf.deallocate();
}

TEST(TravelTimePdfEval, BlockDensitiesAndWellMeans) {
    block_with_flow();
    // Porosity by element (0.25) differs from that of the element's material (0.5).
    vd::por_variable = true;
    vd::por.allocate(2);
    vd::por(1) = 0.25f, vd::por(2) = 0.5f;
    vd::iprop(1) = 2;
    // Wells: nodes 1 and 7; none; node 3 -> slots 1, 2, 3 and the unplaced slot 4.
    vd::nobsw = 3;
    vd::nn_obsw.allocate(3);
    vd::nn_obsw(1) = 2, vd::nn_obsw(2) = 0, vd::nn_obsw(3) = 1;
    vd::jobs.allocate(3, 2);
    vd::jobs(1, 1) = 1, vd::jobs(1, 2) = 7, vd::jobs(3, 1) = 3;
    travel_time_pdf_eval(3, 1, 1.0);
    const double c = 4.5 / 2.0;
    EXPECT_NEAR(vd::loc_pdf(1), c * 0.25 * 0.8, 1e-15);
    // The plane 0.3 x + 0.4 y = 0.35 cuts the cube in a 1.25 x 1 rectangle.
    EXPECT_NEAR(vd::control_plane_area(1), 1.25, 1e-14);
    EXPECT_NEAR(vd::tt_pdf(1), c * 0.5 * 1.25, 1e-14);
    ASSERT_EQ(vd::owpdf.size(), 4);
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(vd::owpdf(s), vd::tt_pdf(1), 1e-15) << s;
    EXPECT_EQ(vd::owpdf(4), 0.0);
    EXPECT_EQ(vd::owpdfunit.size(), 8);
    // Later steps keep the plane of the first.
    vd::first_timestep = false;
    vd::vx(1) = 0.0, vd::vy(1) = 0.0, vd::vz(1) = 1.0;
    travel_time_pdf_eval(3, 1, 2.0);
    EXPECT_NEAR(vd::tt_pdf(1), c * 1.0 * 1.25, 1e-14);
    vd::por_variable = false;
}

TEST(TravelTimePdfEval, StillElementOnTheFirstStepHasNoSection) {
    block_with_flow();
    vd::vx(1) = vd::vy(1) = 0.0;
    travel_time_pdf_eval(3, 1, 1.0);
    EXPECT_EQ(vd::control_plane_area(1), 0.0);
    EXPECT_EQ(vd::tt_pdf(1), 0.0);
}

TEST(TravelTimePdfEval, VerticalFractureHasItsArea) {
    block_with_flow();
    // The fracture on the cube's face y = 0: nodes 1, 2, 6, 5.
    vd::nfe = 1;
    vd::inf.allocate(4, 1);
    vd::inf(1, 1) = 1, vd::inf(2, 1) = 2, vd::inf(3, 1) = 6, vd::inf(4, 1) = 5;
    vd::ap.allocate(1), vd::ap(1) = 0.1;
    vd::satfrac.allocate(1), vd::satfrac(1) = 1.0;
    vd::vflong.allocate(1), vd::vflat.allocate(1);
    vd::vflong(1) = 2.0, vd::vflat(1) = 0.0;
    travel_time_pdf_eval(3, 1, 1.0);
    travel_time_pdf_eval(2, 1, 1.0);
    const double c = (1 + 2 + 6 + 5) / 4.0 / 2.0;
    EXPECT_NEAR(vd::loc_pdf(2), c * 1.0 * 0.1, 1e-15);
    EXPECT_NEAR(vd::control_plane_area(2), 1.0 * 0.1, 1e-15);
    EXPECT_NEAR(vd::tt_pdf(2), c * 2.0 * 0.1, 1e-15);
}

TEST(TravelTimePdfEval, OutputStepWritesTheLocationFile) {
    testing::TempDir dir;
    block_with_flow();
    vd::prefix = "run_";
    vd::iptrav = 0;
    vd::do_output = true;
    vd::spname.allocate(1);
    vd::spname(1) = "age";
    travel_time_pdf_eval(3, 1, 1.0);
    EXPECT_EQ(vd::iptrav, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "run_o.lp_pm.0001"));
    vd::do_output = false;
    travel_time_pdf_eval(3, 1, 2.0);
    EXPECT_EQ(vd::iptrav, 1);
}

TEST(TravelTimePdfEval, DomainsOfAnOutputStepTakeConsecutiveIndices) {
    testing::TempDir dir;
    block_with_flow();
    vd::prefix = "";
    vd::iptrav = 0;
    vd::spname.allocate(1);
    vd::spname(1) = "age";
    vd::nfe = 1;
    vd::inf.allocate(4, 1);
    vd::inf(1, 1) = 1, vd::inf(2, 1) = 2, vd::inf(3, 1) = 6, vd::inf(4, 1) = 0;  // a triangle
    vd::ap.allocate(1), vd::satfrac.allocate(1), vd::vflong.allocate(1), vd::vflat.allocate(1);
    vd::ap(1) = 0.1, vd::satfrac(1) = 1.0, vd::vflong(1) = 1.0;
    // One channel of measure 1 between nodes 1 and 2, flux 0.5 and 1.5 at its nodes.
    vd::channe = 1, vd::chancplscheme = 0, vd::saturated = true;
    vd::chanin.allocate(2, 1);
    vd::chanin(1, 1) = 1, vd::chanin(2, 1) = 2;
    vd::hnew.allocate(8), vd::hold.allocate(8), vd::elev.allocate(8), vd::qbc_head.allocate(8);
    vd::qbc_head(1) = 0.5, vd::qbc_head(2) = 1.5;
    vd::outfilewriter.init("catalogue.txt");
    vd::do_output = true;
    for (int code : {3, 2, 21}) travel_time_pdf_eval(code, 1, 1.0);
    vd::do_output = false;
    vd::outfilewriter.destroy();
    EXPECT_EQ(vd::iptrav, 3);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "o.lp_pm.0001"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "o.lp_frac.0002"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.lp_chan.0003"));
    const auto cat = tt_fixture::lines_of(dir, "catalogue.txt");
    ASSERT_EQ(cat.size(), 2u);
    EXPECT_EQ(cat[0].rfind("o.lp_pm.0001,binary,cell-centered,real8,1,1", 0), 0u) << cat[0];
    EXPECT_EQ(cat[1].rfind("o.lp_frac.0002,binary,cell-centered,real8,1,1", 0), 0u) << cat[1];
    // The channel: centre value (1 + 2) / 2 / 2, speed 1, measure 1.
    EXPECT_NEAR(vd::tt_pdf(3), 0.75, 1e-15);
    EXPECT_NEAR(vd::loc_pdf(3), 0.75 * 0.5, 1e-15);
    vd::saturated = false;
}

}  // namespace
}  // namespace tnw

namespace tnw {
namespace {

// A row of n unit cubes along x with ages, saturations and fluxes varying by node and element,
// and one well of the given nodes; every domain but the porous medium empty.
void row_of_cubes(int n, const std::vector<int>& well) {
    tt_fixture::unit_block();
    const int nx = n + 1;
    const auto node = [nx](int i, int j, int k) { return 1 + i + nx * (j + 2 * k); };
    vd::nn = vd::nunk = 4 * nx, vd::ne = n;
    vd::in.allocate(8, n);
    vd::x.allocate(vd::nn), vd::y.allocate(vd::nn), vd::z.allocate(vd::nn);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                vd::x(node(i, j, k)) = i, vd::y(node(i, j, k)) = j, vd::z(node(i, j, k)) = k;
    const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    vd::iprop.allocate(n), vd::satpm.allocate(n), vd::vx.allocate(n), vd::vy.allocate(n), vd::vz.allocate(n);
    for (int e = 1; e <= n; ++e) {
        for (int k = 1; k <= 8; ++k) vd::in(k, e) = node(e - 1 + c[k - 1][0], c[k - 1][1], c[k - 1][2]);
        vd::iprop(e) = 1;
        vd::satpm(e) = 0.5 + 0.01 * (e % 7);
        vd::vx(e) = 0.3 + 0.01 * (e % 5), vd::vy(e) = 0.1, vd::vz(e) = -0.05 * (e % 3);
    }
    vd::cold.allocate(vd::nn), vd::cnew.allocate(vd::nn);
    for (int u = 1; u <= vd::nn; ++u) vd::cnew(u) = 1.0 + std::sin(0.37 * u);
    vd::initmass = 3.0;
    vd::nfe = 0, vd::nolfe = 0, vd::channe = 0;
    vd::nobsw = 1;
    vd::nn_obsw.allocate(1);
    vd::nn_obsw(1) = static_cast<int>(well.size());
    vd::jobs.allocate(1, static_cast<int>(well.size()));
    for (std::size_t k = 0; k < well.size(); ++k) vd::jobs(1, static_cast<int>(k) + 1) = well[k];
    vd::first_timestep = true;
    vd::do_output = false;
    vd::tt_pdf.deallocate();
    vd::owpdf.deallocate();
}

// Densities of the elements and the wells' means after one evaluation on the given threads.
std::vector<double> evaluate(int threads) {
    vd::numthread = threads;
    travel_time_pdf_eval(3, 1, 1.0);
    vd::numthread = 1;
    std::vector<double> v(vd::tt_pdf.begin(), vd::tt_pdf.end());
    v.insert(v.end(), vd::loc_pdf.begin(), vd::loc_pdf.end());
    v.insert(v.end(), vd::control_plane_area.begin(), vd::control_plane_area.end());
    v.insert(v.end(), vd::owpdf.begin(), vd::owpdf.end());
    for (int k = 1; k <= vd::nowpdf.size(); ++k) v.push_back(vd::nowpdf(k));
    return v;
}

// The elements split over threads give the serial values exactly, the wells' sums included; a
// later step whose wells moved sums the elements of the new nodes.
TEST(TravelTimePdfEval, ThreadsGiveTheSerialDensitiesAndWellSums) {
    // Nodes 6 (elements 5 and 6), 1 (element 1) and 41 (the last element, 40).
    row_of_cubes(40, {6, 1, 41});
    const std::vector<double> one = evaluate(1);
    row_of_cubes(40, {6, 1, 41});
    EXPECT_EQ(evaluate(8), one);
    EXPECT_EQ(vd::nowpdf(1), 2);
    EXPECT_EQ(vd::owpdf(1), (vd::tt_pdf(5) + vd::tt_pdf(6)) / 2);
    EXPECT_EQ(vd::owpdf(3), vd::tt_pdf(40));
    vd::first_timestep = false;
    vd::jobs(1, 1) = 21;
    evaluate(8);
    EXPECT_EQ(vd::nowpdf(1), 2);
    EXPECT_EQ(vd::owpdf(1), (vd::tt_pdf(20) + vd::tt_pdf(21)) / 2);
}

}  // namespace
}  // namespace tnw
