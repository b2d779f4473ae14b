// Tests of the output file openers: restart-indexed names, appending, CSV files and their pruning,
// and the listing file.
#include "velmora/output/openers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace vd = tnw::vr_data;
namespace fs = std::filesystem;

// Puts the globals read by the openers back to those of a first run that does not append. They
// outlive a test, so each test that opens files calls this before changing the ones it is about.
void fresh_run() {
    vd::prefix = "abc";
    vd::restart_sim = 1;
    vd::appendoutput = false;
    vd::outputtimeindexwidth = 4;
    vd::restarton = false;
    vd::restartfreq = 0.0;
    vd::re_simtime = 0.0;
    vd::delta = 1.0;
    vd::lst_off = false;
}

// Writes one line through a freshly opened file and closes it.
void write_through(void (*opener)(int, std::string_view), const std::string& name, const std::string& line) {
    const int u = tnw::newfileunitmod::getunit();
    opener(u, name);
    tnw::rt::write_line(u, line);
    // Releasing the unit also closes the file, so callers can read its content as soon as this
    // returns.
    tnw::freeunit(u);
}

TEST(FileExtension, FindsShortExtensionsOnlyInTheLastPathComponent) {
    struct Case {
        const char* name;
        int dot;
    };
    // The result is the position of the dot counted from 1, or 0 without an extension. In the
    // first name the dot at 5 has far more than three characters behind it, so the one at 19 is
    // found.
    const Case cases[] = {
        {"abco.water_balance.dat", 19},
        {"abco.dat   ", 5},  // trailing blanks do not count
        {"abco.data", 0},    // four characters after the dot
        {"abco.csv", 5},
        {"old.runs/out", 0},  // the only dot stands before the last "/"
        {"old.runs\\out", 0},
        {"dir/x.ab", 6},
        {"name.", 5},  // an empty extension counts
        {"noext", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tnw::fileextension(c.name), c.dot) << c.name;
    // The second form returns through its argument; starting from -1 shows that it was really
    // assigned.
    int dot = -1;
    tnw::fileextension("a.b", dot);
    EXPECT_EQ(dot, 2);
}

TEST(AsciiOutputFile, RestartedRunWithoutAppendingPutsTheIndexIntoTheName) {
    TempDir dir;
    fresh_run();
    vd::restart_sim = 2;
    fs::create_directory("old.runs");
    // The index goes in front of a short extension and otherwise to the end of the name. ".data"
    // is too long to be an extension, so the digits are joined to it without a dot, while
    // "abco.x." has an empty extension and keeps its last dot behind the index.
    const std::pair<const char*, const char*> cases[] = {
        {"abco.water_balance.dat", "abco.water_balance.0002.dat"},
        {"abco.data", "abco.data0002"},
        {"old.runs/out", "old.runs/out0002"},
        {"abco.x.", "abco.x.0002."},
    };
    for (const auto& [given, made] : cases) {
        write_through(tnw::openasciioutputfile, given, "line");
        EXPECT_EQ(dir.read(made), "line\n") << given;
        // The plain name must stay unused, since it belongs to the run before the restart.
        EXPECT_FALSE(fs::exists(given)) << given;
    }
    vd::outputtimeindexwidth = 6;
    vd::restart_sim = 12;
    EXPECT_EQ(tnw::restartindexname("abco.lst"), "abco.000012.lst");
}

TEST(AsciiOutputFile, FreshRunReplacesAndAppendingRunContinues) {
    TempDir dir;
    fresh_run();
    // The old content is longer than the new line, so a file that was overwritten without being
    // emptied would show a remainder.
    dir.write("abco.out.dat", "old content that is longer\n");
    write_through(tnw::openasciioutputfile, "abco.out.dat  ", "new");
    EXPECT_EQ(dir.read("abco.out.dat"), "new\n");

    // An appending run goes on in the file of the earlier one, so the restart index 3 must not get
    // into the name.
    vd::restart_sim = 3;
    vd::appendoutput = true;
    write_through(tnw::openasciioutputfile, "abco.out.dat", "more");
    EXPECT_EQ(dir.read("abco.out.dat"), "new\nmore\n");
    EXPECT_FALSE(fs::exists("abco.out.0003.dat"));
}

TEST(AsciiOutputFile, AppendingToAMissingFileStops) {
    TempDir dir;
    fresh_run();
    vd::restart_sim = 2;
    vd::appendoutput = true;
    // A failed open ends the program with status 1, which is why it has to happen in a child
    // process.
    auto r = run_in_child([] { write_through(tnw::openasciioutputfile, "abco.gone.dat", "x"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: abco.gone.dat\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("abco.gone.dat"));
}

TEST(CsvFile, PositionWordChoosesTheOpenStatusAndLinesEndInCrLf) {
    TempDir dir;
    fresh_run();
    auto open_write = [](const char* name, const char* position, const char* line) {
        const int u = tnw::newfileunitmod::getunit();
        tnw::opencsvfile(u, name, position);
        tnw::rt::write_line(u, line);
        tnw::freeunit(u);
    };
    dir.write("a.csv", "old\r\nlonger old line\r\n");
    // Here "rewind" means starting afresh: both old lines must be gone, not just overwritten at
    // the front.
    open_write("a.csv", "rewind", "t,v");
    EXPECT_EQ(dir.read("a.csv"), "t,v\r\n");
    open_write("a.csv", "append", "1,2");
    EXPECT_EQ(dir.read("a.csv"), "t,v\r\n1,2\r\n");
    // Any other word opens an existing file as it is, or creates a missing one.
    open_write("b.csv", "asis", "x");
    EXPECT_EQ(dir.read("b.csv"), "x\r\n");

    // Appending demands an existing file, in contrast to the word used for b.csv, which creates
    // it.
    auto r = run_in_child([&] { open_write("missing.csv", "append", "x"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: missing.csv\n"), std::string::npos) << r.err;
}

TEST(CsvFile, PruningKeepsTheHeaderAndTheLinesUpToTheTime) {
    TempDir dir;
    fresh_run();
    // With the limit 1.5 the first line stays as the header although it starts with 5, and
    // "note,kept" stays because it has no time to compare. The time 1.0 is recognised between
    // blanks, and that line loses its trailing ones; the rows at 2 and 3 go.
    dir.write("s.csv", "5,header starting with a number\r\n0,a\r\nnote,kept\r\n 1.0 ,b  \r\n2,c\r\n3,d\r\n");
    tnw::prunecsvfiletotime("s.csv", 1.5);
    EXPECT_EQ(dir.read("s.csv"), "5,header starting with a number\r\n0,a\r\nnote,kept\r\n 1.0 ,b\r\n");
    // The kept lines pass through a scratch file in the working folder, which must not be left
    // behind.
    EXPECT_FALSE(fs::exists("re_append_scratch"));

    dir.write("empty.csv", "");
    tnw::prunecsvfiletotime("empty.csv", 1.0);
    EXPECT_EQ(dir.read("empty.csv"), "");

    // A line longer than the shared line buffer is carried over whole.
    const std::string wide = "0," + std::string(5000, 'x');
    dir.write("wide.csv", "t\r\n" + wide + "\r\n9,z\r\n");
    tnw::prunecsvfiletotime("wide.csv", 1.0);
    EXPECT_EQ(dir.read("wide.csv"), "t\r\n" + wide + "\r\n");

    auto r = run_in_child([] { tnw::prunecsvfiletotime("nothere.csv", 1.0); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: nothere.csv\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("nothere.csv"));
}

TEST(CsvFile, PruningCopiesBackWhenTheScratchCannotBeRenamed) {
    TempDir dir;
    fresh_run();
    // A file on another file system: the scratch copy in the working folder cannot be renamed
    // over it.
    const fs::path other = fs::path("/dev/shm") / ("tnw-prune-" + std::to_string(::getpid()) + ".csv");
    struct stat here {
    }, there{};
    // With equal device numbers the rename would succeed and the copying back would go untested,
    // so the test is skipped. A folder that cannot be queried is treated alike.
    if (::stat(".", &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    { std::ofstream(other, std::ios::binary) << "t,v\r\n1,a\r\n2,b\r\n"; }
    tnw::prunecsvfiletotime(other.string(), 1.0);
    std::ifstream in(other, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file lies outside the temporary folder, so it is removed here, ahead of the checks.
    fs::remove(other);
    EXPECT_EQ(got, "t,v\r\n1,a\r\n");
    EXPECT_FALSE(fs::exists("re_append_scratch"));
}

// Whatever the restart interval: a run stopped inside a restart write leaves the rows of a step
// past the pair it continues from.
TEST(CsvOutputFile, AppendingRunIsCutBackToTheRestartTime) {
    TempDir dir;
    fresh_run();
    vd::restart_sim = 2;
    vd::appendoutput = true;
    vd::re_simtime = 2.0;
    vd::delta = 0.5;
    // The cut leaves some room behind the restart time: at 2.0 with a step of 0.5 the row at 2.2
    // stays and the one at 3 goes.
    const std::string old = "time,v\r\n1,a\r\n2,b\r\n2.2,c\r\n3,d\r\n";
    for (bool interval : {false, true}) {
        vd::restarton = interval;
        vd::restartfreq = interval ? 10.0 : 0.0;
        // Written anew in each round, because the round before has cut the file and added a row to
        // it.
        dir.write("abco.cut.csv", old);
        write_through(tnw::opencsvoutputfile, "abco.cut.csv", "2.5,e");
        EXPECT_EQ(dir.read("abco.cut.csv"), "time,v\r\n1,a\r\n2,b\r\n2.2,c\r\n2.5,e\r\n") << interval;
    }

    // Without appending, the same opener turns to the indexed name, and the new file holds nothing
    // but the new line.
    vd::appendoutput = false;
    write_through(tnw::opencsvoutputfile, "abco.cut.csv", "new");
    EXPECT_EQ(dir.read("abco.cut.0002.csv"), "new\r\n");
}

TEST(ListingFile, FollowsTheTextFileRulesOrGoesToTheNullDevice) {
    TempDir dir;
    fresh_run();
    // The opener chooses the unit itself and hands it back through this argument.
    int u = 0;
    tnw::openlstfile(u);
    EXPECT_GE(u, tnw::newfileunitmod::minunit);
    tnw::rt::write_line(u, "listing");
    tnw::freeunit(u);
    EXPECT_EQ(dir.read("abco.lst"), "listing\n");

    vd::restart_sim = 2;
    tnw::openlstfile(u);
    tnw::freeunit(u);
    EXPECT_TRUE(fs::exists("abco.0002.lst"));

    // Both possible names are cleared first, so that a file found at the end can only come from
    // the run with the listing switched off.
    fs::remove("abco.lst");
    fs::remove("abco.0002.lst");
    vd::lst_off = true;
    tnw::openlstfile(u);
    // The unit must still accept writes, so code that writes to the listing needs no check of the
    // switch.
    tnw::rt::write_line(u, "discarded");
    tnw::freeunit(u);
    EXPECT_FALSE(fs::exists("abco.lst"));
    EXPECT_FALSE(fs::exists("abco.0002.lst"));
}

}  // namespace
