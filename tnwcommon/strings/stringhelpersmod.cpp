// The text toolbox: number-text conversions, character classes, comparison, trimming and tokenising.

#include "tnwcommon/strings/stringhelpersmod.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rt/check.h"
#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"

namespace tnw::stringhelpersmod {

namespace {

// Size of the buffer that a formatted number is written into; a longer result is a write error.
constexpr std::size_t number_buffer = 80;

// Character k (1-based) of s, a blank beyond its end (s is a blank-padded text).
char charat(std::string_view s, int k) {
    return (k >= 1 && static_cast<std::size_t>(k) <= s.size()) ? s[static_cast<std::size_t>(k - 1)] : ' ';
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Membership in a character set given as a text.
struct InSet {
    std::string_view set;
    bool operator()(char c) const {
        // An empty view may carry a null pointer, which memchr must not be given even for length
        // zero.
        return !set.empty() && std::memchr(set.data(), c, set.size()) != nullptr;
    }
};
struct InClass {
    CharClass cls;
    bool operator()(char c) const { return cls(c); }
};

// Searches over the first T characters (T the trimmed length); not found gives T + 1.
template <class Match>
int first_where(std::string_view s, Match match, bool want, int start) {
    // Trailing blanks are not examined, so a search for a blank finds only one before the last
    // non-blank character. With want = false the first character outside the class is sought. Two
    // blanks, ab and two blanks have T = 4: the first non-blank is at 3, and a failed search gives
    // 5.
    const int t = trimmed_length(s);
    for (int i = std::max(start, 1); i <= t; ++i)
        if (match(s[static_cast<std::size_t>(i - 1)]) == want) return i;
    return t + 1;
}

template <class Match>
int last_where(std::string_view s, Match match, bool want, int end) {
    const int t = trimmed_length(s);
    // An end beyond the text is cut to T; an end below 1 leaves the loop empty and gives the
    // not-found value.
    for (int i = std::min(end, t); i >= 1; --i)
        if (match(s[static_cast<std::size_t>(i - 1)]) == want) return i;
    return t + 1;
}

// s shifted left so that position from (1-based) comes first, blank padded to its own size.
std::string shifted(std::string_view s, int from) {
    // For abcdef and from = 3 the result is cdef and two blanks. A from beyond the size leaves
    // only blanks.
    std::string r(s.size(), ' ');
    if (from < 1) from = 1;
    const auto f = static_cast<std::size_t>(from - 1);
    if (f < s.size()) r.replace(0, s.size() - f, s.substr(f));
    return r;
}

template <class Match>
void trimleft_impl(std::string& s, Match match) {
    const int t = trimmed_length(s);
    int p = 1;
    while (p <= t && match(s[static_cast<std::size_t>(p - 1)])) ++p;
    if (p > t)
        s.assign(s.size(), ' ');
    else
        s = shifted(s, p);
}

template <class Match>
void trimright_impl(std::string& s, Match match) {
    // For ab;; and the set ; the position p stops at 2 and both semicolons become blanks. The size
    // of the text does not change.
    int p = trimmed_length(s);
    while (p >= 1 && match(s[static_cast<std::size_t>(p - 1)])) --p;
    for (std::size_t k = static_cast<std::size_t>(p); k < s.size(); ++k) s[k] = ' ';
}

template <class Match>
void replace_impl(std::string& s, Match match, char replacement) {
    // Trailing blanks are padding, not content: they stay even when the match covers blanks.
    const int t = trimmed_length(s);
    for (int i = 0; i < t; ++i)
        if (match(s[static_cast<std::size_t>(i)])) s[static_cast<std::size_t>(i)] = replacement;
}

template <class Match>
void remove_impl(std::string& s, Match match) {
    const auto t = static_cast<std::size_t>(trimmed_length(s));
    // Kept characters move down in place; k never passes i, so nothing is overwritten before it is
    // read. Removing the hyphen from a-b-c leaves abc, and the freed end is filled with blanks.
    std::size_t k = 0;
    for (std::size_t i = 0; i < t; ++i)
        if (!match(s[i])) s[k++] = s[i];
    for (; k < s.size(); ++k) s[k] = ' ';
}

// Walks the tokens of s in order: visit(start, end) for each, 1-based and inclusive (end = start - 1
// for an empty token); visit returns false to stop early.
template <class Match, class Visit>
void for_each_token(std::string_view s, Match is_delim, bool merge, Visit visit) {
    // Delimiters are sought only up to the trimmed length, so trailing blanks make no tokens, even
    // with the blank as delimiter.
    const int t = trimmed_length(s);
    auto next_delim = [&](int from) {
        int p = from;
        while (p <= t && !is_delim(s[static_cast<std::size_t>(p - 1)])) ++p;
        return p;
    };
    // The first token starts at position 1 even if a delimiter stands there, so a leading
    // delimiter gives an empty first token with or without merge, and a blank text counts as one
    // empty token.
    int d = next_delim(1);
    if (!visit(1, d - 1)) return;
    while (d <= t) {
        // With merge a run of delimiters counts as one: a,,b gives 2 tokens, and without merge 3
        // with an empty one in the middle. A delimiter that ends the trimmed text gives an empty
        // last token in both cases.
        int r = d + 1;
        if (merge)
            while (r <= t && is_delim(s[static_cast<std::size_t>(r - 1)])) ++r;
        const int dn = next_delim(r);
        if (!visit(r, dn - 1)) return;
        d = dn;
    }
}

std::string token_text(std::string_view s, int start, int end) {
    if (end < start) return {};
    return std::string(
        s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start + 1)));
}

template <class Match>
int numtok_impl(std::string_view s, Match is_delim, bool merge) {
    int n = 0;
    for_each_token(s, is_delim, merge, [&](int, int) {
        ++n;
        return true;
    });
    return n;
}

template <class Match>
int findnthtoken_impl(std::string_view s, Match is_delim, bool merge, int n) {
    // 0 means that there is no such token: n is below 1 or larger than the number of tokens. For
    // an empty token at the end the returned start is one past the trimmed length.
    if (n < 1) return 0;
    int k = 0;
    int pos = 0;
    for_each_token(s, is_delim, merge, [&](int start, int) {
        if (++k == n) {
            pos = start;
            return false;
        }
        return true;
    });
    return pos;
}

template <class Match>
bool chomp_impl(std::string& s, Match is_delim, bool merge, std::string& token) {
    // Takes the first token off s. For a,b the token is a, and s becomes b padded to its old size;
    // without a delimiter the whole text is the token and s goes blank.
    const int t = trimmed_length(s);
    int d = 1;
    while (d <= t && !is_delim(s[static_cast<std::size_t>(d - 1)])) ++d;
    token = token_text(s, 1, d - 1);
    int next = t + 1;
    if (d <= t) {
        next = d + 1;
        if (merge)
            while (next <= t && is_delim(s[static_cast<std::size_t>(next - 1)])) ++next;
    }
    s = shifted(s, next);
    // Tells whether s held anything before the call, so a loop on the result ends once the text is
    // used up. For a text ending in a delimiter, such as a, the empty last token that numtok_impl
    // counts is not reported.
    return t > 0;
}

// Fills tokens[0..] with the tokens of s: every element but the last holds one token, the last
// element the token reached there; store(k, text) puts text into element k (0-based).
template <class Match, class Store>
void split_impl(std::string_view s, Match is_delim, bool merge, std::size_t m, int& n, Store store) {
    // With m = 0 the expression m - 1 below would wrap round to a huge value, and the store would
    // go out of range.
    TNW_CHECK(m >= 1, "split needs at least one token element");
    n = 0;
    int start = 0;
    int end = 0;
    bool have = false;
    // Each token is held back by one visit, so that the last element can be filled after the walk.
    // For a,b,c with m = 2 the second visit stores a, notes b and stops; the final store puts b
    // into element 1, n becomes 2 and c is dropped.
    for_each_token(s, is_delim, merge, [&](int b, int e) {
        if (have) {
            // The previous token is stored only while more than one element is left.
            store(static_cast<std::size_t>(n), token_text(s, start, end));
            ++n;
        }
        start = b;
        end = e;
        have = true;
        return static_cast<std::size_t>(n) < m - 1;
    });
    // There is a token to store even for a blank text, since for_each_token visits at least once.
    // n therefore ends at 1 or more.
    store(static_cast<std::size_t>(n), token_text(s, start, end));
    ++n;
}

// A formatted number as tostring_* returns it.
std::string formatted_number(const std::string& text, int* status) {
    // A line break means that the format produced more than one record, which the single buffer
    // cannot take.
    const bool fits = text.size() <= number_buffer && text.find('\n') == std::string::npos;
    if (!fits) {
        // Without status the run ends here; the assignment below relies on io_error not returning.
        if (status == nullptr)
            rt::io_error(rt::iostat::write_error, "Formatted value does not fit its 80-character buffer");
        *status = rt::iostat::write_error;
        return rt::rtrim(std::string_view(text).substr(0, std::min(number_buffer, text.find('\n'))));
    }
    if (status != nullptr) *status = 0;
    return rt::rtrim(text);
}

// Default form of a real: left-adjusted and trimmed.
std::string adjusted(const std::string& text) {
    const auto p = text.find_first_not_of(' ');
    if (p == std::string::npos) return {};
    return rt::rtrim(std::string_view(text).substr(p));
}

// A number as tostring_* returns it: written with the format when one is given, otherwise in the
// default form that deflt makes.
template <class T, class Default>
std::string number_text(T v, std::string_view format, int* status, Default deflt) {
    if (!format.empty()) return formatted_number(rt::fmt(format, v), status);
    if (status != nullptr) *status = 0;
    return deflt(v);
}

template <class T>
void str2num(std::string_view text, T& value, int* status, const char* kind) {
    const int st = rt::read_list_text(text, value);
    // With status the caller handles the failure; without it a text that does not convert ends the
    // run.
    if (status != nullptr) {
        *status = st;
        return;
    }
    if (st != 0)
        rt::io_error(st, std::string("Cannot read ") + kind + " from text '" + rt::rtrim(text) + "'");
}

}  // namespace

