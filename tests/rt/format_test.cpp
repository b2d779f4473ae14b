/*
 * Checks the formatter twice over: against a table of records that gfortran wrote, and against
 * short cases worked out by hand. read_table turns the tagged lines of the table into rows, and
 * the table test parses each row's format, applies it to the row's values and compares the text
 * with what the row expects. The other tests cover reuse and copying of a parsed format, arrays as
 * arguments, output through a unit, and the errors that end the process. Text values of the rows
 * come from strings that the caller of read_table owns, so that container has to live as long as
 * the rows.
 */
#include "rt/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"

namespace tnw::rt {
namespace {

// One row of the table gfortran produced: a format, its values and the records written.
struct Row {
    std::string format;
    std::vector<FmtArg> args;
    std::string oracle;    // gfortran's records joined by '\n'
    std::string expected;  // what this formatter must write (differs from oracle on a departure)
    std::string departure;
    int line = 0;
};

// A row opens at "@fmt" and is stored at "@end"; a line between them that matches no tag is one
// record of gfortran's output, an empty line being an empty record. A deque holds the texts
// because push_back on it leaves references to earlier elements valid, which a vector would not.
std::vector<Row> read_table(const std::string& path, std::deque<std::string>& texts) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<Row> rows;
    std::string line;
    Row row;
    std::vector<std::string> out, expect;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // The value tags take three characters with their blank, so "@i 42" gives "42" and a bare
        // "@a" gives the empty text.
        auto value = [&] { return line.size() > 3 ? line.substr(3) : std::string(); };
        if (line.rfind("@fmt ", 0) == 0) {
            row = Row{line.substr(5), {}, {}, {}, {}, n};
            out.clear();
            expect.clear();
        } else if (line.rfind("@i ", 0) == 0) {
            row.args.push_back({FmtArg::Kind::integer, std::stoll(value()), 0.0, false, {}});
        } else if (line.rfind("@r ", 0) == 0) {
            // Reals are stored as hexadecimal bit patterns, so no decimal conversion can disturb
            // the value: 3FF8000000000000 is exactly 1.5.
            auto bits = std::stoull(value(), nullptr, 16);
            row.args.push_back({FmtArg::Kind::real, 0, std::bit_cast<double>(bits), false, {}});
        } else if (line.rfind("@f ", 0) == 0) {
            auto bits = static_cast<std::uint32_t>(std::stoul(value(), nullptr, 16));
            // Widening the float to double is exact; the kind real4 is what still marks the value
            // as single precision.
            row.args.push_back({FmtArg::Kind::real4, 0, std::bit_cast<float>(bits), false, {}});
        } else if (line.rfind("@l ", 0) == 0) {
            row.args.push_back({FmtArg::Kind::logical, 0, 0.0, value() == "T", {}});
        } else if (line.rfind("@a", 0) == 0 && (line.size() == 2 || line[2] == ' ')) {
            texts.push_back(value());
            row.args.push_back({FmtArg::Kind::text, 0, 0.0, false, texts.back()});
        } else if (line.rfind("@departure ", 0) == 0) {
            row.departure = line.substr(11);
        } else if (line.rfind("@expect ", 0) == 0) {
            expect.push_back(line.substr(8));
        } else if (line == "@end") {
            // The newline goes between records and not after the last one: "a" and "b" give
            // "a\nb".
            auto join = [](const std::vector<std::string>& v) {
                std::string s;
                for (std::size_t k = 0; k < v.size(); ++k) s += (k ? "\n" : "") + v[k];
                return s;
            };
            row.oracle = join(out);
            // The "@expect" lines count only in a row that also has a "@departure" line.
            row.expected = row.departure.empty() ? row.oracle : join(expect);
            rows.push_back(row);
        } else {
            out.push_back(line);
        }
    }
    return rows;
}

// Builds the failure message of a row. Reals are shown with 18 significant digits, one more than a
// double needs to be told from its neighbours, and are written by fmt, which belongs to the code
// under test.
std::string describe(const Row& r) {
    std::string s = r.format + " with";
    for (const auto& a : r.args) {
        switch (a.kind) {
            case FmtArg::Kind::integer:
                s += " " + std::to_string(a.i);
                break;
            case FmtArg::Kind::real:
            case FmtArg::Kind::real4:
                s += " " + fmt("(es25.17)", a.r);
                break;
            case FmtArg::Kind::logical:
                s += a.l ? " T" : " F";
                break;
            case FmtArg::Kind::text:
                s += " '" + std::string(a.s) + "'";
                break;
        }
    }
    return s + " (table line " + std::to_string(r.line) + ")";
}

TEST(Format, AgreesWithTheOracleTable) {
    std::deque<std::string> texts;
    auto rows = read_table(std::string(TNW_TEST_DATA_DIR) + "/format_table.txt", texts);
    // read_table carries on after a file that does not open, and an empty table would let the loop
    // below pass without checking a thing.
    ASSERT_GT(rows.size(), 100u);
    for (const Row& r : rows) {
        Format f(r.format);
        std::string got = f.apply(r.args);
        EXPECT_EQ(got, r.expected) << describe(r);
        if (!r.departure.empty()) {
            // Where gfortran departs from the language rule, the table records both texts.
            EXPECT_NE(r.oracle, r.expected) << describe(r) << ": " << r.departure;
        }
    }
}

