/*
 * Checks a labelled list of 32-bit integers: how its capacity grows and shrinks, how values are
 * found by 1-based position, and how the list travels through a record file. Round trips write
 * several lists in a row and read them back into one reused object, while other tests build the
 * bytes or records by hand to pin the layout and the response to bad counts. Tests that share the
 * file unit close it after writing and reopen it for reading.
 */
#include "tnwcommon/namedindexlist/namedindexlistmod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/tables/serialfiles.h"

namespace {

using tnw::NamedIndexList;
namespace rt = tnw::rt;
using Values = std::vector<std::int32_t>;

Values values_of(const NamedIndexList& l) {
    // The view is copied into a vector, so the result stays valid when the list later changes or
    // goes away.
    const auto p = l.getptr();
    return Values(p.begin(), p.end());
}

NamedIndexList list_of(const std::string& label, const Values& v) {
    NamedIndexList l;
    l.init(label);
    for (std::int32_t x : v) l.pushback(x);
    return l;
}

using tabletest::bytes_of;
using tabletest::kUnit;
using tabletest::open_unit;

}  // namespace

TEST(NamedIndexList, InitStoresTheTrimmedLabelAndTheCapacity) {
    NamedIndexList never;
    EXPECT_EQ(never.getlabel(), "");
    EXPECT_EQ(never.getcapacity(), 0);
    EXPECT_TRUE(never.getptr().empty());

    NamedIndexList l;
    l.init("outlet nodes   ");
    EXPECT_EQ(l.getlabel(), "outlet nodes");
    EXPECT_EQ(l.getcapacity(), 0);
    EXPECT_EQ(l.getsize(), 0);
    EXPECT_TRUE(l.empty());
    // This value has to vanish with the second init, which also swaps the label and takes a
    // requested capacity.
    l.pushback(4);
    l.init("wall", 6);  // starts over
    EXPECT_EQ(l.getlabel(), "wall");
    EXPECT_EQ(l.getcapacity(), 6);
    EXPECT_EQ(l.getsize(), 0);
    // A negative capacity counts as zero.
    l.init("neg", -3);
    EXPECT_EQ(l.getcapacity(), 0);
    l.destroy();
    EXPECT_EQ(l.getlabel(), "");
    EXPECT_EQ(l.getcapacity(), 0);
}

