/*
 * Checks the overland flow that compute_fluxo leaves for one surface element, and the mean
 * velocity file that output_fluxo writes. element() builds the bed, depths and default settings in
 * global state, so a test changes its settings after choosing a shape. run() then fills the two
 * result arrays, which start at -1 so that an unwritten entry shows. The wanted values come from
 * Manning's formula with the same friction in both directions. The file tests go through
 * written(), which needs no earlier run().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "rt/array.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
using tnw::testing::TempDir;

namespace {

constexpr double kN = 0.03;  // friction in both directions

// The tolerance is purely relative down to a wanted size of 1e-30, so small discharges are held to
// the same twelve digits.
void expect_rel(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-12 * std::max(1e-30, std::abs(want))) << what;
}

// One overland element on the porous-medium nodes 1..n with its own unknowns, depth h at every
// node and the bed at z = z0 + sx x + sy y.
class Overland : public ::testing::Test {
  protected:
    tnw::rt::Array<double> first_, second_;
    void element(std::initializer_list<std::array<double, 2>> xy, double sx, double sy, double h) {
        const int n = static_cast<int>(xy.size());
        vd::nn = n;
        vd::nolfe = 1;
        vd::x.allocate(n);
        vd::y.allocate(n);
        vd::z.allocate(n);
        vd::elev.allocate(n);
        vd::hnew.allocate(n);
        int k = 1;
        for (const auto& p : xy) {
            vd::x(k) = p[0];
            vd::y(k) = p[1];
            // With one depth at all nodes the water surface is parallel to the bed, so its slope
            // is sx and sy.
            vd::z(k) = 10.0 + sx * p[0] + sy * p[1];
            vd::elev(k) = vd::z(k);
            vd::hnew(k) = h;
            ++k;
        }
        vd::inolf.allocate(4, 1);
        vd::inolf.fill(0);
        for (int j = 1; j <= n; ++j) vd::inolf(j, 1) = j;
        vd::inactive_olfe = {0};
        vd::olf_scheme = 0;
        vd::olf_wall = false;
        vd::yvert = false;
        vd::min_depth = 1e-6;
        vd::min_elem_eslope = 1e-8;
        vd::rillstoragebyelement = false;
        vd::iolf_id_elem = {1};
        vd::rillsh = {0.0};
        vd::obstsh = {0.0};
        vd::xyfrictionsave.allocate(1, 2);
        vd::xyfrictionsave(1, 1) = kN;
        vd::xyfrictionsave(1, 2) = kN;
        vd::ifdm_olf = false;
        vd::processing_2d = 4;
        vd::density = false;
        first_ = {-1.0};
        second_ = {-1.0};
    }
    void rectangle(double sx, double h) { element({{0, 0}, {4, 0}, {4, 2}, {0, 2}}, sx, 0.0, h); }
    void triangle(double sx, double sy, double h) { element({{0, 0}, {3, 0}, {1, 2}}, sx, sy, h); }
    // The exponent on the depth picks the result: 5/3 gives discharge per unit width, 2/3 gives
    // mean velocity.
    void run(double exponent) { tnw::compute_fluxo(exponent, first_, second_); }
};

TEST_F(Overland, UniformDepthOnAPlaneGivesTheManningDischarge) {
    const double h = 0.2, s = 0.01;
    rectangle(-s, h);  // falling from node 1 towards node 2
    run(5.0 / 3.0);
    // Here 0.2^(5/3) * sqrt(0.01) / 0.03 is about 0.228, positive because the bed falls from node
    // 1 to node 2.
    expect_rel(first_(1), std::pow(h, 5.0 / 3.0) * std::sqrt(s) / kN, "rectangle along 1-2");
    EXPECT_EQ(second_(1), 0.0);
    // A triangle on a plane falling in x and y: the discharge points down the slope.
    const double sx = -0.003, sy = 0.004, S = std::hypot(sx, sy);
    triangle(sx, sy, h);
    run(5.0 / 3.0);
    // The slope is S = 0.005. Dividing by its root and then multiplying by -sx and -sy gives a
    // vector of size h^(5/3) * sqrt(S) / n that points downhill.
    const double q = std::pow(h, 5.0 / 3.0) / std::sqrt(S) / kN;
    expect_rel(first_(1), -q * sx, "triangle x");
    expect_rel(second_(1), -q * sy, "triangle y");
}

TEST_F(Overland, FlatSurfaceHasNoFlowEvenWithoutASmallestSlope) {
    for (double smallest : {1e-8, 0.0}) {
        rectangle(0.0, 0.3);
        // Set after the shape, because element() restores 1e-8. At 0 no lower limit guards the
        // inverse root of the slope, and the result must still be exactly zero.
        vd::min_elem_eslope = smallest;
        run(5.0 / 3.0);
        EXPECT_EQ(first_(1), 0.0);
        EXPECT_EQ(second_(1), 0.0);
        triangle(0.0, 0.0, 0.3);
        vd::min_elem_eslope = smallest;
        run(5.0 / 3.0);
        EXPECT_EQ(first_(1), 0.0);
        EXPECT_EQ(second_(1), 0.0);
    }
}

TEST_F(Overland, EdgeTakesItsUpstreamDepthReducedByRillsAndObstructions) {
    // Flat bed; w1 = w2 and w4 > w3: the first component comes from edge 4-3 with node 4's depth.
    rectangle(0.0, 0.1);
    // The water surface is now 0.1 at nodes 1 and 2, 0.3 at node 3 and 0.5 at node 4.
    vd::hnew(4) = 0.5;
    vd::hnew(3) = 0.3;
    const double a = 4.0, b = 2.0;
    for (const auto& [rill, obst] : {std::pair{0.0, 0.0}, std::pair{0.05, 0.0}, std::pair{0.05, 0.6}}) {
        SCOPED_TRACE(rill * 10 + obst);
        vd::rillsh(1) = rill;
        vd::obstsh(1) = obst;
        run(5.0 / 3.0);
        // Each component averages its two opposite edges, hence the 2 in the divisors: gx = 0.2 /
        // 8 = 0.025 and gy = -0.6 / 4 = -0.15.
        const double gx = (0.5 - 0.3) / (2 * a), gy = ((0.1 - 0.5) + (0.1 - 0.3)) / (2 * b);
        const double F = 1.0 / std::sqrt(std::hypot(gx, gy));
        // The rill height comes off the depth first, so 0.5 becomes 0.45 with a rill of 0.05, and
        // the obstruction factor is then taken at that reduced depth. The gradients keep the full
        // water levels.
        auto K = [&](double d) {
            return tnw::relative_k_olf(d - rill, obst) * std::pow(d - rill, 5.0 / 3.0);
        };
        expect_rel(first_(1), K(0.5) * F * (0.5 - 0.3) / (2 * a) / kN, "first");
        // Second: edge 1-4 upstream 4, edge 2-3 upstream 3.
        expect_rel(second_(1), (K(0.5) * (0.1 - 0.5) + K(0.3) * (0.1 - 0.3)) * F / (2 * b) / kN, "second");
    }
}

TEST_F(Overland, InactiveElementsKeepTheirEntries) {
    rectangle(-0.01, 0.2);
    // Set after rectangle(), which marks the element active again. The 7.0 and the initial -1.0
    // must both survive the run.
    vd::inactive_olfe(1) = 1;
    first_(1) = 7.0;
    run(5.0 / 3.0);
    EXPECT_EQ(first_(1), 7.0);
    EXPECT_EQ(second_(1), -1.0);
}

class OverlandFile : public Overland {
  protected:
    TempDir dir;
    void SetUp() override {
        vd::prefix = "m";
        vd::ipovel = 0;
        vd::steady_state = true;
        vd::dprop2 = tnw::rt::Array2<float>();
        tnw::outputvariablecontrolmod::vars = tnw::rt::Array<tnw::outputvariablecontrolmod::OutputVariable>();
        tnw::outputvariablecontrolmod::nvars = 0;
    }
    tnw::rt::Array2<float> written() {
        // The call advances ipovel before the name below is built, so the index is that of the
        // file just written.
        tnw::output_fluxo();
        tnw::rt::Array2<float> v(1, 3);
        std::string header;
        bf::read_r4_2d("mo.v_olf." + vd::outputtimeindex(vd::ipovel), 1, bf::Span2<float>(v), &header);
        EXPECT_EQ(header.substr(0, 6), "1.e20 ");
        EXPECT_EQ(header.substr(65, 15), "R04030000000001");
        return v;
    }
};

TEST_F(OverlandFile, MeanVelocityDownTheSlopeWithItsVerticalPart) {
    const double h = 0.2, s = 0.01;
    rectangle(-s, h);
    // The flow follows the sloping edge 1-2, so its speed is split by the edge length l into v / l
    // along x and -v * s / l downwards.
    const double v = std::pow(h, 2.0 / 3.0) * std::sqrt(s) / kN, l = std::hypot(1.0, s);
    auto got = written();
    EXPECT_FLOAT_EQ(got(1, 1), static_cast<float>(v / l));
    EXPECT_EQ(got(1, 2), 0.0f);
    EXPECT_FLOAT_EQ(got(1, 3), static_cast<float>(-v * s / l));
    EXPECT_EQ(vd::ipovel, 1);
    const double sx = -0.003, sy = 0.004, S = std::hypot(sx, sy);
    triangle(sx, sy, h);
    got = written();
    const double u = std::pow(h, 2.0 / 3.0) / std::sqrt(S) / kN;
    EXPECT_FLOAT_EQ(got(1, 1), static_cast<float>(-u * sx));
    EXPECT_FLOAT_EQ(got(1, 2), static_cast<float>(-u * sy));
    // For the triangle the horizontal components are not shortened; the vertical part is their
    // product with the bed slopes, vx * sx + vy * sy.
    EXPECT_FLOAT_EQ(got(1, 3), static_cast<float>(-u * sx * sx - u * sy * sy));
    EXPECT_EQ(vd::ipovel, 2);
}

TEST_F(OverlandFile, AnElementAtTheSmallestDepthWritesZeros) {
    rectangle(-0.01, 0.0);
    // The depth of 0 is below min_depth, yet the computed value stays positive. The zeros in the
    // file therefore come from the output step.
    run(2.0 / 3.0);
    EXPECT_GT(first_(1), 0.0);  // the discharge at the smallest depth
    const auto got = written();
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(got(1, c), 0.0f);
    // Once the variable is switched off, the next call must leave the file counter at 1.
    tnw::outputvariablecontrolmod::setpublicoutputvar("v_olf", false);
    tnw::output_fluxo();
    EXPECT_EQ(vd::ipovel, 1);
}

}  // namespace
