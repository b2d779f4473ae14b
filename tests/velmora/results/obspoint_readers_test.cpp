/*
 * Feeds hand-built records to the readers of interpolated observation points and of file time
 * averages, then checks the arrays they fill. The ordinary tests append records to gen and run the
 * reader through readwith; the death tests build a file of their own, reopen it as vd::igen and
 * expect exit code 1 with a message naming the bad value. Each reader takes a count and then one
 * group of records per entry, so the order of the rec calls is the file layout under test.
 */
#include <gtest/gtest.h>

#include <string>

#include "resultsstate.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"
#include "velmora/results/outputfiletimeaverage.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::RecordFile;
using tnw::testing::Text;

struct ObsReaders : tnw::testing::ModelFileTest {
    ObsReaders() { tnw::testing::resultsstartstate(); }
};

TEST_F(ObsReaders, NoPointsAndNoRequests) {
    // One zero count for each reader, used up in the order of the two calls below.
    gen.rec(0).rec(0);
    readwith([] {
        tnw::readinterpolatedobspoints();
        tnw::readfiletimeaverage();
    });
    EXPECT_FALSE(tnw::interpolatedobspoint::points.allocated());
    EXPECT_FALSE(tnw::outputfiletimeaverage::ftavg.allocated());
}

TEST_F(ObsReaders, InterpolatedPoints) {
    vd::ne = 17;
    gen.rec(2);
    // The order is name, element, x, y, z, zsurf. Element 17 equals ne, the highest number the
    // range check lets through.
    gen.rec(Text("well A", 40)).rec(17).rec(1.5).rec(2.5).rec(-3.0).rec(10.0);
    gen.rec(Text("B", 40)).rec(3).rec(0.0).rec(0.0).rec(0.0).rec(1.0);
    readwith(tnw::readinterpolatedobspoints);
    namespace ip = tnw::interpolatedobspoint;
    ASSERT_EQ(ip::nobs, 2);
    EXPECT_EQ(ip::points(1).name, tnw::rt::padded("well A", 40));
    EXPECT_EQ(ip::points(1).element, 17);
    EXPECT_EQ(ip::points(1).y, 2.5);
    EXPECT_EQ(ip::points(1).z, -3.0);
    EXPECT_EQ(ip::points(1).zsurf, 10.0);
    EXPECT_EQ(ip::points(2).flowunit, 0);
    EXPECT_FALSE(ip::points(2).transunits.allocated());
}

using ObsReadersDeath = ObsReaders;

// The point is interpolated in its element at every output: an element outside the mesh stops the
// reading.
TEST_F(ObsReadersDeath, PointElementOutsideTheMeshIsAnInputError) {
    vd::ne = 4;
    vd::prefix = "a";
    // With ne = 4 these values lie one step beyond each end of the range 1..4.
    for (int e : {0, 5}) {
        RecordFile f("bad.gen", 63);
        f.rec(1).rec(Text("P", 40)).rec(e).rec(0.0).rec(0.0).rec(0.0).rec(0.0);
        vd::igen = f.reopen();
        EXPECT_EXIT(tnw::readinterpolatedobspoints(), testing::ExitedWithCode(1),
                    "Element of interpolated observation point is " + std::to_string(e) +
                        ", outside 1..4, in file ao.gen");
    }
}

// A count is checked against what is left of the file before it sizes anything.
TEST_F(ObsReadersDeath, CountsBeyondTheFileAreInputErrors) {
    vd::ne = 4;
    vd::prefix = "a";
    struct Case {
        void (*reader)();
        const char* what;
    };
    for (const Case& c : {Case{tnw::readinterpolatedobspoints, "Interpolated observation point count"},
                          Case{tnw::readfiletimeaverage, "File time average count"}}) {
        RecordFile f("big.gen", 63);
        // The file claims 100000000 entries but holds the records of one.
        f.rec(100000000).rec(Text("P", 40)).rec(1).rec(0.0).rec(0.0).rec(0.0).rec(0.0);
        vd::igen = f.reopen();
        EXPECT_EXIT(c.reader(), testing::ExitedWithCode(1), std::string(c.what) + " = 100000000");
    }
}

TEST_F(ObsReaders, TimeAverageRequestsInFileOrder) {
    const std::string longname(256, 'f');
    gen.rec(2);
    gen.rec(Text("peak", 40)).rec(Text("mo.water_balance.dat", 256)).rec(Text("Rain", 40)).rec(1.0).rec(2.0);
    // A name that fills the whole field of 256 characters has no padding, so a lost last character
    // would show.
    gen.rec(Text("all", 40)).rec(longname).rec(Text("Total", 40)).rec(0.0).rec(1e20);
    readwith(tnw::readfiletimeaverage);
    namespace ta = tnw::outputfiletimeaverage;
    ASSERT_EQ(ta::navg, 2);
    EXPECT_EQ(tnw::rt::rtrim(ta::ftavg(1).id), "peak");
    EXPECT_EQ(tnw::rt::rtrim(ta::ftavg(1).filename), "mo.water_balance.dat");
    EXPECT_EQ(tnw::rt::rtrim(ta::ftavg(1).columnheader), "Rain");
    EXPECT_EQ(ta::ftavg(1).t_start, 1.0);
    EXPECT_EQ(ta::ftavg(1).t_end, 2.0);
    EXPECT_EQ(ta::ftavg(2).filename, longname);
    EXPECT_EQ(ta::ftavg(2).t_end, 1e20);
}

}  // namespace
