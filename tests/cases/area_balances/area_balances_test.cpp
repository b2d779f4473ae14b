// Tracked areas, a fluid-volume set and overland areas of one run, against the run's whole-model
// balance.
//
// The model: a variably saturated box of 3 x 2 unit columns and three node sheets (ground at
// z = 2) under a pond 5 cm deep on a dual-node overland domain; rain on the whole land surface, a
// head of 1 held at the bottom of the west node line (x = 0), and a flux fed through the east side
// of the lower layer (x = 3). Three transient steps of 0.1, assembled and solved on two threads.
// On it:
// - two tracked areas that split the surface nodes, "west" (x <= 1) and "east" (x >= 2), every
//   sheet shown;
// - one layered fluid-volume set "all" over every element;
// - two overland areas that tile the surface columns, "left" (the first column line) and "right"
//   (the other two), over both element layers.
//
// Tolerances. The Newton loop is left to stop on its residual test only (no update test): at the
// final heads the residual of every row that no condition holds is at most kRes = 1e-12 (model
// volume per time). A tracked-area row's balance error is the sum of the residuals of the row's
// unknowns inside the area (a held unknown's flux is its residual), so it stays within 6 kRes (six
// nodes per sheet or surface row and area), and the whole model's NET1 - NET2 within its 48
// unknowns times kRes. Everything else compared here is the same sum formed twice from the same
// element terms at the same heads (storage, volumes, exchange, the rain on the same faces, the
// boundary fluxes of the same pass): only the 11 printed digits of each value part them, 1e-10 of
// the magnitudes summed. The rows' errors and the model's NET1 - NET2 are both sums of the same
// residuals: they part only by the round-off of forming each row's I + O - S from about a dozen
// terms, all below 1 here (8 rows x 12 terms x epsilon).
//
// Run alone: ctest -R AreaBalances (from the build folder).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kSteps = 3, kSheets = 3, kUnknowns = 48;
constexpr double kDt = 0.1, kRain = 1.0e-2, kFeed = 5.0e-3, kPond = 2.05, kSink = 1.0;
constexpr double kRes = 1.0e-12;
// The part of a sum of printed values that their rounding may leave: 1e-10 of their magnitudes.
constexpr double kPrinted = 1.0e-10;
constexpr double kRowRoundoff = 8 * 12 * std::numeric_limits<double>::epsilon();

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

CaseModel area_box() {
    ponded_box(4, 3, kSheets);
    even_steps(kSteps, kDt);
    vd::delnewt = 0.0, vd::resnewt = kRes, vd::maxnewt = 60;
    vd::hold.fill(kPond);
    for (int n = 1; n <= vd::nn; ++n)
        if (vd::x(n) == 0.0) vd::hold(n) = kSink;
    // The stored volumes of the balance (its soil balance file, no depths).
    vd::soil_water_balance = true;
    vd::swb_ndepths = 0;
    readerstate::outputcatalogue = true;

    // 2-D nodes x fastest: node i + 4 j + 1 at (i, j); columns i + 3 j + 1.
    two_tracked_areas("west", 0x333, "east", 0xCCC, kSheets);

    namespace fv = fluidvolumemod;
    fv::nvol = 1;
    fv::idname.allocate(1);
    fv::idname(1) = "all";
    fv::layered.allocate(1);
    fv::layered(1) = 1;
    fv::active.allocate(1, 1);
    fv::active(1, 1) = (1 << vd::ne) - 1;

    vd::nareas_mb = 2;
    vd::areaid_mb.allocate(2);
    vd::areaid_mb(1) = "left", vd::areaid_mb(2) = "right";
    vd::layerstart_mb.allocate(2);
    vd::layerstart_mb.fill(1);
    vd::layerend_mb.allocate(2);
    vd::layerend_mb.fill(kSheets - 1);
    vd::iselectarea_mb.allocate(1, 2);
    vd::iselectarea_mb(1, 1) = 0b001001, vd::iselectarea_mb(1, 2) = 0b110110;

    // Top faces of the upper layer (elements 7-12), east faces of the lower one (3 and 6).
    std::vector<std::pair<int, int>> land;
    for (int e = 7; e <= 12; ++e) land.push_back({e, 2});
    writefaceset("a", "land", land);
    writefaceset("a", "east", {{3, 6}, {6, 6}});
    BcCondition rain = held_condition("rain", 12, "land", kRain);
    rain.domain = 4;
    CaseModel m;
    m.nodesets = {{"sink", {1, 5, 9}}};
    m.conditions = {rain, held_condition("feed", 10, "east", kFeed),
                    held_condition("sink", 1, "sink", kSink)};
    return m;
}

// Adds v to sum and its magnitude to size.
struct Sum {
    double sum = 0.0, size = 0.0;
    void add(double v) {
        sum += v;
        size += std::fabs(v);
    }
};

void expect_printed(const Sum& s, double value, const char* what) {
    EXPECT_NEAR(s.sum, value, kPrinted * (s.size + std::fabs(value))) << what;
}

