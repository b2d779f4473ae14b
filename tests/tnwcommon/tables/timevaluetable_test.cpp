/*
 * Checks a table of time-value pairs: step and linear lookup, the no-data value, the panel search,
 * storage growth, both record forms, the text reader and the formatted writer. Pairs count from 1,
 * and panel i runs from time i up to but not including time i + 1; index 0 means outside the
 * table. The file tests share kUnit, so one has to close it before the next opens it. Input errors
 * end the process and are therefore checked in death tests, whose child process leaves the
 * parent's table unchanged.
 */
#include "tnwcommon/tables/timevaluetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rt/records.h"
#include "serialfiles.h"
#include "support/tempdir.h"

namespace {

using tabletest::kUnit;
using tabletest::literal;
using tnw::timevaluetablemod::readtimevaluetable;
using tnw::timevaluetablemod::TimeValueTable;
namespace rt = tnw::rt;

// The count comes from t alone, so v must hold at least as many entries. No no-data value is
// passed, which leaves every number an ordinary value.
TimeValueTable make(const std::vector<double>& t, const std::vector<double>& v) {
    TimeValueTable tab;
    tab.init2(static_cast<int>(t.size()), t.data(), v.data());
    return tab;
}

TEST(TimeValueTable, ValuesAtBetweenBeforeAndAfterTheTimes) {
    // Linear at 19.5 is 3 + 0.95 * (-1 - 3) = -0.8, while step holds the left value 3 until time
    // 20 is reached. Outside the times both modes return the nearest end value.
    TimeValueTable tab = make({0, 10, 20}, {1, 3, -1});
    struct Case {
        double t;
        double linear;
        double step;
    } cases[] = {
        {-5, 1, 1}, {0, 1, 1}, {5, 2, 1}, {10, 3, 3}, {15, 1, 3}, {20, -1, -1}, {50, -1, -1}, {19.5, -0.8, 3},
    };
    // Each time is asked with the stored mode and with the opposite flag, under both settings, so
    // a flag that leaked into the table would show up in a later query.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        tab.setinterpolate(true);
        EXPECT_DOUBLE_EQ(tab.queryvalue(c.t), c.linear);
        EXPECT_DOUBLE_EQ(tab.queryvalue(c.t, false), c.step);  // the flag overrides for one call
        tab.setinterpolate(false);
        EXPECT_DOUBLE_EQ(tab.queryvalue(c.t), c.step);
        EXPECT_DOUBLE_EQ(tab.queryvalue(c.t, true), c.linear);
    }
    // The last stored setting was false, and the query with true after it must not have changed
    // it.
    EXPECT_FALSE(tab.interpolate);

    // One pair spans no panel to interpolate in, so its value holds before, at and after its time,
    // even with linear asked for.
    TimeValueTable single = make({4}, {7});
    for (double t : {-1.0, 4.0, 9.0}) EXPECT_EQ(single.queryvalue(t, true), 7.0);
}

TEST(TimeValueTable, MissingValuesAtEitherEndOfAPanel) {
    TimeValueTable tab;
    const double t[] = {0, 10, 20};
    const double v[] = {1, -9999, 5};
    tab.init2(3, t, v, -9999.0);
    tab.setinterpolate(true);
    EXPECT_TRUE(tab.hasnodata);
    EXPECT_TRUE(tab.isnodata(-9999.0));
    // The comparison with the no-data value has no tolerance wide enough to accept a difference of
    // 1e-7.
    EXPECT_FALSE(tab.isnodata(-9999.0000001));
    EXPECT_EQ(tab.queryvalue(5), 1.0);       // right end missing: hold the left value
    EXPECT_EQ(tab.queryvalue(15), -9999.0);  // left end missing
    // The last time lies in no panel, so the missing value to its left has no effect here.
    EXPECT_EQ(tab.queryvalue(20), 5.0);
    // Step mode returns the left value as it stands, which here is the no-data number itself.
    EXPECT_EQ(tab.queryvalue(12, false), -9999.0);
    // Without a no-data value the same numbers are ordinary values.
    TimeValueTable plain = make({0, 10, 20}, {1, -9999, 5});
    // Halfway between 1 and -9999 gives -4999, since no end of the panel counts as missing.
    EXPECT_DOUBLE_EQ(plain.queryvalue(5, true), (1.0 - 9999.0) / 2);
    EXPECT_FALSE(plain.isnodata(-9999.0));
}

