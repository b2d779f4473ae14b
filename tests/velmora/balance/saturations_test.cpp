/*
 * Checks how pressure heads become water saturations in porous blocks, their dual continuum and
 * fractures, and how those values are echoed to a listing or written to per-element files. The
 * fixtures put a small mesh and its soil laws into the global vr_data arrays; a test then sets
 * heads, calls compute_sat, compute_satf, output_sat or output_krw_sw_elem, and reads the results
 * back from the same globals or from files in a temporary directory. Since that state is shared
 * and outlives a call, inputs such as the old nodal saturations and the running largest change
 * must be set again before a call that depends on them.
 */
#include "velmora/balance/saturations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace vd = tnw::vr_data;
using tnw::testing::TempDir;

namespace {

// A column of two blocks: nodes 1..4 at z = 0, 5..8 at z = 1, 9..12 at z = 2; element 1 holds
// nodes 1..8 (zone 1), element 2 nodes 5..12 (zone 2). Dual unknowns follow at nn + node.
class Column : public ::testing::Test {
  protected:
    // Heads start at 0 and stored nodal saturations at 1, so a test has to set only what it wants
    // to differ. The element saturations start at -1, a value no law here returns, which makes an
    // element that was passed over recognisable afterwards.
    void SetUp() override {
        vd::nn = 12;
        vd::ne = 2;
        vd::nln = 8;
        vd::nndual = 12;
        vd::nunk = 24;
        vd::cutoffwallpm = false;
        vd::in.allocate(8, 2);
        for (int j = 1; j <= 8; ++j) {
            vd::in(j, 1) = j;
            vd::in(j, 2) = j + 4;
        }
        vd::elev.allocate(12);
        // Integer division gives whole sheets: nodes 1..4 get 0, 5..8 get 1 and 9..12 get 2.
        for (int n = 1; n <= 12; ++n) vd::elev(n) = (n - 1) / 4;
        vd::hnew.allocate(24);
        vd::hnew.fill(0.0);
        vd::iprop = {1, 2};
        // Zone 0 means the element has no dual continuum, so only element 1 takes part in the dual
        // pass.
        vd::iprop_dual = {1, 0};
        vd::link_pm2d.allocate(12);
        // Maps a node to its dual unknown, for example node 4 to 16. The largest-change test
        // expects this number, not the node number, when a dual node wins.
        for (int n = 1; n <= 12; ++n) vd::link_pm2d(n) = 12 + n;
        vd::inactive.allocate(4);
        vd::inactive.fill(0);
        // The law is chosen per zone: type 3 is van Genuchten and type 2 the table. Type 1, the
        // pseudo-soil, and type 0, no law, are set by later tests.
        vd::mprops_unsat_type = {3, 2};
        // Zone 1: van Genuchten; zone 2: the table S = 0.3 at p = -1 up to 1 at p = 0.
        vd::aentry = {0.0, 0.0};
        vd::swr = {0.1, 0.1};
        vd::swrmin = {0.9, 0.9};
        vd::alpha = {2.0, 2.0};
        vd::beta = {1.8, 1.8};
        vd::gamma = {1.0 - 1.0 / 1.8, 1.0 - 1.0 / 1.8};
        vd::expn = {1.0, 1.0};
        vd::pore_connect = {0.5, 0.5};
        vd::unsat_functype = {0, 0};
        vd::krwmin = {0.0, 0.0};
        vd::npstab_size = {2, 2};
        vd::pstab_pw.allocate(3, 2);
        vd::pstab_sw.allocate(3, 2);
        vd::pstab_pw(1, 2) = -1.0;
        vd::pstab_pw(2, 2) = 0.0;
        vd::pstab_pw(3, 2) = 99.0;  // beyond the zone's row count: must not be read
        vd::pstab_sw(1, 2) = 0.3;
        vd::pstab_sw(2, 2) = 1.0;
        vd::pstab_sw(3, 2) = 0.0;
        vd::satpm = {-1.0, -1.0};
        vd::satpmd = {-1.0, -1.0};
        vd::satpm_nod.allocate(12);
        vd::satpm_nod.fill(1.0);
        vd::satpmd_nod.allocate(12);
        vd::satpmd_nod.fill(1.0);
        // compute_sat raises this maximum but does not reset it, so the caller starts it far below
        // any real change; the first change of an active element then replaces it.
        vd::ds_max = -1.0e30;
        vd::i_ds_max = 0;
        vd::processing_3d = 1;
    }
};

// Element 1 is handled first and fixes the nodal values of the shared nodes 5..8. The mean of
// element 2 still uses its own table at those nodes, so satpm(2) is not the mean of the stored
// satpm_nod values.
TEST_F(Column, TypesTwoAndThreeAndTheLowerElementKeepsTheSharedNodes) {
    vd::saturated = false;
    // The lowest head is -0.96 at node 12, still inside the table's range of -1 to 0, so plain
    // interpolation applies: 1 - 0.056 * 12 = 0.328.
    for (int n = 1; n <= 12; ++n) vd::hnew(n) = -0.08 * n;
    tnw::compute_sat();
    double s1 = 0.0;
    for (int n = 1; n <= 8; ++n) {
        double sw = 0.0, kr = 0.0;
        tnw::unsat_function(-0.08 * n, sw, kr, 0.0, 0.1, 0.9, 2.0, 1.8, 1.0 - 1.0 / 1.8, 1.0, 0.5, 0, 0.0);
        EXPECT_DOUBLE_EQ(vd::satpm_nod(n), sw) << n;  // 5..8 shared: element 1's zone
        s1 += sw;
    }
    EXPECT_DOUBLE_EQ(vd::satpm(1), s1 / 8);
    double s2 = 0.0;
    for (int n = 5; n <= 12; ++n) s2 += 1.0 + 0.7 * (-0.08 * n);
    EXPECT_NEAR(vd::satpm(2), s2 / 8, 1e-14);
    for (int n = 9; n <= 12; ++n) EXPECT_NEAR(vd::satpm_nod(n), 1.0 - 0.056 * n, 1e-14) << n;
    // The table is clamped at its ends.
    vd::hnew.fill(-5.0);
    // A head of -5 lies below the first row at -1, so the first saturation, 0.3, is returned
    // instead of an extrapolated one.
    tnw::compute_sat();
    EXPECT_DOUBLE_EQ(vd::satpm_nod(12), 0.3);
}

TEST_F(Column, PseudoSoilTakesTheElementHeadAgainstItsHeight) {
    vd::ne = 1;
    vd::mprops_unsat_type = {1, 1};
    vd::pseudo_soil_min_sat = 0.01;
    // Element head = mean pressure head + mid-height 0.5.
    const struct {
        double p, s;
    } cases[] = {{0.5, 1.0}, {2.0, 1.0}, {-0.5, 0.01}, {-3.0, 0.01}, {0.0, 0.5}, {-0.25, 0.25}};
    for (const auto& c : cases) {
        vd::hnew.fill(c.p);
        // The offsets of +0.4 and -0.4 cancel in the mean. A law applied node by node would give
        // nodes 1 and 2 values of their own, which the loop over the nodes would catch.
        vd::hnew(1) = c.p + 0.4;  // mean unchanged
        vd::hnew(2) = c.p - 0.4;
        tnw::compute_sat();
        EXPECT_DOUBLE_EQ(vd::satpm(1), c.s) << c.p;
        for (int n = 1; n <= 8; ++n) EXPECT_DOUBLE_EQ(vd::satpm_nod(n), c.s) << c.p;
    }
    // A flat element: 1 at or above its elevation, else the minimum.
    for (int n = 1; n <= 8; ++n) vd::elev(n) = 3.0;
    // With every corner at elevation 3 the height is zero and the ratio has no meaning, so the law
    // becomes a step: head 3 + 0 reaches the elevation and gives 1, and a head lower by only 1e-9
    // gives the minimum.
    vd::hnew.fill(0.0);
    tnw::compute_sat();
    EXPECT_DOUBLE_EQ(vd::satpm(1), 1.0);
    vd::hnew.fill(-1e-9);
    tnw::compute_sat();
    EXPECT_DOUBLE_EQ(vd::satpm(1), 0.01);
}

// The change is the absolute difference between the new and the stored nodal saturation, and only
// a strictly larger one replaces the maximum. Nodes 2 and 7 both change by 0.25, so node 2, met
// first, stays. Each call also overwrites the stored values, so a change counts once unless the
// test sets it again.
TEST_F(Column, LargestChangeFirstMetInActiveElementsOverBothPasses) {
    vd::mprops_unsat_type = {2, 2};
    vd::npstab_size = {2, 2};
    vd::pstab_pw(1, 1) = -1.0;
    vd::pstab_pw(2, 1) = 0.0;
    vd::pstab_sw(1, 1) = 0.3;
    vd::pstab_sw(2, 1) = 1.0;
    // Every new saturation is 1: node 2 rises by 0.25, node 7 later falls by 0.25.
    vd::satpm_nod(2) = 0.75;
    vd::satpm_nod(7) = 1.25;
    tnw::compute_sat();
    EXPECT_EQ(vd::ds_max, 0.25);
    EXPECT_EQ(vd::i_ds_max, 2);

    // Dual pass, no reset: an equal change does not win, a larger one names the dual unknown;
    // element 2 has no dual zone and keeps its value.
    vd::processing_3d = 3;
    // This gives the dual node a change of 0.25, which only equals the maximum left by the
    // porous-medium pass, so the recorded node remains 2.
    vd::satpmd_nod(3) = 0.75;
    tnw::compute_sat();
    EXPECT_EQ(vd::i_ds_max, 2);
    // A change of 0.5 beats 0.25, and the dual unknown of node 4 is 12 + 4 = 16.
    vd::satpmd_nod(4) = 0.5;
    tnw::compute_sat();
    EXPECT_EQ(vd::ds_max, 0.5);
    EXPECT_EQ(vd::i_ds_max, 16);
    EXPECT_EQ(vd::satpmd(1), 1.0);
    EXPECT_EQ(vd::satpmd(2), -1.0);
    EXPECT_EQ(vd::satpmd_nod(12), 1.0);
    vd::satpmd_nod(12) = 0.0;  // a node of element 2 only: never visited in the dual pass
    tnw::compute_sat();
    EXPECT_EQ(vd::satpmd_nod(12), 0.0);

    // Inactive element 1: its nodes are updated but do not count, even where element 2 is active.
    vd::processing_3d = 1;
    vd::ds_max = -1.0e30;
    vd::i_ds_max = 0;
    vd::inactive(1) = 1;
    // Node 6 changes by 1.0 and also belongs to the active element 2, but element 1 computes it
    // first and is inactive, so the change is not counted. The winner is node 10, held by element
    // 2 alone, with 1 - 0.9 = 0.1.
    vd::satpm_nod(6) = 0.0;
    vd::satpm_nod(10) = 0.9;
    tnw::compute_sat();
    EXPECT_EQ(vd::satpm_nod(6), 1.0);
    EXPECT_NEAR(vd::ds_max, 0.1, 1e-15);
    EXPECT_EQ(vd::i_ds_max, 10);
    vd::inactive(2) = 1;
    vd::satpm_nod(10) = 0.9;
    // With both elements inactive the start value must survive, although node 10 is still brought
    // up to date.
    vd::ds_max = -1.0e30;
    tnw::compute_sat();
    EXPECT_EQ(vd::ds_max, -1.0e30);
    EXPECT_EQ(vd::satpm_nod(10), 1.0);

    // Any other pass stores nothing.
    vd::processing_3d = 2;
    // The marker 7 would be overwritten by 1 if this pass computed the porous medium.
    vd::satpm(1) = 7.0;
    tnw::compute_sat();
    EXPECT_EQ(vd::satpm(1), 7.0);
}

// A box of 16 x 16 x 12 blocks, layer by layer, zones 1..4 (van Genuchten, table, pseudo-soil,
// no law) in stripes, run on 1 and 4 threads: every element and nodal value, the largest change
// and its node the same to the bit. With one zone and uniform heads every change ties: the node
// found is the first node of the first active element that no earlier element holds.
TEST_F(Column, ThreadsGiveTheSameSaturationsAndLargestChange) {
    // Large enough to share out among threads: 3072 blocks, with most nodes held by several blocks
    // that different threads may reach at the same time.
    constexpr int nx = 16, ny = 16, nz = 12;
    // Numbers nodes from 1, fastest in x, then y, then layer. There is one more node than blocks
    // in each direction, hence the factors of 17.
    const auto node = [](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    vd::nn = (nx + 1) * (ny + 1) * (nz + 1);
    vd::nunk = vd::nn;
    vd::ne = nx * ny * nz;
    vd::in.allocate(8, vd::ne);
    vd::iprop.allocate(vd::ne);
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    int e = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                ++e;
                const int corners[8] = {node(i, j, k),
                                        node(i + 1, j, k),
                                        node(i + 1, j + 1, k),
                                        node(i, j + 1, k),
                                        node(i, j, k + 1),
                                        node(i + 1, j, k + 1),
                                        node(i + 1, j + 1, k + 1),
                                        node(i, j + 1, k + 1)};
                for (int c = 0; c < 8; ++c) vd::in(c + 1, e) = corners[c];
                // The stripes make neighbouring blocks differ in zone, so the owner of a shared
                // node decides its value. Block (3, 0, 0) is element 4 and gets 1 + 3 % 4 = 4, the
                // zone without a law.
                vd::iprop(e) = 1 + (i + 2 * j + k) % 4;
                if ((i + j + k) % 7 == 0) vd::inactive(e) = 1;
            }
    vd::elev.allocate(vd::nn);
    vd::hnew.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) {
        vd::elev(n) = 0.1 * ((n - 1) / ((nx + 1) * (ny + 1)));
        // Heads run from -1.2 to 0, so some lie below the table's first row at -1 and the clamped
        // branch is compared as well.
        vd::hnew(n) = -1.2 * std::abs(std::sin(0.37 * n));
    }
    vd::satpm.allocate(vd::ne);
    vd::satpm_nod.allocate(vd::nn);
    vd::pseudo_soil_min_sat = 0.01;
    struct Result {
        std::vector<double> elem, nod;
        double ds = 0.0;
        int at = 0;
    };
    // Both runs must begin with the same old saturations and maximum, because compute_sat changes
    // them and the result depends on them. The thread count goes back to 1 so that later tests are
    // not affected.
    const auto run = [](int threads) {
        vd::numthread = threads;
        vd::satpm.fill(-1.0);
        for (int n = 1; n <= vd::nn; ++n) vd::satpm_nod(n) = 0.5 + 0.4 * std::cos(0.11 * n);
        vd::ds_max = -1.0e30;
        vd::i_ds_max = 0;
        tnw::compute_sat();
        vd::numthread = 1;
        Result r{{}, {}, vd::ds_max, vd::i_ds_max};
        for (int k = 1; k <= vd::ne; ++k) r.elem.push_back(vd::satpm(k));
        for (int n = 1; n <= vd::nn; ++n) r.nod.push_back(vd::satpm_nod(n));
        return r;
    };
    // Compares bytes rather than values within a tolerance, so even a last-digit difference from
    // another order of summation fails.
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    vd::mprops_unsat_type = {3, 2, 1, 0};
    const Result one = run(1), four = run(4);
    // Every element of a node-wise law has the mean of its own zone's law at its nodes, whichever
    // element computed a shared node's value.
    const auto law = [](int zone, double p) {
        double sw = 0.0, kr = 0.0;
        if (zone == 1) {
            tnw::unsat_function(p, sw, kr, 0.0, 0.1, 0.9, 2.0, 1.8, 1.0 - 1.0 / 1.8, 1.0, 0.5, 0, 0.0);
        } else {
            // Takes the first two rows of the zone 2 column, which lie next to each other because
            // the first index runs fastest; the third row is filler.
            const std::span<const double> pw(&vd::pstab_pw(1, 2), 2), s(&vd::pstab_sw(1, 2), 2);
            tnw::utilsmod::interptabler8(2, pw, s, p, sw);
        }
        return sw;
    };
    for (int k = 1; k <= vd::ne; ++k) {
        const int zone = vd::iprop(k);
        // Zone 3 works on the element head rather than node by node, and zone 4 has no law, so
        // neither has a mean of nodal values to compare.
        if (zone > 2) continue;
        double sum = 0.0;
        for (int c = 1; c <= 8; ++c) sum += law(zone, vd::hnew(vd::in(c, k)));
        EXPECT_EQ(one.elem[static_cast<std::size_t>(k - 1)], sum / 8) << k;
    }
    EXPECT_TRUE(same(one.elem, four.elem));
    EXPECT_TRUE(same(one.nod, four.nod));
    EXPECT_EQ(std::memcmp(&one.ds, &four.ds, sizeof(double)), 0);
    EXPECT_EQ(one.at, four.at);
    EXPECT_EQ(one.elem[3], -1.0);  // zone 4: left alone

