// Rows of the fluid entering a volume, of the overland-area balances and of the fluid volumes of
// element sets, and the travel-time boundary bookkeeping.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "traveltime_flags.h"
#include "velmora/balance/fluid_entering_volume.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/balance/mbalolfareas.h"
#include "velmora/bc/traveltime_bookkeeping.h"
#include "velmora/flow/element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace fv = fluidvolumemod;

// The pending row of a buffer.
std::string pending(const filebuffermod::FileBuffer& b) {
    return b.buf.substr(0, static_cast<std::size_t>(b.pos - 1));
}

std::string field(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%20.10E", v);
    std::string t(s);
    // Three exponent digits, as the rows write them.
    const auto e = t.find('E');
    return t.substr(1, e) + t.substr(e + 1, 1) + "0" + t.substr(e + 2);
}

TEST(FluidEnteringVolume, SheetLayerAndPlainVolumesWithTheDomainsInOrder) {
    vd::nz = 3;
    vd::n_fvol = 3;
    vd::sim_time = 2.0;
    vd::fvolbysheet = {1, 0, 0};
    vd::fvolbylayer = {0, 1, 0};
    vd::fluid_slice_mat.allocate(3, 7);
    vd::fluid_slice_mat_neg.allocate(3, 7);
    vd::fluid_slice_layer_pm.allocate(3, 3);
    vd::fluid_slice_layer_pm_neg.allocate(3, 3);
    for (int k = 1; k <= 3; ++k) {
        for (int m = 1; m <= 7; ++m) {
            vd::fluid_slice_mat(k, m) = m;
            vd::fluid_slice_mat_neg(k, m) = -0.5 * m;
        }
        for (int l = 1; l <= 3; ++l) {
            vd::fluid_slice_layer_pm(k, l) = 10.0 * l;
            vd::fluid_slice_layer_pm_neg(k, l) = -10.0 * l;
        }
    }
    vd::dual_continuum = vd::fractures = vd::tilesexist = false;
    vd::overland_flow = vd::channelsexist = vd::wellsexist = true;
    vd::slicefluxbuf.allocate(3);
    for (int k = 1; k <= 3; ++k) vd::slicefluxbuf(k).openfilebuf(99);
    fluid_entering_volume();
    // Overland (4), channels (5) before wells (6); the total counts every column, 28 - 14.
    const std::string domains =
        field(4) + field(-2) + field(5) + field(-2.5) + field(6) + field(-3) + field(14);
    const std::string time = " 2.000000000000000E+000";
    EXPECT_EQ(pending(vd::slicefluxbuf(1)),
              time + field(10) + field(-10) + field(20) + field(-20) + field(30) + field(-30) + domains);
    EXPECT_EQ(pending(vd::slicefluxbuf(2)), time + field(10) + field(-10) + field(20) + field(-20) + domains);
    EXPECT_EQ(pending(vd::slicefluxbuf(3)), time + field(1) + field(-0.5) + domains);
    // The buffers stand on a unit that is not open: none is left for a later flush.
    vd::slicefluxbuf.deallocate();
}

TEST(OverlandAreaRow, LayersOutsideTheRangeAreNoDataTexts) {
    vd::nz = 3;
    vd::nareas_mb = 1;
    vd::sim_time = 1.0;
    vd::layerstart_mb = {2};
    vd::layerend_mb = {2};
    vd::zoned_mbal_precip = {0.5};
    for (auto* a :
         {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos, &vd::zoned_mbal_hflux_neg,
          &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg, &vd::zoned_mbal_volume}) {
        a->allocate(1, 3);
        for (int r = 1; r <= 3; ++r) (*a)(1, r) = r;
    }
    filebuffermod::FileBuffer b;
    b.openfilebuf(99);
    massbalanceolfareasoutput(b, 1);
    std::string seven3, seven2, nodata;
    for (int k = 0; k < 7; ++k) {
        seven3 += field(3);
        seven2 += field(2);
        nodata += "  -9999999999";
    }
    EXPECT_EQ(pending(b), " 1.000000000000000E+000" + field(0.5) + field(6) + seven3 + seven2 + nodata);
}