int trimmed_length(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return static_cast<int>(n);
}

// ---- conversions to text ----

std::string tostring_l(bool v) {
    return v ? "T" : "F";
}

std::string tostring_i4(std::int32_t v, std::string_view format, int* status) {
    return number_text(v, format, status, [](std::int32_t x) { return std::to_string(x); });
}

std::string tostring_i8(std::int64_t v, std::string_view format, int* status) {
    return number_text(v, format, status, [](std::int64_t x) { return std::to_string(x); });
}

std::string tostring_r4(float v, std::string_view format, int* status) {
    // Static, so the format object is built once, at the first call. Two exponent digits are
    // enough for a float, whose range ends near 1e38; tostring_r8 uses three, as a double reaches
    // about 1e308.
    static const rt::Format deflt("(1pg15.7e2)");
    return number_text(v, format, status, [](float x) { return adjusted(rt::fmt(deflt, x)); });
}

std::string tostring_r8(double v, std::string_view format, int* status) {
    static const rt::Format deflt("(1pg24.15e3)");
    return number_text(v, format, status, [](double x) { return adjusted(rt::fmt(deflt, x)); });
}

// ---- conversions from text ----

void str2i4(std::string_view text, std::int32_t& value, int* status) {
    str2num(text, value, status, "an integer");
}
void str2i8(std::string_view text, std::int64_t& value, int* status) {
    str2num(text, value, status, "an integer");
}
void str2r4(std::string_view text, float& value, int* status) {
    str2num(text, value, status, "a real");
}
void str2r8(std::string_view text, double& value, int* status) {
    str2num(text, value, status, "a real");
}

