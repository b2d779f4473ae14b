/*
 * Writes small arrays through the binary file module and checks them in two ways: as raw bytes,
 * split into records by helpers that do not use the module's readers, and as values read back
 * through those readers. A file is a header record of 80 characters followed by data records, each
 * framed by a 4-byte length before and after it. The current form writes one data record per
 * component, the legacy form one per point, and the global writelegacybinformat selects between
 * them. Calls that must stop the program run as exit tests, which match the exit code and the
 * message.
 */
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/text.h"
#include "support/tempdir.h"

namespace bf = tnw::tnwbinaryfilemod;
using tnw::testing::TempDir;

namespace {

std::string rt_pad(const std::string& s, std::size_t n) {
    return tnw::rt::padded(s, n);
}

// Reads the file unchanged, length words included; a file that cannot be opened gives an empty
// string, so a size check on it fails.
std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// The records of an unformatted sequential file, split by their length words; a damaged frame
// fails the test.
std::vector<std::string> records_of(const std::string& file) {
    // Walks from frame to frame: an 80-character header takes 4 + 80 + 4 bytes, so the next record
    // starts at byte 88. A record of length zero still takes 8 bytes and is returned as an empty
    // string.
    const std::string b = bytes_of(file);
    std::vector<std::string> recs;
    std::size_t pos = 0;
    while (pos < b.size()) {
        std::int32_t len = 0, tail = -1;
        EXPECT_LE(pos + 4, b.size());
        std::memcpy(&len, b.data() + pos, 4);
        EXPECT_LE(pos + 8 + len, b.size());
        std::memcpy(&tail, b.data() + pos + 4 + len, 4);
        EXPECT_EQ(tail, len);
        recs.push_back(b.substr(pos + 4, len));
        pos += 8 + static_cast<std::size_t>(len);
    }
    return recs;
}

template <class T>
std::vector<T> values_of(const std::string& rec) {
    // The bytes are copied rather than viewed through a cast pointer, so the alignment of the
    // string does not matter; a remainder shorter than one T is dropped.
    std::vector<T> v(rec.size() / sizeof(T));
    std::memcpy(v.data(), rec.data(), v.size() * sizeof(T));
    return v;
}

template <class T>
std::string record(const std::vector<T>& v) {
    std::string body(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    std::int32_t n = static_cast<std::int32_t>(body.size());
    std::string m(reinterpret_cast<const char*>(&n), 4);
    return m + body + m;
}
// Frames the text with matching length words, so that a test can write a file whose framing is
// right while its content is not: "short" becomes 13 bytes.
std::string record(const std::string& text) {
    std::int32_t n = static_cast<std::int32_t>(text.size());
    std::string m(reinterpret_cast<const char*>(&n), 4);
    return m + text + m;
}

// A death-test pattern matching the text literally.
std::string literal(const std::string& s) {
    // Exit tests take a regular expression, in which the dot of "ten.bin" or the parentheses of a
    // message would have a meaning of their own; the backslash makes them plain characters.
    std::string r;
    for (char c : s) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) r += '\\';
        r += c;
    }
    return r;
}

// Fixture of all the file tests. The layout switch is global, so it is put back to the current
// form after each test, even one that an ASSERT ended early; otherwise the next test would write
// legacy files.
class BinaryFile : public ::testing::Test {
  protected:
    void TearDown() override { bf::writelegacybinformat = false; }
    TempDir dir;
};

TEST_F(BinaryFile, HeaderLayoutAndDescriptionHandling) {
    struct Case {
        std::string description;
        bool legacy;
        std::string expected;  // the 80 header characters
    };
    const std::string sixty(60, 'd');
    // The current header is 55 characters of description, then magic, version, byte order, type,
    // two digits of components and ten of values, 80 in all. Leading blanks of the description are
    // dropped in both forms. Sixty characters are cut to 55 in the current form but kept whole in
    // the legacy one, which has the full 80 for them.
    const Case cases[] = {
        {"   12.5", false, rt_pad("12.5", 55) + "#!TNW001LER0801" + "0000000003"},
        {sixty, false, sixty.substr(0, 55) + "#!TNW001LER0801" + "0000000003"},
        {sixty, true, rt_pad(sixty, 80)},
        {"   12.5", true, rt_pad("12.5", 80)},
    };
    for (const Case& c : cases) {
        bf::writelegacybinformat = c.legacy;
        const std::vector<double> v{1, 2, 3};
        bf::write_r8_1d("h.bin", c.description, 1, 3, v);
        const auto recs = records_of("h.bin");
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[0], c.expected) << c.description << " legacy " << c.legacy;
    }
}