TEST(Format, ParsedOnceAppliesToManyValueLists) {
    Format f("(a,i4,2x,f6.2)");
    Format copy = f;
    EXPECT_EQ(fmt(f, "n=", 3, 1.5), "n=   3    1.50");
    // -0.125 is exact in binary and lies midway between -0.12 and -0.13; the tie goes to the even
    // digit.
    EXPECT_EQ(fmt(copy, "m=", -12, -0.125), "m= -12   -0.12");
    copy = Format("(i2)");
    EXPECT_EQ(fmt(copy, 7), " 7");
    EXPECT_EQ(fmt(f, "n=", 4, 2.0), "n=   4    2.00");
}

TEST(Format, ArraysAndVectorsAreValueLists) {
    Array<double> a(3);
    a(1) = 1.0;
    a(2) = 2.0;
    a(3) = 3.0;
    std::vector<int> v{7, 8};
    EXPECT_EQ(fmt("(a,3f4.1,2i2)", "x", a, v), "x 1.0 2.0 3.0 7 8");
    // The format is used up after two values, so the third starts a new record from the beginning
    // of the format.
    EXPECT_EQ(fmt("(2f4.1)", a), " 1.0 2.0\n 3.0");
    // A single-precision value is written from its own exact value.
    EXPECT_EQ(fmt("(f12.9)", 0.1f), " 0.100000001");
}

TEST(Format, WriteFormattedWritesEachRecordAsALine) {
    testing::TempDir dir;
    ASSERT_EQ(open(21, "out.txt", {OpenStatus::replace}), 0);
    EXPECT_EQ(write_fmt(21, "(a,/,i3)", "head", 5), 0);
    EXPECT_EQ(write_fmt(21, Format("(2i2)"), 1, 2, 3), 0);
    ASSERT_EQ(close(21), 0);
    EXPECT_EQ(dir.read("out.txt"), "head\n  5\n 1 2\n 3\n");
}

using FormatDeath = ::testing::Test;

// EXPECT_DEATH runs the statement in a child process and matches the message against its error
// output, so each case can end its process and the loop still goes on.
TEST(FormatDeath, KindMismatchStopsWithTheDescriptorNamed) {
    struct Case {
        const char* format;
        FmtArg arg;
        const char* message;
    };
    const Case cases[] = {
        {"(i5)", {FmtArg::Kind::real, 0, 1.5, false, {}}, "descriptor I cannot write a real value"},
        {"(f8.2)", {FmtArg::Kind::integer, 3, 0.0, false, {}}, "descriptor F cannot write an integer value"},
        {"(es12.4)", {FmtArg::Kind::text, 0, 0.0, false, "x"}, "descriptor ES cannot write a text value"},
        {"(a)", {FmtArg::Kind::integer, 3, 0.0, false, {}}, "descriptor A cannot write an integer value"},
        {"(l2)", {FmtArg::Kind::integer, 1, 0.0, false, {}}, "descriptor L cannot write an integer value"},
        {"(i3,e12.4)",
         {FmtArg::Kind::logical, 0, 0.0, true, {}},
         "descriptor I cannot write a logical value"},
    };
    for (const Case& c : cases) {
        Format f(c.format);
        std::vector<FmtArg> args{c.arg};
        EXPECT_DEATH(f.apply(args), c.message) << c.format;
    }
}

TEST(FormatDeath, MalformedFormatTextStops) {
    // Among the broken rules are missing or unbalanced parentheses, an unknown letter, a missing
    // width or digit count, and a repeat count of zero.
    const char* bad[] = {"i5",    "(i5", "(i5))", "(q5)", "(f8)",   "(e12)", "(i)",    "('abc)", "(-1x)",
                         "(0i5)", "(t)", "(l)",   "(a0)", "(2'x')", "(i5.)", "(g0e3)", "(1p,2p", "(3:)"};
    for (const char* f : bad) EXPECT_DEATH(Format{f}, "malformed format") << f;
}

TEST(FormatDeath, ValuesForAFormatWithoutDataDescriptorsStop) {
    EXPECT_DEATH(fmt("('x',/)", 1), "has no edit descriptor for its values");
    // Values left when the format resumes at a group that writes none would repeat it for ever.
    EXPECT_DEATH(fmt("(i1.0(:)2x,'c')", 1, 2), "resumes at a part with no edit descriptor");
    // The outer i2 takes 1 and the group takes 2; the value left over starts a new record at the
    // group, not at the beginning of the format.
    EXPECT_EQ(fmt("(i2(i2))", 1, 2, 3), " 1 2\n 3");
}

}  // namespace
}  // namespace tnw::rt