TEST(TimeValueTable, PanelSearchAgreesWithALinearScanFromAnyCachedPanel) {
    std::vector<double> t, v;
    // Panel widths grow from 0.5 to 11.5, so an index computed from an even spacing would be
    // wrong. The times run from -3 to 69.
    for (int i = 0; i < 13; ++i) {
        t.push_back(i * i * 0.5 - 3);
        v.push_back(i);
    }
    TimeValueTable tab = make(t, v);
    const int n = tab.tsize();
    // Cached panels inside and outside 1..n-1 (a table read from a file may hold any number).
    for (int cached : {1, 4, n - 1, 0, n, -7, 1000}) {
        tab.cachedpanel = cached;
        // The times are multiples of 0.5 and the steps are 0.25, all exact in binary, so q lands
        // exactly on each time and tests the half-open panel ends.
        for (double q = t.front() - 1; q <= t.back() + 1; q += 0.25) {
            // Stays 0 when no panel contains q, which covers times before the first, the last time
            // itself and later ones.
            int expect = 0;
            for (int i = 1; i < n; ++i)
                if (tab.gettime(i) <= q && q < tab.gettime(i + 1)) expect = i;
            ASSERT_EQ(tab.queryindex(q), expect) << "t " << q << " cached " << cached;
        }
    }
    // Only cachetimepanel stores a panel, and only for times inside the table.
    tab.cachedpanel = 1;
    EXPECT_EQ(tab.queryindex(30), 9);  // times 29 and 37.5
    EXPECT_EQ(tab.cachedpanel, 1);
    tab.cachetimepanel(30);
    EXPECT_EQ(tab.cachedpanel, 9);
    // A time beyond the table leaves the stored panel at 9 instead of resetting it.
    tab.cachetimepanel(1e9);
    EXPECT_EQ(tab.cachedpanel, 9);
    TimeValueTable two = make({0, 1}, {0, 1});
    EXPECT_EQ(two.queryindex(0.5), 1);
    // The last time closes the panel without belonging to it, so the answer is 0 even though the
    // time is in the table.
    EXPECT_EQ(two.queryindex(1), 0);
}

TEST(TimeValueTable, FillingByPushInitAndClear) {
    TimeValueTable tab;
    // Reserves five slots but stores no pair: capacity and count are separate, and the push below
    // uses a reserved slot without growing the storage.
    tab.init1(5, -1.0);
    EXPECT_TRUE(tab.empty());
    EXPECT_EQ(tab.pairs.size(), 5);
    EXPECT_TRUE(tab.isnodata(-1.0));
    tab.push(1, 10);
    EXPECT_FALSE(tab.empty());
    EXPECT_EQ(tab.pairs.size(), 5);

    // Capacities after successive pushes on a fresh table.
    TimeValueTable fresh;
    std::vector<std::int64_t> caps;
    // The expected capacities fit growth by half, rounded up: 3 becomes 5 and 5 becomes 8, so
    // pushes five and seven find room already there.
    for (int i = 1; i <= 7; ++i) {
        fresh.push(i, 2 * i);
        caps.push_back(fresh.pairs.size());
    }
    EXPECT_EQ(caps, (std::vector<std::int64_t>{1, 2, 3, 5, 5, 8, 8}));
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(fresh.gettime(i), i);
        EXPECT_EQ(fresh.value(i), 2 * i);
    }
    // Stores panel 5, so that the check for 1 after clear can tell a reset from a value that was
    // never changed.
    fresh.cachetimepanel(5.5);
    fresh.clear();
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(fresh.cachedpanel, 1);
    EXPECT_EQ(fresh.pairs.size(), 8);  // storage kept for reuse
    // The time -3 lies before the old last time 7, so a push must be compared with live pairs and
    // not with what the kept storage still holds.
    fresh.push(-3, 1);                 // any time after a clear
    EXPECT_EQ(fresh.queryvalue(100), 1.0);

    // Unlike clear, destroy gives the storage back too.
    fresh.destroy();
    EXPECT_FALSE(fresh.pairs.allocated());
    EXPECT_FALSE(fresh.hasnodata);
    EXPECT_EQ(fresh.nodata, -9999.0);

    TimeValueTable none;
    // With a count of zero the null pointers are accepted and the table ends up empty.
    none.init2(0, nullptr, nullptr);
    EXPECT_TRUE(none.empty());
}

