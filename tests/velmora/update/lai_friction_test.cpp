/*
 * Checks three per-step updates that read the global model state: friction overridden by time
 * tables, leaf-area index from rasters or zone tables, and the stored settings of friction driven
 * by temperature rasters. Each test fills the arrays its update reads, sets sim_time where the
 * update depends on time, calls the update and compares the array it writes. Because that state
 * outlives a test, switches such as timevaryinglairaster are set explicitly and tables are cleared
 * before reuse.
 */
#include "velmora/update/lai_friction.h"

#include <gtest/gtest.h>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "updatefixture.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/timevaryingfrictionfromtempraster.h"
#include "velmora/update/readtimevaryingfrictionfromtempraster.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace tf = timevaryingfrictionfromtempraster;

// Table values hold as steps: at time 5 record 1 gives 0.5, the value that starts at time 0, not
// the 0.55 of a line between 0.5 and 0.6. Element 3 is in no record and keeps 0.01.
TEST(OverrideTvFriction, LaterRecordsWinAndNoDataLeavesTheComputedFriction) {
    vd::xyfrictionsave.allocate(3, 2);
    vd::xyfrictionsave.fill(0.01);
    vd::total_tvfriction = 2;
    vd::tvfriction.allocate(2);
    const double t[] = {0.0, 10.0}, a[] = {0.5, 0.6}, b[] = {-9999.0, 0.8};
    vd::tvfriction(1).nelem = 2;
    vd::tvfriction(1).elements = {1, 2};
    vd::tvfriction(1).table.init2(2, t, a);
    vd::tvfriction(2).nelem = 1;
    vd::tvfriction(2).elements = {2};
    // The last argument names the no-data value. At time 5 this table yields -9999, so element 2
    // keeps the 0.5 that record 1 has already written.
    vd::tvfriction(2).table.init2(2, t, b, -9999.0);
    vd::sim_time = 5.0;
    overridetvfriction();
    EXPECT_DOUBLE_EQ(vd::xyfrictionsave(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(vd::xyfrictionsave(2, 2), 0.5);  // record 2 is no-data here
    EXPECT_DOUBLE_EQ(vd::xyfrictionsave(3, 1), 0.01);
}

TEST(UpdateLai, RasterValuesAtTheTopElementsAndZeroWithoutEvapotranspiration) {
    testing::TempDir dir;
    testing::update_mesh(2, 1, 2, 1.0);
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) += 40.0;
        vd::y(n) += 40.0;
    }
    testing::register_gdal_for_tests();
    testing::write_constant((dir.path() / "a.tif").string(), 2.0);
    testing::write_constant((dir.path() / "b.tif").string(), 4.0);
    const double times[] = {0.0, 10.0};
    const std::string files[] = {(dir.path() / "a.tif").string(), (dir.path() / "b.tif").string()};
    // The table is global, so whatever an earlier user left in it is dropped before it is filled
    // again.
    vd::tv_lai_et.destroy();
    vd::tv_lai_et.init(2, times, files);
    vd::timevaryinglairaster = true;
    vd::et = 3;
    // Elements 3 and 4 are the top layer of the two columns. Element 3 alone has the
    // evapotranspiration bit, so column 2 must get 0 even though the rasters cover it with a
    // positive value.
    vd::elem_is = {0, 0, 1 << 3, 0};
    vd::zalai.allocate(vd::ne2d);
    // A start value that no case expects shows that the 0 of column 2 is really written.
    vd::zalai.fill(-1.0);
    vd::sim_time = 2.5;
    updatelai();
    // Linear in time between the two rasters: 2 + (4 - 2) * 2.5 / 10 = 2.5.
    EXPECT_DOUBLE_EQ(vd::zalai(1), 2.5);
    EXPECT_DOUBLE_EQ(vd::zalai(2), 0.0);
}