TEST(OverlandAreaRow, EdgeFlowOfAColumnOutsideTheAreaAndStorageOfItsOwn) {
    // Two unit blocks in x, one layer; the area is column 1 and its nodes, heads 1 - x.
    testing::block_grid({2, 1, 1});
    vd::ne2d = 2;
    testing::element_model();
    vd::inactive.allocate(vd::ne);
    for (int n = 1; n <= vd::nn; ++n) vd::hnew(n) = 1.0 - vd::x(n);
    vd::do_mass_balance = true;
    vd::gomassbalanceselectarea = true;
    vd::nareas_mb = 1;
    vd::layerstart_mb = {1};
    vd::layerend_mb = {1};
    vd::iselectarea_mb.allocate(1, 1);
    vd::iselectarea_mb(1, 1) = 0b01;
    vd::activenodes_mb.allocate(1, 1);
    vd::activenodes_mb(1, 1) = 0b011011;  // 2-D nodes 1, 2, 4, 5
    vd::activeelems_mb = {1, 1};
    for (auto* a :
         {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos, &vd::zoned_mbal_hflux_neg,
          &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg, &vd::zoned_mbal_volume})
        a->allocate(1, 2);
    massbalanceolfareas3d();
    // The edge x = 1 lies inside element 2 (column 2, not in the area): the area loses K A dh / L
    // there, and nothing across x = 0.5 inside its own column.
    EXPECT_NEAR(vd::zoned_mbal_hflux_neg(1, 1), -1.0, 1e-12);
    EXPECT_EQ(vd::zoned_mbal_hflux_pos(1, 1), 0.0);
    EXPECT_NEAR(vd::zoned_mbal_volume(1, 1), 0.25, 1e-12);
    // Heads do not vary in z: the vertical pairs of the area's element cancel.
    EXPECT_NEAR(vd::zoned_mbal_vflux_pos(1, 1) + vd::zoned_mbal_vflux_neg(1, 1), 0.0, 1e-12);
    vd::gomassbalanceselectarea = false;
}

// Fluid volume sets on two unit blocks stacked in z (ne2d 1), saturated, porosity 0.25: set 1
// layered over both, set 2 the top element only.
struct FluidVolumeSets : ::testing::Test {
    FluidVolumeSets() {
        testing::block_grid({1, 1, 2});
        vd::ne2d = 1;
        testing::element_model();
        vd::inactive.allocate(vd::ne);
        vd::do_mass_balance = true;
        vd::impmat = false;
        fv::nvol = 2;
        fv::idname = {"lake", "cap"};
        fv::layered = {1, 0};
        fv::active.allocate(1, 2);
        fv::active(1, 1) = 0b11;
        fv::active(1, 2) = 0b10;
        fv::activeelem = {0b11};
        fv::pmvol.allocate(2, 2);
        fv::olfvol.allocate(0);
        fv::filebuf.allocate(2);
        for (int v = 1; v <= 2; ++v) fv::filebuf(v).openfilebuf(99);
        vd::sim_time = 3.0;
    }
    // The sets and their buffers on a unit that is not open go with the test.
    ~FluidVolumeSets() {
        fv::nvol = 0;
        fv::filebuf.deallocate();
    }
};

TEST_F(FluidVolumeSets, LayeredSetTopFirstThenTotalAndAnElementInTwoSets) {
    fv::fluidvolumedriver();
    EXPECT_FALSE(fv::dofluidvolume);
    const std::string t = " 3.000000000000000E+000";
    EXPECT_EQ(pending(fv::filebuf(1)), t + field(0.25) + field(0.25) + field(0.5));
    EXPECT_EQ(pending(fv::filebuf(2)), t + field(0.25));
    vd::impmat = true;
    fv::pmvol.fill(0.0);
    fv::fluidvolumedriver();
    EXPECT_EQ(pending(fv::filebuf(2)), t + field(0.0));
}

TEST_F(FluidVolumeSets, HeaderWithoutOverlandFlow) {
    testing::TempDir dir;
    vd::prefix = "p";
    vd::appendoutput = false;
    vd::overland_flow = false;
    fv::openfluidvolumefiles();
    for (int v = 1; v <= 2; ++v) rt::close(fv::filebuf(v).unit);
    const std::string a = dir.read("po.fluid_volume.lake.dat");
    EXPECT_EQ(
        a.rfind("TITLE=\"Fluid volume for lake\"\nVARIABLES=\"Time\",\"PM2\",\"PM1\",\"Total PM\"\n", 0), 0u)
        << a;
    EXPECT_NE(a.find("\nZONE T=\"lake\"\n"), std::string::npos) << a;
    const std::string b = dir.read("po.fluid_volume.cap.dat");
    EXPECT_EQ(b.rfind("TITLE=\"Fluid volume for cap\"\nVARIABLES=\"Time\",\"Porous Media\"\n", 0), 0u) << b;
}

