/*
 * Checks a table of on/off periods that is stored as one rising list of times, two for each pushed
 * period. Panel i runs from time i up to the next one; odd panels are on, even ones off, and a
 * query remembers a panel as the starting point of its search. The tests cover queries, growth of
 * the storage, writing and reading records, and text blocks closed by an end line. Invalid input
 * ends the process and is checked with exit tests.
 */
#include "tnwcommon/tables/timeonofftable.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "rt/records.h"
#include "serialfiles.h"
#include "support/tempdir.h"

namespace {

using tabletest::kUnit;
using tabletest::literal;
using tnw::timeonofftablemod::readtimeonofftable;
using tnw::timeonofftablemod::TimeOnOffTable;
namespace rt = tnw::rt;

// Stands for the open side of a panel before the first time or after the last.
constexpr double kHuge = std::numeric_limits<double>::max();

TimeOnOffTable two_periods() {
    TimeOnOffTable tab;
    tab.push(10, 20);
    tab.push(30, 40);
    return tab;
}

TEST(TimeOnOffTable, OnFromEachOddTimeUpToTheNext) {
    TimeOnOffTable tab = two_periods();
    struct Case {
        double t;
        bool on;
        double left;
        double right;
    } cases[] = {
        {0, false, -kHuge, 10}, {5, false, -kHuge, 10}, {10, true, 10, 20}, {15, true, 10, 20},
        {20, false, 20, 30},    {25, false, 20, 30},    {30, true, 30, 40}, {39.999, true, 30, 40},
        {40, false, 40, kHuge}, {50, false, 40, kHuge},
    };
    // The cached panel may affect just the speed of a query, not its answer. With four times
    // stored, 0 and 9 are out of range and must be coped with as well.
    for (int cached : {1, 3, 0, 9}) {
        tab.cachedpanel = cached;
        // A panel includes its left end and excludes its right end: 10 is on, while 20 is already
        // off.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.t);
            EXPECT_EQ(tab.queryon(c.t), c.on);
            EXPECT_EQ(tab.queryoff(c.t), !c.on);
            double l = 0, r = 0;
            tab.querytimepanel(c.t, l, r);
            EXPECT_EQ(l, c.left);
            EXPECT_EQ(r, c.right);
        }
    }
    EXPECT_EQ(tab.tsize(), 2);
    EXPECT_EQ(tab.tfirst(), 10);
    EXPECT_EQ(tab.tlast(), 40);
    EXPECT_EQ(tab.ton(2), 30);
    EXPECT_EQ(tab.toff(1), 20);
    // The result is a panel number, not a period number: 35 lies after the third time, so it is 3,
    // the second on panel.
    EXPECT_EQ(tab.query(35), 3);
    tab.cachedpanel = 1;
    tab.cachetimepanel(35);
    EXPECT_EQ(tab.cachedpanel, 3);
    // Past the last time there is no closed panel to remember, so the cache keeps its earlier
    // value.
    tab.cachetimepanel(45);
    EXPECT_EQ(tab.cachedpanel, 3);
}

TEST(TimeOnOffTable, CapacityDoublesAndClearKeepsIt) {
    TimeOnOffTable tab;
    std::vector<std::int64_t> caps;
    for (int k = 0; k < 5; ++k) {
        tab.push(10 * k, 10 * k + 5);
        caps.push_back(tab.times.size());
    }
    // Capacity counts times, not periods. The five pushes need 2, 4, 6, 8 and 10 places, so the
    // third doubles 4 to 8, the fourth still fits and the fifth doubles again.
    EXPECT_EQ(caps, (std::vector<std::int64_t>{2, 4, 8, 8, 16}));
    EXPECT_EQ(tab.tsize(), 5);
    tab.clear();
    EXPECT_TRUE(tab.empty());
    EXPECT_EQ(tab.times.size(), 16);

    TimeOnOffTable sized;
    sized.init(3);
    EXPECT_TRUE(sized.empty());
    // Three periods reserve six times. Calling init without a size releases the storage, whereas
    // clear keeps it.
    EXPECT_EQ(sized.times.size(), 6);
    sized.init();
    EXPECT_FALSE(sized.times.allocated());
}

