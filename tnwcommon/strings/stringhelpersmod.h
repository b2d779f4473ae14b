// Text toolbox used throughout the program: conversions between numbers and text, character
// classes, case-insensitive comparison and search, case changes, trimming of chosen characters,
// in-place editing, tokenising and reading whole lines of any length.
//
// Conventions shared by every routine here:
// - A fixed-length, blank-padded text is a std::string whose size() is its declared length. The
//   in-place forms keep that size; the "copy" forms return a new string of the same size.
// - Positions are 1-based. Only the characters up to the last non-blank character are examined;
//   their count is the trimmed length (trailing blanks never count, a tab does).
// - A search that finds nothing returns the trimmed length plus one.
// - The "1" forms take a set of characters as a text (a character matches when it occurs in it);
//   the "2" forms take a character-class function such as isdigit below. Where the set may be
//   left out, it is blank and horizontal tab.
// - Case folding is ASCII only.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tnw::stringhelpersmod {

// A character-class function: true when the character belongs to the class.
using CharClass = bool (*)(char);

// Blank and horizontal tab: the set used when a routine's set is left out.
inline constexpr std::string_view default_set = " \t";

// Number of characters up to and including the last non-blank character.
int trimmed_length(std::string_view s);

// ---- conversions to text ----
// Without a format an integer is its plain decimal form and a real the default (list-directed)
// form with full precision, shifted to start at its first non-blank. With a format text such as
// "(F6.2)" the value is written with it and leading blanks stay. The result never has trailing
// blanks. With status given, a failed write (a result longer than 80 characters) is reported
// there; without it the run stops.
std::string tostring_l(bool v);
std::string tostring_i4(std::int32_t v, std::string_view format = {}, int* status = nullptr);
std::string tostring_i8(std::int64_t v, std::string_view format = {}, int* status = nullptr);
std::string tostring_r4(float v, std::string_view format = {}, int* status = nullptr);
std::string tostring_r8(double v, std::string_view format = {}, int* status = nullptr);

// ---- conversions from text ----
// A list-directed read of one value: leading blanks skipped, the value ends at a blank, comma or
// slash. With status given a failure is returned there (non-zero, value undefined); without it a
// failure stops the run.
void str2i4(std::string_view text, std::int32_t& value, int* status = nullptr);
void str2i8(std::string_view text, std::int64_t& value, int* status = nullptr);
void str2r4(std::string_view text, float& value, int* status = nullptr);
void str2r8(std::string_view text, double& value, int* status = nullptr);
// Accepts t T true True TRUE .true. .TRUE. and f F false False FALSE .false. .FALSE.; any other
// text leaves value unchanged and sets status to 1 (status is 0 otherwise).
void str2l(std::string_view text, bool& value, int* status = nullptr);

// ---- character classes (ASCII code order, inclusive) ----
bool iscntrl(char c);
bool isspace(char c);
bool isblank(char c);
bool isupper(char c);
bool islower(char c);
bool isalpha(char c);
bool isdigit(char c);
bool isxdigit(char c);
bool isalnum(char c);
bool ispunct(char c);
bool isgraph(char c);
bool isprint(char c);

// ---- searches ----
// A start below 1 counts as 1; an end beyond the trimmed length counts as the trimmed length.
int findfirstof1(std::string_view s, std::string_view set = default_set, int start = 1);
int findfirstof2(std::string_view s, CharClass cls, int start = 1);
int findfirstnotof1(std::string_view s, std::string_view set = default_set, int start = 1);
int findfirstnotof2(std::string_view s, CharClass cls, int start = 1);
int findlastof1(std::string_view s, std::string_view set = default_set, int end = INT_MAX);
int findlastof2(std::string_view s, CharClass cls, int end = INT_MAX);
int findlastnotof1(std::string_view s, std::string_view set = default_set, int end = INT_MAX);
int findlastnotof2(std::string_view s, CharClass cls, int end = INT_MAX);
// Last position whose character is not blank, NUL, tab, line feed, vertical tab, form feed or
// carriage return; 1 for a non-empty text made only of such characters, 0 for an empty text.
int len_white(std::string_view s);
// First position from start where the trimmed pattern occurs, ignoring case.
int indexi(std::string_view s, std::string_view pattern, int start = 1);

// ---- comparisons ignoring case ----
bool strcmpi1(std::string_view a, std::string_view b);
bool strcmpi2(std::string_view a, int n, std::string_view b);
bool strcmpi3(std::string_view a, int na, std::string_view b, int nb);
// True when na equals nb and the first na characters of a and b agree after case folding.
bool strcmpiwork(std::string_view a, int na, std::string_view b, int nb);
// Index (1-based) of the first element (the last with back) equal to name by strcmpi1 and whose
// mask element is true (an empty mask selects every element); 0 when none.
int findloci(std::span<const std::string> arr, std::string_view name, std::span<const bool> mask = {},
             bool back = false);

