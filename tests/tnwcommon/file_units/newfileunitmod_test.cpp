/*
 * Exercises a pool of numbered file units running from 1100 to 20000: taking and returning
 * numbers, opening files on fresh ones, and the messages that end a run. The pool's in-use flags
 * outlive a single test, so the fixture clears them before each one, which lets the tests name
 * exact unit numbers. Calls that halt the process go through run_in_child, and the captured exit
 * status and error text are compared with what fatal_text builds. Tests that touch files first
 * create a TempDir, where the relative names are then found.
 */
#include "tnwcommon/file_units/newfileunitmod.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/error/error.h"

namespace tnw::newfileunitmod {
namespace {

using tnw::testing::run_in_child;

// The fatal block of a pool misuse, preceded by the empty queue summary of a fresh run.
std::string fatal_text(const std::string& message) {
    const std::string stars(38, '*');
    return "\nNo warnings were raised.\n\n\n" + stars + "\n*** FATAL ERROR, HALTING EXECUTION ***\n" + stars +
           "\n\n" + message + "\n\n";
}

class FileUnitPool : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears the flags alone; it closes no file that is still open on a unit.
        for (int u = minunit; u <= maxunit; ++u) fileunitused(u) = false;
    }
};

TEST_F(FileUnitPool, HandsOutTheLowestFreeNumber) {
    EXPECT_EQ(getunit(), 1100);
    EXPECT_EQ(getunit(), 1101);
    int u = 0;
    getunit(u);
    EXPECT_EQ(u, 1102);
    freeunit(1100);
    EXPECT_EQ(getunit(), 1100);
    freeunit(1101);
    freeunit(1100);
    EXPECT_EQ(getunit(), 1100);
    EXPECT_EQ(getunit(), 1101);
    // 1102 was never returned, so the search passes over it: with 1100 to 1102 taken, the next
    // free number is 1103.
    EXPECT_EQ(getunit(), 1103);
}

TEST_F(FileUnitPool, MisuseStopsTheRun) {
    struct Case {
        std::function<void()> misuse;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { freeunit(1099); }, "File unit 1099 outside of range [1100,20000]"},
        {[] { freeunit(20001); }, "File unit 20001 outside of range [1100,20000]"},
        {[] { freeunit(-3); }, "File unit -3 outside of range [1100,20000]"},
        {[] { freeunit(1500); }, "File unit 1500 already free"},
        {[] {
             // The inner call takes 1100 and it is freed at once, so the second freeunit finds it
             // already free.
             freeunit(getunit());
             freeunit(1100);
         },
         "File unit 1100 already free"},
        {[] {
             // 20000 - 1100 + 1 = 18901 calls empty the pool, so the one after them has nothing
             // left to take.
             for (int k = 0; k < 18901; ++k) getunit();
             getunit();
         },
         "No free file units, range exhausted: [1100,20000]"},
    };
    for (const Case& c : cases) {
        const auto r = run_in_child(c.misuse);
        EXPECT_TRUE(r.exited) << c.message;
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, fatal_text(c.message));
    }
}

TEST_F(FileUnitPool, TheWholeRangeCanBeHandedOut) {
    int last = 0;
    for (int k = 0; k < 18901; ++k) last = getunit();
    EXPECT_EQ(last, 20000);
    // With the other numbers taken, 15000 is the sole candidate, so the search must find a gap in
    // the middle of a full range.
    freeunit(15000);
    EXPECT_EQ(getunit(), 15000);
}

TEST_F(FileUnitPool, FreeunitClosesKeepingTheFile) {
    tnw::testing::TempDir dir;
    const int u = getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    ASSERT_EQ(rt::open(u, "kept.txt", opt), 0);
    rt::write_line(u, "line");
    // No rt::close comes first: freeunit itself closes the connected file, and the line must be on
    // disk afterwards.
    freeunit(u);
    EXPECT_FALSE(rt::is_open(u));
    EXPECT_EQ(dir.read("kept.txt"), "line\n");
    // A unit handed out but never opened is given back just the same.
    const int v = getunit();
    freeunit(v);
    EXPECT_FALSE(fileunitused(v));
}

TEST_F(FileUnitPool, FreeunitallClosesEveryPoolUnitAndNothingElse) {
    tnw::testing::TempDir dir;
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    const int a = getunit();
    const int b = getunit();
    ASSERT_EQ(rt::open(a, "a.txt", opt), 0);
    ASSERT_EQ(rt::open(b, "b.txt", opt), 0);
    // 1099 lies one below the pool, so it shows that freeunitall respects the lower bound.
    ASSERT_EQ(rt::open(1099, "outside.txt", opt), 0);
    rt::write_line(a, "in a");
    freeunitall();
    for (int u = minunit; u <= maxunit; ++u) ASSERT_FALSE(fileunitused(u)) << u;
    EXPECT_FALSE(rt::is_open(a));
    EXPECT_FALSE(rt::is_open(b));
    EXPECT_TRUE(rt::is_open(1099));
    EXPECT_EQ(dir.read("a.txt"), "in a\n");
    freeunitall();  // on an empty pool: nothing happens
    EXPECT_TRUE(rt::is_open(1099));
    rt::close(1099);
    EXPECT_EQ(getunit(), 1100);
}

TEST_F(FileUnitPool, OpenExistingFilesOnFreshUnits) {
    tnw::testing::TempDir dir;
    dir.write("table.txt", "first line\nsecond\n");
    {
        // Unit 99 lies outside the pool, so preparing the binary record uses up no pool number.
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::replace;
        opt.form = rt::Form::unformatted;
        ASSERT_EQ(rt::open(99, "model.bin", opt), 0);
        rt::RecordWriter(99).put(std::int32_t{7}).put(2.5).end();
        rt::close(99);
    }
    getunit();  // 1100 is in use: the opens take 1101 and 1102
    int text = 0;
    // The trailing blanks are not part of the name; the open succeeds because they are dropped.
    open_ascii_file(text, "table.txt   ");
    EXPECT_EQ(text, 1101);
    EXPECT_EQ(rt::unit_form(text), rt::Form::formatted);
    std::string line;
    ASSERT_EQ(rt::read_line(text, line), 0);
    EXPECT_EQ(line, "first line");

    int bin = 0;
    open_unformatted_file(bin, "model.bin");
    EXPECT_EQ(bin, 1102);
    rt::RecordReader rec(bin);
    std::int32_t i = 0;
    double d = 0;
    rec.get(i);
    rec.get(d);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    // The files are opened unchanged.
    EXPECT_EQ(dir.read("table.txt"), "first line\nsecond\n");
}

TEST_F(FileUnitPool, OpeningAMissingFileStops) {
    tnw::testing::TempDir dir;
    for (auto open_file : {&open_ascii_file, &open_unformatted_file}) {
        const auto r = run_in_child([&] {
            int u = 0;
            open_file(u, "missing.dat  ");
        });
        EXPECT_EQ(r.status, 1);
        // The name is reported without the two blanks it was passed with.
        EXPECT_EQ(r.err, fatal_text("File not found: missing.dat"));
    }
}

}  // namespace
}  // namespace tnw::newfileunitmod
