/*
 * Checks list-directed output and input against a table of what gfortran wrote and read, and then
 * on real units and arrays. read_table sorts the table into write rows and read rows; the write
 * test compares one record for each row, while the read test sets up variables of the row's kinds,
 * reads the input into them and compares status and values. Values are compared as text, with
 * reals as hexadecimal bit patterns so that a difference in the last bit shows. Each table test
 * parses the whole file again and keeps the strings behind the text values until it ends.
 */
#include "rt/listio.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "rt/text.h"
#include "rt/units.h"
#include "support/tempdir.h"

namespace tnw::rt {
namespace {

// The rows of the table gfortran produced (see tests/rt/oracle).
struct WriteRow {
    std::vector<FmtArg> args;
    std::string record;
    int line = 0;
};
// One read case: the input lines, a kind name for each item, and the status and item values
// expected afterwards. Where departure is not empty, stat and values hold the wanted results in
// place of gfortran's.
struct ReadRow {
    std::vector<std::string> input;
    std::vector<std::string> kinds;
    int stat = 0;
    std::vector<std::string> values;
    std::string departure;
    int line = 0;
};

// Returns void because ASSERT_TRUE may only stand in a function that does. A failure there leaves
// only this function, so the size checks in the two callers are what ends their tests when the
// file is missing.
void read_table(std::deque<std::string>& texts, std::vector<WriteRow>& writes, std::vector<ReadRow>& reads) {
    std::ifstream in(std::string(TNW_TEST_DATA_DIR) + "/listdirected_table.txt");
    ASSERT_TRUE(in);
    std::string line;
    int n = 0;
    enum { none, write, read } mode = none;
    WriteRow w;
    ReadRow r;
    std::vector<std::string> want_v;
    int want_stat = 0;
    auto value = [&] { return line.size() > 3 ? line.substr(3) : std::string(); };
    auto rest = [&](std::size_t k) { return line.size() > k ? line.substr(k) : std::string(); };
    while (std::getline(in, line)) {
        ++n;
        if (line == "@write") {
            mode = write;
            w = WriteRow{{}, {}, n};
        } else if (line == "@read") {
            mode = read;
            r = ReadRow{};
            r.line = n;
            want_v.clear();
        } else if (line == "@end") {
            if (mode == write) writes.push_back(w);
            if (mode == read) {
                // The wanted status and values are gathered apart and put in place only here, so
                // the order of the "@want" lines and gfortran's own lines within a row does not
                // matter.
                if (!r.departure.empty()) {
                    r.stat = want_stat;
                    r.values = want_v;
                }
                reads.push_back(r);
            }
            mode = none;
        } else if (mode == write) {
            if (line.rfind("@i ", 0) == 0) {
                w.args.push_back({FmtArg::Kind::integer, std::stoll(value()), 0.0, false, {}});
            } else if (line.rfind("@r ", 0) == 0) {
                w.args.push_back({FmtArg::Kind::real,
                                  0,
                                  std::bit_cast<double>(std::stoull(value(), nullptr, 16)),
                                  false,
                                  {}});
            } else if (line.rfind("@f ", 0) == 0) {
                auto bits = static_cast<std::uint32_t>(std::stoul(value(), nullptr, 16));
                w.args.push_back({FmtArg::Kind::real4, 0, std::bit_cast<float>(bits), false, {}});
            } else if (line.rfind("@l ", 0) == 0) {
                w.args.push_back({FmtArg::Kind::logical, 0, 0.0, value() == "T", {}});
            } else if (line.rfind("@a", 0) == 0 && (line.size() == 2 || line[2] == ' ')) {
                texts.push_back(value());
                w.args.push_back({FmtArg::Kind::text, 0, 0.0, false, texts.back()});
            } else {
                // A line without a value tag is the record itself; a write row has a single one,
                // since a later line would replace it.
                w.record = line;
            }
        } else if (mode == read) {
            if (line.rfind("@in", 0) == 0) {
                // A bare "@in" stands for an empty input line, which still counts as a line when
                // the input is joined.
                r.input.push_back(rest(4));
            } else if (line.rfind("@kinds ", 0) == 0) {
                std::string k = rest(7);
                std::size_t p = 0;
                // Splits at single blanks: "i4 r8" gives "i4" and then "r8", and p ends at 6, past
                // the length of 5.
                while (p < k.size()) {
                    std::size_t e = k.find(' ', p);
                    if (e == std::string::npos) e = k.size();
                    r.kinds.push_back(k.substr(p, e - p));
                    p = e + 1;
                }
            } else if (line.rfind("@departure ", 0) == 0) {
                r.departure = rest(11);
            } else if (line.rfind("@want-stat ", 0) == 0) {
                want_stat = std::stoi(rest(11));
            } else if (line.rfind("@want-v", 0) == 0) {
                want_v.push_back(rest(8));
            } else if (line.rfind("@stat ", 0) == 0) {
                r.stat = std::stoi(rest(6));
            } else if (line.rfind("@v", 0) == 0) {
                r.values.push_back(rest(3));
            }
        }
    }
}

// Writes the lowest four bits first, from the right end, and keeps leading zeros, so the result
// has exactly width digits: 1.0f with width 8 gives "3F800000".
std::string hex(std::uint64_t bits, int width) {
    static const char* d = "0123456789ABCDEF";
    std::string s(static_cast<std::size_t>(width), '0');
    for (int k = width - 1; k >= 0; --k, bits >>= 4) s[static_cast<std::size_t>(k)] = d[bits & 15];
    return s;
}

TEST(ListDirected, WritesAsTheOracleTable) {
    std::deque<std::string> texts;
    std::vector<WriteRow> writes;
    std::vector<ReadRow> reads;
    read_table(texts, writes, reads);
    ASSERT_GT(writes.size(), 5u);
    for (const WriteRow& w : writes)
        EXPECT_EQ(list_text(std::span<const FmtArg>(w.args)), w.record) << "table line " << w.line;
}

TEST(ListDirected, ReadsAsTheOracleTable) {
    std::deque<std::string> texts;
    std::vector<WriteRow> writes;
    std::vector<ReadRow> reads;
    read_table(texts, writes, reads);
    ASSERT_GT(reads.size(), 50u);
    for (const ReadRow& r : reads) {
        std::string input;
        for (std::size_t k = 0; k < r.input.size(); ++k) input += (k ? "\n" : "") + r.input[k];
        const std::size_t n = r.kinds.size();
        // Starting values as the oracle set them.
        std::vector<int> i4(n, -7);
        // An item that the read leaves alone is compared as it starts here, so these values show
        // up in the expected ones: -7 in an r4 item, for example, as C0E00000.
        std::vector<std::int64_t> i8(n, -7);
        std::vector<float> r4(n, -7.0f);
        std::vector<double> r8(n, -7.0);
        // A plain array, because a ListItem needs the address of a real bool and the packed
        // elements of std::vector<bool> have none.
        bool lv[8];
        std::vector<std::string> a(n, "zz");
        // The items point into the vectors above, which have their full size already and must not
        // grow before the read is done.
        std::vector<ListItem> items;
        bool mixed = n == 4;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string& kind = r.kinds[k];
            if (kind == "i4") items.push_back({ListItem::Kind::i4, &i4[k]});
            if (kind == "i8") items.push_back({ListItem::Kind::i8, &i8[k]});
            if (kind == "r4") items.push_back({ListItem::Kind::r4, &r4[k]});
            if (kind == "r8") items.push_back({ListItem::Kind::r8, &r8[k]});
            if (kind == "l") {
                // In a row of four items a logical starts as true; in other rows the start
                // alternates by position, false for the first item and true for the second.
                lv[k] = mixed ? true : (k % 2 == 1);
                items.push_back({ListItem::Kind::logical, &lv[k]});
            }
            if (kind == "a") items.push_back({ListItem::Kind::text, &a[k]});
        }
        int st = read_list_text(input, std::span<const ListItem>(items));
        std::string where = "table line " + std::to_string(r.line) + ": '" + input + "'";
        // gfortran's positive error numbers are its own, so only the fact of an error is carried
        // over. Zero and negative statuses must match exactly.
        if (r.stat > 0)
            EXPECT_EQ(st, iostat::bad_list_input) << where;
        else
            EXPECT_EQ(st, r.stat) << where;
        // Values are compared after a failed read too, which pins down the items filled before the
        // error. The loop indexes r.values by item, so a wrong count has to stop the test here.
        ASSERT_EQ(r.values.size(), n) << where;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string& kind = r.kinds[k];
            std::string got;
            if (kind == "i4") got = std::to_string(i4[k]);
            if (kind == "i8") got = std::to_string(i8[k]);
            if (kind == "r4") got = hex(std::bit_cast<std::uint32_t>(r4[k]), 8);
            if (kind == "r8") got = hex(std::bit_cast<std::uint64_t>(r8[k]), 16);
            if (kind == "l") got = lv[k] ? "T" : "F";
            // Trailing blanks are dropped, so the comparison does not depend on the length a text
            // item ends up with.
            if (kind == "a") got = rtrim(a[k]);
            EXPECT_EQ(got, r.values[k]) << where << " item " << k + 1;
        }
    }
}