TEST(TimeOnOffTableDeath, PeriodsMustIncreaseStrictly) {
    // The middle of the pattern also spans line breaks, so the message may stand lines below the
    // heading.
    const std::string msg =
        "INPUT ERROR(.|\n)*" + literal("Time on/off table times must be strictly increasing.");
    TimeOnOffTable tab;
    EXPECT_EXIT(tab.push(10, 10), ::testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(tab.push(10, 5), ::testing::ExitedWithCode(1), msg);
    tab.push(10, 20);
    // Touching periods are refused too: a start of 20 equals the stored end. The exiting push runs
    // in a child process, so the table here still holds its single period.
    EXPECT_EXIT(tab.push(20, 30), ::testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(tab.push(15, 30), ::testing::ExitedWithCode(1), msg);
}

TEST(TimeOnOffTable, SerialisedRecordsRoundTrip) {
    tnw::testing::TempDir dir;
    TimeOnOffTable full = two_periods();
    full.push(45.5, 1e12);
    // Moves the cache to panel 3, so that the comparison after reading does not pass on a default
    // value.
    full.cachetimepanel(32);
    TimeOnOffTable empty;
    for (rt::Form form : {rt::Form::unformatted, rt::Form::formatted}) {
        SCOPED_TRACE(tabletest::form_name(form));
        for (const TimeOnOffTable* src : {&empty, &full}) {
            ASSERT_EQ(tabletest::open_unit("oot.dat", form, true), 0);
            src->serialize(kUnit);
            rt::close(kUnit);
            // One record holds the number of times, one the cached panel, and one follows for each
            // time: 2 for the empty table and 8 for the full one.
            EXPECT_EQ(tabletest::count_in("oot.dat", form), 2 + src->n);
            ASSERT_EQ(tabletest::open_unit("oot.dat", form, false), 0);
            // Begins with other periods, so leftovers would show if reading did not replace them.
            TimeOnOffTable back = two_periods();
            back.deserialize(kUnit);
            rt::close(kUnit);
            ASSERT_EQ(back.n, src->n);
            EXPECT_EQ(back.cachedpanel, src->cachedpanel);
            for (int i = 1; i <= src->n; ++i) EXPECT_EQ(back.times(i), src->times(i));
        }
    }
}

// A stored table is taken as it is, even with an odd number of times; appending to it must still
// stay inside its storage.
TEST(TimeOnOffTable, OddStoredTableTakesFurtherPeriods) {
    tnw::testing::TempDir dir;
    ASSERT_EQ(tabletest::open_unit("odd.dat", rt::Form::unformatted, true), 0);
    // Writes the stored layout by hand: the number of times, the cached panel, then the single
    // time.
    rt::RecordWriter(kUnit).put(std::int32_t{1}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{5}).end();  // a cached panel out of range
    rt::RecordWriter(kUnit).put(3.0).end();
    rt::close(kUnit);
    ASSERT_EQ(tabletest::open_unit("odd.dat", rt::Form::unformatted, false), 0);
    TimeOnOffTable tab;
    tab.deserialize(kUnit);
    rt::close(kUnit);
    EXPECT_EQ(tab.n, 1);
    // Time 3 would start an on panel, but no later time closes it, so the table counts as off.
    EXPECT_FALSE(tab.queryon(4));
    // The pushed pair lands behind the single time, giving 3, 5, 6. The pushed 5 thereby closes
    // the first panel, and the storage must hold three times.
    tab.push(5, 6);
    ASSERT_EQ(tab.n, 3);
    EXPECT_GE(tab.times.size(), 3);
    EXPECT_EQ(tab.times(3), 6);
    EXPECT_TRUE(tab.queryon(3.5));   // panel 1, from 3 to 5
    EXPECT_FALSE(tab.queryon(5.5));  // panel 2
}

TEST(TimeOnOffTableDeath, SerialisingNeedsAnOpenUnit) {
    TimeOnOffTable tab = two_periods();
    EXPECT_EXIT(tab.serialize(kUnit), ::testing::ExitedWithCode(1),
                literal("Time on/off table serialize: file unit must be associated a file."));
    EXPECT_EXIT(tab.deserialize(kUnit), ::testing::ExitedWithCode(1),
                literal("Time on/off table times deserialize: file unit must be associated a file."));
}

TEST(TimeOnOffTable, TextBlockAndWriter) {
    tnw::testing::TempDir dir;
    dir.write("block.txt", "\n  10 20\n\t \n30,40 rest\nEnd.\n");
    ASSERT_EQ(tabletest::open_unit("block.txt", rt::Form::formatted, false), 0);
    TimeOnOffTable tab;
    tab.push(-100, -50);
    // Reading replaces the period pushed before. Blank lines are skipped, a comma or blanks
    // separate the pair, text after it is ignored, and the end word is accepted in mixed case with
    // a period behind it.
    readtimeonofftable(kUnit, tab);
    rt::close(kUnit);
    ASSERT_EQ(tab.tsize(), 2);
    EXPECT_EQ(tab.ton(1), 10);
    EXPECT_EQ(tab.toff(2), 40);

    ASSERT_EQ(tabletest::open_unit("out.txt", rt::Form::formatted, true), 0);
    int st = -5;
    // Each period becomes one line of two fields, 24 wide with 15 decimals and a three-digit
    // exponent.
    tab.writetable(kUnit, "(2ES24.15e3)", &st);
    EXPECT_EQ(st, 0);
    rt::close(kUnit);
    EXPECT_EQ(dir.read("out.txt"),
              "  1.000000000000000E+001  2.000000000000000E+001\n"
              "  3.000000000000000E+001  4.000000000000000E+001\n");
}

TEST(TimeOnOffTableDeath, TextBlockErrors) {
    tnw::testing::TempDir dir;
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"10 20\n", literal("Error reading time on/off table: missing end.")},
        {"10 20\non off\nend\n", literal("Bad time on/off pair: on off")},
        {"10 20\n15 30\nend\n", literal("Time on/off table times must be strictly increasing.")},
    };
    for (const Case& c : cases) {
        dir.write("block.txt", c.text);
        ASSERT_EQ(tabletest::open_unit("block.txt", rt::Form::formatted, false), 0);
        TimeOnOffTable tab;
        EXPECT_EXIT(readtimeonofftable(kUnit, tab), ::testing::ExitedWithCode(1),
                    "INPUT ERROR(.|\n)*" + c.message)
            << c.text;
        // The reader exits in the child process, so the unit is still open here and must be closed
        // before the next case reuses it.
        rt::close(kUnit);
    }
}

}  // namespace
