/*
 * Runs two readers that share a raster-series layout: one for leaf area, one for conductivity
 * reduction. series() writes the common part, and the caller puts the raster count in front of it.
 * The conductivity reader wraps each series in constants and a list of chosen elements, and also
 * prepares a factor per mesh element. Results go to shared model data, which the fixture clears
 * before and after each test.
 */
#include "velmora/reader/subreaders_rasters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::L4;
using tnw::testing::RecordFile;
using tnw::testing::Text;

// A raster-series group of two rasters (never opened: tables load lazily).
void series(RecordFile& f, double t0, double t1) {
    // Times come first, then the fixed-width names, then the band numbers. A reader must already
    // know the count to size these three records.
    f.rec(std::vector<double>{t0, t1})
        .rec(Text("a.tif", 256), Text("b.tif", 256))
        .rec(std::vector<int>{1, 2});
}

struct Rasters : tnw::testing::ModelFileTest {
    // Nothing of a model read before, and nothing left for the next test (a model written with the
    // reduction on is refused where conductivities are given by zone).
    Rasters() {
        clear();
        // The element count is both the upper limit for chosen elements and the length of the
        // factor array.
        vd::ne = 4;
    }
    ~Rasters() override { clear(); }
    static void clear() {
        vd::timevaryinglairaster = false;
        vd::ntvktempraster = 0;
        vd::time_varying_k_temp_raster = false;
        vd::tvktempraster.deallocate();
        vd::tvktemprasterfactor.deallocate();
        vd::tv_lai_et.destroy();
    }
};

TEST_F(Rasters, NoLeafAreaSeries) {
    gen.rec(0);
    readwith(tnw::readtimevaryinglairaster);
    EXPECT_FALSE(vd::timevaryinglairaster);
    EXPECT_TRUE(vd::tv_lai_et.empty());
}

TEST_F(Rasters, LeafAreaSeries) {
    gen.rec(2);
    series(gen, 0.0, 10.0);
    readwith(tnw::readtimevaryinglairaster);
    EXPECT_TRUE(vd::timevaryinglairaster);
    EXPECT_EQ(vd::tv_lai_et.getsize(), 2);
    EXPECT_EQ(vd::tv_lai_et.gettime(2), 10.0);
    EXPECT_EQ(vd::tv_lai_et.files(2), "b.tif");
    EXPECT_EQ(vd::tv_lai_et.bands(2), 2);
}

TEST_F(Rasters, NoConductivityReduction) {
    gen.rec(0);
    readwith(tnw::readtimevaryingkfromtempraster);
    EXPECT_FALSE(vd::time_varying_k_temp_raster);
    // With no entries the arrays still exist with length 0, so code that asks for their size needs
    // no separate case.
    EXPECT_TRUE(vd::tvktempraster.allocated());
    EXPECT_EQ(vd::tvktempraster.size(), 0);
    EXPECT_TRUE(vd::tvktemprasterfactor.allocated());
    EXPECT_EQ(vd::tvktemprasterfactor.size(), 0);
}

TEST_F(Rasters, ConductivityReductionEntries) {
    gen.rec(2);
    // Constants first, then the interpolation switch.
    gen.rec(2.5).rec(1e-9).rec(-0.5).rec(L4{true}).rec(2);
    series(gen, 0.0, 5.0);
    gen.rec(2).rec(std::vector<int>{3, 1});
    gen.rec(1.0).rec(0.0).rec(0.0).rec(L4{false}).rec(2);
    series(gen, 1.0, 2.0);
    // A count of zero is still followed by its element record, which is empty. Leaving that record
    // out would shift the reads that follow.
    gen.rec(0).rec();
    readwith(tnw::readtimevaryingkfromtempraster);
    ASSERT_EQ(vd::tvktempraster.size(), 2);
    const vd::KTempRasterEntry& a = vd::tvktempraster(1);
    EXPECT_TRUE(a.interpolate);
    EXPECT_EQ(a.impedance, 2.5);
    EXPECT_EQ(a.minimumk, 1e-9);
    EXPECT_EQ(a.freezingtemp, -0.5);
    EXPECT_EQ(a.chosenelems.vec(), (std::vector<int>{3, 1}));
    // The start saturations have one entry per chosen element, not per mesh element, and begin at
    // zero.
    EXPECT_EQ(a.satstart.vec(), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(a.table.gettime(2), 5.0);
    EXPECT_FALSE(vd::tvktempraster(2).interpolate);
    EXPECT_EQ(vd::tvktempraster(2).chosenelems.size(), 0);
    EXPECT_EQ(vd::tvktempraster(2).table.gettime(1), 1.0);
    // The factor covers the four mesh elements and starts at 1.0, which leaves a conductivity
    // unchanged when multiplied.
    EXPECT_EQ(vd::tvktemprasterfactor.vec(), (std::vector<double>(4, 1.0)));
}

using RastersDeath = Rasters;

TEST_F(RastersDeath, ASingleRasterIsRejected) {
    for (auto reader : {tnw::readtimevaryinglairaster, tnw::readtimevaryingkfromtempraster}) {
        RecordFile f("one.gen", 63);
        // Only the conductivity reader expects an entry count and constants ahead of the series;
        // from the raster count on, both readers take the same records.
        if (reader == tnw::readtimevaryingkfromtempraster) f.rec(1).rec(1.0).rec(1.0).rec(0.0).rec(L4{false});
        f.rec(1).rec(std::vector<double>{0.0}).rec(Text("a.tif", 256)).rec(std::vector<int>{1});
        vd::igen = f.reopen();
        EXPECT_EXIT(reader(), testing::ExitedWithCode(1), "TimeRasterTable: at least two times expected.");
    }
}

TEST_F(RastersDeath, ChosenElementOutsideTheMeshIsAnInputError) {
    vd::prefix = "a";
    RecordFile f("bad.gen", 63);
    f.rec(1).rec(1.0).rec(1.0).rec(0.0).rec(L4{false}).rec(2);
    series(f, 0.0, 1.0);
    // Element 4 is the last valid number and passes, so the message must name 5.
    f.rec(2).rec(std::vector<int>{4, 5});
    vd::igen = f.reopen();
    // The message names ao.gen although the records come from bad.gen: the name is built from the
    // prefix, not from the open unit.
    EXPECT_EXIT(tnw::readtimevaryingkfromtempraster(), testing::ExitedWithCode(1),
                "Conductivity-reduction element is 5, outside 1..4, in file ao.gen");
}

}  // namespace