void str2l(std::string_view text, bool& value, int* status) {
    if (status != nullptr) *status = 0;
    const std::string t = rt::rtrim(text);
    // Only these exact spellings count; a mixed form such as tRUE does not match.
    static constexpr std::string_view yes[] = {"t", "T", "true", "True", "TRUE", ".true.", ".TRUE."};
    static constexpr std::string_view no[] = {"f", "F", "false", "False", "FALSE", ".false.", ".FALSE."};
    for (auto w : yes)
        if (t == w) {
            value = true;
            return;
        }
    for (auto w : no)
        if (t == w) {
            value = false;
            return;
        }
    // Without a match value stays as it was, and only status tells the caller.
    if (status != nullptr) *status = 1;
}

// ---- character classes ----

namespace {
inline int code(char c) {
    // char may be signed: a byte of 128 or more would then be negative and pass the test for 31 or
    // less in iscntrl.
    return static_cast<unsigned char>(c);
}
}  // namespace

bool iscntrl(char c) {
    return code(c) <= 31 || code(c) == 127;
}
bool isspace(char c) {
    return (code(c) >= 9 && code(c) <= 13) || c == ' ';
}
bool isblank(char c) {
    return c == ' ' || c == '\t';
}
bool isupper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool islower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isalpha(char c) {
    return isupper(c) || islower(c);
}
bool isdigit(char c) {
    return c >= '0' && c <= '9';
}
bool isxdigit(char c) {
    return isdigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isalnum(char c) {
    return isdigit(c) || isalpha(c);
}
bool ispunct(char c) {
    // Visible ASCII characters that are neither letter nor digit; the blank and bytes above 126
    // are excluded.
    return isgraph(c) && !isalnum(c);
}
bool isgraph(char c) {
    return code(c) >= 33 && code(c) <= 126;
}
bool isprint(char c) {
    return code(c) >= 32 && code(c) <= 126;
}

// ---- searches ----

int findfirstof1(std::string_view s, std::string_view set, int start) {
    // The eight search wrappers differ only in direction, in how the characters are given and in
    // want, which is true for a member and false for a non-member.
    return first_where(s, InSet{set}, true, start);
}
int findfirstof2(std::string_view s, CharClass cls, int start) {
    return first_where(s, InClass{cls}, true, start);
}
int findfirstnotof1(std::string_view s, std::string_view set, int start) {
    return first_where(s, InSet{set}, false, start);
}
int findfirstnotof2(std::string_view s, CharClass cls, int start) {
    return first_where(s, InClass{cls}, false, start);
}
int findlastof1(std::string_view s, std::string_view set, int end) {
    return last_where(s, InSet{set}, true, end);
}
int findlastof2(std::string_view s, CharClass cls, int end) {
    return last_where(s, InClass{cls}, true, end);
}
int findlastnotof1(std::string_view s, std::string_view set, int end) {
    return last_where(s, InSet{set}, false, end);
}
int findlastnotof2(std::string_view s, CharClass cls, int end) {
    return last_where(s, InClass{cls}, false, end);
}

int len_white(std::string_view s) {
    // Wider than trimmed_length: null, tab and line-end characters count too. The loop stops at 1,
    // so a text of blanks alone gives 1 and only an empty one gives 0.
    auto white = [](char c) { return c == ' ' || c == '\0' || (code(c) >= 9 && code(c) <= 13); };
    std::size_t n = s.size();
    while (n > 1 && white(s[n - 1])) --n;
    return static_cast<int>(n);
}

int indexi(std::string_view s, std::string_view pattern, int start) {
    const int ts = trimmed_length(s);
    const int tp = trimmed_length(pattern);
    // Last position where the trimmed pattern still fits. For Flow Rate and rate, ts = 9 and tp =
    // 4 give last = 6, where the match is found; without a match the result would be 10. A blank
    // pattern matches at first, as long as start is not beyond ts + 1.
    const int last = ts - tp + 1;
    const int first = std::max(start, 1);
    if (first > last) return ts + 1;
    for (int i = first; i <= last; ++i)
        if (strcmpi2(s.substr(static_cast<std::size_t>(i - 1)), tp, pattern)) return i;
    return ts + 1;
}

// ---- comparisons ----

bool strcmpiwork(std::string_view a, int na, std::string_view b, int nb) {
    if (na != nb) return false;
    for (int k = 1; k <= na; ++k)
        if (fold(charat(a, k)) != fold(charat(b, k))) return false;
    return true;
}

bool strcmpi1(std::string_view a, std::string_view b) {
    return strcmpiwork(a, trimmed_length(a), b, trimmed_length(b));
}

bool strcmpi2(std::string_view a, int n, std::string_view b) {
    // n is cut to the trimmed length of a, while b is compared whole: Head with n = 2 equals he.
    // The piece of a is not trimmed again, so a b with n = 2 does not equal a.
    return strcmpiwork(a, std::max(0, std::min(n, trimmed_length(a))), b, trimmed_length(b));
}

bool strcmpi3(std::string_view a, int na, std::string_view b, int nb) {
    return strcmpiwork(a, std::max(0, std::min(na, trimmed_length(a))), b,
                       std::max(0, std::min(nb, trimmed_length(b))));
}

int findloci(std::span<const std::string> arr, std::string_view name, std::span<const bool> mask, bool back) {
    TNW_CHECK(mask.empty() || mask.size() >= arr.size(), "findloci mask shorter than its array");
    const int n = static_cast<int>(arr.size());
    auto hit = [&](int i) {
        return (mask.empty() || mask[static_cast<std::size_t>(i)]) &&
               strcmpi1(arr[static_cast<std::size_t>(i)], name);
    };
    // Positions are 1-based, and 0 means not found. Among duplicates back = true returns the last
    // match instead of the first.
    if (back) {
        for (int i = n - 1; i >= 0; --i)
            if (hit(i)) return i + 1;
    } else {
        for (int i = 0; i < n; ++i)
            if (hit(i)) return i + 1;
    }
    return 0;
}

// ---- case and order ----

char tolowerchar(char c) {
    return fold(c);
}
char toupperchar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {
// Applies f to every character up to the trimmed length.
template <class F>
void map_trimmed(std::string& s, F f) {
    const auto t = static_cast<std::size_t>(trimmed_length(s));
    for (std::size_t i = 0; i < t; ++i) s[i] = f(s[i]);
}
}  // namespace

void tolower(std::string& s) {
    map_trimmed(s, tolowerchar);
}
std::string tolowercopy(std::string_view s) {
    std::string r(s);
    tolower(r);
    return r;
}
void toupper(std::string& s) {
    map_trimmed(s, toupperchar);
}
std::string touppercopy(std::string_view s) {
    std::string r(s);
    toupper(r);
    return r;
}

void totitlecase(std::string& s) {
    const auto t = static_cast<std::size_t>(trimmed_length(s));
    for (std::size_t i = 0; i < t; ++i) {
        // Only a blank or a tab starts a new word, so flow-rate becomes Flow-rate. s[i - 1] has
        // already been converted, which leaves blanks and tabs as they are.
        const bool word_start = i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t';
        s[i] = word_start ? toupperchar(s[i]) : tolowerchar(s[i]);
    }
}
std::string totitlecasecopy(std::string_view s) {
    std::string r(s);
    totitlecase(r);
    return r;
}

void reverse(std::string& s) {
    // Only the trimmed part is turned round: abc and two blanks becomes cba and two blanks, so the
    // padding stays at the end.
    std::reverse(s.begin(), s.begin() + trimmed_length(s));
}
std::string reversecopy(std::string_view s) {
    std::string r(s);
    reverse(r);
    return r;
}

// ---- trimming ----

void trimleft1(std::string& s, std::string_view set) {
    trimleft_impl(s, InSet{set});
}
void trimleft2(std::string& s, CharClass cls) {
    trimleft_impl(s, InClass{cls});
}
void trimright1(std::string& s, std::string_view set) {
    trimright_impl(s, InSet{set});
}
void trimright2(std::string& s, CharClass cls) {
    trimright_impl(s, InClass{cls});
}
void trimfull1(std::string& s, std::string_view set) {
    trimright1(s, set);
    trimleft1(s, set);
}
void trimfull2(std::string& s, CharClass cls) {
    trimright2(s, cls);
    trimleft2(s, cls);
}

// Defines the copying twin of an in-place routine: s is copied, and the copy is changed and
// returned at the size of s.
#define TNW_COPY_FORM(name, inplace, argtype)         \
    std::string name(std::string_view s, argtype a) { \
        std::string r(s);                             \
        inplace(r, a);                                \
        return r;                                     \
    }
TNW_COPY_FORM(trimleftcopy1, trimleft1, std::string_view)
TNW_COPY_FORM(trimleftcopy2, trimleft2, CharClass)
TNW_COPY_FORM(trimrightcopy1, trimright1, std::string_view)
TNW_COPY_FORM(trimrightcopy2, trimright2, CharClass)
TNW_COPY_FORM(trimfullcopy1, trimfull1, std::string_view)
TNW_COPY_FORM(trimfullcopy2, trimfull2, CharClass)
TNW_COPY_FORM(removecopy1, remove1, std::string_view)
TNW_COPY_FORM(removecopy2, remove2, CharClass)
#undef TNW_COPY_FORM

// ---- editing ----

void replace1(std::string& s, std::string_view set, char replacement) {
    replace_impl(s, InSet{set}, replacement);
}
void replace2(std::string& s, CharClass cls, char replacement) {
    replace_impl(s, InClass{cls}, replacement);
}
std::string replacecopy1(std::string_view s, std::string_view set, char replacement) {
    std::string r(s);
    replace1(r, set, replacement);
    return r;
}
std::string replacecopy2(std::string_view s, CharClass cls, char replacement) {
    std::string r(s);
    replace2(r, cls, replacement);
    return r;
}

void remove1(std::string& s, std::string_view set) {
    remove_impl(s, InSet{set});
}
void remove2(std::string& s, CharClass cls) {
    remove_impl(s, InClass{cls});
}

void erase(std::string& s, int start, std::optional<int> count) {
    // A missing count means erasing to the end of the trimmed text, unlike a count of 0 or less,
    // which erases nothing.
    if (count && *count < 1) return;
    const int t = trimmed_length(s);
    const int first = std::max(start, 1);
    if (first > t) return;
    // The sum is formed in 64 bits, as first + count can pass the int range for a very large
    // count. For abcdef with start 2 and count 3, last = 4 and aef with three blanks remains.
    const int last =
        count ? std::min(static_cast<std::int64_t>(first) + *count - 1, static_cast<std::int64_t>(t)) : t;
    const std::size_t size = s.size();
    s.erase(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
    s.resize(size, ' ');
}

void insert1(std::string& s, int pos, std::string_view insertion) {
    const int ti = trimmed_length(insertion);
    const int len = static_cast<int>(s.size());
    if (ti == 0 || pos < 1 || pos > len) return;
    // The insertion is cut to the room from pos to the end, and the resize below drops the tail
    // that was pushed out: XY at 3 in abcdef gives abXYcd.
    const int k = std::min(ti, len - pos + 1);
    s.insert(static_cast<std::size_t>(pos - 1), insertion.substr(0, static_cast<std::size_t>(k)));
    s.resize(static_cast<std::size_t>(len));
}

void insert2(std::string& s, int pos, int count, char c) {
    const int len = static_cast<int>(s.size());
    if (count < 1 || pos < 1 || pos > len) return;
    const int k = std::min(count, len - pos + 1);
    std::string gap(static_cast<std::size_t>(k), ' ');
    gap[0] = c;
    s.insert(static_cast<std::size_t>(pos - 1), gap);
    s.resize(static_cast<std::size_t>(len));
}

// ---- tokens ----

int numtok1(std::string_view s, std::string_view set, bool merge) {
    return numtok_impl(s, InSet{set}, merge);
}
int numtok2(std::string_view s, CharClass cls, bool merge) {
    return numtok_impl(s, InClass{cls}, merge);
}
int findnthtoken1(std::string_view s, std::string_view set, bool merge, int n) {
    return findnthtoken_impl(s, InSet{set}, merge, n);
}
int findnthtoken2(std::string_view s, CharClass cls, bool merge, int n) {
    return findnthtoken_impl(s, InClass{cls}, merge, n);
}
bool chomp1(std::string& s, std::string_view set, bool merge, std::string& token) {
    return chomp_impl(s, InSet{set}, merge, token);
}
bool chomp2(std::string& s, CharClass cls, bool merge, std::string& token) {
    return chomp_impl(s, InClass{cls}, merge, token);
}

void split1(std::string_view s, std::string_view set, bool merge, std::span<std::string> tokens, int& n,
            std::size_t len) {
    // tokens.size() limits how many tokens are stored; elements from n on keep their old content.
    // With len = npos a token keeps its own length, otherwise rt::padded brings it to len.
    split_impl(s, InSet{set}, merge, tokens.size(), n, [&](std::size_t k, std::string t) {
        tokens[k] = len == std::string::npos ? std::move(t) : rt::padded(t, len);
    });
}
void split2(std::string_view s, CharClass cls, bool merge, std::span<std::string> tokens, int& n,
            std::size_t len) {
    split_impl(s, InClass{cls}, merge, tokens.size(), n, [&](std::size_t k, std::string t) {
        tokens[k] = len == std::string::npos ? std::move(t) : rt::padded(t, len);
    });
}
void splitvs1(std::string_view s, std::string_view set, bool merge, std::span<VarString> tokens, int& n) {
    split_impl(s, InSet{set}, merge, tokens.size(), n,
               [&](std::size_t k, std::string t) { tokens[k].str = std::move(t); });
}
void splitvs2(std::string_view s, CharClass cls, bool merge, std::span<VarString> tokens, int& n) {
    split_impl(s, InClass{cls}, merge, tokens.size(), n,
               [&](std::size_t k, std::string t) { tokens[k].str = std::move(t); });
}

// ---- line reading ----

int readline(int unit, std::string& line) {
    line.clear();
    const int st = rt::read_line(unit, line);
    // Callers can tell the cases by sign: 0 for a line read, -1 for end of file, positive for an
    // error code.
    if (st == rt::iostat::ok) return 0;
    if (st == rt::iostat::end_of_file) return -1;
    if (st > 0) return st;
    // An end of record cannot end a whole-line read; count it as a read error.
    return rt::iostat::read_error;
}

int readlinesafe(int unit, std::string& text, std::size_t len, int& truncated) {
    truncated = 0;
    std::string line;
    const int st = readline(unit, line);
    // Set whatever the status, so text is replaced even at end of file or after an error.
    text = rt::padded(line, len);
    // Only non-blank characters beyond len count as lost; a line that is longer merely by trailing
    // blanks is not flagged. After a read error truncated stays 0.
    if (st <= 0 && static_cast<std::size_t>(trimmed_length(line)) > len) truncated = -1;
    return st;
}

}  // namespace tnw::stringhelpersmod