    vd::iprop.fill(1);
    vd::hnew.fill(-0.5);
    vd::satpm_nod.fill(0.5);
    vd::inactive.fill(0);
    // Layers count 256 blocks, so this is 5 * 256 + 3 = 1283. Its corners 1..4 also belong to the
    // layer below and corner 5 to the block before it, all inactive and earlier. Corner 6, node
    // 1738, is the first one it computes itself, so it must win the tie.
    const int first_active = 5 * nx * ny + 3;  // block (2, 0, 5): its corner 5 is in block (1, 0, 5)
    for (int k = 1; k < first_active; ++k) vd::inactive(k) = 1;
    for (const int threads : {1, 4}) {
        vd::numthread = threads;
        // Without this refill the second run would start from the finished saturations and every
        // change would be 0.
        vd::satpm_nod.fill(0.5);
        vd::ds_max = -1.0e30;
        tnw::compute_sat();
        vd::numthread = 1;
        EXPECT_EQ(vd::i_ds_max, vd::in(6, first_active)) << threads;
    }
}

// Fracture elements 1 (triangle of nodes 1, 2, 3) and 2 (quadrilateral 2, 3, 5, 4) of zone 1, a
// pseudo-soil with S = 1 - h / (-2) between -2 and 0.
class Fractures : public ::testing::Test {
  protected:
    // Heads 1..5 are those of the porous-medium nodes and 6..10 those of separate fracture
    // unknowns. The fourth node of element 1 is 0, which marks it as a triangle.
    void SetUp() override {
        vd::nn = 5;
        vd::nfe = 2;
        vd::nnfrac = 5;
        vd::frac_s = 6;
        vd::inf.allocate(4, 2);
        const int nodes[2][4] = {{1, 2, 3, 0}, {2, 3, 5, 4}};
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 4; ++j) vd::inf(j, k) = nodes[k - 1][j - 1];
        vd::ifrac_id_elem = {1, 1};
        vd::link_pm2frac.allocate(5);
        for (int n = 1; n <= 5; ++n) vd::link_pm2frac(n) = 5 + n;
        vd::wang_naram = false;
        vd::fprops_unsat_type = {1};
        vd::trans_pressf = {-2.0};
        vd::pseudo_soil_min_sat = 0.001;
        vd::hnew.allocate(10);
        vd::satfrac.allocate(2);
        vd::satfrac_nod.allocate(5);
        vd::echo_to_output = false;
    }
};

