/*
 * Checks what open_files leaves behind: the output files, the text on the screen and in the
 * listing, and the vr_data switches it changes. model() fills vr_data with common settings, each
 * test alters a few of them, and open_files then runs in a child process that starts from these
 * values. Values it sets are checked inside the child, where a wrong one ends it with an exit code
 * of its own; files and captured output are checked by the parent afterwards.
 */
#include "velmora/control/open_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/error/errorfileunitmod.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/time_cases.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_fixture.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace vd = tnw::vr_data;
namespace fs = std::filesystem;

// What model() should print: the title lines without trailing blanks, an empty line, and the count
// from pvar_excluded.
const std::string title_block =
    "PROBLEM TITLE:\nColumn test\nsecond line\n\n7 nodes excluded from primary variable switching\n";

// A fresh transient run of the prefix "abc" with a two-line title and no optional output.
void model() {
    // Has to come first, since the lines below change some of the settings for these tests.
    openfiles_fixture::model();
    vd::lst_off = false;
    vd::ntit = 2;
    vd::title.allocate(2);
    // Padded to 11 + 49 = 60 characters, so that the expected text also shows the blanks being cut
    // off.
    vd::title(1) = "Column test" + std::string(49, ' ');
    vd::title(2) = "second line";
    vd::do_primary_variable_switching = true;
    vd::pvar_excluded = 7;
}

TEST(OpenFiles, FreshRunWritesRunHeaderAndTitleAndRoutesReports) {
    TempDir dir;
    model();
    auto r = run_in_child([] {
        tnw::open_files();
        if (tnw::errorfileunitmod::ierrlogunit != vd::ilst) std::_Exit(3);
        if (tnw::warningmessagemod::warnlevel != 1) std::_Exit(4);
        // The line buffer has to be at full length and blank, not merely empty.
        if (vd::output_line.size() != 4096 || vd::output_line.find_first_not_of(' ') != std::string::npos)
            std::_Exit(5);
        // Shows that the listing unit is open and that later text follows the title.
        tnw::rt::write_line(vd::ilst, "end");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, title_block);

    // The header text is not spelled out here: header() writes it to a file of its own, and the
    // listing has to begin with the same text.
    auto h = run_in_child([] {
        const int u = 1099;
        tnw::rt::OpenOptions o;
        o.status = tnw::rt::OpenStatus::replace;
        tnw::rt::open(u, "banner.txt", o);
        tnw::header(u);
    });
    ASSERT_EQ(h.status, 0);
    EXPECT_EQ(dir.read("abco.lst"), dir.read("banner.txt") + title_block + "end\n");
    EXPECT_FALSE(fs::exists("abco.hen"));
    EXPECT_FALSE(fs::exists("abco.simulation_progress.csv"));
}

TEST(OpenFiles, AppendingRunKeepsTheListingAndShowsTheTitleOnlyOnScreen) {
    TempDir dir;
    model();
    // Without the switching, the line about excluded nodes has to be missing from the title block.
    vd::do_primary_variable_switching = false;
    vd::restart_sim = 2;
    vd::appendoutput = true;
    dir.write("abco.lst", "earlier run\n");
    // The time-series files of the earlier run that every run opens.
    dir.write("abco.newton_info.dat", "");
    dir.write("abco.water_balance.dat", "");
    auto plain = run_in_child([] { tnw::open_files(); });
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "PROBLEM TITLE:\nColumn test\nsecond line\n\n");
    // Unchanged to the byte: neither a header nor the title is added to the earlier listing.
    EXPECT_EQ(dir.read("abco.lst"), "earlier run\n");

    // Added to the settings above, which the first child could not change for this process. With a
    // restart interval set, the notice about appending follows the title.
    vd::restarton = true;
    vd::restartfreq = 3600.0;
    auto cut = run_in_child([] { tnw::open_files(); });
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.out,
              "PROBLEM TITLE:\nColumn test\nsecond line\n\n"
              " Appending to TNW output files. This might take a while.\n");
}

