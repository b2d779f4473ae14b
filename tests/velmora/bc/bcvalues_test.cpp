/*
 * Checks how boundary condition values come out of constant panels, data files, field data,
 * mapping files and rasters. Each test writes small input files, reads the conditions and compares
 * looked-up values with numbers worked out by hand. A lookup runs in a fixed order: set the
 * simulation time, find the active panel, load that panel's data, then ask for an item or a point.
 * The loaded data stay in shared module state between lookups, which is what the tests of
 * rereading and of taking over the next raster rely on.
 */
#include "velmora/bc/bcvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "bcfixture.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "velmora/bc/bcsets.h"

namespace tnw::testing {
namespace {

using namespace bc_data;

// The road every user of a condition takes: active panel, panel data, value at item i.
std::optional<double> valueat(int ibc, double t, int i = 1, double x = 0.0, double y = 0.0, double z = 0.0) {
    // The panel lookup gets the time as an argument but the value lookup does not, so the shared
    // clock has to be set to the same t for interpolation to fit the panel.
    vr_data::sim_time = t;
    const int p = getbctimepanel(ibc, t);
    if (p == 0) return std::nullopt;
    bool skip = false;
    getbcdata(ibc, p, skip);
    if (skip) return std::nullopt;
    double v = 0.0;
    getbcpointvalue(ibc, p, i, x, y, z, v);
    return v;
}

// For conditions that carry a second value. Unlike valueat it treats a missing or skipped panel as
// a test failure. The checks are EXPECT and not ASSERT because an ASSERT cannot be used in a
// function that returns a value.
std::pair<double, double> twovaluesat(int ibc, double t, double x = 0.0, double y = 0.0, double z = 0.0) {
    vr_data::sim_time = t;
    const int p = getbctimepanel(ibc, t);
    EXPECT_NE(p, 0);
    bool skip = false;
    getbcdata(ibc, p, skip);
    EXPECT_FALSE(skip);
    double v = 0.0, v2 = 0.0;
    getbc2pointvalue(ibc, p, 1, x, y, z, v, v2);
    return {v, v2};
}

class BcValueTest : public BcTest {
  protected:
    void SetUp() override {
        BcTest::SetUp();
        writenodeset("run", "top", {10, 11, 12});
        writefaceset("run", "top", {{1, 2}});
    }
    // Every condition gets the same name, so the error texts below name c whichever condition
    // fails. Tests tell conditions apart by their position in the list.
    static BcCondition cond(int type = 1, int source = 1) {
        BcCondition c;
        c.name = "c";
        c.type = type;
        c.source = source;
        c.setname = "top";
        return c;
    }
    // Conditions are numbered from 1 in the order given here; that number is the ibc of the
    // lookups.
    void read(std::vector<BcCondition> cs) {
        BcFile f;
        f.conditions = std::move(cs);
        readfile(f);
    }
};

TEST_F(BcValueTest, ActivePanelOfATime) {
    BcCondition c = cond();
    c.times = {0.0, 10.0, 20.0};
    c.values = {1.0, 2.0, 3.0};
    BcCondition single = cond();
    single.times = {0.0};
    single.values = {1.0};
    // The on interval 5..15 lies inside the panel 0..100, so only the switch can make this
    // condition inactive at 3 or at 15.
    BcCondition switched = cond();
    switched.times = {0.0, 100.0};
    switched.values = {1.0, 1.0};
    switched.onoff.push(5.0, 15.0);
    read({c, single, switched});
    // A panel leaves out its start time and includes its end time: 10.0 still belongs to panel 1,
    // and the very first time belongs to none. Beyond the last time nothing is active.
    const std::pair<double, int> cases[] = {{0.0, 0},       {5.0, 1},  {10.0, 1},
                                            {10.000001, 2}, {20.0, 2}, {20.5, 0}};
    for (const auto& [t, p] : cases) EXPECT_EQ(getbctimepanel(1, t), p) << t;
    // One time alone spans no panel, so the condition is never active.
    EXPECT_EQ(getbctimepanel(2, 0.5), 0);
    EXPECT_EQ(getbctimepanel(3, 3.0), 0);
    EXPECT_EQ(getbctimepanel(3, 10.0), 1);
    // The end of an on interval already counts as off, unlike the end of a panel.
    EXPECT_EQ(getbctimepanel(3, 15.0), 0);
}

TEST_F(BcValueTest, PanelValuesInterpolatedAndScaled) {
    BcCondition a = cond();
    a.times = {0.0, 100.0, 200.0};
    a.values = {10.0, 20.0, 30.0};
    a.interpolate = true;
    // Copies a with its interpolation on, so the middle panel's no-data value is met both as the
    // next panel and as the active one.
    BcCondition gap = a;
    gap.values = {10.0, -99999.0, 30.0};
    BcCondition scaled = a;
    scaled.parameters[10] = 2.0;
    BcCondition table = scaled;
    table.tvscale.push(0.0, 3.0);
    table.tvscale.push(1000.0, 3.0);
    // A total of 8 to be shared among the nodes of the set in proportion to their volumes.
    BcCondition weighted = cond();
    weighted.times = {0.0, 100.0};
    weighted.values = {8.0, 8.0};
    weighted.cvweight = true;
    read({a, gap, scaled, table, weighted});

    // A quarter of the way through the panel: 10 + 0.25 * (20 - 10).
    EXPECT_DOUBLE_EQ(*valueat(1, 25.0), 12.5);
    EXPECT_DOUBLE_EQ(*valueat(1, 100.0), 20.0);
    // The third value belongs to no panel of its own; it serves as the far end of panel 2.
    EXPECT_DOUBLE_EQ(*valueat(1, 150.0), 25.0);
    EXPECT_DOUBLE_EQ(*valueat(2, 25.0), 10.0);  // the next panel holds no data
    EXPECT_FALSE(valueat(2, 150.0));            // a no-data panel is skipped
    EXPECT_DOUBLE_EQ(*valueat(3, 25.0), 25.0);
    EXPECT_DOUBLE_EQ(*valueat(4, 25.0), 37.5);  // the table replaces the constant factor

    vr_data::nodal_3d_volume.allocate(vr_data::nn);
    vr_data::nodal_3d_volume(10) = 1.0;
    vr_data::nodal_3d_volume(11) = 1.0;
    vr_data::nodal_3d_volume(12) = 2.0;
    // The weights come from the nodal volumes, so this must follow filling them. Volumes 1, 1 and
    // 2 give node 12 (item 3) half of the 8 and node 10 a quarter.
    updatebcuniformcvweights();
    EXPECT_DOUBLE_EQ(*valueat(5, 50.0, 3), 4.0);
    EXPECT_DOUBLE_EQ(*valueat(5, 50.0, 1), 2.0);
}

TEST_F(BcValueTest, DataFilesReadOncePerName) {
    writebcdatafile("one.dat", {1.0, 2.0, 3.0}, {10.0, 20.0, 30.0}, {"! header", "   ", "\t! more"});
    writebcdatafile("two.dat", {3.0, 4.0, 5.0}, {30.0, 40.0, 50.0});
    BcCondition c = cond(14, 2);
    c.times = {0.0, 10.0, 20.0};
    c.files = {"one.dat", "two.dat", "none"};
    c.interpolate = true;
    BcCondition shortfile = cond(1, 2);
    shortfile.times = {0.0, 10.0};
    shortfile.files = {"short.dat", "none"};
    writebcdatafile("short.dat", {7.0});
    read({c, shortfile});

    const auto [v, v2] = twovaluesat(1, 5.0);
    EXPECT_DOUBLE_EQ(v, 2.0);
    EXPECT_DOUBLE_EQ(v2, 20.0);
    // With the file gone, a second read of it would fail, so the next call shows that the loaded
    // values are kept.
    std::filesystem::remove("one.dat");
    double a = 0.0, b = 0.0;
    vr_data::sim_time = 7.5;
    bool skip = true;
    getbcdata(1, 1, skip);  // same panel: nothing read again
    getbc2value(1, 1, 3, a, b);
    // Three quarters of the way from item 3 of one.dat to item 3 of two.dat: 3 + 0.75 * 2, and 30
    // + 0.75 * 20 for the second value.
    EXPECT_DOUBLE_EQ(a, 4.5);
    EXPECT_DOUBLE_EQ(b, 45.0);
    // The last panel interpolates towards the no-data file: it keeps its own values. A data file
    // is read again at a panel change.
    vr_data::sim_time = 15.0;
    getbcdata(1, 2, skip);
    getbc2value(1, 2, 2, a, b);
    EXPECT_DOUBLE_EQ(a, 4.0);

    EXPECT_DOUBLE_EQ(*valueat(2, 1.0, 1), 7.0);
    // EXPECT_EXIT runs its statement in a child process, so a stop there leaves the state of this
    // test as it was.
    EXPECT_EXIT(valueat(2, 1.0, 2), ::testing::ExitedWithCode(1), "holds 1 values; item 2 was asked for");
}

TEST_F(BcValueTest, DataFileEdgeCases) {
    // A file with nothing but comments and blank lines is no error; it yields zero values.
    dir.write("comments.dat", "! only\n   ! comments\n\n");
    bcfiledata rec;
    bcfileread(1, "comments.dat", rec);
    EXPECT_EQ(rec.n, 0);
    // A name longer than the record's 80 characters never matches what it holds: read every time.
    const std::string longname = std::string(85, 'a') + ".dat";
    writebcdatafile(longname, {1.0});
    bcfileread(1, longname, rec);
    EXPECT_EQ(rec.values(1), 1.0);
    // Same name with new contents: only a real second read can return 2.
    writebcdatafile(longname, {2.0});
    bcfileread(1, longname, rec);
    EXPECT_EQ(rec.values(1), 2.0);
    dir.write("bad.dat", "! header\nx\n");
    EXPECT_EXIT(bcfileread(1, "bad.dat", rec), ::testing::ExitedWithCode(1),
                "Error reading number of values from BC file bad.dat");
    dir.write("few.dat", "3\n1\n2\n");
    EXPECT_EXIT(bcfileread(1, "few.dat", rec), ::testing::ExitedWithCode(1),
                "Error reading data values from BC file few.dat");
}

// A count that sizes the values of a data, field data or mapping source file is held to what
// the file can hold (a digit and a separator a number) before anything is sized.
TEST_F(BcValueTest, CountsBeyondTheirFileAreInputErrors) {
    // The limits in the messages follow from the file sizes: 13 bytes allow 13 / 2 + 1 = 7
    // numbers. The 17 bytes of f.fd allow 9 numbers, which is 3 points of three numbers each, and
    // the 4 bytes of v.dat allow 3.
    dir.write("d.dat", "2000000000\n1\n");
    dir.write("f.fd", "2000000000\n0 0 1\n");
    dir.write("v.dat", "1\n2\n");
    bcfiledata d;
    EXPECT_EXIT(
        bcfileread(1, "d.dat", d), ::testing::ExitedWithCode(1),
        "Input error reading file d.dat: number of values = 2000000000 is outside 0..7, the values the file");
    bcfielddata f;
    EXPECT_EXIT(
        bcfielddataread("f.fd", f), ::testing::ExitedWithCode(1),
        "Input error reading file f.fd: number of points = 2000000000 is outside 0..3, the points the file");
    bcmappingdata m;
    // A source value file carries no count of its own; the caller sets it in the record before the
    // read, so it is checked against the file as well.
    m.nvalues = 2147483647;
    EXPECT_EXIT(
        bcmappingdataread("v.dat", m), ::testing::ExitedWithCode(1),
        "Input error reading file v.dat: number of source values = 2147483647 is outside 0..3, the values");
    m.nvalues = 2;
    bcmappingdataread("v.dat", m);
    EXPECT_EQ(m.values(2), 2.0);
}

TEST_F(BcValueTest, FieldDataByInverseDistance) {
    writefielddatafile("one.fd", {{{5.0, 5.0, 7.0}}});
    writefielddatafile("two.fd", {{{0.0, 0.0, 0.0}}, {{4.0, 0.0, 4.0}}});
    BcCondition c = cond(1, 6);
    c.times = {0.0, 10.0, 20.0};
    c.files = {"one.fd", "two.fd", "none"};
    read({c});
    // A single point gives its value everywhere, whatever the distance.
    EXPECT_DOUBLE_EQ(*valueat(1, 5.0, 1, 1.0, 2.0), 7.0);
    // Distances 1 and 3 give weights 1 and 1/3, so (0 + 4/3) / (4/3) = 1. Weights by squared
    // distance would give 0.4.
    EXPECT_DOUBLE_EQ(*valueat(1, 15.0, 1, 1.0, 0.0), 1.0);
    // On a data point itself the distance is zero; the point's value is expected only to within a
    // tolerance.
    EXPECT_NEAR(*valueat(1, 15.0, 1, 4.0, 0.0), 4.0, 1e-7);
}

TEST_F(BcValueTest, MappedValuesAreWeightedSumsReadEveryCall) {
    writemappingfile("map.dat", 3, {{{1, 3}, {0.5, 2.0}}, {{}, {}}, {{2}, {1.0}}});
    writevaluelines("src.dat", {{10.0}, {20.0}, {30.0}});
    BcCondition c = cond(1, 7);
    c.times = {0.0, 10.0};
    c.mapping = "map.dat";
    c.datain = "src.dat";
    read({c});
    // Item 1 takes sources 1 and 3: 0.5 * 10 + 2 * 30. Item 2 has no sources and gets 0.
    EXPECT_DOUBLE_EQ(*valueat(1, 5.0, 1), 65.0);
    EXPECT_DOUBLE_EQ(*valueat(1, 5.0, 2), 0.0);
    // The time and panel stay the same, so the changed value of item 3 can only come from reading
    // the source file again.
    writevaluelines("src.dat", {{1.0}, {2.0}, {3.0}});
    EXPECT_DOUBLE_EQ(*valueat(1, 5.0, 3), 2.0);
}

// Rasters over x, y in -0.5..3.5 whose pixel centres fall on the mesh's nodes.
RasterSpec nodegrid(double scale) {
    RasterSpec s;
    s.nx = s.ny = 4;
    // The negative row height makes the first row the top one, so the first pixel is centred on
    // (0, 3).
    s.gt = {-0.5, 1.0, 0.0, 3.5, 0.0, -1.0};
    fill_centres(s, [&](double x, double y) { return scale * (x + 10.0 * y); });
    return s;
}

TEST_F(BcValueTest, RastersInTimeWithSecondValuesAndScaling) {
    // Raster k holds k * (x + 10 y), so the factor in an interpolated result shows which two
    // rasters were mixed: 1.5 halfway between the first two.
    for (int k = 1; k <= 3; ++k) write_geotiff("r" + std::to_string(k) + ".tif", nodegrid(k));
    write_geotiff("s.tif", nodegrid(-1.0));
    write_constant("three.tif", 3.0);
    BcCondition river = cond(14, 3);
    river.times = {0.0, 10.0, 20.0, 30.0};
    river.rasters = {"r1.tif", "r2.tif", "r3.tif", "none"};
    river.bands = {1, 1, 1, 1};
    river.rasters2 = {"s.tif", "s.tif", "s.tif", "none"};
    river.bands2 = {1, 1, 1, 1};
    river.interpolate = true;
    BcCondition xz = cond(1, 4);
    xz.times = {0.0, 10.0};
    xz.rasters = {"r1.tif", "none"};
    xz.bands = {1, 1};
    BcCondition scaled = cond(14, 3);
    scaled.times = {0.0, 10.0};
    scaled.rasters = {"r1.tif", "none"};
    scaled.rasters2 = {"r1.tif", "none"};
    scaled.charparam2 = "three.tif";
    read({river, xz, scaled});

    auto [v, v2] = twovaluesat(1, 5.0, 1.0, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(v, 1.5 * 21.0);
    EXPECT_DOUBLE_EQ(v2, -21.0);
    // At the next panel the raster read as the next one is taken over without reading its file.
    std::filesystem::remove("r2.tif");
    std::tie(v, v2) = twovaluesat(1, 15.0, 2.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(v, 2.5 * 2.0);
    EXPECT_EQ(bc_raster1(1).getfile(), "r2.tif");
    EXPECT_EQ(bc_raster2(1).getfile(), "r3.tif");

    // With z = 1 as the second coordinate the value is 2 + 10 * 1; y = 7 would fall outside the
    // raster.
    EXPECT_DOUBLE_EQ(*valueat(2, 5.0, 1, 2.0, 7.0, 1.0), 12.0);  // looked up at (x, z)

    std::tie(v, v2) = twovaluesat(3, 5.0, 1.0, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(v, 33.0);   // scaled by the scaling raster
    EXPECT_DOUBLE_EQ(v2, 11.0);  // the second value never is
    double a, b;
    // This call passes no coordinates at which a scaling raster could be looked up, so a condition
    // that has one is refused.
    EXPECT_EXIT(getbc2value(3, 1, 1, a, b), ::testing::ExitedWithCode(1),
                "Scaling not supported for boundary condition c");
    EXPECT_EXIT(twovaluesat(1, 15.0, 9.0, 9.0, 0.0), ::testing::ExitedWithCode(1),
                "Point is outside of raster extents\\.");
}

TEST_F(BcValueTest, BandsOfOneFileAndUnsupportedSources) {
    RasterSpec s = nodegrid(1.0);
    s.nbands = 2;
    // Bands are stored one after the other: entries 0..15 are band 1 and 16..31 band 2, so the
    // first pixel of band 2 holds 116.
    s.values.resize(32);
    for (int k = 16; k < 32; ++k) s.values[k] = 100.0 + k;
    write_geotiff("bands.tif", s);
    writefielddatafile("f.fd", {{{0.0, 0.0, 1.0}}});
    BcCondition c = cond(1, 3);
    c.times = {0.0, 10.0, 20.0};
    c.rasters = {"bands.tif", "bands.tif", "none"};
    c.bands = {1, 2, 1};
    BcCondition snow = cond(25, 3);
    snow.times = {0.0, 10.0};
    snow.rasters = {"bands.tif", "none"};
    BcCondition field = cond(15, 6);
    field.times = {0.0, 10.0};
    field.files = {"f.fd", "none"};
    BcCondition nearone = cond(15, 1);
    nearone.times = {0.0, 10.0};
    nearone.values = {2.0, 2.0};
    nearone.values2 = {5.0, 5.0};
    // Close enough to 1 to be accepted by getbc2value, yet still applied to the first value: 2 *
    // 1.0005 = 2.001. The second value stays unscaled.
    nearone.parameters[10] = 1.0005;
    read({c, snow, field, nearone});
    EXPECT_DOUBLE_EQ(*valueat(1, 5.0, 1, 0.0, 3.0), 30.0);
    EXPECT_DOUBLE_EQ(*valueat(1, 15.0, 1, 0.0, 3.0), 116.0);  // band 2, first pixel
    EXPECT_EQ(bc_raster1(1).getband(), 2);
    EXPECT_TRUE(bc_raster2(1).empty());  // no interpolation: nothing loaded as the next panel
    EXPECT_EXIT(twovaluesat(2, 5.0), ::testing::ExitedWithCode(1),
                "Boundary condition c does not support time raster table input\\.");
    EXPECT_EXIT(twovaluesat(3, 5.0), ::testing::ExitedWithCode(1),
                "Boundary condition c does not support input type\\.");
    vr_data::sim_time = 5.0;
    double a = 0.0, b = 0.0;
    getbc2value(4, 1, 1, a, b);
    EXPECT_DOUBLE_EQ(a, 2.001);
    EXPECT_DOUBLE_EQ(b, 5.0);
    // Slightly farther from 1, the factor is refused instead of applied.
    bc_scaling_factor(4) = 1.002;
    EXPECT_EXIT(getbc2value(4, 1, 1, a, b), ::testing::ExitedWithCode(1),
                "Scaling not supported for boundary condition c");
}

}  // namespace
}  // namespace tnw::testing