// Scheme 0 reads the fracture heads at the node numbers and scheme 1 through link_pm2frac. The
// unused half of hnew stays 0 and would give S = 1, so reading the wrong half fails. The
// quadrilateral's mean is (-0.4 - 0.6 - 1.0 - 0.8) / 4 = -0.7, giving 0.65.
TEST_F(Fractures, TriangleAndQuadrilateralFromTheirOwnUnknowns) {
    const double pm[5] = {-0.2, -0.4, -0.6, -0.8, -1.0};
    for (int scheme : {0, 1}) {
        vd::frac_scheme = scheme;
        vd::hnew.fill(0.0);
        for (int n = 1; n <= 5; ++n) vd::hnew(scheme == 1 ? 5 + n : n) = pm[n - 1];
        tnw::compute_satf(0);
        EXPECT_DOUBLE_EQ(vd::satfrac(1), 1.0 - 0.4 / 2.0) << scheme;  // mean of three heads
        EXPECT_DOUBLE_EQ(vd::satfrac(2), 1.0 - 0.7 / 2.0) << scheme;  // mean of four
        for (int n = 1; n <= 5; ++n) EXPECT_DOUBLE_EQ(vd::satfrac_nod(n), 1.0 + pm[n - 1] / 2.0) << n;
    }
}