TEST(OpenFiles, HeadFileIsReplacedOnlyWhenItWillBeWritten) {
    struct Case {
        int kwrith;
        bool steady;
        int restart;
        // Whether the commit puts a new file in place of the old one; the notice is expected in
        // just these cases.
        bool replaced;
    };
    const Case cases[] = {
        {1, false, 1, true},                       // written at the end of the run
        {1, false, 2, true},  {1, true, 1, true},  // written by the steady-state output
        {1, true, 2, false},                       // a restarted steady run writes no steady output
        {0, false, 1, false}, {2, false, 1, false},
    };
    const std::string notice = " File for last time head values (.hen) will be overwritten\n";
    for (const Case& c : cases) {
        TempDir dir;
        model();
        vd::kwrith = c.kwrith;
        vd::steady_state = c.steady;
        vd::restart_sim = c.restart;
        dir.write("abco.hen", "old heads");
        auto r = run_in_child([&] {
            tnw::open_files();
            // A run that fails before its final write keeps the previous file.
            if (dir.read("abco.hen") != "old heads") std::_Exit(3);
            // Until this call the old heads stay readable under their name. It is made in the
            // other cases too, where it has to leave the old file alone.
            tnw::commitlasttimefile(vd::ihen);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists("abco.hen.partial"));
        // A restarted run that does not append gets a numbered listing, here abco.0002.lst for
        // restart 2.
        const std::string lst = dir.read(c.restart >= 2 ? "abco.0002.lst" : "abco.lst");
        if (c.replaced) {
            // Empty because nothing was written between opening and commit; the old text being
            // gone proves the replacement.
            EXPECT_EQ(dir.read("abco.hen"), "") << c.kwrith << c.steady << c.restart;
            EXPECT_NE(r.out.find(notice), std::string::npos);
            EXPECT_NE(lst.find(notice), std::string::npos);
        } else {
            EXPECT_EQ(dir.read("abco.hen"), "old heads") << c.kwrith << c.steady << c.restart;
            EXPECT_EQ(r.out.find(notice), std::string::npos);
        }
    }
}

TEST(OpenFiles, LastTimeFilesAreCreatedEmptyWithoutNoticeAndOnAppendingRuns) {
    TempDir dir;
    model();
    vd::kwrith = 1;
    vd::kwrithc = 1;
    vd::restart_sim = 3;
    vd::appendoutput = true;
    vd::track_sim_progress = true;
    // The files of the earlier run that an appending run expects to find. No abco.hen is among
    // them, so there is nothing to announce as overwritten.
    dir.write("abco.lst", "");
    dir.write("abco.newton_info.dat", "");
    dir.write("abco.water_balance.dat", "");
    // Old rows that have to vanish: the progress file starts afresh even when the run appends.
    dir.write("abco.simulation_progress.csv", "stale\r\nstale\r\nstale\r\n");
    auto r = run_in_child([] {
        tnw::open_files();
        tnw::commitlasttimefile(vd::ihen);
        tnw::commitlasttimefile(vd::icen);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists("abco.hen"));
    EXPECT_TRUE(fs::exists("abco.cen"));
    EXPECT_EQ(dir.read("abco.hen"), "");
    EXPECT_EQ(r.out.find("will be overwritten"), std::string::npos);
    const std::string progress = dir.read("abco.simulation_progress.csv");
    // The heading has 33 characters and its line end 2, so the 36th is the first digit of the
    // first row, which starts at time 0.
    EXPECT_EQ(progress.substr(0, 36), "sim time,%done,wall time,cpu time\r\n0");
    EXPECT_EQ(progress.find("stale"), std::string::npos);
}

TEST(OpenFiles, ResultSwitchesFollowTransportAndAdaptiveStepping) {
    struct Case {
        bool tcontrol;
        bool transport;
        int head, conc, vel, sat;
        int want_head, want_conc, want_vel, want_sat;
    };
    // With tcontrol a positive switch becomes 1000, while zero and negative ones stay: 1 gives
    // 1000, -1 stays -1. Without transport the concentration switch is 0 either way, as 5 in the
    // second row and 2 in the fourth show.
    const Case cases[] = {
        {true, true, 3, 2, 0, 1, 1000, 1000, 0, 1000},
        {true, false, 0, 5, 1, -1, 0, 0, 1000, -1},
        {false, true, 3, 2, 0, 1, 3, 2, 0, 1},
        {false, false, 3, 2, 4, 1, 3, 0, 4, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        model();
        vd::tcontrol = c.tcontrol;
        vd::transport = c.transport;
        vd::kphead = c.head;
        vd::kpconc = c.conc;
        vd::kpvel = c.vel;
        vd::kpsat = c.sat;
        auto r = run_in_child([&] {
            tnw::open_files();
            if (vd::kphead != c.want_head || vd::kpconc != c.want_conc || vd::kpvel != c.want_vel ||
                vd::kpsat != c.want_sat)
                std::_Exit(3);
        });
        EXPECT_EQ(r.status, 0) << c.tcontrol << c.transport << r.err;
    }
}

TEST(OpenFiles, BoundaryLinksNumberTheOutletConditionsInOrder) {
    TempDir dir;
    model();
    vd::gomassbalancebdlinks = true;
    namespace bd = tnw::bc_data;
    // Conditions 1, 3 and 4 have type 26 and get a link; the other two test that the numbering
    // passes over them.
    bd::nbc = 5;
    bd::bc_type = {26, 1, 26, 26, 22};
    bd::bc_name = {"up", "a", "mid", "down", "b"};
    auto r = run_in_child([] {
        tnw::open_files();
        // Per condition its link number, counted in the order of the conditions, or 0 for none.
        const int want[] = {1, 0, 2, 3, 0};
        for (int i = 1; i <= 5; ++i)
            if (vd::ibdindx(i) != want[i - 1]) std::_Exit(3);
        // ibdbal is sized by the links, 3, and not by the 5 conditions.
        if (vd::nbdlink != 3 || vd::ibdbal.size() != 3) std::_Exit(4);
        // One link file per outlet condition on the unit of its link number.
        for (int i = 1; i <= 3; ++i)
            if (vd::ibdbal(i) < 1) std::_Exit(5);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The files carry the names of the conditions, not their link numbers.
    for (const char* f : {"abco.bclink_up.dat", "abco.bclink_mid.dat", "abco.bclink_down.dat"})
        EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(OpenFiles, SwitchedOffListingIsNotCreated) {
    TempDir dir;
    model();
    vd::lst_off = true;
    auto r = run_in_child([] { tnw::open_files(); });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists("abco.lst"));
    // The title still reaches the screen when there is no listing to take it.
    EXPECT_EQ(r.out, title_block);
}

}  // namespace
