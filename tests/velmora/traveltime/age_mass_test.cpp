// Normalisation of the age species' input mass with its listing summary, and the third-type age
// terms of fracture and overland edges.
#include "velmora/traveltime/age_mass.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tt_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using tt_fixture::unit_block;

constexpr int kListing = 1234;

// Replacing the file gives each pass an empty listing, which lets a test compare all of its lines.
// The model writes to whatever unit ilst holds.
void open_listing() {
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    ASSERT_EQ(rt::open(kListing, "listing.txt", opt), 0);
    vd::ilst = kListing;
}

std::vector<std::string> close_listing(const testing::TempDir& dir) {
    rt::close(kListing);
    return tt_fixture::lines_of(dir, "listing.txt");
}

// The input values 5 and 1 only mark the nodes as sources. Both become 1 / 0.03125 = 32, and the
// total mass is 2 x 32 x 0.03125 = 2.
TEST(AgeMassControl, PorousMediumSourcesGetOneOverTheirVolume) {
    testing::TempDir dir;
    for (int prec : {1, 2}) {
        // The model is rebuilt for each quadrature setting, because the call overwrites cold. Both
        // settings must give the same listing.
        unit_block();
        vd::gauss_quad_prec = prec;
        vd::cold(1) = 5.0;
        vd::cold(7) = 1.0;
        open_listing();
        // With this flag off the call normalises, writes the summary and frees its work arrays;
        // the test after this one covers the flag switched on.
        vd::mass_fract_notdone = false;
        age_mass_control(3, 1);
        const auto lines = close_listing(dir);
        EXPECT_DOUBLE_EQ(vd::cold(1), 32.0);
        EXPECT_DOUBLE_EQ(vd::cold(7), 32.0);
        EXPECT_EQ(vd::cold(2), 0.0);
        // Each porous-medium source carries a unit mass.
        EXPECT_DOUBLE_EQ(vd::initmass, 2.0);
        EXPECT_FALSE(vd::nodes_porous_volume.allocated());
        EXPECT_FALSE(vd::xyz.allocated());
        const std::vector<std::string> expected = {
            " ",
            "----------------------------------",
            "SUMMARY OF INPUT AGE MASS CONTROL",
            "----------------------------------",
            "Number of zero travel time nodes------------  0",
            "   Node  Concentration      Porous volume      X                  Y                  Z",
            " 1   0.32000000000E+02  0.31250000000E-01  0.00000000000E+00  0.00000000000E+00  "
            "0.00000000000E+00",
            " 7   0.32000000000E+02  0.31250000000E-01  0.10000000000E+01  0.10000000000E+01  "
            "0.10000000000E+01",
            " ",
        };
        EXPECT_EQ(lines, expected);
    }
}

TEST(AgeMassControl, FirstTypeZonesAndPassesThatDeferTheSummary) {
    testing::TempDir dir;
    unit_block();
    // Zone 1 lists node 3 with 0, zone 2 lists it again with 2: the scan goes on to zone 2.
    vd::nbc1tot = 3, vd::nbc1_zones = 2, vd::max_nbc1_conc = 1;
    vd::nbc1.allocate(2);
    vd::nbc1(1) = 2, vd::nbc1(2) = 1;
    // The node lists of the zones lie end to end, with their lengths in nbc1: entries 1 and 2
    // belong to zone 1, entry 3 to zone 2.
    vd::node_bc1.allocate(3);
    vd::node_bc1(1) = 3, vd::node_bc1(2) = 4, vd::node_bc1(3) = 3;
    vd::conc_bc1.allocate(2, 1, 1);
    vd::conc_bc1(1, 1, 1) = 0.0, vd::conc_bc1(2, 1, 1) = 2.0;
    open_listing();
    // While this flag is set, the call only collects sources and volumes. It leaves the
    // concentrations as given, keeps the volumes allocated for a later call and writes nothing to
    // the listing.
    vd::mass_fract_notdone = true;
    age_mass_control(3, 1);
    EXPECT_EQ(vd::cold(3), 2.0);  // copied in, not yet normalised
    EXPECT_TRUE(vd::nodes_porous_volume.allocated());
    EXPECT_TRUE(close_listing(dir).empty());
}

// Zero saturation leaves the source node without any volume to divide by, so the run has to stop
// with the node's number instead of producing an infinite concentration.
TEST(AgeMassControlDeath, SourceWithoutPorousVolume) {
    testing::TempDir dir;
    unit_block();
    vd::satpm(1) = 0.0;
    vd::cold(2) = 1.0;
    vd::mass_fract_notdone = false;
    open_listing();
    EXPECT_EXIT(age_mass_control(3, 1), ::testing::ExitedWithCode(1), "age source node 2");
}