// Without rasters the leaf-area index of each ET zone comes from its own time table: its first
// value before the table, the straight line between two times, the value on a time, the last after.
TEST(UpdateLai, TablesPerZoneOverTime) {
    vd::timevaryinglairaster = false;
    vd::nzones_etprop = 2;
    vd::nlai_et = {2, 3};
    // Rows are sized for the longest table; nlai_et tells how many rows of each zone's column are
    // valid, so row 3 of zone 1 stays unset.
    vd::lai_et_time.allocate(3, 2);
    vd::lai_et.allocate(3, 2);
    const double t1[] = {10.0, 20.0}, v1[] = {1.0, 3.0};
    const double t2[] = {0.0, 5.0, 15.0}, v2[] = {0.5, 2.5, 1.5};
    for (int j = 1; j <= 2; ++j) vd::lai_et_time(j, 1) = t1[j - 1], vd::lai_et(j, 1) = v1[j - 1];
    for (int j = 1; j <= 3; ++j) vd::lai_et_time(j, 2) = t2[j - 1], vd::lai_et(j, 2) = v2[j - 1];
    // With tables the result is indexed by ET zone, not by top element as it is with rasters.
    vd::zalai.allocate(2);
    struct Case {
        double t, zone1, zone2;
    };
    // At 12.5 zone 1 gives 1 + 2 * 2.5 / 10 = 1.5 and zone 2 gives 2.5 - 1 * 7.5 / 10 = 1.75.
    const Case cases[] = {
        {-1.0, 1.0, 0.5},   // before both tables
        {5.0, 1.0, 2.5},    // on a time of zone 2
        {12.5, 1.5, 1.75},  // inside a panel of each
        {20.0, 3.0, 1.5},   // on zone 1's last time, after zone 2's
        {99.0, 3.0, 1.5},   // after both
    };
    for (const Case& c : cases) {
        vd::sim_time = c.t;
        updatelai();
        EXPECT_DOUBLE_EQ(vd::zalai(1), c.zone1) << "time " << c.t;
        EXPECT_DOUBLE_EQ(vd::zalai(2), c.zone2) << "time " << c.t;
    }
}

TEST(FrictionFromTemperatureRasters, RecordsRoundTripAndAnAbsentFeatureLeavesTheFactorAtOne) {
    testing::TempDir dir;
    testing::update_mesh(2, 1, 1, 1.0);
    tf::scalefactor = 0.5;
    tf::freezingtemp = -1.0;
    const double times[] = {0.0, 10.0};
    const std::string files[] = {"t0.tif", "t1.tif"};
    const int bands[] = {1, 2};
    tf::table.init(2, times, files, bands);
    tf::chosenelems = {1, 0};
    // Writes the records, spoils the state in memory and reads it back from the same unit, so that
    // what is checked afterwards comes from the file. The replace status lets the second call
    // reuse the file name.
    auto roundtrip = [&] {
        int u = newfileunitmod::getunit();
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::replace;
        opt.form = rt::Form::unformatted;
        rt::open(u, "f.rec", opt);
        modelarchive::Archive w(u, modelarchive::Direction::write);
        tf::records(w);
        rt::rewind(u);
        // 7 is neither of the factors expected below, so a read that left the factor alone would
        // show.
        tf::scalefactor = 7.0;
        tf::table.destroy();
        tf::chosenelems.deallocate();
        vd::igen = u;
        readtimevaryingfrictionfromtempraster();
        newfileunitmod::freeunit(u);
    };
    roundtrip();
    EXPECT_DOUBLE_EQ(tf::scalefactor, 0.5);
    EXPECT_DOUBLE_EQ(tf::freezingtemp, -1.0);
    ASSERT_EQ(tf::table.getsize(), 2);
    EXPECT_EQ(tf::table.files(2), "t1.tif");
    EXPECT_EQ(tf::table.bands(2), 2);
    ASSERT_EQ(tf::chosenelems.size(), 2);
    EXPECT_EQ(tf::chosenelems(1), 1);
    EXPECT_EQ(tf::chosenelems(2), 0);

    // A factor of 1 stands for the feature being absent: the table is still full before this round
    // trip and comes back empty.
    tf::scalefactor = 1.0;
    roundtrip();
    EXPECT_DOUBLE_EQ(tf::scalefactor, 1.0);
    EXPECT_TRUE(tf::table.empty());
}

}  // namespace
}  // namespace tnw