TEST_F(BinaryFile, CountsThatDoNotFitAreStars) {
    // Offset 68 is where the two-digit component count starts, with the ten-digit value count
    // after it. 100 needs three digits and becomes "**", while the value count beside it is still
    // written.
    EXPECT_EQ(bf::formattedheader("t", "R04", 100, 5).substr(68), "**0000000005");
    // A negative count fills its field with stars too, although "-2" would fit in ten characters.
    EXPECT_EQ(bf::formattedheader("t", "R04", 1, -2).substr(68), "01**********");
    EXPECT_EQ(bf::formattedheader("t", "I04", 0, 12345).substr(65), "I04000000012345");
}

TEST_F(BinaryFile, OneComponentWritersTakeTheRangeAsked) {
    std::vector<double> v(10);
    for (int i = 0; i < 10; ++i) v[i] = i + 1;
    // The range is 1-based and includes both ends, so 3 to 5 takes three values, and the header
    // counts those three rather than the ten of the array.
    bf::write_r8_1d("a.bin", "1.e20", 3, 5, v);
    auto recs = records_of("a.bin");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].substr(70), "0000000003");
    EXPECT_EQ(values_of<double>(recs[1]), (std::vector<double>{3, 4, 5}));

    // A last index below the first asks for no values. The data record is written all the same,
    // with length zero: 88 bytes of header record plus 8 of length words make 96.
    bf::write_r8_1d("empty.bin", "0.0", 1, 0, v);
    EXPECT_EQ(bytes_of("empty.bin").size(), 96u);
    recs = records_of("empty.bin");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].substr(70), "0000000000");
    EXPECT_TRUE(recs[1].empty());

    // A strided view (every second value) and the integer and single-precision members.
    bf::write_r8_1d("s.bin", "0", 2, 3, bf::View1<double>(v.data(), 5, 2));
    // The view steps by two over 1 to 10 and so holds 1, 3, 5, 7, 9; its elements 2 to 3 are 3 and
    // 5, which shows that the range counts view elements and not stored ones.
    EXPECT_EQ(values_of<double>(records_of("s.bin")[1]), (std::vector<double>{3, 5}));
    const std::vector<std::int32_t> iv{7, -8, 9};
    bf::write_i4_1d("i.bin", "0", 1, 3, iv);
    recs = records_of("i.bin");
    EXPECT_EQ(recs[0].substr(65, 5), "I0401");
    EXPECT_EQ(values_of<std::int32_t>(recs[1]), iv);
    const std::vector<float> fv{0.5f};
    bf::write_r4_1d("f.bin", "0", 1, 1, fv);
    EXPECT_EQ(records_of("f.bin")[0].substr(65, 3), "R04");
}

TEST_F(BinaryFile, TwoDimensionalWritersInBothLayouts) {
    tnw::rt::Array2<float> a(1000, 3);
    for (int i = 1; i <= 1000; ++i)
        for (int k = 1; k <= 3; ++k) a(i, k) = static_cast<float>(10 * i + k);
    bf::write_r4_2d("v.bin", "5.0", 1, 1000, a);
    auto recs = records_of("v.bin");
    // One header and one record per component. Each holds 1000 floats, 4000 bytes, and record k
    // starts with a(1, k) = 10 + k and ends with a(1000, k) = 10000 + k.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].substr(65), "R04030000001000");
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(recs[k].size(), 4000u);
        const auto vals = values_of<float>(recs[k]);
        EXPECT_EQ(vals[0], 10.0f + k);
        EXPECT_EQ(vals[999], 10000.0f + k);
    }
    EXPECT_EQ(bytes_of("v.bin").size(), 88u + 3 * (8 + 4 * 1000));

    bf::writelegacybinformat = true;
    bf::write_r4_2d("v.bin", "5.0", 1, 1000, a);
    recs = records_of("v.bin");
    // In the legacy form each point has a record of its own with its three components, so recs[2]
    // is point 2: 21, 22, 23. The length words now cost 8 bytes per point, which makes this file
    // larger than the other.
    ASSERT_EQ(recs.size(), 1001u);
    EXPECT_EQ(recs[0], rt_pad("5.0", 80));
    EXPECT_EQ(values_of<float>(recs[2]), (std::vector<float>{21, 22, 23}));
    EXPECT_EQ(bytes_of("v.bin").size(), 88u + 1000 * (8 + 4 * 3));
}