// ---- case and order ----
void tolower(std::string& s);
std::string tolowercopy(std::string_view s);
void toupper(std::string& s);
std::string touppercopy(std::string_view s);
char tolowerchar(char c);
char toupperchar(char c);
// A letter at position 1 or right after a blank or tab becomes upper case, every other letter
// lower case.
void totitlecase(std::string& s);
std::string totitlecasecopy(std::string_view s);
// Reverses the characters up to the trimmed length; trailing blanks stay at the end.
void reverse(std::string& s);
std::string reversecopy(std::string_view s);

// ---- trimming ----
void trimleft1(std::string& s, std::string_view set = default_set);
void trimleft2(std::string& s, CharClass cls);
void trimright1(std::string& s, std::string_view set = default_set);
void trimright2(std::string& s, CharClass cls);
void trimfull1(std::string& s, std::string_view set = default_set);
void trimfull2(std::string& s, CharClass cls);
std::string trimleftcopy1(std::string_view s, std::string_view set = default_set);
std::string trimleftcopy2(std::string_view s, CharClass cls);
std::string trimrightcopy1(std::string_view s, std::string_view set = default_set);
std::string trimrightcopy2(std::string_view s, CharClass cls);
std::string trimfullcopy1(std::string_view s, std::string_view set = default_set);
std::string trimfullcopy2(std::string_view s, CharClass cls);

// ---- editing ----
// Every character in the set (of the class) becomes the replacement character.
void replace1(std::string& s, std::string_view set, char replacement);
void replace2(std::string& s, CharClass cls, char replacement);
std::string replacecopy1(std::string_view s, std::string_view set, char replacement);
std::string replacecopy2(std::string_view s, CharClass cls, char replacement);
// Every character in the set (of the class) is removed; the rest moves left, blank padded.
void remove1(std::string& s, std::string_view set = default_set);
void remove2(std::string& s, CharClass cls);
std::string removecopy1(std::string_view s, std::string_view set = default_set);
std::string removecopy2(std::string_view s, CharClass cls);
// Removes the characters from start to min(start + count - 1, trimmed length), or to the trimmed
// length without count; what follows moves left. A count below 1 changes nothing.
void erase(std::string& s, int start = 1, std::optional<int> count = std::nullopt);
// Inserts the insertion up to its trimmed length at pos, shifting the rest right; what passes the
// end of s is lost. A blank insertion changes nothing.
void insert1(std::string& s, int pos, std::string_view insertion);
// Opens a gap of count characters at pos holding c followed by count - 1 blanks.
void insert2(std::string& s, int pos, int count, char c);

// ---- tokens ----
// Tokens of a text: each delimiter ends a token (two adjacent delimiters enclose an empty one);
// with merge a run of delimiters separates like one. A blank text has one, empty, token.
struct VarString {
    std::string str;
};

int numtok1(std::string_view s, std::string_view set, bool merge);
int numtok2(std::string_view s, CharClass cls, bool merge);
// Start position of token n; 0 when there are fewer than n tokens or n < 1.
int findnthtoken1(std::string_view s, std::string_view set, bool merge, int n);
int findnthtoken2(std::string_view s, CharClass cls, bool merge, int n);
// Takes the first token off s: false when s was blank on entry; otherwise true, with the token
// in token and s shifted left to where the next token starts (its size is kept).
bool chomp1(std::string& s, std::string_view set, bool merge, std::string& token);
bool chomp2(std::string& s, CharClass cls, bool merge, std::string& token);
// Stores the tokens in order into tokens (which must hold at least one element); n is the number
// stored, tokens beyond the last element are dropped. Each element is cut or blank padded to len
// characters; with len = npos an element holds its token exactly.
void split1(std::string_view s, std::string_view set, bool merge, std::span<std::string> tokens, int& n,
            std::size_t len = std::string::npos);
void split2(std::string_view s, CharClass cls, bool merge, std::span<std::string> tokens, int& n,
            std::size_t len = std::string::npos);
void splitvs1(std::string_view s, std::string_view set, bool merge, std::span<VarString> tokens, int& n);
void splitvs2(std::string_view s, CharClass cls, bool merge, std::span<VarString> tokens, int& n);

// ---- line reading ----
// Reads the next whole line of a unit open for formatted sequential reading, of any length and
// with the trailing blanks it holds. Returns 0 when a line was read, -1 at end of file, or the
// positive status of a failed read. Never stops the run. One thread at a time.
int readline(int unit, std::string& line);
// As readline, with the line cut or blank padded to len characters into text; truncated is -1
// when non-blank characters were cut off, 0 otherwise.
int readlinesafe(int unit, std::string& text, std::size_t len, int& truncated);

}  // namespace tnw::stringhelpersmod
