/*
 * Tests two writers that share a fixed unit number: one composes text lines in memory and writes
 * them on a flush, the other writes binary records and can return to its last committed position.
 * The text tests open the file before binding the buffer, while the binary tests bind first and
 * open later, which that writer allows because it looks at the unit when it is used. Results are
 * judged from the files' contents and from the buffers' position counters. Cases that end the
 * process run as exit tests.
 */
#include "tnwcommon/file_units/filebuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rt/array.h"
#include "rt/units.h"
#include "support/tempdir.h"

namespace fb = tnw::filebuffermod;
namespace fbb = tnw::filebufferbinarymod;
using tnw::testing::TempDir;

namespace {

constexpr int kUnit = 1500;

// Binary mode keeps carriage returns and zero bytes as they are stored.
std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file on kUnit.
int open_new(const std::string& name, tnw::rt::Form form,
             tnw::rt::Access access = tnw::rt::Access::sequential,
             tnw::rt::LineEnd end = tnw::rt::LineEnd::lf) {
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    o.form = form;
    o.access = access;
    o.line_end = end;
    return tnw::rt::open(kUnit, name, o);
}

int open_text(const std::string& name, tnw::rt::LineEnd end = tnw::rt::LineEnd::lf) {
    return open_new(name, tnw::rt::Form::formatted, tnw::rt::Access::sequential, end);
}

// The buffer is declared after the folder, so it is destroyed first, while the folder object still
// exists.
class TextBuffer : public ::testing::Test {
  protected:
    TempDir dir;
    fb::FileBuffer b;
};

TEST_F(TextBuffer, ComposesOneLinePerFlush) {
    ASSERT_EQ(open_text("series.dat"), 0);
    b.openfilebuf(kUnit);
    EXPECT_EQ(b.capacity(), 4096);
    // Items are joined without separators, so the gaps in the expected line come from the field
    // widths: 1.5 takes 22 characters in a field of 23, which leaves one blank in front.
    b.writereal8(1.5, "(ES23.15e3)");
    b.writereal8(-2.0, "(*(ES20.10e3))");
    b.writeint4(42, "(I5)");
    b.writereal4(0.25f, "(F6.3)");
    b.writestring(" end   ");
    b.flushfilebuf();
    // A retried step: the first attempt's line is cleared before the accepted one is composed.
    b.writestring("failed attempt");
    b.clearfilebuf();
    b.writestring("accepted");
    b.flushfilebuf();
    b.flushfilebuf();  // nothing pending: no line
    EXPECT_EQ(dir.read("series.dat"),
              " 1.500000000000000E+000  -2.0000000000E+000   42 0.250 end\n"
              "accepted\n");
}

TEST_F(TextBuffer, TextThatWouldReachTheEndFlushesFirst) {
    ASSERT_EQ(open_text("small.dat"), 0);
    b.openfilebuf(kUnit, 10);
    // Six characters put pos at 7, the next free place counted from 1. Four more would fill the
    // ten places exactly, and that already forces a flush: only an empty buffer may be filled to
    // its last place.
    b.writestring("abcdef");
    b.writestring("1234");  // 7 + 4 > 10: "abcdef" goes out as a line of its own
    EXPECT_EQ(b.pos, 5);
    b.writestring("      ");  // only blanks: nothing
    b.writestring("  12");    // leading blanks count
    EXPECT_EQ(b.pos, 9);
    b.flushfilebuf();
    b.writestring("0123456789");  // exactly the capacity into an empty buffer fits
    // A full buffer has pos one past the capacity, so the single character that follows sends this
    // line out first.
    EXPECT_EQ(b.pos, 11);
    b.writestring("x");
    // Closing writes the pending "x" as a last line and sets the unit back to 0.
    b.closefilebuf();
    EXPECT_EQ(b.unit, 0);
    EXPECT_EQ(dir.read("small.dat"), "abcdef\n1234  12\n0123456789\nx\n");

    // Exactly the capacity behind pending text: the pending text is flushed first.
    ASSERT_EQ(open_text("small2.dat"), 0);
    b.openfilebuf(kUnit, 10);
    b.writestring("ab");
    b.writestring("0123456789");
    b.flushfilebuf();
    EXPECT_EQ(dir.read("small2.dat"), "ab\n0123456789\n");
}

TEST_F(TextBuffer, CsvFilesEndLinesWithCrLf) {
    ASSERT_EQ(open_text("series.csv", tnw::rt::LineEnd::crlf), 0);
    b.openfilebuf(kUnit);
    b.writestring("1,2");
    b.flushfilebuf();
    // The raw bytes are compared so that the carriage return is seen.
    EXPECT_EQ(bytes_of("series.csv"), "1,2\r\n");
}

TEST_F(TextBuffer, UnboundOrReboundBuffersWriteNothing) {
    b.flushfilebuf();  // unit 0
    ASSERT_EQ(open_text("r.dat"), 0);
    b.openfilebuf(kUnit);
    b.writestring("dropped");
    b.openfilebuf(kUnit);  // rebinding drops the pending text
    b.flushfilebuf();
    // With the unit at 0 text is still composed, but the flush neither writes nor clears it: nine
    // characters leave pos at 10.
    b.unit = 0;
    b.writestring("kept back");
    b.flushfilebuf();
    EXPECT_EQ(b.pos, 10);
    tnw::rt::close(kUnit);
    EXPECT_EQ(dir.read("r.dat"), "");
}

TEST_F(TextBuffer, Failures) {
    // EXPECT_EXIT runs its statement in a separate process, so the buffer here is unchanged by
    // each failure and can be used for the next.
    EXPECT_EXIT(b.openfilebuf(0), ::testing::ExitedWithCode(1), "File buffer expects file unit > 0");
    ASSERT_EQ(open_text("f.dat"), 0);
    b.openfilebuf(kUnit);
    // One character more than the default capacity, which flushing first cannot help.
    EXPECT_EXIT(b.writestring(std::string(4097, 'x')), ::testing::ExitedWithCode(1),
                "Writing string overflows file buffer, MAXBUF: 4096");
    EXPECT_EXIT(b.writereal8(1.0, "(ES70.10)"), ::testing::ExitedWithCode(1),
                "Error writing formatted real\\(8\\) to file buffer with format: \\(ES70\\.10\\)");
    // The slash in the format would start a second record, and one number must stay within the
    // line being composed.
    EXPECT_EXIT(b.writeint4(1, "(I2,/,I2)"), ::testing::ExitedWithCode(1),
                "Error writing formatted integer\\(4\\) to file buffer with format: ");
    // The file is closed behind the buffer's back. Composing text still works, and the failure
    // shows at the flush.
    tnw::rt::close(kUnit);
    b.writestring("x");
    EXPECT_EXIT(b.flushfilebuf(), ::testing::ExitedWithCode(1), "Error flushing file buffer to file\\.");
    // A write the system refuses names the file and the reason.
    ASSERT_EQ(tnw::rt::open(kUnit, "/dev/full", {.status = tnw::rt::OpenStatus::old}), 0);
    b.openfilebuf(kUnit);
    b.writestring("x");
    EXPECT_EXIT(b.flushfilebuf(), ::testing::ExitedWithCode(1),
                "Error flushing file buffer to file\\.\nFile: /dev/full\nReason: No space left on device\n");
}

TEST_F(TextBuffer, FreeFormWithoutAFormat) {
    ASSERT_EQ(open_text("free.dat"), 0);
    b.openfilebuf(kUnit);
    b.writeint4(7);
    b.writereal8(0.5);
    b.flushfilebuf();
    const std::string line = dir.read("free.dat");
    // Only the digits are looked for, as the test does not fix the spacing of free form output.
    EXPECT_NE(line.find('7'), std::string::npos);
    EXPECT_NE(line.find("0.5"), std::string::npos);
}

// ---- the rollback binary writer ----

std::vector<std::string> records_of(const std::string& file) {
    const std::string b = bytes_of(file);
    std::vector<std::string> recs;
    // A record is a four-byte length, the data and the length again, so each takes 8 bytes more
    // than its data: a 4-byte integer takes 12. The loop ends once fewer than 8 bytes are left,
    // and the closing length is skipped without being compared.
    for (std::size_t pos = 0; pos + 8 <= b.size();) {
        std::int32_t len = 0;
        std::memcpy(&len, b.data() + pos, 4);
        recs.push_back(b.substr(pos + 4, len));
        pos += 8 + static_cast<std::size_t>(len);
    }
    return recs;
}

int open_records(const std::string& name, tnw::rt::Access access = tnw::rt::Access::sequential) {
    return open_new(name, tnw::rt::Form::unformatted, access);
}

class BinaryBuffer : public ::testing::Test {
  protected:
    TempDir dir;
    fbb::FileBufferBinary b;
};

TEST_F(BinaryBuffer, RollbackDropsTheRecordsOfAFailedStep) {
    b.openfilebufb(kUnit);
    ASSERT_EQ(open_records("o.flu_b"), 0);
    EXPECT_TRUE(b.validfilebufb());
    b.writefilebufb_i4(2);
    const std::vector<std::int32_t> nodes{3, 9};
    b.writefilebufb_i4vec(nodes);
    b.flushfilebufb();
    // The length words count too: 12 bytes for the single integer and 16 for the vector of two
    // give 28.
    EXPECT_EQ(b.committed, 4 + 8 + 8 + 8);
    b.clearfilebufb();  // nothing written since: untouched
    EXPECT_EQ(b.current, b.committed);

    b.writefilebufb_r8(1.0);  // the failed attempt
    // This returns the write position to 28, so the next record takes the place of the failed one.
    b.clearfilebufb();
    EXPECT_EQ(b.current, b.committed);
    b.writefilebufb_r8(2.0);  // its repetition
    b.flushfilebufb();
    tnw::rt::close(kUnit);
    const auto recs = records_of("o.flu_b");
    ASSERT_EQ(recs.size(), 3u);
    double v = 0;
    std::memcpy(&v, recs[2].data(), 8);
    EXPECT_EQ(v, 2.0);
    // The total of 44 bytes shows that the failed record was overwritten and not left in front of
    // its repetition.
    EXPECT_EQ(bytes_of("o.flu_b").size(), 12u + 16u + 16u);
}

TEST_F(BinaryBuffer, RecordContentsOfEveryKind) {
    b.openfilebufb(kUnit);
    ASSERT_EQ(open_records("k.bin"), 0);
    // Unlike the text writer, this one keeps trailing blanks, so the record is 10 bytes long.
    b.writefilebufb_s(std::string("ab") + std::string(8, ' '));
    b.writefilebufb_l(true);
    b.writefilebufb_i8(-5);
    b.writefilebufb_r4(1.5f);
    // Logical values are stored as four-byte integers, 1 for true and 0 for false, which makes 12
    // bytes for three flags.
    const tnw::rt::Array<bool> flags{true, false, true};
    b.writefilebufb_lvec(flags);
    const std::vector<std::int64_t> i8{1, 2};
    b.writefilebufb_i8vec(i8);
    // An empty vector still writes a record, with length 0 between its two length words.
    const std::vector<float> r4;
    b.writefilebufb_r4vec(r4);
    const tnw::rt::Array<double> r8{0.5, 0.25};
    b.writefilebufb_r8vec(r8);
    tnw::rt::close(kUnit);
    const auto recs = records_of("k.bin");
    ASSERT_EQ(recs.size(), 8u);
    EXPECT_EQ(recs[0], "ab        ");
    const std::vector<std::size_t> sizes{10, 4, 8, 4, 12, 16, 0, 16};
    for (std::size_t k = 0; k < sizes.size(); ++k) EXPECT_EQ(recs[k].size(), sizes[k]) << k;
    std::int32_t l[3];
    std::memcpy(l, recs[4].data(), 12);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[1], 0);
}

