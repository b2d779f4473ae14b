// Tests of the plot file headers, their pruning to a time and the opening of plot files.
#include "velmora/output/plotheader.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tp = tnw::plotmod;
namespace vr = tnw::vr_data;
using tnw::testing::TempDir;

namespace {

// A newline at the end of the text does not produce an extra empty line, so the line counts
// checked below are exact.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

class PlotHeader : public ::testing::Test {
  protected:
    // The pending columns, the line length and the output buffer are globals that survive from one
    // header to the next. Without this reset the exact lengths checked below would depend on the
    // tests run before.
    void SetUp() override {
        vr::prefix = "abc";
        tnw::unitsparsermod::lengthbase = "m";
        tnw::unitsparsermod::timebase = "d";
        tp::plotclearvars();
        tp::plotlinemaxlen = 0;
        vr::output_line.clear();
    }
    // Writes the pending header to a fresh file and returns its lines.
    std::vector<std::string> header_lines() {
        const int unit = tnw::newfileunitmod::getunit();
        tnw::rt::OpenOptions o;
        // A test may write the header twice; replacing the file keeps the first one out of the
        // second result.
        o.status = tnw::rt::OpenStatus::replace;
        EXPECT_EQ(tnw::rt::open(unit, "head.dat", o), 0);
        tp::plotwritevars(unit);
        // The unit is released before the file is read back, so that the whole header is on disk
        // by then.
        tnw::newfileunitmod::freeunit(unit);
        return lines_of(dir.read("head.dat"));
    }
    TempDir dir;
};

TEST_F(PlotHeader, TwoColumnHeaderLineByLine) {
    // The second argument is a dimension, not a unit: "T" and "L" turn into "(d)" and "(m)"
    // through the base units set in the fixture.
    tp::plotaddvar("Time", "T");
    tp::plotaddvar("Head", "L");
    EXPECT_EQ(tp::plotnumvars(), 2);
    const auto l = header_lines();
    // One VARIABLES line, eight metadata lines, then a comment and a VARAUXDATA line for each of
    // the two columns: 1 + 8 + 2 + 2 = 13.
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[0], "VARIABLES=\"Time\",\"Head\"");
    EXPECT_EQ(l[1], "DATASETAUXDATA Source=\"Tarnwell, Ostrane Inc.\"");
    EXPECT_EQ(l[2], "DATASETAUXDATA TNW_Version=\"3021\"");
    // The creation time changes with every run, so only its form is checked: date, time and either
    // Z or a numeric zone offset.
    EXPECT_TRUE(std::regex_match(
        l[3],
        std::regex(R"re(DATASETAUXDATA Date_Created="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)")re")))
        << l[3];
    EXPECT_EQ(l[4], "DATASETAUXDATA Model_Prefix=\"abc\"");
    EXPECT_EQ(l[5], "DATASETAUXDATA Mass_Base_Unit=\"kg\"");
    EXPECT_EQ(l[6], "DATASETAUXDATA Length_Base_Unit=\"m\"");
    EXPECT_EQ(l[7], "DATASETAUXDATA Time_Base_Unit=\"d\"");
    EXPECT_EQ(l[8], "DATASETAUXDATA Temperature_Base_Unit=\"deg C\"");
    EXPECT_EQ(l[9], "# Time units: (d)");
    EXPECT_EQ(l[10], "# Head units: (m)");
    EXPECT_EQ(l[11], "VARAUXDATA 1 Units=\"(d)\"");
    EXPECT_EQ(l[12], "VARAUXDATA 2 Units=\"(m)\"");
    // Writing the header uses up the pending list, so the next file starts without columns.
    EXPECT_EQ(tp::plotnumvars(), 0);
    // Two short columns still give 4096, the lower bound for the line length, and the shared
    // buffer is made at least that long.
    EXPECT_EQ(tp::plotlinemaxlen, 4096);
    EXPECT_GE(vr::output_line.size(), 4096u);
}

TEST_F(PlotHeader, ColumnsWithoutUnitsAndLeadingBlanks) {
    tp::plotaddvar("Count", "");
    tp::plotaddvar("  Depth ", "L");
    const auto l = header_lines();
    // A column without units gets neither a comment nor a VARAUXDATA line, so the count is 1 + 8 +
    // 1 + 1. VARAUXDATA keeps the column's own number, 2, although it is the only such line.
    ASSERT_EQ(l.size(), 11u);
    // Leading blanks of a name are kept in the column list and trailing ones dropped. The units
    // comment drops both.
    EXPECT_EQ(l[0], "VARIABLES=\"Count\",\"  Depth\"");
    EXPECT_EQ(l[9], "# Depth units: (m)");
    EXPECT_EQ(l[10], "VARAUXDATA 2 Units=\"(m)\"");
}