TEST(ListDirected, ReadsFromAUnitOneStatementAtATime) {
    testing::TempDir dir;
    // Each read_list call starts on a fresh line: the first takes 3 and 4.5, the second the quoted
    // text and T, and the third passes the blank line to reach 7.
    dir.write("in.txt", "3 4.5 ignored\n'two words', T\n\n  7\n");
    ASSERT_EQ(open(31, "in.txt", {OpenStatus::old}), 0);
    int n = 0;
    double x = 0.0;
    std::string s;
    bool b = false;
    int m = 0;
    EXPECT_EQ(read_list(31, n, x), 0);  // the rest of the line is skipped
    EXPECT_EQ(read_list(31, s, b), 0);
    EXPECT_EQ(read_list(31, m), 0);  // a blank line holds no value
    // At the end of the file m keeps the 7 from the read before, as the check below shows.
    EXPECT_EQ(read_list(31, m), iostat::end_of_file);
    close(31);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(x, 4.5);
    EXPECT_EQ(s, "two words");
    EXPECT_TRUE(b);
    EXPECT_EQ(m, 7);
}

TEST(ListDirected, ArraysAreFilledInOrderAndWritten) {
    Array<double> v(3);
    v.fill(0.0);
    std::vector<int> iv(2, 0);
    // The three elements of v take 1 to 3 and the two of iv take 4 and 5, so one value list runs
    // across both arguments.
    EXPECT_EQ(read_list_text("1 2 3 4 5", v, iv), 0);
    EXPECT_EQ(v(3), 3.0);
    EXPECT_EQ(iv[1], 5);
    testing::TempDir dir;
    ASSERT_EQ(open(32, "out.txt", {OpenStatus::replace}), 0);
    EXPECT_EQ(write_list(32, "n", 2, true), 0);
    close(32);
    // The record begins with a blank, and the integer stands right-aligned in a wide field.
    EXPECT_EQ(dir.read("out.txt"), " n           2 T\n");
}

}  // namespace
}  // namespace tnw::rt