TEST(TimeValueTableDeath, TimesMustIncreaseStrictly) {
    const std::string msg =
        "INPUT ERROR(.|\n)*" + literal("TimeValueTable: Times must be strictly increasing.");
    // Each push below runs in its own child process, so both are checked against the last time 10.
    // The first repeats that time and the second goes back before it.
    TimeValueTable tab = make({0, 10}, {1, 2});
    EXPECT_EXIT(tab.push(10, 5), ::testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(tab.push(3, 5), ::testing::ExitedWithCode(1), msg);
    // The first step is valid and the second repeats 5, so init2 has to check every neighbouring
    // pair and not just the first.
    const double t[] = {0, 5, 5};
    const double v[] = {1, 2, 3};
    EXPECT_EXIT(tab.init2(3, t, v), ::testing::ExitedWithCode(1), msg);
}

// Round trip through both file forms; the record counts are part of the file layout.
TEST(TimeValueTable, SerialisedRecordsRoundTrip) {
    tnw::testing::TempDir dir;
    TimeValueTable full;
    // Very small, very large and non-terminating numbers are compared exactly after reading, so
    // the formatted form must write enough digits to restore the same doubles.
    const double t[] = {0, 1.5e-7, 86400.25};
    const double v[] = {-2.5, 1e300, 1.0 / 3.0};
    full.init2(3, t, v, -1.25);
    full.setinterpolate(true);
    // Time 100 lies between 1.5e-7 and 86400.25, in panel 2. That differs from the starting panel
    // 1, so a lost panel would be noticed.
    full.cachetimepanel(100.0);
    ASSERT_EQ(full.cachedpanel, 2);
    TimeValueTable empty;

    for (rt::Form form : {rt::Form::unformatted, rt::Form::formatted}) {
        SCOPED_TRACE(tabletest::form_name(form));
        for (const TimeValueTable* src : {&empty, &full}) {
            ASSERT_EQ(tabletest::open_unit("tvt.dat", form, true), 0);
            src->serialize(kUnit);
            rt::close(kUnit);
            // Five records hold the scalars compared below and one more follows for each pair: 5
            // for the empty table, 8 for the full one.
            EXPECT_EQ(tabletest::count_in("tvt.dat", form), 5 + src->n);

            ASSERT_EQ(tabletest::open_unit("tvt.dat", form, false), 0);
            TimeValueTable back = make({-1, 0}, {9, 9});  // what it held must go
            back.deserialize(kUnit);
            rt::close(kUnit);
            EXPECT_EQ(back.n, src->n);
            EXPECT_EQ(back.cachedpanel, src->cachedpanel);
            EXPECT_EQ(back.interpolate, src->interpolate);
            EXPECT_EQ(back.hasnodata, src->hasnodata);
            EXPECT_EQ(back.nodata, src->nodata);
            for (int i = 1; i <= src->n; ++i) {
                EXPECT_EQ(back.gettime(i), src->gettime(i));
                EXPECT_EQ(back.value(i), src->value(i));
            }
        }
    }
}

// Writes the five scalar records by hand in the order deserialize reads them, with no pair records
// after them.
TEST(TimeValueTable, ReadsLogicalsByTheirLowestBitAndNegativeCountsAsEmpty) {
    tnw::testing::TempDir dir;
    ASSERT_EQ(tabletest::open_unit("tvt.dat", rt::Form::unformatted, true), 0);
    rt::RecordWriter(kUnit).put(std::int32_t{1}).end();   // interpolate: true
    rt::RecordWriter(kUnit).put(std::int32_t{-4}).end();  // a negative count
    rt::RecordWriter(kUnit).put(std::int32_t{1}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{2}).end();  // has-no-data: lowest bit clear
    rt::RecordWriter(kUnit).put(-9999.0).end();
    rt::RecordWriter(kUnit).put(std::int32_t{77}).end();  // the next object
    rt::close(kUnit);
    ASSERT_EQ(tabletest::open_unit("tvt.dat", rt::Form::unformatted, false), 0);
    TimeValueTable tab;
    tab.deserialize(kUnit);
    EXPECT_TRUE(tab.interpolate);
    EXPECT_FALSE(tab.hasnodata);
    EXPECT_TRUE(tab.empty());
    std::int32_t next = 0;
    // Reading 77 next shows that deserialize took exactly its five records and did not treat the
    // count -4 as pairs to read or skip.
    rt::RecordReader(kUnit).get(next);
    EXPECT_EQ(next, 77);
    rt::close(kUnit);
}

// Nothing opens kUnit here, so the test depends on the others having closed it.
TEST(TimeValueTableDeath, SerialisingNeedsAnOpenUnit) {
    TimeValueTable tab = make({0}, {1});
    EXPECT_EXIT(tab.serialize(kUnit), ::testing::ExitedWithCode(1),
                literal("TimeValueTable::serialize: file unit must be associated a file."));
    EXPECT_EXIT(tab.deserialize(kUnit), ::testing::ExitedWithCode(1),
                literal("TimeValueTable::deserialize: file unit must be associated a file."));
}

TEST(TimeValueTable, TextBlockEndsAtAWordBeginningWithEnd) {
    tnw::testing::TempDir dir;
    // The end word is matched without regard to case, after leading white space, and by its first
    // three letters; the rest of the line does not matter.
    for (const char* terminator : {"end", "END of the table", "\tEnDing"}) {
        SCOPED_TRACE(terminator);
        // Blank lines are skipped, a comma may separate the numbers, 3d0 is read as 3.0 and words
        // after the second are ignored.
        dir.write("block.txt", std::string("\n  0.0  1.0\n\t10, 3d0  ignored\n\n 2.0e1 -4.5E0\n") +
                                   terminator + "\n 99 99\n");
        ASSERT_EQ(tabletest::open_unit("block.txt", rt::Form::formatted, false), 0);
        // The old pair and the linear setting must both be gone after reading: the count below is
        // 3, not 4, and interpolate is back to false.
        TimeValueTable tab = make({-5}, {5});
        tab.setinterpolate(true);
        readtimevaluetable(kUnit, tab);
        EXPECT_FALSE(tab.interpolate);
        ASSERT_EQ(tab.tsize(), 3);
        EXPECT_EQ(tab.gettime(2), 10.0);
        EXPECT_EQ(tab.value(2), 3.0);
        EXPECT_EQ(tab.gettime(3), 20.0);
        EXPECT_EQ(tab.value(3), -4.5);
        // The reader stops right after the terminator line.
        std::string rest;
        EXPECT_EQ(rt::read_line(kUnit, rest), 0);
        EXPECT_EQ(rest, " 99 99");
        rt::close(kUnit);
    }
}

TEST(TimeValueTableDeath, TextBlockErrors) {
    tnw::testing::TempDir dir;
    // In the second case "en" is too short to be the end word, so it is taken as a pair and
    // rejected. In the last, the repeated time is caught by the table's own order check.
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"0 1\n10 2\n", literal("Error reading time-value table: missing end.")},
        {"0 1\nen\nend\n", literal("Bad time-value pair: en")},
        {"0 1\n  10  \nend\n", literal("Bad time-value pair: 10")},
        {"0 1\n0 2\nend\n", literal("TimeValueTable: Times must be strictly increasing.")},
    };
    for (const Case& c : cases) {
        dir.write("block.txt", c.text);
        ASSERT_EQ(tabletest::open_unit("block.txt", rt::Form::formatted, false), 0);
        TimeValueTable tab;
        EXPECT_EXIT(readtimevaluetable(kUnit, tab), ::testing::ExitedWithCode(1),
                    "INPUT ERROR(.|\n)*" + c.message)
            << c.text;
        // The exit took place in the child, so the parent's unit is still open and must be closed
        // before the next case rewrites the file.
        rt::close(kUnit);
    }
}

TEST(TimeValueTable, WritesOneLinePerPair) {
    tnw::testing::TempDir dir;
    TimeValueTable tab = make({0, 1.5}, {1, -2.25e-10});
    ASSERT_EQ(tabletest::open_unit("out.txt", rt::Form::formatted, true), 0);
    // Starts at a nonzero value so that the 0 checked below must have been stored by writetable.
    int st = -5;
    tab.writetable(kUnit, "(2ES24.15e3)", &st);
    EXPECT_EQ(st, 0);
    // The status pointer may be left out. In this format -2.25E-10 fills all nine columns, so the
    // blank before it comes from 1x.
    tab.writetable(kUnit, "(f4.1,1x,es9.2)");
    rt::close(kUnit);
    EXPECT_EQ(dir.read("out.txt"),
              "  0.000000000000000E+000  1.000000000000000E+000\n"
              "  1.500000000000000E+000 -2.250000000000000E-010\n"
              " 0.0  1.00E+00\n"
              " 1.5 -2.25E-10\n");
}

}  // namespace
