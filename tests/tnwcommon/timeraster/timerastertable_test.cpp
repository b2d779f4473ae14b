/*
 * Checks a series of rasters in which a value is found first by time, then by place. A panel is
 * the pair of rasters around a time; a query loads the panel it needs and keeps it for the next
 * one, and moving to a neighbour reuses the shared raster. The tests query constant rasters whose
 * value reveals which file was used, remove files to prove that they are not read again, and send
 * the table through both record forms. Rasters are opened on demand, so the files have to exist
 * when a value is asked for, not when init runs.
 */
#include "tnwcommon/timeraster/timerastertable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"

namespace {

using tnw::timerastertablemod::TimeRasterTable;

// Rasters of constant value k+1 (A = 1, B = 2, ...) at times 0, 10, 20, ...
struct Series {
    // Owns the directory holding the rasters, so a Series must outlive the queries of the tables
    // made from it.
    tnw::testing::TempDir dir;
    std::vector<double> times;
    std::vector<std::string> files;
    // File names use one letter per raster from A on, so n should not exceed 26.
    explicit Series(int n) {
        for (int k = 0; k < n; ++k) {
            times.push_back(10.0 * k);
            files.push_back((dir.path() / (std::string(1, char('A' + k)) + ".tif")).string());
            tnw::testing::write_constant(files.back(), k + 1.0);
        }
    }
    TimeRasterTable table() const {
        TimeRasterTable t;
        t.init(static_cast<int>(times.size()), times, files);
        return t;
    }
    // Here k counts from 0, while panels and table entries count from 1. A later attempt to read
    // this raster would fail, which is what the tests rely on.
    void remove(int k) const { std::filesystem::remove(files[k]); }
};

TEST(TimeRasterTable, StepAndLinearInTime) {
    Series s(3);
    struct Case {
        double t;
        bool interp;
        double value;
    };
    // Linear at 12.5 is 2 + 0.25 * (3 - 2) = 2.25. Step mode gives the left raster within a panel,
    // including at the last time 20, and moves on to the last raster only after it.
    const Case cases[] = {
        {-5.0, false, 1.0}, {5.0, false, 1.0},  {10.0, false, 2.0}, {19.0, false, 2.0},
        {20.0, false, 2.0},  // panel 2 stays loaded: t is not after the last time
        {25.0, false, 3.0}, {-5.0, true, 1.0},  {5.0, true, 1.5},   {20.0, true, 3.0},
        {25.0, true, 3.0},  {12.5, true, 2.25}, {0.0, true, 1.0},
    };
    // One table serves all the cases, so each query starts from the panel the previous one left
    // loaded, with moves both forward and backward.
    TimeRasterTable t = s.table();
    // Panel 0 means that no raster is loaded yet; the left and right times already answer with
    // those of the first panel.
    EXPECT_EQ(t.panel, 0);
    EXPECT_EQ(t.getlefttime(), 0.0);
    EXPECT_EQ(t.getrighttime(), 10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.t << " interp " << c.interp);
        EXPECT_DOUBLE_EQ(t.getvalue(50.0, 50.0, c.t, c.interp), c.value);
        // A fresh table gives the same answer: the value does not depend on the loaded panel.
        TimeRasterTable f = s.table();
        EXPECT_DOUBLE_EQ(f.getvalue(50.0, 50.0, c.t, c.interp), c.value);
    }
    // Run for its effect of loading panel 2, whose times are then reported.
    t.getvalue(50.0, 50.0, 15.0);
    EXPECT_EQ(t.getlefttime(), 10.0);
    EXPECT_EQ(t.getrighttime(), 20.0);
}

// Moving one panel copies the raster both panels share, so only one file is read: the files that
// must not be read again are removed first.
TEST(TimeRasterTable, NeighbourPanelsReadOneFile) {
    // The query at 5 loads A and B. At 15 the table needs B and C: B passes from right to left in
    // memory and only C is read, giving 2 + 0.5 = 2.5.
    Series s(3);
    TimeRasterTable fwd = s.table();
    EXPECT_DOUBLE_EQ(fwd.getvalue(50.0, 50.0, 5.0, true), 1.5);
    s.remove(0);
    s.remove(1);
    EXPECT_DOUBLE_EQ(fwd.getvalue(50.0, 50.0, 15.0, true), 2.5);
    EXPECT_EQ(fwd.panel, 2);
    // The file name moves along with the copied raster.
    EXPECT_EQ(fwd.left.getfile(), s.files[1]);

    // A new series is needed because the first has lost two files. Going back from panel 2 to 1, B
    // passes from left to right and only A is read.
    Series b(3);
    TimeRasterTable back = b.table();
    EXPECT_DOUBLE_EQ(back.getvalue(50.0, 50.0, 15.0, true), 2.5);
    b.remove(1);
    b.remove(2);
    EXPECT_DOUBLE_EQ(back.getvalue(50.0, 50.0, 5.0, true), 1.5);
    EXPECT_EQ(back.panel, 1);
    EXPECT_EQ(back.right.getfile(), b.files[1]);
}