// The echo needs both a non-zero mode and echo_to_output, so of the three calls only the middle
// one prints and the listing holds a single block. The head -1.9 gives S = 1 - 0.95 = 0.05, which
// is below 0.1 and therefore printed with an exponent.
TEST(FractureEcho, ListingLinesFourPairsToALine) {
    TempDir dir;
    vd::nfe = 5;
    vd::nn = 3;
    vd::frac_s = 4;
    vd::frac_scheme = 0;
    vd::inf.allocate(4, 5);
    vd::inf.fill(0);
    for (int k = 1; k <= 5; ++k) {
        vd::inf(1, k) = 1;
        vd::inf(2, k) = 2;
        vd::inf(3, k) = 3;
    }
    vd::link_pm2frac = {4, 5, 6};
    vd::ifrac_id_elem = {1, 1, 1, 1, 1};
    vd::fprops_unsat_type = {1};
    vd::trans_pressf = {-2.0};
    vd::hnew = {-1.9, -1.9, -1.9};
    vd::satfrac.allocate(5);
    vd::satfrac_nod.allocate(3);
    vd::ilst = 1201;
    ASSERT_EQ(tnw::rt::open(vd::ilst, "lst.txt", {}), 0);
    vd::echo_to_output = true;
    tnw::compute_satf(0);  // mode 0: no echo
    tnw::compute_satf(1);
    vd::echo_to_output = false;
    tnw::compute_satf(1);
    tnw::rt::close(vd::ilst);
    const std::string want =
        "\nComputed saturations\n---------------------\n\n     Fracture - swf\n\n"
        "     1  5.00000E-02     2  5.00000E-02     3  5.00000E-02     4  5.00000E-02\n"
        "     5  5.00000E-02\n";
    EXPECT_EQ(dir.read("lst.txt"), want);
    // S = 0.5 lies in the fixed-point range of the number format, which leaves four blanks where
    // the exponent would stand; the search string includes them.
    vd::hnew = {-1.0, -1.0, -1.0};
    tnw::rt::open(vd::ilst, "lst2.txt", {});
    vd::echo_to_output = true;
    vd::nfe = 1;
    tnw::compute_satf(1);
    tnw::rt::close(vd::ilst);
    EXPECT_NE(dir.read("lst2.txt").find("     1  0.50000    \n"), std::string::npos);
}

}  // namespace