TEST_F(PlotHeader, NoColumnsGivesOnlyTheMetadata) {
    // A marker value: with no columns pending the header must leave the shared buffer untouched.
    vr::output_line = "xy";
    const auto l = header_lines();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].rfind("DATASETAUXDATA Source=", 0), 0u);
    EXPECT_EQ(tp::plotlinemaxlen, 0);
    EXPECT_EQ(vr::output_line, "xy");
}

TEST_F(PlotHeader, ClearingDropsThePendingList) {
    tp::plotaddvar("A", "L");
    tp::plotaddvar("B", "L");
    tp::plotclearvars();
    EXPECT_EQ(tp::plotnumvars(), 0);
    tp::plotaddvar("C", "T");
    const auto l = header_lines();
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], "VARIABLES=\"C\"");
    // The column is numbered 1, not 3, so clearing restarts the numbering as well as emptying the
    // list.
    EXPECT_EQ(l[10], "VARAUXDATA 1 Units=\"(d)\"");
}

TEST_F(PlotHeader, WideHeadersGrowTheLineBufferAndWarn) {
    for (int i = 1; i <= 200; ++i) tp::plotaddvar("c" + std::to_string(i), "");
    header_lines();
    // The length grows with the number of columns, here 23 characters for each: 200 * 23 = 4600,
    // which is above the 4096 minimum.
    EXPECT_EQ(tp::plotlinemaxlen, 4600);
    EXPECT_GE(vr::output_line.size(), 4600u);

    // The warning goes to the error logging unit and names the file by its base name.
    const int log = tnw::newfileunitmod::getunit();
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    ASSERT_EQ(tnw::rt::open(log, "warn.log", o), 0);
    tnw::errorfileunitmod::ierrlogunit = log;
    // 1400 columns give 1400 * 23 = 32200, just over the 32000 limit named in the warning.
    for (int i = 1; i <= 1400; ++i) tp::plotaddvar("c" + std::to_string(i), "");
    header_lines();
    // The logging unit is a global, so it is set back before the checks; otherwise later tests
    // would log to this test's file.
    tnw::errorfileunitmod::ierrlogunit = 0;
    // The log unit is still open, so its text must be flushed before the file is read.
    tnw::rt::flush(log);
    EXPECT_EQ(tp::plotlinemaxlen, 32200);
    const std::string w = dir.read("warn.log");
    EXPECT_NE(w.find("File line length may exceed the plot-file maximum of 32000 characters.\n"
                     "This file may not be readable by plotting programs.\nFile: head.dat\n"),
              std::string::npos)
        << w;
}

// ---- pruning ----

const std::string kHeader = "TITLE = \"balance\"\nVARIABLES=\"Time\",\"Q\"\n";

TEST_F(PlotHeader, PruningByZoneSolutionTime) {
    // The three zones vary the case of the keywords, the blanks around "=" and the leading space,
    // and all must be recognised. With a limit of 10.5, the zones at 0 and 10 stay and the one at
    // 20 goes.
    const std::string z0 = "ZONE T=\"a\", SOLUTIONTIME=0.0\n1 2\n";
    const std::string z1 = "  Zone t=\"b\" solutiontime = 10, STRANDID=1\n3 4\n";
    const std::string z2 = "\tzone T=\"c\", SolutionTime=20\n5 6\n";
    dir.write("z.dat", kHeader + z0 + z1 + z2);
    tp::pruneplotfiletotime("z.dat", 10.5);
    EXPECT_EQ(dir.read("z.dat"), kHeader + z0 + "  Zone t=\"b\" solutiontime = 10, STRANDID=1\n3 4\n");
    // Pruning must not leave its scratch file in the working directory.
    EXPECT_FALSE(tnw::rt::file_exists("re_append_scratch"));

    // The first zone already lies beyond the time: only the header stays.
    dir.write("z.dat", kHeader + z2);
    tp::pruneplotfiletotime("z.dat", 10.5);
    EXPECT_EQ(dir.read("z.dat"), kHeader);
}

TEST_F(PlotHeader, PruningASingleZoneByItsDataLines) {
    // This zone carries no solution time, so the cut falls between data lines, judged by their
    // first number: 10 stays, and from 15 on everything goes. Comment lines before the cut are
    // kept, and trailing blanks are lost in the copy.
    const std::string zone = "ZONE T=\"series\"\n";
    dir.write("s.dat", kHeader + zone + "0 1\n5 1   \n# comment\n10 2\n15 3\n20 4\n");
    tp::pruneplotfiletotime("s.dat", 10.5);
    EXPECT_EQ(dir.read("s.dat"), kHeader + zone + "0 1\n5 1\n# comment\n10 2\n");

    dir.write("none.dat", "TITLE = \"x\"\n1 2\n30 4\n");  // no zone line: kept whole
    tp::pruneplotfiletotime("none.dat", 10.5);
    EXPECT_EQ(dir.read("none.dat"), "TITLE = \"x\"\n1 2\n30 4\n");
}

