// The per-species series of the balance (CSV node fluxes, threshold volumes, top-soil average,
// mass entering volumes), plume moments, and the set-up checks of their input.
#include "velmora/transport/transport_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "balance_files.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/control/open_files.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/plume_moments.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::linesof;
using tnw::testing::numbers;
// The unit on which the fixture opens its file. Each writer under test finds it in the species 2
// slot of its own unit table, so all rows of one test land in one file in call order.
constexpr int unit = 71;

// Six porous-medium nodes, species 2 of two, time 10 and step 5; no other domain.
struct Series : ::testing::Test {
    // Members are built before the constructor body runs, so the directory exists when the body
    // opens the output file.
    tnw::testing::TempDir dir;
    Series() {
        using namespace vd;
        nn = 6;
        nndual = 0;
        nunk = 6;
        nsptot = 2;
        sim_time = 10.0;
        delta = 5.0;
        for (bool* b : {&dual_continuum, &fractures, &overland_flow, &channelsexist, &wellsexist, &tilesexist,
                        &impmat, &transport})
            *b = false;
        cnew.allocate(12);
        // Species lie one after the other in blocks of nunk, so species 2 at node n is cnew(6 + n)
        // = 6 + n. The expected values below build on this, for example 9 at node 3.
        for (int i = 1; i <= 12; ++i) cnew(i) = i;  // species 2: 7..12
        x.allocate(6);
        y.allocate(6);
        z.allocate(6);
        for (int i = 1; i <= 6; ++i) x(i) = y(i) = z(i) = i;
        tnw::rt::open(unit, "out");
    }
    // Closes the unit before reading, so that the file is complete. Call it once, after the last
    // writer of the test, because the unit is not opened again.
    std::vector<std::string> out() {
        tnw::rt::close(unit);
        return linesof(dir, "out");
    }
};

// Every value names the unknown it came from: the flux of unknown u is -u and its species 2
// concentration is 110 + u. Node 1 has partners 7 and 10, which gives -1, -7, empty, -10 and then
// 111, 117, empty, 120.
TEST_F(Series, CsvValuesInTheHeaderDomainOrderWithEmptyFieldsForNodesWithoutPartner) {
    using namespace vd;
    // Porous medium 1..6, dual 7..8 (nodes 1 and 2), overland 9 (node 2), fractures 10 (node 1).
    nunk = 10;
    // With ten unknowns the species 2 block starts at entry 11, so the six-node array of the
    // fixture would be too short.
    cnew.allocate(20);
    for (int i = 1; i <= 20; ++i) cnew(i) = 100 + i;
    dual_continuum = overland_flow = fractures = true;
    olf_scheme = frac_scheme = 1;
    // A link of 0 means that the node has no partner in that domain. Its field must stay empty but
    // keep its comma, or later columns would shift under the wrong header.
    link_pm2d = {7, 8, 0, 0, 0, 0};
    link_pm2olf = {0, 9, 0, 0, 0, 0};
    link_pm2frac = {10, 0, 0, 0, 0, 0};
    transbcflux.allocate(10, 2);
    for (int u = 1; u <= 10; ++u) transbcflux(u, 2) = -u;
    numcsvfluxoutput = 1;
    csvfluxoutput.allocate(1);
    csvfluxoutput(1).init("set");
    csvfluxoutput(1).pushback(1);
    csvfluxoutput(1).pushback(2);
    iflmcsv.allocate(1, 2);
    iflmcsv(1, 2) = unit;
    tnw::writecsvfluxoutputtrans(2);
    // time, node, x, y, z, then pm, dual, overland, fractures fluxes and concentrations.
    EXPECT_EQ(out(), (std::vector<std::string>{"10,1,1,1,1,-1,-7,,-10,111,117,,120",
                                               "10,2,2,2,2,-2,-8,-9,,112,118,119,"}));
    dual_continuum = overland_flow = fractures = false;
    // The fixture's constructor does not reset this count, so it would carry over into later tests
    // in the same process.
    numcsvfluxoutput = 0;
}

