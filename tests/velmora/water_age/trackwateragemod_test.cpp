/*
 * Checks the state behind water-age tracking: reading its settings, building the age and activity
 * arrays, choosing substep levels, and saving and restoring ages. The fixture clears the module's
 * global state and sets up six unknowns, then a test queues input records in the order the reader
 * takes them and calls read(). Input errors end the process, so those cases run in a child, while
 * the setters used during a run warn and carry on.
 */
#include "velmora/water_age/trackwateragemod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/wateragestate.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
namespace wa = tnw::trackwateragemod;
using tnw::testing::L4;
using tnw::testing::RecordFile;

// Three porous-medium nodes, two unknowns of another domain and unknown 6, the subsurface wall
// duplicate of node 2.
struct WaterAge : tnw::testing::ModelFileTest {
    // The module variables outlive a test, so they are cleared before the small model is set.
    // Entry 1 of linkwallnodepm belongs to unknown 6, the first wall duplicate, and names node 2
    // as its original.
    WaterAge() {
        tnw::testing::clearwateragestate();
        vd::nn = 3;
        vd::nunk = 6;
        vd::wallnodestartpm = 6;
        vd::wallnodeendpm = 6;
        vd::linkwallnodepm = {2};
    }
    // Writes the first seven records, all valid. The reader then expects three more groups in this
    // order: initial ages, fixed ages, control volume. Each test adds those itself.
    void settings(int maxsub) {
        gen.rec(L4{true}).rec(L4{true}).rec(maxsub).rec(1e-9).rec(1e-3).rec(0.9).rec(2.0);
    }
    void read() { readwith(wa::trackwaterageinit); }
};

TEST_F(WaterAge, OffReadsOneRecordAndNoRestartData) {
    gen.rec(L4{false});
    read();
    EXPECT_FALSE(wa::trackwaterage);
    EXPECT_TRUE(wa::linearinterp);
    EXPECT_FALSE(wa::agenew.allocated());
    RecordFile f("restart.bin", 67);
    // With tracking off the writer must add nothing, so the file stays empty.
    wa::trackwateragewriterestart(f.unit());
    f.finish();
    EXPECT_EQ(dir.read("restart.bin"), "");
}

