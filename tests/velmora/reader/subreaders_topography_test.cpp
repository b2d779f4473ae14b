/*
 * Runs the reader of time-varying topography, which finds its own file from the model prefix
 * instead of using gen. The tests write that file record by record, call the reader and compare
 * the shared model data. Sizes in the first record fix the lengths of the arrays that follow, and
 * a switch near the end decides whether a last record with a fixed layer range is read. The file
 * has to be finished before the reader opens it.
 */
#include "velmora/reader/subreaders_topography.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/tempdir.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::L4;
using tnw::testing::RecordFile;

TEST(TimeVaryingTopography, TwoChangesWithFixedLayerRange) {
    tnw::testing::TempDir dir;
    vd::prefix = "m";
    // The unit the read will take: the lowest free one.
    const int unit = tnw::getunit();
    tnw::newfileunitmod::freeunit(unit);
    {
        // Changes of 2 and 3 panels, each moving 2 nodes.
        RecordFile f("mo.time_varying_topo");
        // The index has one entry more than there are changes: change i owns panels index(i) to
        // index(i + 1) - 1. {1, 3, 6} gives panels 1-2 to the first change and 3-5 to the second.
        f.rec(2, 5, 2).rec(std::vector<int>{1, 3, 6}).rec(std::vector<int>{11, 31});
        // Times restart with each change: 0, 10 for the first and 0, 5, 20 for the second. They
        // therefore do not increase over the whole record.
        f.rec(std::vector<double>{0, 10, 0, 5, 20});
        f.rec(std::vector<double>{1, 2, 3, 4, 5, 11, 12, 13, 14, 15});
        f.rec(0.25).rec(L4{true}).rec(L4{false}).rec(L4{true}).rec(2, 4, 1.5);
        f.finish();
    }
    tnw::readtimevaryingtopographyinfo();
    EXPECT_EQ(vd::ntvtopo, 2);
    EXPECT_EQ(vd::tvtoponpanel, 5);
    EXPECT_EQ(vd::ntopond, 2);
    EXPECT_EQ(vd::tvtopotonindx.vec(), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(vd::pmtopondstr.vec(), (std::vector<int>{11, 31}));
    EXPECT_EQ(vd::tvtopoton(5), 20.0);
    // Panel index fastest: entry (p, i) is panel p of node i of the block.
    EXPECT_EQ(vd::tvtopoval(3, 1), 3.0);
    // Node 2 starts after the five panels of node 1, so its first value is the sixth of the
    // record, 11.
    EXPECT_EQ(vd::tvtopoval(1, 2), 11.0);
    EXPECT_EQ(vd::tvtopoval(5, 2), 15.0);
    EXPECT_EQ(vd::tvtopominlyrthick, 0.25);
    EXPECT_TRUE(vd::gotvtopoupdatezone);
    EXPECT_FALSE(vd::gotvtopoevenvertlyr);
    EXPECT_TRUE(vd::gotvtopofixvertlyr);
    EXPECT_EQ(vd::tvtopofixlyrbot, 2);
    EXPECT_EQ(vd::tvtopofixlyrtop, 4);
    EXPECT_EQ(vd::tvtopofixthick, 1.5);
    // The unit went back to the pool.
    EXPECT_EQ(tnw::getunit(), unit);
}

TEST(TimeVaryingTopography, NoChangesAndNoFixedRangeEndAfterNineRecords) {
    tnw::testing::TempDir dir;
    // The trailing blanks must be cut before the file name is built, or mo.time_varying_topo would
    // not be found.
    vd::prefix = "m  ";
    // Values left by an earlier model serve as markers: with the fixed range switched off, the
    // reader must leave them alone.
    vd::tvtopofixlyrbot = 7;
    vd::tvtopofixthick = 3.0;
    {
        RecordFile f("mo.time_varying_topo");
        // With zero changes the index still has its closing entry, 1. The starts, times and values
        // are present as empty records, because the reader takes a record for each of them.
        f.rec(0, 0, 4).rec(std::vector<int>{1}).rec().rec().rec();
        f.rec(0.5).rec(L4{false}).rec(L4{true}).rec(L4{false});
        f.finish();
    }
    tnw::readtimevaryingtopographyinfo();
    EXPECT_EQ(vd::tvtopotonindx.size(), 1);
    EXPECT_TRUE(vd::pmtopondstr.allocated());
    EXPECT_EQ(vd::pmtopondstr.size(), 0);
    EXPECT_EQ(vd::tvtopoval.size(), 0);
    EXPECT_TRUE(vd::gotvtopoevenvertlyr);
    EXPECT_FALSE(vd::gotvtopofixvertlyr);
    EXPECT_EQ(vd::tvtopofixlyrbot, 7);
    EXPECT_EQ(vd::tvtopofixthick, 3.0);
}

TEST(TimeVaryingTopographyDeath, MissingFileIsReportedAndNotCreated) {
    tnw::testing::TempDir dir;
    vd::prefix = "m";
    EXPECT_EXIT(tnw::readtimevaryingtopographyinfo(), testing::ExitedWithCode(1),
                "Failed to open file: mo.time_varying_topo");
    EXPECT_FALSE(std::filesystem::exists("mo.time_varying_topo"));
}

TEST(TimeVaryingTopographyDeath, ShortRecordStops) {
    tnw::testing::TempDir dir;
    vd::prefix = "m";
    {
        RecordFile f("mo.time_varying_topo");
        // The header announces two panels but the time record holds one value, so the read runs
        // past the end of the record.
        f.rec(1, 2, 1).rec(std::vector<int>{1, 3}).rec(std::vector<int>{5}).rec(std::vector<double>{0.0});
        f.finish();
    }
    EXPECT_EXIT(
        {
            tnw::install_io_error_handler();
            tnw::readtimevaryingtopographyinfo();
        },
        testing::ExitedWithCode(1), "mo.time_varying_topo");
}

}  // namespace