TEST(TimeRasterTable, JumpReadsBothRastersOfTheNewPanel) {
    Series s(4);
    TimeRasterTable t = s.table();
    EXPECT_DOUBLE_EQ(t.getvalue(50.0, 50.0, 5.0, true), 1.5);
    // Panels 1 and 3 share no raster, so nothing can be copied; halfway between C and D the value
    // is 3.5.
    EXPECT_DOUBLE_EQ(t.getvalue(50.0, 50.0, 25.0, true), 3.5);
    EXPECT_EQ(t.panel, 3);
    EXPECT_EQ(t.left.getfile(), s.files[2]);
    EXPECT_EQ(t.right.getfile(), s.files[3]);
    // Four times make three panels, and times outside are assigned to the first or last panel
    // instead of getting index 0.
    EXPECT_EQ(t.queryindex(-1.0), 1);
    EXPECT_EQ(t.queryindex(30.0), 3);
    EXPECT_EQ(t.queryindex(99.0), 3);
}

TEST(TimeRasterTable, SpaceInterpolationAndBandsPassThrough) {
    tnw::testing::TempDir dir;
    tnw::testing::RasterSpec spec;
    spec.nx = spec.ny = 10;
    spec.nbands = 2;
    spec.gt = {0.0, 10.0, 0.0, 100.0, 0.0, -10.0};
    // band 1: x + y, band 2: 2 (x + y)
    tnw::testing::fill_centres(spec, [](double x, double y) { return x + y; });
    // Each band has 10 * 10 values stored one band after the other, so indices 100 to 199 are band
    // 2.
    for (int k = 100; k < 200; ++k) spec.values[k] *= 2.0;
    const std::string f = (dir.path() / "two.tif").string();
    tnw::testing::write_geotiff(f, spec);
    const std::vector<double> times = {0.0, 10.0};
    // Both times name the same file, so only the band number tells the left raster from the right.
    const std::vector<std::string> files = {f, f};
    const std::vector<int> bands = {1, 2};
    TimeRasterTable t;
    t.init(2, times, files, bands, std::array<double, 4>{20.0, 60.0, 20.0, 60.0}, 3);
    EXPECT_EQ(t.timeout, 3);
    // (33, 47): bilinear reproduces x + y; the nearest pixel centre is (35, 45).
    EXPECT_DOUBLE_EQ(t.getvalue(33.0, 47.0, 0.0, false, true), 80.0);
    EXPECT_DOUBLE_EQ(t.getvalue(33.0, 47.0, 0.0, false, false), 80.0);
    // At x = 33 both methods give 80; x = 31 separates them, since the nearest centre still gives
    // 35 + 45 = 80 while bilinear would give 78.
    EXPECT_DOUBLE_EQ(t.getvalue(31.0, 47.0, 0.0, false, false), 80.0);
    // Halfway in time between 78 from band 1 and 156 from band 2 is 117, which is 1.5 * 78.
    EXPECT_DOUBLE_EQ(t.getvalue(31.0, 47.0, 5.0, true, true), 1.5 * 78.0);
    EXPECT_EQ(t.left.band, 1);
    EXPECT_EQ(t.right.band, 2);
    // The box is 40 wide, or four pixels, yet 7 of the 10 columns are kept, so clipping leaves a
    // margin around it.
    EXPECT_EQ(t.left.xsize, 7);  // the clip box reached every raster
    EXPECT_EQ(t.left.timeout, 3);
}

// Writes the table in the given form, reads it into a fresh table and returns it; records counts
// the unformatted records.
TimeRasterTable roundtrip(const TimeRasterTable& t, tnw::rt::Form form, const std::string& path,
                          int* records) {
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    o.form = form;
    // The function returns a value, so the ASSERT macros, which need a void function, cannot be
    // used here.
    EXPECT_EQ(tnw::rt::open(1300, path, o), 0);
    t.serialize(1300);
    tnw::rt::close(1300);
    o.status = tnw::rt::OpenStatus::old;
    EXPECT_EQ(tnw::rt::open(1300, path, o), 0);
    TimeRasterTable r;
    r.left.band = 99;  // stale state that deserialize must clear
    r.deserialize(1300);
    if (records && form == tnw::rt::Form::unformatted) {
        // Reading has moved the unit forward, so it goes back to the start before the records are
        // counted.
        tnw::rt::rewind(1300);
        *records = 0;
        while (tnw::rt::skip_record(1300) == 0) ++*records;
    }
    tnw::rt::close(1300);
    return r;
}