namespace {

// Ten elements over one set of nodes (heads 0 and -0.5), zone 1 van Genuchten.
class ElementFiles : public ::testing::Test {
  protected:
    // The two kp switches turn the relative permeability and saturation files on. The two ip
    // counters hold the last file number and are raised before writing, so the next files are 5
    // and 1.
    void SetUp() override {
        vd::tetra = vd::tetramesh = vd::dual_continuum = false;
        vd::saturated = false;
        vd::nn = 8;
        vd::ne = 10;
        vd::nln = 8;
        vd::in.allocate(8, 10);
        for (int e = 1; e <= 10; ++e)
            for (int j = 1; j <= 8; ++j) vd::in(j, e) = j;
        vd::iprop.allocate(10);
        vd::iprop.fill(1);
        vd::mprops_unsat_type = {3};
        vd::aentry = {0.0};
        vd::swr = {0.1};
        vd::swrmin = {0.9};
        vd::alpha = {2.0};
        vd::beta = {1.8};
        vd::gamma = {1.0 - 1.0 / 1.8};
        vd::expn = {1.0};
        vd::pore_connect = {0.5};
        vd::unsat_functype = {0};
        vd::krwmin = {0.0};
        vd::hnew = {0.0, -0.5, 0.0, -0.5, 0.0, -0.5, 0.0, -0.5};
        vd::hold = vd::hnew;
        vd::prefix = "case";
        vd::kpkrw_elem = 1;
        vd::kpsw_elem = 1;
        vd::ipkrw_elem = 4;
        vd::ipsw_elem = 0;
        vd::idbg = 1301;
    }

