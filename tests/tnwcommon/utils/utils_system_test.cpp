/*
 * Exercises prefix lookup, path joining, directory creation, time stamps, sleeping, environment
 * reads and command-line word splitting by what they leave behind: returned strings, files on
 * disk, printed text and exit status. Calls that halt the process or read redirected input run in
 * a child, so the test process survives and keeps its own streams. Files are named relative to the
 * live TempDir, which therefore has to be created before any of them is touched.
 */
#include "tnwcommon/utils/utils_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "rt/clock.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"

namespace tnw::utilsmod {
namespace {

namespace fs = std::filesystem;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

// ---- problem prefix ----

constexpr int answer_unit = 71;

// Runs the prefix search in a child whose typed answers come from the text given, and appends
// the prefix obtained to the child's standard output as "PREFIX=<prefix>".
tnw::testing::ChildResult find_prefix(const TempDir& dir, const std::string& answers) {
    // Written before the child starts, because the child opens it as an existing file.
    dir.write("answers.txt", answers);
    return run_in_child([] {
        ASSERT_EQ(
            rt::open(answer_unit, "answers.txt", {.status = rt::OpenStatus::old, .action = rt::Action::read}),
            0);
        // A leftover value shows that the search replaces the string instead of appending to it.
        std::string prefix = "stale";
        getmodelprefix(".zelk", prefix, 300, answer_unit);
        rt::write_line(rt::stdout_unit, "PREFIX=" + prefix);
    });
}

// Unquoted text ends at the first blank, so "model extra" yields "model", and the second line is
// ignored. Comparing the whole output proves that no message was printed, and the file must come
// through unaltered.
TEST(ModelPrefix, AGoodPrefixFileIsUsedSilently) {
    TempDir dir;
    dir.write("batch.pfx", "model extra\nsecond line\n");
    dir.write("model.zelk", "");
    const auto r = find_prefix(dir, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PREFIX=model\n");
    EXPECT_EQ(dir.read("batch.pfx"), "model extra\nsecond line\n");
}

// Quotes carry the prefix past the blank that would otherwise end it, and the quotes themselves
// are dropped.
TEST(ModelPrefix, AQuotedPrefixMayHoldBlanks) {
    TempDir dir;
    dir.write("batch.pfx", "'my model'\n");
    dir.write("my model.zelk", "");
    const auto r = find_prefix(dir, "");
    EXPECT_EQ(r.out, "PREFIX=my model\n");
}

TEST(ModelPrefix, UnusablePrefixFilesSwitchToTheConsole) {
    struct Case {
        const char* name;
        const char* batch;  // nullptr: no batch.pfx at all
        const char* answers;
        const char* out;
    };
    // The "missing" answers start with two empty lines, yet the prompt appears once: empty answers
    // are skipped without asking again. "wrong  " loses its trailing blanks before the suffix is
    // added, and since wrong.zelk does not exist the question is repeated.
    const Case cases[] = {
        {"missing", nullptr, "\n\nmodel\n",
         "batch.pfx file does not exist\nSwitching to interactive mode\nEnter prefix of problem filename...\n"
         "PREFIX=model\n"},
        {"empty", "", "model\n",
         "Error reading batch.pfx file\nPrefix from batch.pfx file is empty\nSwitching to interactive mode\n"
         "Enter prefix of problem filename...\nPREFIX=model\n"},
        {"blank", "   \n", "model\n",
         "Error reading batch.pfx file\nPrefix from batch.pfx file is empty\nSwitching to interactive mode\n"
         "Enter prefix of problem filename...\nPREFIX=model\n"},
        {"no model file", "other\n", "wrong  \nmodel\n",
         "Unable to find file other.zelk\nSwitching to interactive mode\nEnter prefix of problem "
         "filename...\n"
         "Unable to find file wrong.zelk\nPlease try again...\n\nEnter prefix of problem filename...\n"
         "PREFIX=model\n"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh directory: the batch.pfx left by the one before holds "model",
        // which would be accepted without any prompt.
        TempDir dir;
        dir.write("model.zelk", "");
        // An empty text still creates the file, which takes the read-error path rather than the
        // does-not-exist path.
        if (c.batch != nullptr) dir.write("batch.pfx", c.batch);
        const auto r = find_prefix(dir, c.answers);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        // The typed prefix is left behind for the next run.
        EXPECT_EQ(dir.read("batch.pfx"), "model\n") << c.name;
    }
}

TEST(ModelPrefix, AnUnreadablePrefixFileIsReportedAndReplaced) {
    TempDir dir;
    dir.write("model.zelk", "");
    fs::create_directory("batch.pfx");  // exists, but cannot be opened as a file
    const auto r = find_prefix(dir, "model\n");
    // The directory blocks both the read and the later write. Failing to save the answer is only
    // reported; the prefix is still returned and the run goes on.
    EXPECT_EQ(
        r.out,
        "Error opening batch.pfx file\nPrefix from batch.pfx file is empty\nSwitching to interactive mode\n"
        "Enter prefix of problem filename...\nFailed to generate batch.pfx file with prefix model\n"
        "PREFIX=model\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ModelPrefix, EndOfInputWhileAskingStopsTheRun) {
    TempDir dir;
    const auto r = find_prefix(dir, "nothing\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to find file nothing.zelk"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    // A rejected answer is not saved; only a prefix whose model file was found reaches batch.pfx.
    EXPECT_FALSE(fs::exists("batch.pfx"));
}

TEST(ModelPrefix, AnswersComeFromStandardInputByDefault) {
    TempDir dir;
    dir.write("model.zelk", "");
    dir.write("typed.txt", "model\n");
    const auto r = run_in_child([] {
        const int fd = ::open("typed.txt", O_RDONLY);
        ASSERT_GE(fd, 0);
        // Descriptor 0 has to be replaced before the search reads from it. Doing so in the child
        // leaves the test runner's own standard input alone.
        ASSERT_EQ(::dup2(fd, 0), 0);
        std::string prefix;
        getmodelprefix(".zelk", prefix);
        rt::write_line(rt::stdout_unit, "PREFIX=" + prefix);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Enter prefix of problem filename...\nPREFIX=model\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("batch.pfx"), "model\n");
}

// ---- paths and directories ----

TEST(Paths, JoinAndBaseName) {
    struct Join {
        const char *a, *b, *want;
    };
    // Trailing blanks are cut from both parts but leading ones stay, so "   " counts as empty and
    // " f" keeps its blank. A slash is added unless the first part already ends in one; a
    // backslash does not count as such, and a second part starting with a slash gets no special
    // treatment.
    for (const Join& c :
         {Join{"out/", "f.csv", "out/f.csv"}, Join{"out", "f.csv", "out/f.csv"}, Join{"", "f.csv", "f.csv"},
          Join{"out", "", "out"}, Join{"out   ", "f.csv  ", "out/f.csv"}, Join{"   ", " f", " f"},
          Join{"out", "/abs", "out//abs"}, Join{"out\\", "f", "out\\/f"}}) {
        EXPECT_EQ(joinpath(c.a, c.b), c.want) << c.a << "|" << c.b;
    }
    struct Base {
        const char *path, *want;
    };
    // Unlike joining, this splits at the last slash or backslash, so "a\b/c" gives "c" and a path
    // ending in a separator gives an empty name.
    for (const Base& c :
         {Base{"dir/sub/name.dat", "name.dat"}, Base{"dir\\name", "name"}, Base{"name", "name"},
          Base{"dir/", ""}, Base{"dir/x.txt   ", "x.txt"}, Base{"a\\b/c", "c"}, Base{"", ""}}) {
        EXPECT_EQ(filebasename(c.path), c.want) << c.path;
    }
}

TEST(Directories, CreatedWithParentsAndExistingOnesAccepted) {
    TempDir dir;
    ensuredirectoryexists("hmc/sub/deeper  ");
    EXPECT_TRUE(fs::is_directory("hmc/sub/deeper"));
    ensuredirectoryexists("hmc/sub");
    EXPECT_TRUE(fs::is_directory("hmc/sub/deeper"));

    // Shell syntax in a name is nothing but characters of the name: no shell ever sees it.
    const std::string odd = "out dir;touch injected $(touch substituted)`touch quoted`|x&y";
    ensuredirectoryexists(odd + "/sub");
    EXPECT_TRUE(fs::is_directory(odd + "/sub"));
    for (const char* f : {"injected", "substituted", "quoted", "x", "y"}) EXPECT_FALSE(fs::exists(f)) << f;

    dir.write("plain", "x");
    // A regular file stands where the parent should be, so creation fails and ends the process,
    // hence the child.
    const auto r = run_in_child([] { ensuredirectoryexists("plain/sub"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Failed to create directory: plain/sub\n"), std::string::npos) << r.err;
}

// ---- time stamp and sleeping ----

TEST(TimeStamp, LocalTimeWithItsZoneOffset) {
    rt::DateTime t{2024, 3, 5, 0, 14, 7, 9, 0};
    struct Case {
        int zone;
        const char* want;
    };
    // The offset is in minutes and only labels the time; the clock reading stays 14:07:09. 330
    // splits into 5 * 60 + 30, giving +05:30. For -30 the hours are zero, so the minus sign has to
    // come from the whole offset.
    for (const Case& c : {Case{0, "2024-03-05T14:07:09Z"}, Case{-300, "2024-03-05T14:07:09-05:00"},
                          Case{330, "2024-03-05T14:07:09+05:30"}, Case{-30, "2024-03-05T14:07:09-00:30"}}) {
        t.zone_minutes = c.zone;
        EXPECT_EQ(timestamptext(t), c.want) << c.zone;
    }
    std::string stamp;
    timestamputc(stamp);
    // The stamp has a fixed width: 19 characters of date and time plus 6 for the zone, with "Z"
    // padded by five blanks.
    ASSERT_EQ(stamp.size(), 25u);
    EXPECT_TRUE(
        std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z     |[+-]\d\d:\d\d))")))
        << stamp;
}

TEST(Sleep, WaitsAtLeastTheGivenTime) {
    const double t0 = rt::wall_time();
    progsleep(30);
    // Asked for 30 ms, the test accepts 25 ms to leave room for clock granularity.
    EXPECT_GE(rt::wall_time() - t0, 0.025);
    progsleep(0);
    progsleep(-5);
}

// ---- environment ----

TEST(Environment, ValuesDefaultsAndLimits) {
    ::setenv("TNW_TEST_SET", "8080", 1);
    ::setenv("TNW_TEST_EMPTY", "", 1);
    ::unsetenv("TNW_TEST_UNSET");
    std::string v;
    readenvvarordefault("TNW_TEST_SET", "1", v, 80);
    EXPECT_EQ(v, "8080");
    // A variable set to nothing still counts as set, so its empty value wins over the default.
    readenvvarordefault("TNW_TEST_EMPTY", "1", v, 80);
    EXPECT_EQ(v, "");
    readenvvarordefault("TNW_TEST_UNSET  ", "localhost", v, 80);
    EXPECT_EQ(v, "localhost");
    EXPECT_TRUE(envvarisset("TNW_TEST_SET"));
    EXPECT_TRUE(envvarisset("TNW_TEST_EMPTY"));
    EXPECT_FALSE(envvarisset("TNW_TEST_UNSET"));

    const auto r = run_in_child([] {
        std::string value;
        // "8080" has four characters against a limit of three: the run halts instead of cutting
        // the value short.
        readenvvarordefault("TNW_TEST_SET", "1", value, 3);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(
            "Value of environment variable TNW_TEST_SET exceeds preprocessor variable character limit."),
        std::string::npos)
        << r.err;
}

// ---- command-line words ----

TEST(CommandParser, WordsQuotesAndPositions) {
    const std::string line = "a \"b c\" \"d\"\"e\"";
    int pos = 1;
    std::string w;
    cmdparser(line, pos, w);
    EXPECT_EQ(w, "a");
    // Positions count from 1, and the blank after the word is already skipped, so 3 is the opening
    // quote of the next word.
    EXPECT_EQ(pos, 3);
    cmdparser(line, pos, w);
    EXPECT_EQ(w, "b c");
    // Inside quotes a doubled quote stands for one literal quote, turning "d""e" into d"e.
    cmdparser(line, pos, w);
    EXPECT_EQ(w, "d\"e");
    EXPECT_EQ(pos, static_cast<int>(line.size()) + 1);
    // At the end of the line a further call gives an empty word and leaves the position where it
    // was.
    cmdparser(line, pos, w);
    EXPECT_EQ(w, "");
    EXPECT_EQ(pos, static_cast<int>(line.size()) + 1);

    struct Case {
        const char* line;
        int pos;
        const char* word;
        int after;
    };
    // Trailing blanks do not count towards the length but tabs do: "ab", a blank and two tabs make
    // 5, so a search from 3 stops at 6. Quotes may open and close within a word, joining pre, "fix
    // x" and post. An unclosed quote runs to the end, leaving position 11 + 1 = 12.
    for (const Case& c : {Case{"     ", 1, "", 1}, Case{"ab", 7, "", 7}, Case{"ab \t\t   ", 3, "", 6},
                          Case{"\tx\ty", 1, "x", 4}, Case{"pre\"fix x\"post z", 1, "prefix xpost", 16},
                          Case{"\"open quote", 1, "open quote", 12}}) {
        int p = c.pos;
        std::string word = "junk";
        cmdparser(c.line, p, word);
        EXPECT_EQ(word, c.word) << c.line;
        EXPECT_EQ(p, c.after) << c.line;
    }
}

}  // namespace
}  // namespace tnw::utilsmod
