#include "tnwcommon/tables/timevaryingmask.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rt/records.h"
#include "serialfiles.h"
#include "support/tempdir.h"

namespace {

using tabletest::kUnit;
using tabletest::literal;
using tnw::timeonofftablemod::TimeOnOffTable;
using tnw::timevaryingmaskmod::TimeVaryingMask;
namespace rt = tnw::rt;

TimeOnOffTable periods(std::vector<std::pair<double, double>> p) {
    TimeOnOffTable t;
    for (auto [on, off] : p) t.push(on, off);
    return t;
}

// The flags of items 1..nitems as a text of '1' and '0'.
std::string flags(const TimeVaryingMask& m) {
    std::string s;
    for (int i = 1; i <= m.nitems; ++i) s += m.isactive(i) ? '1' : '0';
    return s;
}

TimeVaryingMask overlapping_sets() {
    TimeVaryingMask m;
    m.init(5);
    m.insert(std::vector<int>{1, 2, 3}, periods({{0, 100}}));
    m.insert(std::vector<int>{3, 4}, periods({{50, 60}}));
    return m;
}

TEST(TimeVaryingMask, LatestSwitchDecides) {
    TimeVaryingMask m = overlapping_sets();
    EXPECT_EQ(flags(m), "00000");  // nothing before the first setattime
    struct Case {
        double t;
        const char* flags;
    } cases[] = {
        {-1, "00000"}, {10, "11100"}, {55, "11110"}, {70, "11000"}, {100, "00000"}, {20, "11100"},
    };
    for (const Case& c : cases) {
        m.setattime(c.t);
        EXPECT_EQ(flags(m), c.flags) << "t " << c.t;
    }
}

TEST(TimeVaryingMask, TiesGoToTheLaterSet) {
    TimeVaryingMask m;
    m.init(3);
    m.insert(std::vector<int>{3}, periods({{0, 10}, {20, 100}}));
    m.insert(std::vector<int>{3}, periods({{10, 20}}));
    m.setattime(15);  // both last switched at 10: A off, B on
    EXPECT_TRUE(m.isactive(3));
    m.setattime(25);  // A switched on at 20, B off at 20: B again
    EXPECT_FALSE(m.isactive(3));
    m.setattime(5);
    EXPECT_TRUE(m.isactive(3));

    // Within one set, the later occurrence of an item; with the order of the sets swapped the
    // earlier set loses the tie.
    TimeVaryingMask r;
    r.init(3);
    r.insert(std::vector<int>{3}, periods({{10, 20}}));
    r.insert(std::vector<int>{3}, periods({{0, 10}, {20, 100}}));
    r.setattime(15);
    EXPECT_FALSE(r.isactive(3));
}

TEST(TimeVaryingMask, SetsNotYetStartedAreIgnored) {
    TimeVaryingMask m;
    m.init(2);
    m.insert(std::vector<int>{1, 2}, periods({{0, 100}}));
    m.insert(std::vector<int>{2}, periods({{20, 30}}));
    m.setattime(19.9);
    EXPECT_EQ(flags(m), "11");
    m.setattime(20);
    EXPECT_EQ(flags(m), "11");
    m.setattime(35);  // the ended set still overrides the older switch
    EXPECT_EQ(flags(m), "10");
}

TEST(TimeVaryingMask, EmptyMaskAndGrowth) {
    TimeVaryingMask m;
    m.init(4);
    EXPECT_TRUE(m.empty());
    m.setattime(1);
    EXPECT_EQ(flags(m), "0000");

    std::vector<std::int64_t> caps;
    for (int k = 0; k < 6; ++k) {
        caps.push_back(m.sets.size());
        m.insert(std::vector<int>{k % 4 + 1, 1}, periods({{double(k), k + 0.5}}));
    }
    caps.push_back(m.sets.size());
    EXPECT_EQ(caps, (std::vector<std::int64_t>{1, 1, 2, 3, 5, 5, 8}));
    EXPECT_FALSE(m.empty());
    EXPECT_EQ(m.nvalues, 12);
    EXPECT_EQ(m.sets(6).first, 11);
    EXPECT_EQ(m.sets(6).last, 12);
    EXPECT_EQ(m.indices(11), 2);
    // Each set keeps its own copy of the table.
    m.setattime(5.25);
    EXPECT_EQ(flags(m), "1100");

    TimeVaryingMask big;
    big.init(3, 10);
    EXPECT_EQ(big.sets.size(), 10);
    big.destroy();
    EXPECT_FALSE(big.sets.allocated());
    EXPECT_TRUE(big.empty());
}

TEST(TimeVaryingMaskDeath, InvalidSetsAreInputErrors) {
    TimeVaryingMask m;
    m.init(250);
    const TimeOnOffTable on = periods({{0, 1}});
    const std::string range = literal("TimeVaryingMask active set values outside the expected range: 1,250.");
    EXPECT_EXIT(m.insert(std::vector<int>{1, 0}, on), ::testing::ExitedWithCode(1), range);
    EXPECT_EXIT(m.insert(std::vector<int>{251}, on), ::testing::ExitedWithCode(1), range);
    EXPECT_EXIT(m.insert(std::vector<int>{}, on), ::testing::ExitedWithCode(1),
                literal("TimeVaryingMask active set is empty."));
    EXPECT_EXIT(m.insert(std::vector<int>{1}, TimeOnOffTable{}), ::testing::ExitedWithCode(1),
                literal("TimeVaryingMask time on off table is empty."));
    EXPECT_EXIT(m.init(0), ::testing::ExitedWithCode(1), literal("TimeVaryingMask size must be > 0."));
}

TEST(TimeVaryingMask, SerialisedRecordsRoundTrip) {
    tnw::testing::TempDir dir;
    TimeVaryingMask full = overlapping_sets();
    full.setattime(55);
    TimeVaryingMask bare;
    bare.init(7);
    for (rt::Form form : {rt::Form::unformatted, rt::Form::formatted}) {
        SCOPED_TRACE(tabletest::form_name(form));
        // Records: three counts, the index array, then per set two positions and the table.
        struct Case {
            const TimeVaryingMask* src;
            int records;
        } cases[] = {{&bare, 3}, {&full, 3 + 1 + (2 + 4) + (2 + 4)}};
        for (const Case& c : cases) {
            ASSERT_EQ(tabletest::open_unit("mask.dat", form, true), 0);
            c.src->serialize(kUnit);
            rt::close(kUnit);
            EXPECT_EQ(tabletest::count_in("mask.dat", form), c.records);

            ASSERT_EQ(tabletest::open_unit("mask.dat", form, false), 0);
            TimeVaryingMask back = overlapping_sets();
            back.setattime(10);
            back.deserialize(kUnit);
            rt::close(kUnit);
            EXPECT_EQ(back.nsets, c.src->nsets);
            EXPECT_EQ(back.nvalues, c.src->nvalues);
            EXPECT_EQ(back.nitems, c.src->nitems);
            // The flags are not stored: they come back with the next setattime.
            EXPECT_FALSE(back.active.allocated());
            EXPECT_FALSE(back.isactive(1));
            for (int p = 1; p <= c.src->nvalues; ++p) EXPECT_EQ(back.indices(p), c.src->indices(p));
            for (int k = 1; k <= c.src->nsets; ++k) {
                EXPECT_EQ(back.sets(k).first, c.src->sets(k).first);
                EXPECT_EQ(back.sets(k).last, c.src->sets(k).last);
                EXPECT_EQ(back.sets(k).table.n, c.src->sets(k).table.n);
            }
            for (double t : {10.0, 55.0, 70.0}) {
                back.setattime(t);
                TimeVaryingMask ref = *c.src;
                ref.setattime(t);
                EXPECT_EQ(flags(back), flags(ref)) << "t " << t;
            }
        }
    }
}

// Records of a mask written by hand: an empty index array has no index record, and a set may
// come with an empty table (never started) or with no items at all.
TEST(TimeVaryingMask, HandWrittenRecords) {
    tnw::testing::TempDir dir;
    auto i4 = [](std::int32_t v) { rt::RecordWriter(kUnit).put(v).end(); };
    ASSERT_EQ(tabletest::open_unit("mask.dat", rt::Form::unformatted, true), 0);
    i4(2);  // sets
    i4(3);  // index entries
    i4(4);  // items
    rt::RecordWriter(kUnit).put(std::vector<std::int32_t>{4, 2, 2}).end();
    i4(1), i4(3), i4(0), i4(1);  // set 1: positions 1..3, a table with no times
    i4(2), i4(3), i4(2), i4(1);  // set 2: positions 2..3, two times
    rt::RecordWriter(kUnit).put(5.0).end();
    rt::RecordWriter(kUnit).put(8.0).end();
    i4(0), i4(0), i4(4);  // a second mask: no sets, no index record
    i4(-1);               // what follows it
    rt::close(kUnit);

    ASSERT_EQ(tabletest::open_unit("mask.dat", rt::Form::unformatted, false), 0);
    TimeVaryingMask m;
    m.deserialize(kUnit);
    m.setattime(6);
    EXPECT_EQ(flags(m), "0100");
    m.setattime(1);
    EXPECT_EQ(flags(m), "0000");
    TimeVaryingMask e;
    e.deserialize(kUnit);
    EXPECT_TRUE(e.empty());
    EXPECT_EQ(e.nitems, 4);
    std::int32_t next = 0;
    rt::RecordReader(kUnit).get(next);
    EXPECT_EQ(next, -1);
    rt::close(kUnit);
}

// Positions or item numbers read from a file that lie outside the arrays stop the run instead of
// being walked by setattime.
TEST(TimeVaryingMaskDeath, DamagedRecordsAreInputErrors) {
    tnw::testing::TempDir dir;
    struct Case {
        std::int32_t first, last, item;
        const char* message;
    } cases[] = {
        {1, 3, 1, "TimeVaryingMask deserialize: active set 1 positions outside the index array: 1,2."},
        {0, 1, 1, "TimeVaryingMask deserialize: active set 1 positions outside the index array: 1,2."},
        {1, 2, 5, "TimeVaryingMask active set values outside the expected range: 1,4."},
        {1, 2, 0, "TimeVaryingMask active set values outside the expected range: 1,4."},
    };
    for (const Case& c : cases) {
        auto i4 = [](std::int32_t v) { rt::RecordWriter(kUnit).put(v).end(); };
        ASSERT_EQ(tabletest::open_unit("mask.dat", rt::Form::unformatted, true), 0);
        i4(1), i4(2), i4(4);
        rt::RecordWriter(kUnit).put(std::vector<std::int32_t>{1, c.item}).end();
        i4(c.first), i4(c.last), i4(2), i4(1);
        rt::RecordWriter(kUnit).put(0.0).end();
        rt::RecordWriter(kUnit).put(1.0).end();
        rt::close(kUnit);
        ASSERT_EQ(tabletest::open_unit("mask.dat", rt::Form::unformatted, false), 0);
        TimeVaryingMask m;
        EXPECT_EXIT(m.deserialize(kUnit), ::testing::ExitedWithCode(1),
                    "INPUT ERROR(.|\n)*" + literal(c.message));
        rt::close(kUnit);
    }
}

TEST(TimeVaryingMaskDeath, SerialisingNeedsAnOpenUnit) {
    TimeVaryingMask m = overlapping_sets();
    EXPECT_EXIT(m.serialize(kUnit), ::testing::ExitedWithCode(1),
                literal("TimeVaryingMask serialize: file unit must be associated with a file."));
    EXPECT_EXIT(m.deserialize(kUnit), ::testing::ExitedWithCode(1),
                literal("TimeVaryingMask deserialize: file unit must be associated with a file."));
}

}  // namespace