    // Reads a file that holds one Fortran unformatted record: a 4-byte length, n doubles and the
    // length again, so 80 values take 648 bytes. A file of the wrong size fails the check and
    // yields zeros instead of being copied out of bounds.
    static std::vector<double> record(const std::string& text, int n) {
        EXPECT_EQ(text.size(), static_cast<std::size_t>(8 * n + 8));
        std::int32_t len = 0;
        std::memcpy(&len, text.data(), 4);
        EXPECT_EQ(len, 8 * n);
        std::vector<double> v(static_cast<std::size_t>(n));
        if (text.size() == static_cast<std::size_t>(8 * n + 8)) std::memcpy(v.data(), text.data() + 4, 8 * n);
        return v;
    }
};

TEST_F(ElementFiles, RecordsPerNodeOfEveryElementWithTheirDebugEcho) {
    TempDir dir;
    ASSERT_EQ(tnw::rt::open(vd::idbg, "dbg.txt", {}), 0);
    tnw::output_krw_sw_elem();
    tnw::rt::close(vd::idbg);
    EXPECT_EQ(vd::ipkrw_elem, 5);
    EXPECT_EQ(vd::ipsw_elem, 1);
    const std::string kname = "caseo.krw_pm." + vd::outputtimeindex(5);
    const std::string sname = "caseo.sw_pm." + vd::outputtimeindex(1);
    const auto kr = record(dir.read(kname), 80);
    const auto sw = record(dir.read(sname), 80);
    double s5 = 0.0, k5 = 0.0;
    tnw::unsat_function(-0.5, s5, k5, 0.0, 0.1, 0.9, 2.0, 1.8, 1.0 - 1.0 / 1.8, 1.0, 0.5, 0, 0.0);
    // Index k counts from 0, so odd k are the even nodes with head -0.5; the others have head 0
    // and are fully saturated with relative permeability 1.
    for (std::size_t k = 0; k < kr.size(); ++k) {
        EXPECT_DOUBLE_EQ(sw[k], k % 2 ? s5 : 1.0) << k;
        EXPECT_DOUBLE_EQ(kr[k], k % 2 ? k5 : 1.0) << k;
    }
    const std::string dbg = dir.read("dbg.txt");
    EXPECT_EQ(dbg.rfind(" Write file prefixo.krw_pm." + kname + "\n", 0), 0u);
    // Four fields of 14 characters and the line end make the 57 characters of the first value
    // line.
    const std::string first = dbg.substr(dbg.find('\n') + 1, 57);
    EXPECT_EQ(first, tnw::rt::fmt("(4d14.5)", 1.0, k5, 1.0, k5) + "\n");
    EXPECT_NE(dbg.find(" Write file prefixo.sw_pm." + sname + "\n"), std::string::npos);
    // 80 values four to a line, two files.
    EXPECT_EQ(std::count(dbg.begin(), dbg.end(), '\n'), 2 * (1 + 20));
}

TEST_F(ElementFiles, TetrahedraFourValuesEachOverTheWholeSplit) {
    TempDir dir;
    ASSERT_EQ(tnw::rt::open(vd::idbg, "dbg.txt", {}), 0);
    // With the saturation file switched off, only the relative permeability counter moves in this
    // test.
    vd::kpsw_elem = 0;
    vd::tetra = true;
    vd::tetramesh = true;
    vd::nln = 4;
    tnw::output_krw_sw_elem();
    // In a mesh of tetrahedra the elements themselves have four nodes: 10 * 4 = 40 values.
    record(dir.read("caseo.krw_pm." + vd::outputtimeindex(5)), 40);
    // A split of blocks: six tetrahedra per element, all visited with the parent's zone.
    vd::tetramesh = false;
    vd::nln = 8;
    vd::ne = 2;
    vd::netet = 12;
    vd::intet.allocate(4, 12);
    for (int t = 1; t <= 12; ++t)
        for (int j = 1; j <= 4; ++j) vd::intet(j, t) = j;
    tnw::output_krw_sw_elem();
    // In a split mesh the tetrahedra are counted, not the two blocks: 12 * 4 = 48 values, in file
    // number 6.
    record(dir.read("caseo.krw_pm." + vd::outputtimeindex(6)), 48);
    tnw::rt::close(vd::idbg);
    vd::tetra = false;
    // A saturated run writes nothing.
    vd::saturated = true;
    tnw::output_krw_sw_elem();
    // The counter still stands at the last file written, so the saturated call returned before
    // raising it.
    EXPECT_EQ(vd::ipkrw_elem, 6);
}

}  // namespace