// The chosen nodes 2, 3 and 4 have concentrations 8, 9 and 10 and volumes 20, 30 and 40. Only node
// 4 exceeds the threshold of 9, so the row gives 40 above, 20 + 30 = 50 not above, and 90 in
// total.
TEST_F(Series, ThresholdVolumesAtAndAboveAndWithoutSurfaceNodes) {
    using namespace vd;
    fvolconcthreshsz = 1;
    fvolconcthresh.allocate(1, 2);
    fvolconcthresh(1, 2) = 9.0;  // node 3 is exactly at it
    fvolconcthreshchosen.allocate(1, 1);
    fvolconcthreshchosen.fill(0);
    // The chosen nodes are kept as bits of a single integer, one column per threshold set. The
    // fill with 0 has to come first, since setting a bit leaves the others as they were.
    tnw::bitarraymod::BitWords bits(fvolconcthreshchosen.data(), 1);
    for (int n : {2, 3, 4}) tnw::bitarraymod::bitarrayset2(bits, n);
    vwaternodal.allocate(8);
    for (int i = 1; i <= 8; ++i) vwaternodal(i) = 10 * i;
    ifvolconc.allocate(1, 2);
    ifvolconc(1, 2) = unit;
    tnw::writefluidvolconcthresh(2);  // porous medium only
    overland_flow = true;
    nnolf = 2;
    nnolf_shared = 0;
    olf_scheme = 1;
    // The surface is judged through the porous-medium nodes beneath it. As 5 and 6 are not chosen,
    // the three surface columns show -9999, which tells an empty selection from a volume of 0.
    link_olf2pm = {5, 6};  // neither node chosen
    tnw::writefluidvolconcthresh(2);
    overland_flow = false;
    const auto l = out();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(numbers(l[0]), (std::vector<double>{10, 40, 50, 90}));
    EXPECT_EQ(numbers(l[1]), (std::vector<double>{10, 40, 50, 90, -9999, -9999, -9999}));
    // The parsed numbers cannot show column width or the three-digit exponent, so the text itself
    // is compared too.
    EXPECT_NE(l[1].find("  -9.9990000000E+003  -9.9990000000E+003  -9.9990000000E+003"), std::string::npos);
    fvolconcthreshsz = 0;
}

// The top sheet is the last nn / nz nodes in integer division, and the average is weighted by
// nodal volume. With nz = 2 and node 4 weightless, (2 x 11 + 2 x 12) / 4 = 11.5. When all weights
// are 0 the result is 0, not a division by zero.
TEST_F(Series, TopsoilAverageOverTheLastSheetAndZeroWeights) {
    using namespace vd;
    nz = 4;  // 6 / 4: the last node alone is the top sheet
    nodal_3d_volume.allocate(6);
    nodal_3d_volume.fill(2.0);
    itopavgconc = {0, unit};
    tnw::writetopsoilavgconc(2);
    nz = 2;  // nodes 4..6
    nodal_3d_volume(4) = 0.0;
    tnw::writetopsoilavgconc(2);
    nodal_3d_volume.fill(0.0);
    tnw::writetopsoilavgconc(2);
    const auto l = out();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(numbers(l[0]), (std::vector<double>{10, 12}));
    EXPECT_EQ(numbers(l[1]), (std::vector<double>{10, 11.5}));
    EXPECT_EQ(numbers(l[2]), (std::vector<double>{10, 0}));
}