TEST(AgeMassControlDeath, SettingsCheckedAtSetUp) {
    unit_block();
    vd::gauss_quad_prec = 3;
    EXPECT_EXIT(age_mass_control(3, 1), ::testing::ExitedWithCode(1), "gauss_quad_prec must be 1 or 2");
    // The quadrature setting must be valid again, or its error would hide the one about the
    // species.
    vd::gauss_quad_prec = 1;
    vd::age_isp = 2;
    EXPECT_EXIT(age_mass_control(3, 1), ::testing::ExitedWithCode(1), "age_isp 2 is not a mobile species");
}

// Two overland unit squares side by side over porous-medium nodes 1..6, overland unknowns 7..12,
// water depth 0.2 everywhere; the block below is not used.
void two_overland_quads() {
    vd::nn = 6, vd::nndual = 0, vd::nnolf = 6, vd::olf_s = 7, vd::olf_e = 12, vd::nunk = 12;
    vd::olf_scheme = 1, vd::saturated = false, vd::nolfe = 2;
    vd::age_isp = 1, vd::nspeciesmob = 1, vd::gauss_quad_prec = 1;
    vd::x.allocate(6), vd::y.allocate(6), vd::z.allocate(6), vd::elev.allocate(6);
    // Integer division and remainder lay the nodes out in two rows of three, so node 5 is at (1,
    // 1).
    for (int k = 1; k <= 6; ++k) vd::x(k) = (k - 1) % 3, vd::y(k) = (k - 1) / 3, vd::z(k) = 0.0;
    vd::link_pm2olf.allocate(6);
    vd::link_olf2pm.allocate(6);
    for (int k = 1; k <= 6; ++k) vd::link_pm2olf(k) = 6 + k, vd::link_olf2pm(k) = k;
    vd::inolf.allocate(4, 2);
    const int q[2][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}};
    for (int e = 1; e <= 2; ++e)
        for (int k = 1; k <= 4; ++k) vd::inolf(k, e) = q[e - 1][k - 1];
    vd::iolf_id_elem.allocate(2);
    vd::iolf_id_elem.fill(1);
    vd::obstsh.allocate(1);
    vd::rillsh.allocate(1);
    vd::rillstoragebyelement = false;
    vd::hnew.allocate(12);
    // The ground is at z = 0, so a head of 0.2 is also the water depth.
    for (int u = 7; u <= 12; ++u) vd::hnew(u) = 0.2;
    vd::cold.allocate(12);
    // A call that defers its summary leaves this array allocated, as one of the tests above does.
    // Freeing it here makes the next call start its volumes from nothing.
    vd::nodes_porous_volume.deallocate();
    vd::nbc1tot = 0;
    vd::nbzage = 0;
    // One well at porous-medium node 6, inside the second element only.
    vd::nobsw = 1;
    vd::nn_obsw.allocate(1);
    vd::nn_obsw(1) = 1;
    vd::jobs.allocate(1, 1);
    vd::jobs(1, 1) = 6;
}

TEST(AgeMassControl, OverlandSourcesShareOneUnitMass) {
    testing::TempDir dir;
    two_overland_quads();
    vd::cold(7) = 1.0;
    vd::cold(8) = 3.0;
    open_listing();
    vd::mass_fract_notdone = false;
    age_mass_control(22, 1);
    const auto lines = close_listing(dir);
    // Nodes 7 and 8 are counted once each, with the first element's area 1: 2 x 0.2.
    EXPECT_NEAR(vd::src_node_volume, 0.4, 1e-15);
    EXPECT_NEAR(vd::obs_node_volume, 0.2, 1e-15);
    // The source volume 0.4 over the well's volume 0.2. The well node touches one element only, so
    // its share is 1 x 0.2.
    EXPECT_NEAR(vd::ratio_ob_src_nd_volume, 2.0, 1e-14);
    EXPECT_DOUBLE_EQ(vd::cold(7), 2.5);
    EXPECT_DOUBLE_EQ(vd::cold(8), 2.5);
    EXPECT_NEAR(vd::initmass, 1.0, 1e-14);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(
        lines[5],
        "   Node  Concentration      olf volume           Initial Mass              X                  Y"
        "                  Z");
    EXPECT_EQ(lines[6],
              " 7   0.25000000000E+01  0.40000000000E+00  0.50000000000E+00  0.00000000000E+00  "
              "0.00000000000E+00  0.00000000000E+00");
    EXPECT_EQ(lines[7].substr(0, 3), " 8 ");
}