TEST_F(PlotHeader, PruningFailures) {
    // EXPECT_EXIT runs the statement in a child process and matches the error output as a regular
    // expression, hence the escaped dots.
    EXPECT_EXIT(tp::pruneplotfiletotime("missing.dat", 1.0), ::testing::ExitedWithCode(1),
                "Failed to open file: missing\\.dat");
    // A solution time that is not a number stops the run; the zone is neither kept nor dropped on
    // a guess.
    dir.write("bad.dat", "ZONE SOLUTIONTIME=abc\n");
    EXPECT_EXIT(tp::pruneplotfiletotime("bad.dat", 1.0), ::testing::ExitedWithCode(1),
                "Error reading zone solution time in file bad\\.dat");
}

// ---- opening ----

// Each test starts from a fresh run that does not append and leaves one behind.
class PlotOpen : public PlotHeader {
  protected:
    // Overriding hides the base SetUp, so it is called explicitly to reset the header state as
    // well.
    void SetUp() override {
        PlotHeader::SetUp();
        fresh_run();
    }
    // The run settings are globals that the other fixtures do not reset, so they are put back here
    // too.
    void TearDown() override { fresh_run(); }
    static void fresh_run() {
        vr::appendoutput = false;
        vr::restart_sim = 1;
        vr::outputtimeindexwidth = 4;
        vr::restarton = false;
        vr::restartfreq = 0.0;
        vr::re_simtime = 0.0;
        vr::delta = 0.0;
    }
    // An empty prune leaves the choice to openplotasciioutputfile; true or false overrides it.
    void open_and_write(const std::string& name, const std::string& text, std::optional<bool> prune = {}) {
        const int unit = tnw::newfileunitmod::getunit();
        tp::openplotasciioutputfile(unit, name, prune);
        tnw::rt::write_line(unit, text);
        // Releasing the unit lets the caller read the file straight afterwards.
        tnw::newfileunitmod::freeunit(unit);
    }
};

TEST_F(PlotOpen, FreshRestartedAndAppendingRuns) {
    dir.write("abco.water_balance.dat", "old\n");
    // A first run replaces an existing file, and the trailing blanks in the name are not part of
    // the file name.
    open_and_write("abco.water_balance.dat  ", "fresh");
    EXPECT_EQ(dir.read("abco.water_balance.dat"), "fresh\n");

    // From the second run on, the run number is padded to the index width of 4 and placed before a
    // ".dat" ending. "abco.data" does not end in ".dat", so its number goes at the very end.
    vr::restart_sim = 2;
    open_and_write("abco.water_balance.dat", "second run");
    EXPECT_EQ(dir.read("abco.water_balance.0002.dat"), "second run\n");
    open_and_write("abco.data", "x");
    EXPECT_TRUE(tnw::rt::file_exists("abco.data0002"));

    // Appending: cut back to the restart time plus half a step, with or without interval restarts.
    vr::appendoutput = true;
    vr::re_simtime = 10.0;
    vr::delta = 1.0;
    // The limit is 10 + 1 / 2 = 10.5, so the line at 11 is cut and the new line follows the one at
    // 10. The run number is still 2, but when appending the name is used without an index.
    dir.write("abco.series.dat", "ZONE T=\"s\"\n9 1\n10 2\n11 3\n");
    open_and_write("abco.series.dat", "10.5 9");
    EXPECT_EQ(dir.read("abco.series.dat"), "ZONE T=\"s\"\n9 1\n10 2\n10.5 9\n");
    // An explicit switch overrides the default.
    dir.write("keep.dat", "ZONE T=\"s\"\n11 3\n");
    // With pruning switched off the line at 11 survives, although it lies beyond 10.5.
    open_and_write("keep.dat", "12 4", false);
    EXPECT_EQ(dir.read("keep.dat"), "ZONE T=\"s\"\n11 3\n12 4\n");
}

TEST_F(PlotOpen, AppendingToAMissingFileStops) {
    vr::appendoutput = true;
    // Pruning is off so that the stop comes from opening the file and not from the pruning step.
    // Appending needs an existing file and does not create one.
    EXPECT_EXIT(open_and_write("gone.dat", "x", false), ::testing::ExitedWithCode(1),
                "Failed to open file: gone\\.dat");
}

}  // namespace