TEST(AreaBalances, AreasVolumeSetAndOverlandAreasAddUpToTheWholeModelBalance) {
    TempDir dir;
    write_case(area_box);
    use_threads(2);
    const ChildResult r = run_program(TNW_BINARY);
    const std::string lst = dir.read("ao.lst");
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out << r.err << lst.substr(lst.size() > 6000 ? lst.size() - 6000 : 0);

    const Series wb = read_series("ao.water_balance.dat");
    ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kSteps)) << dir.read("ao.water_balance.dat");
    const auto net1 = wb.column("NET1 Sources/Sinks"), net2 = wb.column("NET2 Accumulation"),
               err = wb.column("ERROR (NET1-NET2)"), pm = wb.column("PM"), olf = wb.column("Overland"),
               rain = wb.column("rain"), feed = wb.column("feed"), sink = wb.column("sink"),
               olf2pm = wb.column("Olf2PM"), pm2olf = wb.column("PM2Olf");
    const Series soil = read_series("ao.soil_balance.dat");
    ASSERT_EQ(soil.rows.size(), static_cast<std::size_t>(kSteps)) << dir.read("ao.soil_balance.dat");
    const auto stored_pm = soil.column("Total PM"), stored_olf = soil.column("Surface");
    for (int s = 0; s < kSteps; ++s) {
        SCOPED_TRACE(s + 1);
        // The case itself: the rain and the feed enter, the held head drains, the pond is wet.
        EXPECT_NEAR(rain[s], 6.0 * kRain, 1e-12);
        EXPECT_NEAR(feed[s], 2.0 * kFeed, 1e-12);
        EXPECT_LT(sink[s], 0.0);
        EXPECT_GT(stored_olf[s], 0.0);
        EXPECT_LT(std::fabs(err[s]), kUnknowns * kRes) << "NET1 " << net1[s] << " NET2 " << net2[s];
    }

    // Tracked areas, per step summed over both: storage of the sheets and of the surface water;
    // the boundary and rain terms; the volumes; the surface water's exchange; the errors.
    struct Totals {
        Sum pm, olf, sources, pmvol, olfvol, exchange, error, lateral_pm, lateral_olf;
    };
    std::vector<Totals> tracked(kSteps);
    double plan = 0.0;
    for (const char* area : {"west", "east"}) {
        SCOPED_TRACE(area);
        const std::string file = std::string("ao.nodal_fluid_mass_balance.") + area + ".dat";
        const std::string text = dir.read(file);
        const std::string cv = "\n# Polygon control volume area: ";
        ASSERT_TRUE(contains(text, cv)) << text;
        plan += std::stod(text.substr(text.find(cv) + cv.size()));
        const Series t = read_series(file);
        ASSERT_EQ(t.rows.size(), static_cast<std::size_t>(kSteps)) << text;
        const auto p = t.column("Precipitation"), aet = t.column("Total_AET");
        for (int s = 0; s < kSteps; ++s) {
            tracked[s].sources.add(p[s]);
            tracked[s].sources.add(aet[s]);
            EXPECT_EQ(aet[s], 0.0);
        }
        for (int row = 1; row <= kSheets + 1; ++row) {
            const bool surface = row > kSheets;
            const std::string pre = surface ? "Olf_" : "", lab = surface ? "" : std::to_string(row);
            const auto st = t.column(pre + "S" + lab), in = t.column(pre + "BC+" + lab),
                       out = t.column(pre + "BC-" + lab), er = t.column(pre + "Error" + lab),
                       vol = t.column(pre + "Volume" + lab), qin = t.column(pre + "QH+" + lab),
                       qout = t.column(pre + "QH-" + lab);
            for (int s = 0; s < kSteps; ++s) {
                SCOPED_TRACE("step " + std::to_string(s + 1) + " row " + std::to_string(row));
                (surface ? tracked[s].olf : tracked[s].pm).add(st[s]);
                (surface ? tracked[s].olfvol : tracked[s].pmvol).add(vol[s]);
                tracked[s].sources.add(in[s]);
                tracked[s].sources.add(out[s]);
                tracked[s].error.add(er[s]);
                (surface ? tracked[s].lateral_olf : tracked[s].lateral_pm).add(qin[s]);
                (surface ? tracked[s].lateral_olf : tracked[s].lateral_pm).add(qout[s]);
                EXPECT_LT(std::fabs(er[s]), 6.0 * kRes);
            }
        }
        const auto xin = t.column("Olf_QVPM+"), xout = t.column("Olf_QVPM-");
        for (int s = 0; s < kSteps; ++s) {
            tracked[s].exchange.add(xin[s]);
            tracked[s].exchange.add(xout[s]);
        }
    }
    // Each area holds the shares of its nodes of the 3 x 2 land surface.
    EXPECT_NEAR(plan, 6.0, 1e-12);
    for (int s = 0; s < kSteps; ++s) {
        SCOPED_TRACE(s + 1);
        const Totals& t = tracked[s];
        expect_printed(t.pm, pm[s], "sheet storage against PM");
        expect_printed(t.olf, olf[s], "surface storage against Overland");
        expect_printed(t.sources, net1[s], "BC+, BC- and precipitation against NET1");
        expect_printed(t.pmvol, stored_pm[s], "sheet volumes against the stored porous-medium volume");
        expect_printed(t.olfvol, stored_olf[s], "surface volumes against the stored surface water");
        // Into the surface water from below, as the balance's exchange totals give it.
        expect_printed(t.exchange, -(olf2pm[s] + pm2olf[s]), "surface exchange against Olf2PM and PM2Olf");
        // The rows' errors share out the model's error.
        EXPECT_NEAR(t.error.sum, err[s], kRowRoundoff);
        // What one area gives across the split the other takes: in the surface row, and over the
        // sheets together (a pair of nodes on two sheets books its flow to the sheet of each
        // area's node, so single sheets need not cancel).
        expect_printed(t.lateral_olf, 0.0, "surface lateral flows");
        expect_printed(t.lateral_pm, 0.0, "sheet lateral flows");
    }

    // The volume set over the whole mesh: each layer, then the porous medium, the surface water
    // and their total.
    const Series fvs = read_series("ao.fluid_volume.all.dat");
    ASSERT_EQ(fvs.rows.size(), static_cast<std::size_t>(kSteps)) << dir.read("ao.fluid_volume.all.dat");
    EXPECT_EQ(fvs.names, (std::vector<std::string>{"Time", "Surface", "PM2", "PM1", "Total PM", "Total"}));
    const auto layer2 = fvs.column("PM2"), layer1 = fvs.column("PM1"), set_pm = fvs.column("Total PM"),
               set_olf = fvs.column("Surface"), set_total = fvs.column("Total");
    for (int s = 0; s < kSteps; ++s) {
        SCOPED_TRACE(s + 1);
        EXPECT_NEAR(set_pm[s], stored_pm[s], kPrinted * stored_pm[s]);
        EXPECT_NEAR(layer1[s] + layer2[s], set_pm[s], kPrinted * set_pm[s]);
        EXPECT_NEAR(set_olf[s], stored_olf[s], kPrinted * stored_olf[s]);
        EXPECT_NEAR(set_total[s], stored_pm[s] + stored_olf[s], kPrinted * set_total[s]);
    }

    // Overland areas, per step summed over both: the rain, the storage of every row, the volumes
    // of each layer and of the surface water, and the surface water's exchange.
    struct AreaTotals {
        Sum precip, storage, layer1, layer2, surface, exchange;
    };
    std::vector<AreaTotals> areas(kSteps);
    for (const char* area : {"left", "right"}) {
        SCOPED_TRACE(area);
        const std::string file = std::string("ao.fluid_mass_balance.") + area + ".dat";
        const Series t = read_series(file);
        ASSERT_EQ(t.rows.size(), static_cast<std::size_t>(kSteps)) << dir.read(file);
        ASSERT_EQ(t.names.size(), 3u + 7u * kSheets);
        const auto p = t.column("Precipitation"), v1 = t.column("Vol1"), v2 = t.column("Vol2"),
                   v3 = t.column("Vol3"), qin = t.column("QV+3"), qout = t.column("QV-3");
        for (int s = 0; s < kSteps; ++s) {
            areas[s].precip.add(p[s]);
            areas[s].layer1.add(v1[s]);
            areas[s].layer2.add(v2[s]);
            areas[s].surface.add(v3[s]);
            areas[s].exchange.add(qin[s]);
            areas[s].exchange.add(qout[s]);
        }
        for (int row = 1; row <= kSheets; ++row) {
            const auto st = t.column("S" + std::to_string(row));
            for (int s = 0; s < kSteps; ++s) areas[s].storage.add(st[s]);
        }
    }
    for (int s = 0; s < kSteps; ++s) {
        SCOPED_TRACE(s + 1);
        const AreaTotals& a = areas[s];
        expect_printed(a.precip, rain[s], "precipitation against the rain");
        expect_printed(a.storage, pm[s] + olf[s], "storage against NET2's domains");
        expect_printed(a.layer1, layer1[s], "layer 1 against the volume set");
        expect_printed(a.layer2, layer2[s], "layer 2 against the volume set");
        Sum pmvol = a.layer1;
        pmvol.add(a.layer2.sum);
        expect_printed(pmvol, stored_pm[s], "layers against the stored porous-medium volume");
        expect_printed(a.surface, stored_olf[s], "surface row against the stored surface water");
        expect_printed(a.exchange, -(olf2pm[s] + pm2olf[s]), "surface exchange against Olf2PM and PM2Olf");
    }

    // The catalogue names the tracked-area and volume-set files as ordered point data.
    const std::string catalogue = dir.read("ao.tnw_output_files.txt");
    for (const char* line : {"ao.nodal_fluid_mass_balance.west.dat,plot ascii,ordered,point\n",
                             "ao.nodal_fluid_mass_balance.east.dat,plot ascii,ordered,point\n",
                             "ao.fluid_volume.all.dat,plot ascii,ordered,point\n"})
        EXPECT_TRUE(contains(catalogue, line)) << line << catalogue;
}

}  // namespace
}  // namespace tnw