// One fracture quadrilateral on the unit square, nodes 1..4, aperture 0.1, speed 2: every edge
// has the coefficient 1 x 0.1 x 0.5 x 2 = 0.1.
void one_fracture() {
    vd::nn = 4, vd::nunk = 4, vd::nfe = 1, vd::tetramesh = false, vd::age_isp = 1;
    vd::x.allocate(4), vd::y.allocate(4), vd::z.allocate(4);
    const double c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 1; k <= 4; ++k) vd::x(k) = c[k - 1][0], vd::y(k) = c[k - 1][1], vd::z(k) = 0.0;
    vd::inf.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::inf(k, 1) = k;
    vd::ap.allocate(1), vd::ap(1) = 0.1;
    vd::vflong.allocate(1), vd::vflong(1) = 2.0;
    vd::vflat.allocate(1), vd::vflat(1) = 0.0;
    vd::ia.allocate(5);
    vd::ja.allocate(16);
    // Every row of the 4 x 4 matrix is stored in full, so entry (i, j) is r(4 (i - 1) + j), and
    // the fifth pointer, 17, closes the last row.
    for (int i = 1; i <= 5; ++i) vd::ia(i) = 4 * (i - 1) + 1;
    for (int p = 1; p <= 16; ++p) vd::ja(p) = (p - 1) % 4 + 1;
    vd::r.allocate(16);
    vd::gb.allocate(4);
    vd::cnew.allocate(4);
    // The ones act as markers: where the call clears a concentration it shows as 0, and an
    // untouched node keeps its 1.
    vd::cnew.fill(1.0);
    vd::type3.allocate(4);
    vd::nodtyp_t.allocate(4);
    vd::cvolume = false, vd::assemble_advection_only = false;
}

TEST(FractHbc3, EdgesOfThirdTypeNodes) {
    using Edges = std::vector<std::pair<int, int>>;
    // An edge contributes only if both of its ends are third-type nodes. A single node has no such
    // edge, and nodes 1 and 3 are joined by a diagonal, not an edge.
    struct Case {
        std::set<int> type3;
        Edges edges;
    };
    const Case cases[] = {
        {{1}, {}},
        {{1, 2}, {{1, 2}}},
        {{1, 2, 4}, {{1, 2}, {4, 1}}},
        {{1, 3}, {}},
        {{1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}},
    };
    for (const Case& c : cases) {
        one_fracture();
        for (int n : c.type3) vd::type3(n) = 1;
        fract_hbc3(1, 1);
        double expected[4][4] = {};
        // Each edge adds 0.1 to all four entries of its node pair. With four edges a node lies on
        // two of them, so its diagonal entry is 0.2, while opposite corners stay at 0.
        for (auto [a, b] : c.edges)
            for (int i : {a, b})
                for (int j : {a, b}) expected[i - 1][j - 1] += 0.1;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                EXPECT_NEAR(vd::r(4 * (i - 1) + j), expected[i - 1][j - 1], 1e-15) << i << "," << j;
    }
}

// Four variants of the same edge 1-2: a first-type node, cvolume set, advection only, and another
// species.
TEST(FractHbc3, FirstTypeRowsNoVolumeWeightAndRightHandSide) {
    one_fracture();
    vd::type3(1) = vd::type3(2) = 1;
    vd::nodtyp_t(1) = 1;
    fract_hbc3(1, 1);
    // Node 1 is of first type, so its row and its concentration are left alone, while the row of
    // node 2 still gets its coupling to node 1.
    EXPECT_EQ(vd::r(1), 0.0);
    EXPECT_EQ(vd::r(2), 0.0);
    EXPECT_NEAR(vd::r(5), 0.1, 1e-15);  // row 2, column 1
    EXPECT_EQ(vd::cnew(1), 1.0);
    EXPECT_EQ(vd::cnew(2), 0.0);

    one_fracture();
    vd::type3(1) = vd::type3(2) = 1;
    vd::cvolume = true;
    fract_hbc3(1, 1);
    for (double v : vd::r) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(vd::cnew(1), 0.0);

    one_fracture();
    vd::type3(1) = vd::type3(2) = 1;
    vd::assemble_advection_only = true;
    vd::cnew(1) = 3.0;
    fract_hbc3(1, 1);
    for (double v : vd::r) EXPECT_EQ(v, 0.0);
    // In this mode the edge term goes to the right-hand side using the current concentrations:
    // -0.1 x (3 + 1) = -0.4 at both ends. The matrix stays empty and the concentrations are not
    // cleared.
    EXPECT_NEAR(vd::gb(1), -0.1 * (3.0 + 1.0), 1e-15);
    EXPECT_NEAR(vd::gb(2), -0.1 * (3.0 + 1.0), 1e-15);
    EXPECT_EQ(vd::cnew(1), 3.0);

    one_fracture();
    // Every edge would qualify here, so the zero matrix can only come from the species test.
    vd::type3.fill(1);
    fract_hbc3(1, 2);  // not the age species
    for (double v : vd::r) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace tnw