TEST_F(BinaryFile, HundredComponentsAreWrittenUnderStars) {
    tnw::rt::Array2<double> a(2, 100);
    a.fill(1.5);
    bf::write_r8_2d("c.bin", "0", 1, 2, a);
    const auto recs = records_of("c.bin");
    // Only the header field overflows: all 100 component records are still written after the
    // header, so the number of components can be found by counting records but not from the
    // header.
    ASSERT_EQ(recs.size(), 101u);
    EXPECT_EQ(recs[0].substr(68, 2), "**");
}

TEST_F(BinaryFile, AnExistingFileIsReplaced) {
    put_bytes("r.bin", std::string(1000, 'x'));
    const std::vector<double> v{1};
    bf::write_r8_1d("r.bin", "0", 1, 1, v);
    // One double takes 96 + 8 = 104 bytes, fewer than the 1000 that were there, so any old bytes
    // left behind would show in the size.
    EXPECT_EQ(bytes_of("r.bin").size(), 96u + 8u);
}

TEST_F(BinaryFile, UncreatableFileStops) {
    const std::vector<double> v{1};
    EXPECT_EXIT(bf::write_r8_1d("no/such/dir/x.bin", "0", 1, 1, v), ::testing::ExitedWithCode(1),
                literal("Failed to open file: no/such/dir/x.bin"));
}

TEST_F(BinaryFile, PlainReadersTakeTheFirstValues) {
    std::vector<double> v(10);
    for (int i = 0; i < 10; ++i) v[i] = 0.25 * i;
    bf::write_r8_1d("ten.bin", "100.5", 1, 10, v);
    tnw::rt::Array<double> got(8);
    std::string header;
    // The plain reader takes the first 8 of the 10 values without complaint. The Array counts from
    // 1 and the vector from 0, hence i - 1 in the comparison.
    bf::read_r8_1d("ten.bin", 8, got, &header);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(got(i), 0.25 * (i - 1));
    EXPECT_EQ(header, bf::formattedheader("100.5", "R08", 1, 10));

    tnw::rt::Array<double> big(12);
    // Asking for more values than the record holds, 12 against 10, stops the program.
    EXPECT_EXIT(bf::read_r8_1d("ten.bin", 12, big), ::testing::ExitedWithCode(1),
                literal("Error reading values from file ten.bin"));
    EXPECT_EXIT(bf::read_r8_1d("missing.bin", 1, big), ::testing::ExitedWithCode(1),
                literal("Failed to open file: missing.bin"));
    // The frame is intact but holds 5 characters instead of 80, so the file opens and the failure
    // comes from reading the header.
    put_bytes("nohead.bin", record(std::string("short")));
    EXPECT_EXIT(bf::read_r8_1d("nohead.bin", 1, big), ::testing::ExitedWithCode(1),
                literal("Error reading header from file nohead.bin"));
}

TEST_F(BinaryFile, CheckedReadersAndCounters) {
    std::vector<double> v(10, 2.0);
    bf::write_r8_1d("ten.bin", "0", 1, 10, v);
    EXPECT_EQ(bf::numvals_r8_1d("ten.bin"), 10);
    // The counters divide the size of the data record by the size of their own type: 10 doubles
    // are 80 bytes, which count as 20 floats or 20 integers, although the header says 10 values of
    // R08.
    EXPECT_EQ(bf::numvals_r4_1d("ten.bin"), 20);
    EXPECT_EQ(bf::numvals_i4_1d("ten.bin"), 20);

    tnw::rt::Array<double> got(10);
    std::string header;
    bf::read_safe_r8_1d("ten.bin", 10, got, &header);
    EXPECT_EQ(got(10), 2.0);
    EXPECT_EQ(header.substr(0, 1), "0");
    EXPECT_EQ(header.size(), 80u);
    // The checked reader wants the exact number of values, so 8 out of 10, which the plain reader
    // accepts, stops here with both numbers in the message.
    EXPECT_EXIT(bf::read_safe_r8_1d("ten.bin", 8, got), ::testing::ExitedWithCode(1),
                literal("Size mismatch reading file ten.bin\nNum values in file: 10\nNum values to read: 8"));

    const std::vector<std::int32_t> iv{4, 5, 6};
    bf::write_i4_1d("i.bin", "0", 1, 3, iv);
    tnw::rt::Array<std::int32_t> ig(3);
    bf::read_safe_i4_1d("i.bin", 3, ig);
    EXPECT_EQ(ig(3), 6);

    // A file of no values (an empty domain) reads back as no values.
    bf::write_r8_1d("none.bin", "1.e20", 1, 0, v);
    EXPECT_EQ(bf::numvals_r8_1d("none.bin"), 0);
    // Zero values are valid in a header, unlike zero components or a negative number of values.
    EXPECT_EQ(bf::parsetnwbinfileheader(bf::formattedheader("1.e20", "R04", 3, 0)).numvalues, 0);
    tnw::rt::Array<double> none(0);
    bf::read_safe_r8_1d("none.bin", 0, none);

    // The header record is complete and nothing follows it, so the counter gets past the header
    // and stops at the length of the data record.
    put_bytes("headonly.bin", record(std::string(80, ' ')));
    EXPECT_EXIT(bf::numvals_r8_1d("headonly.bin"), ::testing::ExitedWithCode(1),
                literal("Error reading block size from file headonly.bin"));
    // Three bytes are fewer than one length word, so this file fails earlier, at the header
    // itself.
    put_bytes("tiny.bin", "abc");
    EXPECT_EXIT(bf::numvals_r8_1d("tiny.bin"), ::testing::ExitedWithCode(1),
                literal("Error reading header data from file tiny.bin"));
}