TEST_F(BinaryBuffer, StreamUnitsGetNoLengthWords) {
    b.openfilebufb(kUnit);
    ASSERT_EQ(open_records("s.bin", tnw::rt::Access::stream), 0);
    b.writefilebufb_i4(7);
    b.flushfilebufb();
    b.writefilebufb_r8(1.0);
    b.clearfilebufb();
    // Without length words the committed integer takes 4 bytes, and the clear goes back to just
    // behind it.
    EXPECT_EQ(b.current, 4);
    tnw::rt::close(kUnit);
    // Only the committed bytes are compared, so nothing is claimed about what follows them in the
    // file.
    EXPECT_EQ(bytes_of("s.bin").substr(0, 4), std::string("\x07\0\0\0", 4));
}

TEST_F(BinaryBuffer, UnboundBuffersDoNothing) {
    EXPECT_FALSE(b.validfilebufb());
    b.clearfilebufb();
    b.flushfilebufb();
    // An unbound binary buffer has unit -1, whereas the text buffer uses 0.
    EXPECT_EQ(b.unit, -1);
    b.openfilebufb(kUnit);
    EXPECT_FALSE(b.validfilebufb());  // not open yet
    ASSERT_EQ(open_text("t.dat"), 0);
    // Being open is not enough: the unit must also be unformatted for the buffer to count as
    // valid.
    EXPECT_FALSE(b.validfilebufb());  // formatted
    b.closefilebufb();
    EXPECT_EQ(b.unit, -1);
    EXPECT_EQ(b.committed, 0);
    EXPECT_EXIT(b.openfilebufb(0), ::testing::ExitedWithCode(1), "File buffer expects file unit > 0");
}

}  // namespace