TEST_F(Series, MassEnteringAVolumeByLayersAndItsCumulativeMass) {
    using namespace vd;
    n_fvol = 1;
    nz = 5;
    nfvol_anodes = {2};
    j_fvola.allocate(1, 2);
    j_fvola(1, 1) = 1;
    j_fvola(1, 2) = 3;
    fvolbysheet = {0};
    fvolbylayer = {1};
    fvollayers.allocate(1, 2);
    fvollayers(1, 1) = 2;
    fvollayers(1, 2) = 3;
    for (auto* a : {&fluid_slice_mat_a, &fluid_slice_mat_a_neg, &fluid_slice_mat_d, &fluid_slice_mat_d_neg}) {
        a->allocate(1, 4);
        a->fill(0.0);
    }
    for (auto* a : {&fluid_slice_layer_pm_a, &fluid_slice_layer_pm_a_neg, &fluid_slice_layer_pm_d,
                    &fluid_slice_layer_pm_d_neg}) {
        a->allocate(1, 5);
        // Each layer value equals its layer number, so the printed columns show which layer they
        // were taken from.
        for (int l = 1; l <= 5; ++l) (*a)(1, l) = l;
    }
    cumulative_mass.allocate(1, 2);
    cumulative_mass.fill(0.0);
    imslice.allocate(1, 2);
    imslice(1, 2) = unit;
    delta = 10.0;
    fluid_slice_mat_a(1, 1) = 3.0;
    // The four parts are summed with their signs: 3 - 1 = 2, and over a step of 10 this adds a
    // mass of 20.
    fluid_slice_mat_d_neg(1, 1) = -1.0;  // rate 2
    tnw::mass_entering_volume(2);
    delta = 5.0;
    // The -1 of the first step is still in place, so the rate is 5 - 1 = 4. Over a step of 5 it
    // adds another 20, which brings the cumulative mass to 40.
    fluid_slice_mat_a(1, 1) = 5.0;  // rate 4
    tnw::mass_entering_volume(2);
    EXPECT_EQ(cumulative_mass(1, 2), 40.0);
    const auto l = out();
    ASSERT_EQ(l.size(), 2u);
    // time, the mean of nodes 1 and 3, layers 1..4 (1 and 4 missing), rate, cumulative.
    const std::string m = "       -9999999999";
    EXPECT_EQ(l[1].substr(0, 43), " 1.000000000000000E+001   8.0000000000E+000");
    // Each layer takes four columns of 18 characters, hence 72 for layer 1. Layers outside the
    // chosen range 2 to 3 print the missing value, so the row keeps its width.
    EXPECT_EQ(l[1].substr(43, 72), m + m + m + m);
    EXPECT_EQ(numbers(l[1].substr(115)), (std::vector<double>{2, 2, 2, 2, 3, 3, 3, 3, -9999999999,
                                                              -9999999999, -9999999999, -9999999999, 4, 40}));
    n_fvol = 0;
}

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test. Each case
// switches off the one before it, otherwise the earlier error would be reported again.
TEST(SeriesInput, ErrorsAtSetUpNameTheItem) {
    using namespace vd;
    nn = 4;
    transport = true;
    outfc = true;
    noutfc = 2;
    ioutfc = {1, 5};
    EXPECT_EXIT(tnw::checktransportseriesinput(), testing::ExitedWithCode(1),
                "Flux output node 5 is outside 1..4");
    outfc = false;
    flux_volume_calc = true;
    n_fvol = 1;
    fvol_name = {"slab"};
    nfvol_anodes = {0};
    EXPECT_EXIT(tnw::checktransportseriesinput(), testing::ExitedWithCode(1),
                "Flux volume slab has no nodes");
    flux_volume_calc = false;
    reporttopsoilavgconc = true;
    nz = 0;
    EXPECT_EXIT(tnw::checktransportseriesinput(), testing::ExitedWithCode(1),
                "Topsoil average concentration");
    reporttopsoilavgconc = false;
    tnw::nodalmassstoragemod::nodalmsobscount = 1;
    tnw::nodalmassstoragemod::nodalms.allocate(1);
    tnw::nodalmassstoragemod::nodalms(1).name = "../up";
    spname.deallocate();
    EXPECT_EXIT(tnw::openfilesmod::checkoutputitemnames(), testing::ExitedWithCode(1),
                "nodal mass storage set");
    tnw::nodalmassstoragemod::nodalmsobscount = 0;
    transport = false;
}