TEST_F(BinaryFile, MultiComponentReadersAcceptBothLayouts) {
    tnw::rt::Array2<double> a(5, 3);
    for (int i = 1; i <= 5; ++i)
        for (int k = 1; k <= 3; ++k) a(i, k) = i + 0.1 * k;
    for (bool legacy : {false, true}) {
        bf::writelegacybinformat = legacy;
        bf::write_r8_2d("k.bin", "0", 1, 5, a);
        // Five points of three components: the legacy file has a header and 5 point records, the
        // current one a header and 3 component records.
        EXPECT_EQ(records_of("k.bin").size(), legacy ? 6u : 4u);
        tnw::rt::Array<double> x(5), y(5), z(5);
        bf::read_r8_vec3("k.bin", 5, x, y, z);
        for (int i = 1; i <= 5; ++i) {
            // Exact comparison is right here, since doubles are stored as doubles and come back
            // bit for bit.
            EXPECT_EQ(x(i), a(i, 1));
            EXPECT_EQ(y(i), a(i, 2));
            EXPECT_EQ(z(i), a(i, 3));
        }
        tnw::rt::Array2<double> b(5, 3);
        bf::read_r8_2d("k.bin", 5, b);
        for (int i = 1; i <= 5; ++i)
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(b(i, k), a(i, k)) << legacy;
    }
}

TEST_F(BinaryFile, TensorAndTwoDimensionalReadersOfSixComponents) {
    tnw::rt::Array2<float> a(4, 6);
    for (int i = 1; i <= 4; ++i)
        for (int k = 1; k <= 6; ++k) a(i, k) = static_cast<float>(i * 10 + k);
    bf::write_r4_2d("t.bin", "0", 1, 4, a);
    std::vector<tnw::rt::Array<float>> c(6, tnw::rt::Array<float>(4));
    bf::read_r4_tensor("t.bin", 4, c[0], c[1], c[2], c[3], c[4], c[5]);
    // c[k] received component k + 1, so its value at point 4 is 40 + k + 1; swapped tensor
    // arguments would show as a wrong last digit.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c[k](4), 40.0f + k + 1);
    tnw::rt::Array2<float> b(4, 6);
    bf::read_r4_2d("t.bin", 4, b);
    EXPECT_EQ(b(3, 6), 36.0f);

    // A file with only two component records fails on the third component.
    tnw::rt::Array2<double> two(4, 2);
    bf::write_r8_2d("two.bin", "0", 1, 4, two);
    tnw::rt::Array<double> x(4), y(4), z(4);
    EXPECT_EXIT(bf::read_r8_vec3("two.bin", 4, x, y, z), ::testing::ExitedWithCode(1),
                literal("Error reading component 3 values from file two.bin"));
    tnw::rt::Array2<double> three(4, 3);
    // The two-dimensional reader takes the number of components from the array it fills, three
    // here against two in the file, and its message does not name the component that failed.
    EXPECT_EXIT(bf::read_r8_2d("two.bin", 4, three), ::testing::ExitedWithCode(1),
                literal("Error reading values from file two.bin"));
}