namespace {

// The call with the echo off must leave no trace, as the whole listing is compared. Dual elements
// of zone 0 are skipped, so their filler value 9.0 never appears and the numbering jumps from 1 to
// 3. Values are shown with five significant digits, such as 0.12346 for 0.123456, and with an
// exponent below 0.1.
TEST(SaturationEcho, FourToALineThenOneDualElementPerLine) {
    TempDir dir;
    vd::ne = 5;
    vd::satpm = {1.0, 0.5, 0.05, 0.123456, 1.0e-5};
    vd::satpmd = {0.25, 9.0, 0.75, 9.0, 9.0};
    vd::iprop_dual = {1, 0, 2, 0, 0};
    vd::dual_continuum = true;
    vd::ilst = 1201;
    ASSERT_EQ(tnw::rt::open(vd::ilst, "lst.txt", {}), 0);
    vd::echo_to_output = false;
    tnw::output_sat();
    vd::echo_to_output = true;
    tnw::output_sat();
    tnw::rt::close(vd::ilst);
    const std::string want =
        "\nComputed saturations\n---------------------\n\n     Element - sw\n\n"
        "     1   1.0000         2  0.50000         3  5.00000E-02     4  0.12346    \n"
        "     5  1.00000E-05\n"
        "\nComputed saturations dual continuum\n------------------------------------\n\n     Element - sw\n\n"
        "     1  0.25000    \n"
        "     3  0.75000    \n";
    EXPECT_EQ(dir.read("lst.txt"), want);
}

}  // namespace