// Plume moments: the orientation cases, a plume along y, and the per-axis moments of points.
TEST(PlumeMoments, PrincipalVariancesAndOrientation) {
    // Second moments with the expected principal variances and the angle in degrees. For 2, 1, 0.5
    // the variances are 1.5 plus and minus sqrt(0.25 + 0.25), and a positive sxy gives a negative
    // angle.
    struct Case {
        double sxx, syy, sxy, l1, l2, angle;
    };
    for (const Case& c :
         {Case{1, 1, 0.5, 1.5, 0.5, -45.0000004}, Case{2, 1, 0.5, 2.2071067812, 0.7928932188, -22.5000002},
          Case{3, 3, 0, 3, 3, 0}, Case{1, 4, 0, 4, 1, -89.9999998}}) {
        tnw::PlumeMoments m;
        m.sxx = c.sxx;
        m.syy = c.syy;
        m.sxy = c.sxy;
        tnw::plumeorientation(m);
        EXPECT_NEAR(m.l1, c.l1, 1e-9);
        EXPECT_NEAR(m.l2, c.l2, 1e-9);
        EXPECT_NEAR(m.angle, c.angle, 1e-6) << c.sxx << " " << c.syy;
    }
}

TEST(PlumeMoments, LineOfMomentsAndNoLineForAnEmptyField) {
    tnw::testing::TempDir dir;
    // Three one-node elements on the x axis in the plane y = 2, z = 0 with c = 1, 1, 2.
    tnw::rt::Array<double> c{1, 1, 2}, x{0, 1, 2}, y{2, 2, 2}, z{0, 0, 0};
    tnw::rt::Array2<int> in(1, 3);
    for (int e = 1; e <= 3; ++e) in(1, e) = e;
    tnw::rt::open(unit, "plume");
    tnw::compute_statistical_plume_props(unit, 1.0, c, 7.0, x, y, z, 3, 1, in);
    c.fill(0.0);
    // A tiny value rather than 0 shows that a field counts as empty below some small total, not
    // just at exactly zero.
    c(1) = 1e-26;
    tnw::compute_statistical_plume_props(unit, 2.0, c, 7.0, x, y, z, 3, 1, in);
    tnw::rt::close(unit);
    const auto l = linesof(dir, "plume");
    ASSERT_EQ(l.size(), 1u);
    const auto v = numbers(l[0]);
    ASSERT_EQ(v.size(), 18u);
    // Concentrations act as weights with sum 4: the mean is (0 + 1 + 2 x 2) / 4 = 1.25 and the
    // variance 2.75 / 4 = 0.6875.
    const double xm = 1.25, var = (1.25 * 1.25 + 0.25 * 0.25 + 2 * 0.75 * 0.75) / 4;
    const double mu3 = (-std::pow(1.25, 3) - std::pow(0.25, 3) + 2 * std::pow(0.75, 3)) / 4;
    const double mu4 = (std::pow(1.25, 4) + std::pow(0.25, 4) + 2 * std::pow(0.75, 4)) / 4;
    EXPECT_EQ(v[1], 7.0);
    EXPECT_NEAR(v[2], xm, 1e-9);
    EXPECT_NEAR(v[3], 2.0, 1e-9);
    EXPECT_NEAR(v[5], var, 1e-9);
    EXPECT_NEAR(v[6], 0.0, 1e-9);
    EXPECT_NEAR(v[9], mu3 / std::pow(var, 1.5), 1e-9);
    // This is the plain fourth-moment ratio; 3 is not subtracted as it would be for excess
    // kurtosis.
    EXPECT_NEAR(v[12], mu4 / (var * var), 1e-9);
    // No spread in y or z: their skewness and kurtosis are 0.
    for (int k : {10, 11, 13, 14}) EXPECT_EQ(v[k], 0.0) << k;
}

}  // namespace