using FluidVolumeSetsDeath = FluidVolumeSets;

TEST_F(FluidVolumeSetsDeath, SetNameWithABackslashIsAnInputError) {
    testing::TempDir dir;
    vd::prefix = "p";
    fv::idname = {"ok", "a\\b"};
    EXPECT_EXIT(fv::openfluidvolumefiles(), ::testing::ExitedWithCode(1), "fluid volume set name");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "po.fluid_volume.ok.dat"));
}

// Travel-time lists over four unknowns, one species.
struct TravelTime : ::testing::Test {
    TravelTime() {
        // The lists of an earlier model go; no outflow condition unless the test sets one.
        vd::inout_nodes.deallocate();
        vd::inout_flow.deallocate();
        vd::existbc_freedrainage = vd::existbc_simpledrain = vd::existbc_criticaldepth = false;
        vd::existbc_potentialet = vd::existbc_simpleriver = vd::existbc_tunnel = false;
        vd::existbc_zerodepthgradient = false;
        vd::nunk = 4;
        vd::age_isp = 1;
        vd::cold.allocate(4);
        vd::cold.fill(5.0);
        vd::type3.allocate(4);
        vd::nodtyp_t.allocate(4);
        vd::nfe = 0;
        vd::nbinoutn = vd::nbzage = 0;
        vd::inout_discharge = 0.0;
        vd::travel_time = true;
        vd::mean_age = vd::travel_time_pdf = vd::travel_time_cdf = vd::backward = false;
        vd::find_zero_age_zones = true;
        vd::capture_zone = vd::prod_elmts = false;
        vd::first_timestep = true;
    }
    ~TravelTime() override { testing::notraveltime(); }
};

TEST_F(TravelTime, ListsOfTheFirstAndOfLaterStepsAndTheOutflowKinds) {
    traveltimeinit();
    EXPECT_EQ(vd::cold.vec(), (std::vector<double>{0, 0, 0, 0}));
    ASSERT_TRUE(vd::inout_nodes.allocated());
    // Free drainage and simple drain both take water out of unknown 2: recorded twice, the flux of
    // the later kind kept; inflow through these kinds is not recorded.
    vd::existbc_freedrainage = vd::existbc_simpledrain = true;
    vd::qbc_freedrainage = {0.0, -1.0, 2.0, 0.0};
    vd::qbc_simpledrain = {0.0, -3.0, 0.0, 0.0};
    travel_time_ident();
    EXPECT_EQ(vd::nbinoutn, 2);
    EXPECT_EQ(vd::inout_nodes.vec(), (std::vector<int>{0, 2, 0, 0}));
    EXPECT_EQ(vd::inout_flow(2), 3.0);
    // Backward: outflow nodes become zero-age nodes instead.
    vd::backward = true;
    vd::travel_time_pdf = true;
    travel_time_ident();
    EXPECT_EQ(vd::cold(2), 1.0);
    EXPECT_EQ(vd::nbzage, 2);
    // A later step starts the lists and the counts afresh.
    vd::first_timestep = false;
    traveltimeinit();
    EXPECT_EQ(vd::nbinoutn, 0);
    EXPECT_EQ(vd::nbzage, 0);
    EXPECT_EQ(vd::inout_nodes.vec(), (std::vector<int>{0, 0, 0, 0}));
    vd::existbc_freedrainage = vd::existbc_simpledrain = false;
}

TEST_F(TravelTime, MarkersCaptureZonesAndMeanAge) {
    traveltimeinit();
    // The last marker wins: cumulative over density, mean age over both.
    vd::travel_time_pdf = vd::travel_time_cdf = true;
    ident_age_ic_bc(1, 1, 2.0);
    EXPECT_EQ(vd::cold(1), -2000.0);
    EXPECT_EQ(vd::inout_discharge, 2.0);
    vd::mean_age = true;
    ident_age_ic_bc(1, 3, -1.0);
    EXPECT_EQ(vd::cold(3), -1000.0);
    // Mean age records no in/out node.
    ident_inout_nodes(4, -1.0);
    EXPECT_EQ(vd::nbinoutn, 0);
    // A first-type transport node of a capture-zone run is never marked.
    vd::capture_zone = true;
    vd::nodtyp_t(4) = 1;
    ident_age_ic_bc(1, 4, 1.0);
    EXPECT_EQ(vd::cold(4), 0.0);
    EXPECT_EQ(vd::nbzage, 2);
}

}  // namespace
}  // namespace tnw