TEST_F(BinaryFile, HeaderIsReadBackAndRecognised) {
    const std::vector<double> v{1};
    bf::write_r8_1d("h.bin", "7.0 flow", 1, 1, v);
    const std::string h = bf::readtnwbinfileheader("h.bin");
    EXPECT_EQ(h, bf::formattedheader("7.0 flow", "R08", 1, 1));
    EXPECT_TRUE(bf::isnewerfileformat(h));
    // The magic text occupies characters 56 to 60, so a string of 59 lacks its last letter and
    // must not be recognised.
    EXPECT_FALSE(bf::isnewerfileformat(h.substr(0, 59)));
    EXPECT_FALSE(bf::isnewerfileformat(rt_pad("7.0", 80)));
}

TEST_F(BinaryFile, ParsedHeaderFields) {
    bf::BinaryFileHeader h = bf::parsetnwbinfileheader(bf::formattedheader("100.5", "R08", 1, 250));
    EXPECT_FALSE(h.islegacy);
    EXPECT_EQ(h.timestamp, "100.5");
    EXPECT_EQ(h.description, "");
    EXPECT_EQ(h.magic, "#!TNW");
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.byteorder, "LE");
    EXPECT_EQ(h.datatype, "R08");
    EXPECT_EQ(h.numcomponents, 1);
    EXPECT_EQ(h.numvalues, 250);

    // A legacy header holds only text. The timestamp keeps its leading blanks and ends at the
    // first blank after the number, the rest is the description, and the fields that this form
    // cannot give take fixed values such as -1 and "UNK".
    h = bf::parsetnwbinfileheader(rt_pad("  3.5 heads of the porous medium", 80));
    EXPECT_TRUE(h.islegacy);
    EXPECT_EQ(h.timestamp, "  3.5");
    EXPECT_EQ(h.description, "heads of the porous medium");
    EXPECT_EQ(h.version, -1);
    EXPECT_EQ(h.byteorder, "UK");
    EXPECT_EQ(h.datatype, "UNK");
    EXPECT_EQ(h.numcomponents, 0);
    EXPECT_EQ(h.numvalues, 0);
}

TEST_F(BinaryFile, MalformedHeadersStop) {
    const std::string good = bf::formattedheader("1.0", "R08", 2, 9);
    struct Case {
        std::string header;
        std::string message;
    };
    // Each case damages one field of a valid header and leaves the others intact, so the message
    // must come from that field. With 54 x's the only blank of the description field is its last
    // character, and that is still reported as not terminated.
    const Case cases[] = {
        {good.substr(0, 79),
         "Binary file header is too short. Expected at least 80 characters but found only 79."},
        {std::string(54, ' ') + good.substr(54),
         "Invalid binary file header format. Timestamp missing or malformed."},
        {std::string(54, 'x') + good.substr(54),
         "Invalid binary file header format. Timestamp not terminated by space."},
        {good.substr(0, 60) + "abc" + good.substr(63),
         "Failed to parse file version number from binary file header. String: \"abc\""},
        {good.substr(0, 68) + "x1" + good.substr(70),
         "Failed to parse number of components from binary file header. String: \"x1\""},
        {good.substr(0, 68) + "00" + good.substr(70),
         "Invalid number of components in binary file header: 0"},
        {good.substr(0, 70) + "         z",
         "Failed to parse number of values from binary file header. String: \"         z\""},
        {good.substr(0, 70) + "        -1", "Invalid number of values in binary file header: -1"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(bf::parsetnwbinfileheader(c.header), ::testing::ExitedWithCode(1), literal(c.message));
}

}  // namespace

namespace {

// A record longer than one subrecord is written in the split form and reads back whole.
TEST_F(BinaryFile, LongRecordsAreSplitIntoSubrecords) {
    // With a limit of 16 bytes neither the 80-byte header nor the 56 bytes of data fit in one
    // subrecord, so both records are split.
    tnw::rt::set_subrecord_limit(16);
    std::vector<double> v(7);
    for (int i = 0; i < 7; ++i) v[i] = i * 1.5;
    bf::write_r8_1d("long.bin", "0", 1, 7, v);
    tnw::rt::Array<double> got(7);
    bf::read_r8_1d("long.bin", 7, got);
    // The limit is global, so it is raised far above the size of any test record before the
    // checks; otherwise later tests would write split records, which records_of cannot follow.
    tnw::rt::set_subrecord_limit(1LL << 40);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(got(i), (i - 1) * 1.5);
    // Unsplit, the file would take 96 + 56 = 152 bytes; the extra length words of the subrecords
    // make it longer, which proves that the split took place.
    EXPECT_GT(bytes_of("long.bin").size(), 96u + 56u);
}

}  // namespace