TEST(NamedIndexList, GrowsByHalfAndShrinksToFit) {
    NamedIndexList l;
    Values caps;
    for (int k = 1; k <= 41; ++k) {
        l.pushback(100 + k);
        // Each new capacity is noted once, when a push changes it.
        if (caps.empty() || caps.back() != l.getcapacity()) caps.push_back(l.getcapacity());
        if (k == 10) {
            EXPECT_EQ(l.getcapacity(), 12);
            EXPECT_EQ(l.getsize(), 10);
        }
    }
    // A full list grows by half its capacity, rounded up: 3 becomes 5, 5 becomes 8 and 27 becomes
    // 41. The 41st value therefore fills the last step exactly.
    EXPECT_EQ(caps, (Values{1, 2, 3, 5, 8, 12, 18, 27, 41}));
    for (int k = 1; k <= 41; ++k) EXPECT_EQ(l.getvalue(k), 100 + k);

    NamedIndexList ten = list_of("t", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ten.shrinktofit();
    EXPECT_EQ(ten.getcapacity(), 10);
    EXPECT_EQ(values_of(ten), (Values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // reserve never shrinks; clear keeps the capacity.
    ten.reserve(14);
    EXPECT_EQ(ten.getcapacity(), 14);
    ten.reserve(3);
    EXPECT_EQ(ten.getcapacity(), 14);
    EXPECT_EQ(ten.getvalue(10), 10);
    ten.clear();
    EXPECT_TRUE(ten.empty());
    EXPECT_EQ(ten.getcapacity(), 14);
    ten.pushback(-7);
    EXPECT_EQ(values_of(ten), Values{-7});
    EXPECT_EQ(ten.getcapacity(), 14);
}

TEST(NamedIndexList, FindSetAndMakeUnique) {
    NamedIndexList l = list_of("s", {5, 3, 5, 1, 3});
    // Positions count from 1 and the first match wins, so 5 is found at 1 and not at 3; 0 means
    // absent.
    EXPECT_EQ(l.findvalue(5), 1);
    EXPECT_EQ(l.findvalue(3), 2);
    EXPECT_EQ(l.findvalue(9), 0);
    // The position comes first and the value second: the list becomes 5, 3, 5, 2, 3. Making it
    // unique then sorts it, drops the repeats and cuts the capacity to the three values left.
    l.setvalue(4, 2);
    EXPECT_EQ(l.getsize(), 5);
    l.makeunique();
    EXPECT_EQ(values_of(l), (Values{2, 3, 5}));
    EXPECT_EQ(l.getsize(), 3);
    EXPECT_EQ(l.getcapacity(), 3);

    // Values written through the view are the list's own.
    l.getptr()[0] = 1;
    EXPECT_EQ(l.getvalue(1), 1);

    NamedIndexList one = list_of("o", {7});
    one.reserve(4);
    one.makeunique();  // a single value is left as it is, capacity included
    EXPECT_EQ(one.getcapacity(), 4);
    EXPECT_EQ(values_of(one), Values{7});
}

TEST(NamedIndexList, RecordRoundTripsInBothForms) {
    tnw::testing::TempDir dir;
    NamedIndexList big;
    big.init("node set with a long label");
    for (int k = 0; k < 60; ++k) big.pushback(1000 * k - 7);  // several lines of list-directed text
    const NamedIndexList lists[] = {big, list_of("x", {42}), NamedIndexList{}};
    for (const rt::Form form : {rt::Form::unformatted, rt::Form::formatted}) {
        ASSERT_EQ(open_unit("lists.dat", form, true), 0);
        for (const NamedIndexList& l : lists) l.serialize(kUnit);
        rt::close(kUnit);

        ASSERT_EQ(open_unit("lists.dat", form, false), 0);
        // One object takes all three lists in turn and starts with stale contents, so each read
        // has to replace the label and values instead of adding to them.
        NamedIndexList r = list_of("stale", {1, 2, 3});
        for (const NamedIndexList& l : lists) {
            r.deserialize(kUnit);
            EXPECT_EQ(r.getlabel(), l.getlabel());
            EXPECT_EQ(values_of(r), values_of(l));
            EXPECT_EQ(r.getcapacity(), l.getsize());  // read back with capacity = count
        }
        rt::close(kUnit);
    }
}

TEST(NamedIndexList, RecordLayoutOfEachForm) {
    tnw::testing::TempDir dir;
    const NamedIndexList l = list_of("ab", {3, -4});
    ASSERT_EQ(open_unit("u.dat", rt::Form::unformatted, true), 0);
    l.serialize(kUnit);
    NamedIndexList{}.serialize(kUnit);  // no label and no values: two records only
    rt::close(kUnit);
    // An unformatted record is its payload between two copies of its length in bytes, each a
    // 4-byte integer in the machine's own byte order.
    auto rec = [](std::int32_t len, const std::string& payload) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &len, 4);
        return s + payload + s;
    };
    auto i4 = [](std::int32_t v) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &v, 4);
        return s;
    };
    // The first list takes four records: label length 2, the two letters, the count 2, and 8 bytes
    // of values. The empty list writes just its two zero counts, since empty label and value
    // records are left out.
    EXPECT_EQ(bytes_of("u.dat"), rec(4, i4(2)) + rec(2, "ab") + rec(4, i4(2)) + rec(8, i4(3) + i4(-4)) +
                                     rec(4, i4(0)) + rec(4, i4(0)));

    // Formatted: numbers list-directed, the label on a line of its own with its blanks kept.
    dir.write("f.dat", " 5\n  lab \n 3\n 7 8 9\n");
    ASSERT_EQ(open_unit("f.dat", rt::Form::formatted, false), 0);
    NamedIndexList r;
    r.deserialize(kUnit);
    rt::close(kUnit);
    // The stored length 5 decides how much of the label line is used: two leading blanks and three
    // letters, with the blank after them cut off.
    EXPECT_EQ(r.getlabel(), "  lab");
    EXPECT_EQ(values_of(r), (Values{7, 8, 9}));
}