TEST_F(WaterAge, InitialAgesFixedAgesControlVolumeAndWallCopies) {
    settings(5);
    gen.rec(L4{true}).rec(std::vector<double>{1, 2, 3, 4, 5, 6});
    gen.rec(2).rec(1, 10.0).rec(1, 11.0);  // the later fixed age of unknown 1 wins
    // The mask has one entry per porous-medium node, three here, and none for unknowns 4 to 6.
    gen.rec(L4{true}).rec(std::vector<int>{1, 1, 0});
    read();
    EXPECT_TRUE(wa::trackwaterage);
    EXPECT_TRUE(wa::linearinterp);
    EXPECT_EQ(wa::minstoreabstol, 1e-9);
    EXPECT_EQ(wa::minstorereltol, 1e-3);
    EXPECT_EQ(wa::getwateragethreshold(), 0.9);
    EXPECT_EQ(wa::getwateragecoeff(), 2.0);
    // Node 3 and the other domain lie outside the control volume; the wall duplicate follows node 2.
    EXPECT_EQ(wa::agenew.vec(), (std::vector<double>{11, 2, 0, 0, 0, 2}));
    EXPECT_EQ(wa::ageold.vec(), wa::agenew.vec());
    // Unknown 1 lies in the control volume but is inactive because its age is fixed. Unknown 6
    // takes both its age and its activity from node 2, so its own initial age of 6 is lost.
    EXPECT_EQ(wa::active.vec(), (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(wa::unkidx.vec(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(wa::mratio.vec(), std::vector<double>(6, 0.0));
    // Levels double from 1 and stop at the last power of two within the limit of 5.
    EXPECT_EQ(wa::nsubtlevels.vec(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(wa::getwaterage(6), 2.0);
    wa::setwateragethreshold(0.5);
    wa::setwateragecoeff(4.0);
    EXPECT_EQ(wa::getwateragethreshold(), 0.5);
    EXPECT_EQ(wa::getwateragecoeff(), 4.0);
}

TEST_F(WaterAge, DefaultsWithOneSubstep) {
    settings(1);
    gen.rec(L4{false}).rec(0).rec(L4{false});
    read();
    // The same flags gave true with a limit of 5; with a single substep linearinterp ends up
    // false.
    EXPECT_FALSE(wa::linearinterp);
    EXPECT_EQ(wa::agenew.vec(), std::vector<double>(6, 0.0));
    EXPECT_EQ(wa::active.vec(), std::vector<std::uint8_t>(6, 1));
    EXPECT_EQ(wa::nsubtlevels.vec(), (std::vector<int>{1}));
}

// A limit of 0 still yields one level. For the largest 32-bit integer the last level is 2^30,
// since one more doubling would overflow.
TEST(WaterAgeLevels, PowersOfTwoUpToTheLimit) {
    const struct {
        int maxsub, m, last;
    } cases[] = {{0, 1, 1},
                 {1, 1, 1},
                 {5, 3, 4},
                 {6, 3, 4},
                 {8, 4, 8},
                 {1 << 30, 31, 1 << 30},
                 {2147483647, 31, 1 << 30}};
    for (const auto& c : cases) {
        wa::initsubtimelevels(c.maxsub);
        EXPECT_EQ(wa::nsubtlevels.size(), c.m) << c.maxsub;
        EXPECT_EQ(wa::nsubtlevels(c.m), c.last) << c.maxsub;
    }
}

TEST_F(WaterAge, RestartReplacesBothAgeArrays) {
    settings(2);
    gen.rec(L4{false}).rec(0).rec(L4{false});
    read();
    // Only agenew is changed, so the two arrays differ when the restart is written and the file
    // shows which one was saved.
    wa::agenew = {1, 2, 3, 4, 5, 6};
    tnw::rt::OpenOptions opt;
    opt.status = tnw::rt::OpenStatus::replace;
    opt.form = tnw::rt::Form::unformatted;
    opt.access = tnw::rt::Access::stream;
    tnw::rt::open(68, "restart_state.dat", opt);
    wa::trackwateragewriterestart(68);
    tnw::rt::close(68);
    // Six ages of 8 bytes make 48: stream access adds no record markers, and one array is stored,
    // not two.
    EXPECT_EQ(std::filesystem::file_size("restart_state.dat"), 48u);
    // Both arrays are zeroed so that the values checked below can come only from the file.
    wa::agenew.fill(0.0);
    wa::ageold.fill(0.0);
    opt.status = tnw::rt::OpenStatus::old;
    tnw::rt::open(68, "restart_state.dat", opt);
    wa::trackwateragereadrestart(68);
    tnw::rt::close(68);
    EXPECT_EQ(wa::ageold.vec(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(wa::agenew.vec(), wa::ageold.vec());
}

using WaterAgeDeath = WaterAge;

TEST_F(WaterAgeDeath, FixedAgeOutsideTheUnknownsStops) {
    settings(2);
    // One fixed age is announced and given for unknown 7, one past nunk. The number in the message
    // is its position in the list.
    gen.rec(L4{false}).rec(1).rec(7, 1.0);
    vd::igen = gen.reopen();
    EXPECT_EXIT(wa::trackwaterageinit(), testing::ExitedWithCode(1),
                "fixed age 1 is given for unknown 7, outside 1..6");
}

// NaN needs its own cases because every ordered comparison with it is false, so a plain test for
// less than zero would let it through.
TEST_F(WaterAgeDeath, NegativeOrNaNSettingStops) {
    const struct {
        int record;  // 4..7 of the settings
        double value;
        const char* message;
    } cases[] = {
        {4, -1e-9, "the water age absolute storage floor is -1.000000000000000E-009; it must be 0 or more."},
        {5, std::nan(""), "the water age relative storage floor is NaN; it must be 0 or more."},
        {6, -0.5, "the water age mixing ratio threshold is -0.500000000000000; it must be 0 or more."},
        {7, std::nan(""), "the water age mixing ratio coefficient is NaN; it must be 0 or more."},
    };
    for (const auto& c : cases) {
        tnw::testing::RecordFile f("bad.gen", 62);
        double v[4] = {1e-9, 1e-3, 0.9, 2.0};
        // Record 4 maps to v[0]. The other three values stay valid, so the message must come from
        // the replaced one.
        v[c.record - 4] = c.value;
        f.rec(L4{true}).rec(L4{true}).rec(4).rec(v[0]).rec(v[1]).rec(v[2]).rec(v[3]);
        vd::igen = f.reopen();
        auto r = tnw::testing::run_in_child([] { wa::trackwaterageinit(); });
        EXPECT_EQ(r.status, 1) << c.record;
        EXPECT_NE(r.err.find(std::string("Input error reading file bad.gen: ") + c.message),
                  std::string::npos)
            << r.err;
    }
}

TEST(WaterAgeDebugControl, SettersKeepTheOldValueOfABadOneAndWarn) {
    auto r = tnw::testing::run_in_child([] {
        wa::setwateragethreshold(0.9);
        wa::setwateragecoeff(2.0);
        wa::setwateragethreshold(-1.0);
        wa::setwateragecoeff(std::nan(""));
        // The child reports by printing a marker word, which the parent looks for in its output.
        if (wa::getwateragethreshold() != 0.9 || wa::getwateragecoeff() != 2.0)
            tnw::rt::write_line(tnw::rt::stdout_unit, "changed");
        wa::setwateragecoeff(0.0);
        if (wa::getwateragecoeff() != 0.0) tnw::rt::write_line(tnw::rt::stdout_unit, "zero refused");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("changed"), std::string::npos);
    // The warnings contain "refused" themselves, so this also requires that they do not go to
    // standard output.
    EXPECT_EQ(r.out.find("refused"), std::string::npos);
    const std::string both = r.out + r.err;
    EXPECT_NE(
        both.find("water age mixing ratio threshold -1.00000000000000 is refused, it must be 0 or more; "
                  "0.900000000000000 is kept."),
        std::string::npos)
        << both;
    EXPECT_NE(both.find("water age mixing ratio coefficient NaN is refused"), std::string::npos) << both;
}

}  // namespace
