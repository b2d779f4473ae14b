/*
 * Checks unformatted sequential records, which stand in the file between 4-byte length markers, by
 * writing them, looking at the bytes or the file size, and reading them back. The tests go through
 * one unit number, and the fixture closes it and restores the subrecord limit after each of them.
 * A sample file with five record shapes is written and read both whole and split into subrecords.
 * Failures are checked in two forms: with a status variable the call reports and returns, and
 * without one the process stops, so those cases run in a child process.
 */
#include "rt/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rt/text.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"

namespace tnw::rt {
namespace {

using tnw::testing::run_in_child;

constexpr int kUnit = 71;

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper; the
// calling test goes on.
void open_unit(const std::string& name, OpenStatus status) {
    OpenOptions opt;
    opt.status = status;
    opt.form = Form::unformatted;
    ASSERT_EQ(open(kUnit, name, opt), 0);
}

// Little-endian 4-byte marker as it stands in the file.
std::string marker(std::int32_t v) {
    std::string s(4, '\0');
    // The shifts are done on the unsigned value, which has the two's complement bits of v: -4
    // gives the bytes FC FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>((u >> (8 * k)) & 0xff);
    return s;
}

// TearDown runs after a failed assertion as well, so neither an open unit nor a small subrecord
// limit reaches the next test. The members are destroyed after it, which means the unit is closed
// before dir_ goes.
class Records : public ::testing::Test {
  protected:
    void TearDown() override {
        close(kUnit);
        set_subrecord_limit(2147483639);
    }
    tnw::testing::TempDir dir_;
};

// Writes a file holding one record of every shape the model files use.
void write_sample(const std::string& name) {
    open_unit(name, OpenStatus::replace);
    Array<double> heads{1.5, -2.25, 3e-300, 1e20, 0.0};
    Array2<std::int32_t> in(2, 3);
    // Each value names its row and column, so a mix-up of the order shows: stored by columns, the
    // record holds 11, 21, 12, 22, 13, 23.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) in(i, j) = 10 * i + j;
    RecordWriter(kUnit).put(padded("3021", 80)).end();
    RecordWriter(kUnit).end();  // an empty record
    RecordWriter(kUnit).put(std::int32_t{5}).put(heads).put(true).end();
    // -9000000000 does not fit in 32 bits, so it comes back right only if all eight bytes are
    // kept.
    RecordWriter(kUnit).put(in).put(std::int64_t{-9000000000}).put(2.5f).end();
    RecordWriter(kUnit).put(std::int32_t{1}).put(std::int32_t{2}).put(std::int32_t{3}).end();
    close(kUnit);
}

// Each reader takes the next record of the unit, so the blocks must keep the order of
// write_sample. Values a block leaves unread must not turn up in the next one.
void read_back_sample(const std::string& name) {
    open_unit(name, OpenStatus::old);
    {
        RecordReader r(kUnit);
        std::string version;
        r.get(version, 80);
        EXPECT_EQ(rtrim(version), "3021");
    }
    {
        RecordReader r(kUnit);
        EXPECT_EQ(r.length(), 0);
        EXPECT_TRUE(r.ok());
    }
    {
        RecordReader r(kUnit);
        std::int32_t n = 0;
        r.get(n);
        // n sizes the array read next, so a wrong count has to stop here.
        ASSERT_EQ(n, 5);
        Array<double> heads(n);
        r.get(heads);
        EXPECT_EQ(heads.vec(), (std::vector<double>{1.5, -2.25, 3e-300, 1e20, 0.0}));
        bool flag = false;
        r.get(flag);
        EXPECT_TRUE(flag);
        // The count, five doubles and the logical use up all 48 bytes.
        EXPECT_EQ(r.remaining(), 0);
    }
    {
        // The first three values of the record into the first row of an array (a strided
        // section); the rest of the record is skipped.
        RecordReader r(kUnit);
        Array2<std::int32_t> in(2, 3);
        in.fill(0);
        // Reads three values and stores them two elements apart. With two rows per column that
        // step moves along row 1, so 11, 21 and 12 land in columns 1 to 3 and row 2 keeps its
        // zeros.
        r.get_strided(&in(1, 1), 3, 2);
        EXPECT_EQ(in(1, 1), 11);
        EXPECT_EQ(in(1, 2), 21);
        EXPECT_EQ(in(1, 3), 12);
        EXPECT_EQ(in(2, 1), 0);
    }
    {
        RecordReader r(kUnit);
        std::int32_t a = 0;
        r.get(a);  // surplus items of the record are skipped
        EXPECT_EQ(a, 1);
    }
    int status = 0;
    // The five records are used up. With a status given, the end of the file is reported there
    // instead of stopping the process.
    RecordReader end(kUnit, &status);
    EXPECT_EQ(status, iostat::end_of_file);
    close(kUnit);
}

TEST_F(Records, WrittenRecordsReadBackItemForItem) {
    write_sample("sample.gen");
    // 80 + 0 + (4 + 40 + 4) + (24 + 8 + 4) + 12 data bytes, 8 marker bytes per record.
    EXPECT_EQ(std::filesystem::file_size("sample.gen"), 80u + 48 + 36 + 12 + 5 * 8);
    read_back_sample("sample.gen");
}

// The checks are plain functions that carry no state of their own, so what they see is gathered in
// globals, and the test resets these before its first read.
std::vector<NonFiniteReal> non_finite_reported;
void report_non_finite(const NonFiniteReal& r) {
    non_finite_reported.push_back(r);
}
int non_finite_counted = 0;
void count_non_finite(const NonFiniteReal&) {
    ++non_finite_counted;
}

// Where a NaN or an infinity stands in a record: record number and byte position in its data.
std::vector<std::pair<std::int64_t, std::int64_t>> reported_places() {
    std::vector<std::pair<std::int64_t, std::int64_t>> places;
    for (const NonFiniteReal& r : non_finite_reported) places.emplace_back(r.record, r.position);
    return places;
}

// Reads the same file three times: under two nested checks, under the outer one alone, and under
// none. Each read meets four non-finite values that count.
TEST_F(Records, EveryTypedRealThatIsNotFiniteGoesToTheCheckWhileOneIsSet) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    open_unit("reals.gen", OpenStatus::replace);
    // The items start at bytes 0, 4, 12 and 20, so the NaN is reported at 12 and the infinity at
    // 20, in a record of 24 bytes.
    RecordWriter(kUnit).put(std::int32_t{7}).put(1.0).put(nan).put(static_cast<float>(inf)).end();
    RecordWriter(kUnit).put(-inf).put(2.0).put(nan).end();
    RecordWriter(kUnit).put(nan).end();
    close(kUnit);
    auto read_all = [] {
        open_unit("reals.gen", OpenStatus::old);
        {
            RecordReader r(kUnit);
            std::int32_t i = 0;
            double d[2] = {};
            float f = 0.0f;
            r.get(i);
            // The values pass through get_n, get and get_strided in turn, so each of these ways of
            // reading a real has to call the check.
            r.get_n(d, 2);
            r.get(f);
        }
        {
            RecordReader r(kUnit);
            // Five elements give room for three values at a step of two: elements 1, 3 and 5.
            Array<double> every_other(5);
            r.get_strided(&every_other(1), 3, 2);
        }
        {
            RecordReader r(kUnit);
            double raw = 0.0;
            r.get_bytes(&raw, sizeof raw);  // bytes, not a real
        }
        close(kUnit);
    };
    non_finite_reported.clear();
    non_finite_counted = 0;
    {
        const RefuseNonFiniteReals outer(count_non_finite);
        {
            // The newer check replaces the older one while it lives and does not add to it. The
            // block ends its life and brings the outer one back.
            const RefuseNonFiniteReals check(report_non_finite);
            read_all();
        }
        read_all();  // the outer check is back
    }
    read_all();  // and none after it
    // Only the second read reaches this counter; calls from the first as well would make it 8.
    EXPECT_EQ(non_finite_counted, 4);
    using Places = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // In record 2 the infinity stands at byte 0, the finite 2.0 at 8 and the NaN at 16. Record 3
    // is missing because its NaN was read as raw bytes.
    EXPECT_EQ(reported_places(), (Places{{1, 12}, {1, 20}, {2, 0}, {2, 16}}));
    ASSERT_EQ(non_finite_reported.size(), 4u);
    EXPECT_TRUE(std::isnan(non_finite_reported[0].value));
    EXPECT_EQ(non_finite_reported[1].value, inf);
    EXPECT_EQ(non_finite_reported[2].value, -inf);
    EXPECT_EQ(non_finite_reported[0].length, 24);
}

TEST_F(Records, LongRecordsAreSplitIntoSubrecordsAndJoinedOnReading) {
    set_subrecord_limit(16);
    write_sample("split.gen");
    // Every record of more than 16 bytes became subrecords of 16 (with their own markers).
    const std::uintmax_t data = 80 + 0 + 48 + 36 + 12;
    // The pieces per record at a limit of 16: 80 bytes make 5, the empty record still takes 1, 48
    // make 3, 36 make 3 (16, 16 and 4), and 12 make 1.
    const std::uintmax_t subrecords = 5 + 1 + 3 + 3 + 1;
    EXPECT_EQ(std::filesystem::file_size("split.gen"), data + 8 * subrecords);
    // Items may straddle a split: in the third record the second double takes bytes 12 to 19,
    // across the boundary at 16, and has to be put together from two subrecords.
    read_back_sample("split.gen");
    // The limit does not matter for reading.
    set_subrecord_limit(2147483639);
    read_back_sample("split.gen");
}

TEST_F(Records, SubrecordMarkersCarryTheSignBitRule) {
    set_subrecord_limit(4);
    open_unit("marks.bin", OpenStatus::replace);
    RecordWriter(kUnit).put("abcdefghij").end();
    RecordWriter(kUnit).put("wxyz").end();  // exactly the limit: one plain record
    close(kUnit);
    // A negative leading marker says that another subrecord follows, and a negative trailing one
    // that another came before. Ten bytes at a limit of 4 make pieces of 4, 4 and 2: the first is
    // negative only in front, the middle one on both sides and the last only behind.
    const std::string want = marker(-4) + "abcd" + marker(4) + marker(-4) + "efgh" + marker(-4) + marker(2) +
                             "ij" + marker(-2) + marker(4) + "wxyz" + marker(4);
    EXPECT_EQ(dir_.read("marks.bin"), want);

    open_unit("marks.bin", OpenStatus::old);
    std::string s;
    RecordReader(kUnit).get(s, 10);
    EXPECT_EQ(s, "abcdefghij");
    EXPECT_EQ(skip_record(kUnit), 0);
    // Stepping back passes over all subrecords of a record.
    ASSERT_EQ(backspace(kUnit), 0);
    RecordReader(kUnit).get(s, 4);
    EXPECT_EQ(s, "wxyz");
    // The unit stands after "wxyz". One step goes back over that record and the next over all
    // three pieces of the first, which ends at byte 0.
    ASSERT_EQ(backspace(kUnit), 0);
    ASSERT_EQ(backspace(kUnit), 0);
    EXPECT_EQ(tell(kUnit), 0);
    RecordReader(kUnit).get(s, 10);
    EXPECT_EQ(s, "abcdefghij");
}

TEST_F(Records, LogicalsAreFourByteItems) {
    open_unit("flags.bin", OpenStatus::replace);
    RecordWriter(kUnit).put(true).put(Array<bool>{false, true}).end();
    close(kUnit);
    EXPECT_EQ(dir_.read("flags.bin"), marker(12) + marker(1) + marker(0) + marker(1) + marker(12));
    open_unit("flags.bin", OpenStatus::old);
    RecordReader r(kUnit);
    bool first = false;
    Array<bool> rest(2);
    // Filled with true first, so that the false in the file has to be stored to be seen.
    rest.fill(true);
    r.get(first);
    r.get(rest);
    EXPECT_TRUE(first);
    EXPECT_FALSE(rest(1));
    EXPECT_TRUE(rest(2));
}

TEST_F(Records, ReadingPastTheEndOfARecord) {
    open_unit("short.bin", OpenStatus::replace);
    RecordWriter(kUnit).put(std::int32_t{3}).end();
    close(kUnit);

    // With a status the item stays unchanged and the status tells: an error (positive), so that
    // a caller that tests for a positive status sees it, and later items fail as well.
    open_unit("short.bin", OpenStatus::old);
    int status = 0;
    RecordReader r(kUnit, &status);
    ASSERT_EQ(status, 0);
    std::int32_t n = 0;
    double d = 7.0;
    EXPECT_TRUE(r.get(n));
    EXPECT_FALSE(r.get(d));
    EXPECT_EQ(status, iostat::short_record);
    EXPECT_GT(status, 0);
    EXPECT_EQ(d, 7.0);
    EXPECT_FALSE(r.get(n));
    close(kUnit);

    // Without a status a failed read ends the process, hence the child. The array needs 16 bytes
    // and the record has 4.
    const auto child = run_in_child([] {
        open_unit("short.bin", OpenStatus::old);
        RecordReader rec(kUnit);
        Array<double> a(2);
        rec.get(a);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_NE(child.err.find("'short.bin'"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("record 1"), std::string::npos) << child.err;
}

TEST_F(Records, DamagedFilesStopNamingTheFile) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // The damage starts at byte 20 or later, so record 1 stays whole and the error has to name
    // record 2. Cutting 6 of the 44 bytes removes the trailing marker and two data bytes; cutting
    // 22 leaves two bytes of the second leading marker. INT32_MIN has no positive counterpart in
    // 32 bits, and -16 announces a further subrecord where the file ends.
    const std::vector<Case> cases = {
        {"file cut inside the data", [](std::string& f) { f.resize(f.size() - 6); }},
        {"file cut inside a length", [](std::string& f) { f.resize(f.size() - 22); }},
        {"leading length too large", [](std::string& f) { f.replace(20, 4, marker(1000)); }},
        {"leading length too small", [](std::string& f) { f.replace(20, 4, marker(4)); }},
        {"trailing length damaged", [](std::string& f) { f.replace(f.size() - 4, 4, marker(9)); }},
        {"most negative length", [](std::string& f) { f.replace(20, 4, marker(INT32_MIN)); }},
        {"continuation never ends", [](std::string& f) { f.replace(20, 4, marker(-16)); }},
    };
    // Record 1: 12 bytes; record 2 (at offset 20): 16 bytes.
    open_unit("base.bin", OpenStatus::replace);
    RecordWriter(kUnit).put(std::int32_t{1}).put(2.0).end();
    RecordWriter(kUnit).put(3.0).put(4.0).end();
    close(kUnit);
    const std::string good = dir_.read("base.bin");
    // The offsets used by the cases hold only for this layout: 4 + 12 + 4 bytes, then 4 + 16 + 4.
    ASSERT_EQ(good.size(), 44u);

    for (const Case& c : cases) {
        std::string f = good;
        c.damage(f);
        dir_.write("damaged.gen", f);
        // The status form reports the failure instead of stopping.
        open_unit("damaged.gen", OpenStatus::old);
        EXPECT_EQ(skip_record(kUnit), 0) << c.what;
        int status = 0;
        { RecordReader r(kUnit, &status); }
        EXPECT_GT(status, 0) << c.what;
        close(kUnit);

        // The same file without a status: the second reader must end the child with exit status 1
        // and a message that names the file and the record.
        const auto child = run_in_child([] {
            open_unit("damaged.gen", OpenStatus::old);
            RecordReader first(kUnit);
            RecordReader second(kUnit);
        });
        EXPECT_TRUE(child.exited) << c.what;
        EXPECT_EQ(child.status, 1) << c.what;
        EXPECT_NE(child.err.find("'damaged.gen'"), std::string::npos) << c.what << ": " << child.err;
        EXPECT_NE(child.err.find("record 2"), std::string::npos) << c.what << ": " << child.err;
    }
}

TEST_F(Records, TransfersOnTheWrongKindOfUnitFail) {
    // The form is left at its default here, unlike in open_unit, and record transfers on such a
    // unit must fail.
    OpenOptions opt;
    opt.status = OpenStatus::replace;
    ASSERT_EQ(open(kUnit, "text.txt", opt), 0);
    int status = 0;
    RecordWriter(kUnit).put(1).end(&status);
    EXPECT_GT(status, 0);
    { RecordReader r(kUnit, &status); }
    EXPECT_GT(status, 0);
    close(kUnit);
    // The unit is closed by now, which has a status of its own.
    RecordWriter(kUnit).put(1).end(&status);
    EXPECT_EQ(status, iostat::not_connected);
}

}  // namespace
}  // namespace tnw::rt
