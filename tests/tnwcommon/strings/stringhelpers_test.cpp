/*
 * Checks string helpers against literal inputs, from conversions and character classes through
 * searches, editing and tokens to line reading. Positions count from 1, and the in-place edits
 * keep a string's length: text that shrinks is refilled with blanks at the end, and text that
 * grows pushes characters off it. Conversions report failure through an optional status pointer
 * and end the process when it is left out, so those cases run as exit tests. The reading tests
 * write a file, open it on a unit, read it in order and close the unit again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::stringhelpersmod {
namespace {

// ---- conversions ----

TEST(ToString, IntegersLogicalsAndFormats) {
    EXPECT_EQ(tostring_i4(0), "0");
    EXPECT_EQ(tostring_i4(-2147483647), "-2147483647");
    EXPECT_EQ(tostring_i8(-9000000000LL), "-9000000000");
    EXPECT_EQ(tostring_l(false), "F");
    EXPECT_EQ(tostring_l(true), "T");
    // A format keeps the leading blanks it produces.
    EXPECT_EQ(tostring_i4(42, "(I5)"), "   42");
    // The field is six wide and 3.14 takes four characters, which leaves two leading blanks.
    EXPECT_EQ(tostring_r8(3.14159, "(F6.2)"), "  3.14");
}

TEST(ToString, RealsWithoutFormatUseTheFullPrecisionDefaultForm) {
    // Without a format a double shows 15 significant digits, so 1.5 has 14 decimals and -250 has
    // 12. The small value 0.001 switches to exponent form with a three-digit exponent.
    EXPECT_EQ(tostring_r8(1.5), "1.50000000000000");
    EXPECT_EQ(tostring_r8(0.001), "1.000000000000000E-003");
    EXPECT_EQ(tostring_r8(-250.0), "-250.000000000000");
    EXPECT_EQ(tostring_r4(1.5f), "1.500000");
}

// With a status pointer the failure comes back to the caller; without one the same call exits with
// code 1. The good call in between shows that success resets an earlier nonzero status to 0.
TEST(ToString, AnOverlongFormattedResultIsAReportedFailure) {
    int status = 0;
    tostring_r8(1.0, "(F100.2)", &status);
    EXPECT_NE(status, 0);
    tostring_i4(7, "(I3)", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EXIT(tostring_r8(1.0, "(F100.2)"), ::testing::ExitedWithCode(1), "");
}

// A value ends at a blank, a comma or a slash, and what follows is ignored. The status starts at
// -5, so reading 0 proves that the call wrote it.
TEST(FromString, ListDirectedValues) {
    int status = -5;
    std::int32_t i = 0;
    str2i4("  -17 rest", i, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(i, -17);
    std::int64_t l = 0;
    str2i8("9000000000,", l, &status);
    EXPECT_EQ(l, 9000000000LL);
    double d = 0;
    for (auto [text, want] :
         std::vector<std::pair<std::string, double>>{{"-3.5", -3.5}, {"1.0e-3", 1.0e-3}, {"2d0", 2.0}}) {
        str2r8(text, d, &status);
        EXPECT_EQ(status, 0) << text;
        EXPECT_DOUBLE_EQ(d, want) << text;
    }
    float f = 0;
    str2r4("0.25/", f, &status);
    EXPECT_EQ(f, 0.25f);

    str2i4("abc", i, &status);
    EXPECT_NE(status, 0);
    EXPECT_EXIT(str2i4("abc", i), ::testing::ExitedWithCode(1), "");
}

// The words are matched as fixed spellings, not by folding case: TRUE and True pass, while tRUE
// and .True. do not. Trailing blanks are accepted, but a leading blank is not.
TEST(FromString, LogicalWordLists) {
    struct Case {
        const char* text;
        bool value;
        int status;
    };
    for (const Case& c :
         {Case{"T", true, 0}, Case{".true.", true, 0}, Case{"True  ", true, 0}, Case{"TRUE", true, 0},
          Case{"f", false, 0}, Case{".FALSE.", false, 0}, Case{"False", false, 0}}) {
        // Starting from the opposite value makes the check fail if the helper leaves its output
        // untouched.
        bool v = !c.value;
        int st = -1;
        str2l(c.text, v, &st);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(st, c.status) << c.text;
    }
    for (const char* bad : {"yes", "tRUE", " T", ".True."}) {
        bool v = true;
        int st = 0;
        str2l(bad, v, &st);
        EXPECT_TRUE(v) << bad;  // unchanged
        EXPECT_EQ(st, 1) << bad;
    }
}

// ---- character classes ----

TEST(CharClasses, MatchTheAsciiRangesOverEveryCode) {
    // Codes above 127 become negative where char is signed. The expected values come from the
    // integer k, which stays positive, so these codes must fall outside every class.
    for (int k = 0; k < 256; ++k) {
        const char c = static_cast<char>(k);
        const bool upper = k >= 'A' && k <= 'Z';
        const bool lower = k >= 'a' && k <= 'z';
        const bool digit = k >= '0' && k <= '9';
        EXPECT_EQ(iscntrl(c), k <= 31 || k == 127) << k;
        EXPECT_EQ(isspace(c), (k >= 9 && k <= 13) || k == 32) << k;
        EXPECT_EQ(isblank(c), k == 32 || k == 9) << k;
        EXPECT_EQ(isupper(c), upper) << k;
        EXPECT_EQ(islower(c), lower) << k;
        EXPECT_EQ(isalpha(c), upper || lower) << k;
        EXPECT_EQ(isdigit(c), digit) << k;
        EXPECT_EQ(isxdigit(c), digit || (k >= 'A' && k <= 'F') || (k >= 'a' && k <= 'f')) << k;
        EXPECT_EQ(isalnum(c), digit || upper || lower) << k;
        EXPECT_EQ(isgraph(c), k >= 33 && k <= 126) << k;
        EXPECT_EQ(isprint(c), k >= 32 && k <= 126) << k;
        // Punctuation is what remains of the visible range 33 to 126 once digits and letters are
        // taken out, which leaves four separate runs.
        const bool punct =
            (k >= 33 && k <= 47) || (k >= 58 && k <= 64) || (k >= 91 && k <= 96) || (k >= 123 && k <= 126);
        EXPECT_EQ(ispunct(c), punct) << k;
    }
}

// ---- searches ----

TEST(Search, FirstAndLastOfSetsAndClasses) {
    EXPECT_EQ(findfirstof1("a,b", ","), 2);
    EXPECT_EQ(findfirstof1("a,b", ";"), 4);  // not found: trimmed length plus one
    EXPECT_EQ(findfirstof1("   ", ","), 1);
    // The search starts at position 3, but the result still counts from the beginning of the text,
    // hence 4 and not 2.
    EXPECT_EQ(findfirstof1("a,b,c", ",", 3), 4);
    EXPECT_EQ(findfirstof1("a,b,c", ",", -4), 2);  // a start below 1 counts as 1
    EXPECT_EQ(findfirstnotof1("  \tx", " \t"), 4);
    EXPECT_EQ(findlastnotof1("abc   "), 3);
    EXPECT_EQ(findlastof1("a,b,c  ", ","), 4);
    // The third argument of a backward search is the last position examined: within a,b the last
    // comma is at 2.
    EXPECT_EQ(findlastof1("a,b,c", ",", 3), 2);
    EXPECT_EQ(findlastof1("a,b,c", ",", 99), 4);  // an end beyond the text counts as its end
    // A failed backward search gives the same answer as a failed forward one, the trimmed length
    // plus one. Callers must compare with the length, not with 0.
    EXPECT_EQ(findlastof1("abc", ","), 4);
    EXPECT_EQ(findfirstof2("ab12", isdigit), 3);
    EXPECT_EQ(findfirstnotof2("12ab", isdigit), 3);
    EXPECT_EQ(findlastof2("1a2b  ", isdigit), 3);
    EXPECT_EQ(findlastnotof2("ab12", isdigit), 2);
    // Trailing blanks are never examined, so a blank cannot be found there.
    EXPECT_EQ(findfirstof1("ab   ", " "), 3);
}

TEST(Search, LenWhiteAndCaseInsensitiveIndex) {
    EXPECT_EQ(len_white("abc\t\t"), 3);
    // The explicit length 6 keeps the embedded null character and the blank after it in the
    // string. Both count as white here, as do the carriage return and the line feed, which leaves
    // 2.
    EXPECT_EQ(len_white(std::string("ab\r\n\0 ", 6)), 2);
    // Text made up of blanks gives 1, not 0; only the empty string gives 0.
    EXPECT_EQ(len_white("    "), 1);
    EXPECT_EQ(len_white(""), 0);

    EXPECT_EQ(indexi("Hello World", "WORLD"), 7);
    EXPECT_EQ(indexi("abc", "abcd"), 4);
    EXPECT_EQ(indexi("abcABC", "abc", 2), 4);
    // From position 5 just BC is left, so there is no match and the result is the length 6 plus
    // one.
    EXPECT_EQ(indexi("abcABC", "abc", 5), 7);
    // Trailing blanks of the sought text are ignored too, otherwise the three after world would
    // have to match.
    EXPECT_EQ(indexi("Hello World   ", "world   "), 7);
    EXPECT_EQ(indexi("Hello", "xyz"), 6);
}

TEST(Compare, IgnoringCaseUpToTrimmedLengths) {
    EXPECT_TRUE(strcmpi1("Head ", "HEAD"));
    EXPECT_FALSE(strcmpi1("Head", "Heads"));
    // The codes of [ and { differ by 32, just as upper and lower case letters do, so folding by
    // that bit alone would wrongly make them equal.
    EXPECT_FALSE(strcmpi1("a[", "A{"));  // only letters fold
    EXPECT_TRUE(strcmpi2("Seepage", 4, "seep"));
    EXPECT_FALSE(strcmpi2("Seepage", 4, "seepa"));
    // A length beyond the end of the text is accepted and behaves like the full text.
    EXPECT_TRUE(strcmpi2("ab", 10, "AB"));
    EXPECT_TRUE(strcmpi3("Seepage", 3, "SEEPAGE", 3));
    EXPECT_FALSE(strcmpi3("Seepage", 3, "SEEPAGE", 4));
    EXPECT_FALSE(strcmpiwork("abc", 2, "abc", 3));

    const std::vector<std::string> names{"head", "Flux", "HEAD", "rain"};
    // The lookup ignores case and returns the first match. The last argument turns it into the
    // last match, a mask leaves elements out, and a miss gives 0, unlike the character searches
    // above.
    EXPECT_EQ(findloci(names, "HEAD"), 1);
    EXPECT_EQ(findloci(names, "head", {}, true), 3);
    const bool mask[] = {false, true, true, true};
    EXPECT_EQ(findloci(names, "Head", mask), 3);
    EXPECT_EQ(findloci(names, "snow"), 0);
}

// ---- case and order ----

TEST(CaseAndOrder, KeepLengthAndTrailingBlanks) {
    std::string s = "MiXed 12 ";
    tolower(s);
    EXPECT_EQ(s, "mixed 12 ");
    EXPECT_EQ(touppercopy("MiXed 12 "), "MIXED 12 ");
    EXPECT_EQ(tolowerchar('Q'), 'q');
    EXPECT_EQ(toupperchar('{'), '{');
    // A new word starts after a blank or a tab but not after a hyphen, and the letters after the
    // first are lowered.
    EXPECT_EQ(totitlecasecopy("hello world-wide"), "Hello World-wide");
    EXPECT_EQ(totitlecasecopy("MIXED\tcase  "), "Mixed\tCase  ");
    // Just the trimmed part is reversed; the two trailing blanks stay at the end.
    EXPECT_EQ(reversecopy("abc  "), "cba  ");
    std::string r = "ab";
    reverse(r);
    EXPECT_EQ(r, "ba");
}

TEST(Trim, SetsAndClassesShiftAndBlankWithinTheLength) {
    struct Case {
        std::string (*fn)(std::string_view, std::string_view);
        std::string in, set, want;
    };
    // Right trimming first passes over trailing blanks even when the set lacks them: in "x** " the
    // blank is skipped, both stars go, and the result is x with three blanks. Text consisting
    // wholly of set characters becomes blank at its old length.
    for (const Case& c :
         {Case{trimleftcopy1, "  x ", " \t", "x   "}, Case{trimfullcopy1, "**x**", "*", "x    "},
          Case{trimrightcopy1, "x** ", "*", "x   "}, Case{trimleftcopy1, "***", "*", "   "},
          Case{trimrightcopy1, "***", "*", "   "}, Case{trimfullcopy1, "\t a b \t", " \t", "a b    "}}) {
        EXPECT_EQ(c.fn(c.in, c.set), c.want) << c.in << "|" << c.set;
    }
    EXPECT_EQ(trimleftcopy2("12ab3", isdigit), "ab3  ");
    EXPECT_EQ(trimrightcopy2("12ab3", isdigit), "12ab ");
    EXPECT_EQ(trimfullcopy2("12ab3", isdigit), "ab   ");
    std::string s = "  y";
    trimleft1(s);
    EXPECT_EQ(s, "y  ");
}

// ---- editing ----

TEST(Edit, ReplaceRemoveEraseInsert) {
    EXPECT_EQ(replacecopy1("a,b;c", ",;", ' '), "a b c");
    EXPECT_EQ(replacecopy2("a1b2", isdigit, '#'), "a#b#");
    // The kept characters close up to the left: two of five are removed, so two blanks follow abc.
    EXPECT_EQ(removecopy1("a b\tc", " \t"), "abc  ");
    EXPECT_EQ(removecopy2("a1b2", isdigit), "ab  ");
    EXPECT_EQ(removecopy1("L ^ 3 * T", " "), "L^3*T    ");

    struct EraseCase {
        int start;
        std::optional<int> count;
        const char* want;
    };
    // A missing count erases to the end, while a count of 0 erases nothing. A count that is too
    // large is cut at the end of the text, and a start past the end changes nothing.
    for (const EraseCase& c :
         {EraseCase{2, 3, "aef   "}, EraseCase{2, std::nullopt, "a     "}, EraseCase{2, 0, "abcdef"},
          EraseCase{5, 99, "abcd  "}, EraseCase{7, 1, "abcdef"}, EraseCase{1, 6, "      "}}) {
        std::string s = "abcdef";
        erase(s, c.start, c.count);
        EXPECT_EQ(s, c.want) << c.start;
    }

    std::string s = "abcd";
    // The string stays four long, so the two inserted characters push c and d off the end.
    insert1(s, 2, "XY");
    EXPECT_EQ(s, "aXYb");
    s = "abcd";
    insert1(s, 3, "WXYZ  ");  // at most len - pos + 1 characters go in
    EXPECT_EQ(s, "abWX");
    s = "abcd";
    // Trailing blanks of the inserted text do not count, so a blank insert has length 0 and does
    // nothing.
    insert1(s, 2, "   ");
    EXPECT_EQ(s, "abcd");
    s = "abcd";
    // A gap of two opens at position 2; the character takes its first place, a blank the second,
    // and c and d drop off.
    insert2(s, 2, 2, '-');
    EXPECT_EQ(s, "a- b");
    s = "abcd";
    insert2(s, 4, 5, '-');
    EXPECT_EQ(s, "abc-");
    insert2(s, 1, 0, '-');
    EXPECT_EQ(s, "abc-");
}

// ---- tokens ----

TEST(Tokens, CountAndFindNth) {
    struct Case {
        const char* text;
        const char* set;
        bool merge;
        int count;
    };
    // Merging joins neighbouring delimiters but does not drop empty tokens at the edges: ",a"
    // still has two tokens, and the merged "a,," has a and one empty token. Trailing blanks are
    // trimmed first, so "a b " has two, and blank text counts as one.
    for (const Case& c :
         {Case{"a,b,,c", ",", false, 4}, Case{"a,b,,c", ",", true, 3}, Case{"    ", ",", false, 1},
          Case{",a", ",", false, 2}, Case{",a", ",", true, 2}, Case{"a b ", " ", false, 2},
          Case{"a,,", ",", true, 2}, Case{"a,,", ",", false, 3}}) {
        EXPECT_EQ(numtok1(c.text, c.set, c.merge), c.count) << c.text << " merge " << c.merge;
    }
    EXPECT_EQ(numtok2("1a22b3", isalpha, false), 3);

    EXPECT_EQ(findnthtoken1("a,b,,c", ",", false, 1), 1);
    // The third token is empty, so its start is the position of the delimiter that ends it. A
    // token number of 0 or past the last gives 0.
    EXPECT_EQ(findnthtoken1("a,b,,c", ",", false, 3), 5);
    EXPECT_EQ(findnthtoken1("a,b,,c", ",", false, 4), 6);
    EXPECT_EQ(findnthtoken1("a,b,,c", ",", false, 5), 0);
    EXPECT_EQ(findnthtoken1("a,b,,c", ",", true, 3), 6);
    EXPECT_EQ(findnthtoken1("a,b", ",", false, 0), 0);
    EXPECT_EQ(findnthtoken2("x1y", isdigit, false, 2), 3);
}

TEST(Tokens, ChompTakesTokensOffInOrder) {
    std::string s = "L^3*T^-1";
    std::string tok = "junk";
    EXPECT_TRUE(chomp1(s, "*", true, tok));
    EXPECT_EQ(tok, "L^3");
    EXPECT_EQ(s, "T^-1    ");
    EXPECT_TRUE(chomp1(s, "*", true, tok));
    EXPECT_EQ(tok, "T^-1");
    EXPECT_EQ(s, "        ");
    // Nothing but blanks remains, so the call returns false and clears the token; this is how a
    // loop over tokens ends.
    EXPECT_FALSE(chomp1(s, "*", true, tok));
    EXPECT_EQ(tok, "");

    s = "a,,b";
    EXPECT_TRUE(chomp1(s, ",", false, tok));
    // Without merging one delimiter goes with the token. The second comma stays in front, and the
    // next call returns true with an empty token.
    EXPECT_EQ(s, ",b  ");
    EXPECT_TRUE(chomp1(s, ",", false, tok));
    EXPECT_EQ(tok, "");
    EXPECT_EQ(s, "b   ");

    s = "ab12cd";
    EXPECT_TRUE(chomp2(s, isdigit, true, tok));
    EXPECT_EQ(tok, "ab");
    EXPECT_EQ(s, "cd    ");
}

TEST(Tokens, SplitFillsAtMostTheElementsGiven) {
    int n = 0;
    std::vector<std::string> two(2);
    // The count is the number of elements filled, not of tokens present: z has no element and is
    // dropped without a failure.
    split1("x y z", " ", false, two, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(two[0], "x");
    EXPECT_EQ(two[1], "y");

    std::vector<std::string> many(5, "old");
    // The last argument sets the token length: shorter tokens are padded to 3 and longer ones cut.
    // Elements beyond the count keep their old content.
    split1("a,,bb", ",", false, many, n, 3);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(many[0], "a  ");
    EXPECT_EQ(many[1], "   ");
    EXPECT_EQ(many[2], "bb ");
    EXPECT_EQ(many[3], "old");

    std::vector<std::string> one(1);
    split1("first second", " ", true, one, n, 3);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(one[0], "fir");

    split2("   ", isblank, true, one, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(one[0], "");

    std::vector<VarString> vs(4);
    splitvs1("time  head   flux", " ", true, vs, n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(vs[0].str, "time");
    EXPECT_EQ(vs[1].str, "head");
    EXPECT_EQ(vs[2].str, "flux");
    splitvs2("p1q", isdigit, false, vs, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(vs[1].str, "q");
}

// ---- line reading ----

TEST(ReadLine, LinesOfAnyLengthAndEndOfFile) {
    tnw::testing::TempDir dir;
    const std::string longline(10000, 'x');
    dir.write("lines.txt", longline + "\nabc   \n\nlast");
    const int u = 61;
    ASSERT_EQ(rt::open(u, "lines.txt", {.status = rt::OpenStatus::old, .action = rt::Action::read}), 0);
    std::string line;
    EXPECT_EQ(readline(u, line), 0);
    EXPECT_EQ(line, longline);
    EXPECT_EQ(readline(u, line), 0);
    EXPECT_EQ(line, "abc   ");  // trailing blanks kept
    EXPECT_EQ(readline(u, line), 0);
    EXPECT_EQ(line, "");
    EXPECT_EQ(readline(u, line), 0);  // a last line without a line end is still a line
    EXPECT_EQ(line, "last");
    // End of file is -1 and empties the line, which sets it apart from an empty line, whose status
    // is 0.
    EXPECT_EQ(readline(u, line), -1);
    EXPECT_EQ(line, "");
    rt::close(u);

    // A unit with nothing open is a failed read, reported by a positive status.
    EXPECT_GT(readline(62, line), 0);
}

TEST(ReadLine, SafeFormReportsCutCharacters) {
    tnw::testing::TempDir dir;
    dir.write("lines.txt", "abcdefg\nabc   \n");
    const int u = 61;
    ASSERT_EQ(rt::open(u, "lines.txt", {.status = rt::OpenStatus::old, .action = rt::Action::read}), 0);
    std::string text;
    int truncated = 7;
    // Two characters are lost here, yet the report is -1: it is a flag, not a count.
    EXPECT_EQ(readlinesafe(u, text, 5, truncated), 0);
    EXPECT_EQ(text, "abcde");
    EXPECT_EQ(truncated, -1);
    EXPECT_EQ(readlinesafe(u, text, 5, truncated), 0);
    // The stored line has six characters, but the one cut off is a blank, so nothing counts as
    // truncated.
    EXPECT_EQ(text, "abc  ");
    EXPECT_EQ(truncated, 0);
    EXPECT_EQ(readlinesafe(u, text, 5, truncated), -1);
    EXPECT_EQ(text, "     ");
    EXPECT_EQ(truncated, 0);
    rt::close(u);
}

}  // namespace
}  // namespace tnw::stringhelpersmod