TEST(NamedIndexList, NegativeCountsReadAsAnEmptyList) {
    tnw::testing::TempDir dir;
    ASSERT_EQ(open_unit("neg.dat", rt::Form::unformatted, true), 0);
    // Both counts are negative and no label or value record follows them, so reading either would
    // swallow the record holding 77.
    rt::RecordWriter(kUnit).put(std::int32_t{-2}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{-5}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{77}).end();
    rt::close(kUnit);
    ASSERT_EQ(open_unit("neg.dat", rt::Form::unformatted, false), 0);
    NamedIndexList r;
    r.deserialize(kUnit);
    EXPECT_EQ(r.getlabel(), "");
    EXPECT_EQ(r.getsize(), 0);
    EXPECT_EQ(r.getcapacity(), 0);
    EXPECT_TRUE(r.getptr().empty());
    // The reader stopped right after the count record.
    std::int32_t next = 0;
    rt::RecordReader(kUnit).get(next);
    EXPECT_EQ(next, 77);
    rt::close(kUnit);
}

TEST(NamedIndexListDeath, UnitsWithNoFileStopTheRun) {
    rt::close(kUnit);  // no file on the unit, whatever an earlier test left there
    NamedIndexList l = list_of("a", {1});
    EXPECT_EXIT(l.serialize(kUnit), ::testing::ExitedWithCode(1),
                "INPUT ERROR, HALTING EXECUTION(.|\n)*NamedIndexList::serialize: unit must be associated "
                "with a file");
    EXPECT_EXIT(
        l.deserialize(kUnit), ::testing::ExitedWithCode(1),
        "INPUT ERROR, HALTING EXECUTION(.|\n)*NamedIndexList::deserialize: unit must be associated with a "
        "file");
}

TEST(NamedIndexListDeath, ATruncatedRecordIsAFatalReadError) {
    tnw::testing::TempDir dir;
    ASSERT_EQ(open_unit("short.dat", rt::Form::unformatted, true), 0);
    // A label length of 0 means no label record follows, so the next number is the count. It
    // promises 3 values, 12 bytes, and the last record has only 8.
    rt::RecordWriter(kUnit).put(std::int32_t{0}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{3}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{1}).put(std::int32_t{2}).end();  // one value short
    rt::close(kUnit);
    ASSERT_EQ(open_unit("short.dat", rt::Form::unformatted, false), 0);
    NamedIndexList r;
    EXPECT_EXIT(r.deserialize(kUnit), ::testing::ExitedWithCode(1), "short\\.dat");
}

// A damaged label length (the file holds a few bytes) is refused by name before it sizes the label.
TEST(NamedIndexListDeath, ALabelLengthBeyondTheFileIsAnInputError) {
    tnw::testing::TempDir dir;
    ASSERT_EQ(open_unit("long.dat", rt::Form::unformatted, true), 0);
    rt::RecordWriter(kUnit).put(std::int32_t{1200000000}).end();
    rt::RecordWriter(kUnit).put(std::int32_t{0}).end();
    rt::close(kUnit);
    ASSERT_EQ(open_unit("long.dat", rt::Form::unformatted, false), 0);
    NamedIndexList r;
    EXPECT_EXIT(r.deserialize(kUnit), ::testing::ExitedWithCode(1),
                "long\\.dat: NamedIndexList label length = 1200000000");
}