TEST(TimeRasterTable, RoundTripInBothForms) {
    tnw::testing::TempDir dir;
    const std::vector<double> times = {-1.5, 2.25, 1.0e6};
    // None of these files is created, so init and both directions of the round trip must work
    // without opening a raster. Blanks inside a name survive; trailing ones are dropped.
    const std::vector<std::string> files = {"plain.tif", "name with blanks.tif", "sub/dir/c.asc   "};
    const std::vector<int> bands = {3, 1, 2};
    TimeRasterTable t;
    t.init(3, times, files, bands, std::array<double, 4>{-10.0, 10.0, 0.5, 7.25}, 45);
    for (auto form : {tnw::rt::Form::unformatted, tnw::rt::Form::formatted}) {
        SCOPED_TRACE(form == tnw::rt::Form::unformatted ? "unformatted" : "formatted");
        int records = 0;
        TimeRasterTable r = roundtrip(t, form, (dir.path() / "trt.dat").string(), &records);
        if (form == tnw::rt::Form::unformatted) {
            // Three records for the table as a whole and four for each of the three times, 15 in
            // total.
            EXPECT_EQ(records, 3 + 4 * 3);
        }
        EXPECT_EQ(r.n, 3);
        // The loaded panel is not carried over, so a restored table reads its rasters again at its
        // next query.
        EXPECT_EQ(r.panel, 0);
        EXPECT_EQ(r.timeout, 45);
        EXPECT_EQ(r.aabb, t.aabb);
        EXPECT_TRUE(r.left.empty());
        EXPECT_EQ(r.left.band, 0);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(r.gettime(i), times[i - 1]);
            EXPECT_EQ(r.bands(i), bands[i - 1]);
            EXPECT_EQ(r.files(i), t.files(i));
        }
        EXPECT_EQ(r.files(2), "name with blanks.tif");
        EXPECT_EQ(r.files(3), "sub/dir/c.asc");
    }
    // A table that was never filled can be written and read back too; the null pointer skips the
    // record count.
    TimeRasterTable empty;
    TimeRasterTable r = roundtrip(empty, tnw::rt::Form::formatted, (dir.path() / "e.dat").string(), nullptr);
    EXPECT_TRUE(r.empty());
}

TEST(TimeRasterTableDeath, BadSeriesAndBadPoints) {
    // In this style the child starts the test program afresh and runs this test again up to the
    // checked statement, instead of continuing from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<double> one = {0.0};
    const std::vector<double> repeat = {0.0, 10.0, 10.0};
    // These files do not exist either, so the times must be rejected before a raster is opened.
    const std::vector<std::string> files = {"a", "b", "c"};
    EXPECT_EXIT(TimeRasterTable().init(1, one, files), ::testing::ExitedWithCode(1),
                "TimeRasterTable: at least two times expected.");
    EXPECT_EXIT(TimeRasterTable().init(3, repeat, files), ::testing::ExitedWithCode(1),
                "TimeRasterTable: strictly increasing times expected.");
    // A table without init reports the same error as a series that is too short.
    EXPECT_EXIT(TimeRasterTable().getvalue(0.0, 0.0, 0.0), ::testing::ExitedWithCode(1),
                "TimeRasterTable: at least two times expected.");
    EXPECT_EXIT(TimeRasterTable().serialize(1399), ::testing::ExitedWithCode(1),
                "TimeRasterTable::serialize: file unit must be associated a file.");
    EXPECT_EXIT(TimeRasterTable().deserialize(1399), ::testing::ExitedWithCode(1),
                "TimeRasterTable::deserialize: file unit must be associated a file.");
    Series s(2);
    TimeRasterTable t = s.table();
    // The time is valid and only x = 150 lies outside. The message names A, the left raster of the
    // panel around time 5.
    EXPECT_EXIT(t.getvalue(150.0, 50.0, 5.0), ::testing::ExitedWithCode(1),
                "Point is outside of raster extents.\nRaster file: .*A.tif\nx = ");
}

}  // namespace
