// The edit-descriptor formatter. A format text is parsed once into a flat list of items (data
// edits, control edits, literals, group brackets); applying it walks that list with a small stack
// of open groups and their remaining repeat counts. Output editing has one function per
// descriptor family; every real field is built from the correctly rounded decimal digits of the
// exact binary value (std::to_chars), so ties go to the nearest even digit.
#include "rt/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "rt/check.h"
#include "rt/units.h"

namespace tnw::rt {

// The parsed items are members of Format::Impl, so their types have linkage of their own.
namespace format_items {

enum class Op : std::uint8_t {
    literal,
    a,
    i,
    f,
    e,
    es,
    en,
    g,
    d,
    l,
    x,
    t,
    tl,
    tr,
    slash,
    colon,
    scale,
    group,
    group_end,
    end
};

struct Item {
    Op op;
    int rep = 1;   // repeat count of a data edit, a slash or a group
    int w = -1;    // field width (-1 when absent); count of X, TL, TR; column of T; k of kP
    int d = -1;    // digits after the point; minimum digits of I (-1 when absent)
    int e = -1;    // exponent digits (-1 when absent)
    int link = 0;  // group: index of its end; group end: index of its group; literal: pool offset
    int len = 0;   // literal length
};

}  // namespace format_items

namespace {

using format_items::Item;
using format_items::Op;

constexpr int max_depth = 32;

const char* op_name(Op op) {
    switch (op) {
        case Op::a:
            return "A";
        case Op::i:
            return "I";
        case Op::f:
            return "F";
        case Op::e:
            return "E";
        case Op::es:
            return "ES";
        case Op::en:
            return "EN";
        case Op::g:
            return "G";
        case Op::d:
            return "D";
        case Op::l:
            return "L";
        default:
            return "?";
    }
}

const char* kind_name(FmtArg::Kind k) {
    switch (k) {
        case FmtArg::Kind::integer:
            return "an integer";
        case FmtArg::Kind::real:
            return "a real";
        case FmtArg::Kind::real4:
            return "a real";
        case FmtArg::Kind::logical:
            return "a logical";
        case FmtArg::Kind::text:
            return "a text";
    }
    return "a value";
}

}  // namespace

struct Format::Impl {
    std::string text;         // the format as given, for messages
    std::vector<Item> items;  // parsed items, ending with Op::end
    std::string pool;         // the texts of the literals
    int revert = 0;           // item where format reversion resumes
    bool has_data = false;    // whether any data edit descriptor exists
};

namespace {

// ---------------------------------------------------------------------------------------------
// Parsing

class Parser {
  public:
    Parser(std::string_view text, Format::Impl& f) : f_(f) {
        f_.text = std::string(text);
        // Blanks are insignificant and letters case-blind outside quoted literals.
        s_.reserve(text.size());
        char quote = 0;
        for (char c : text) {
            if (quote) {
                s_.push_back(c);
                if (c == quote) quote = 0;  // a doubled quote reopens at once
            } else if (c == '\'' || c == '"') {
                quote = c;
                s_.push_back(c);
            } else if (c != ' ' && c != '\t') {
                s_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            }
        }
    }

    void run() {
        if (s_.empty() || s_[0] != '(') fail("it must begin with '('");
        i_ = 1;
        parse_list(1);
        ++i_;  // the closing parenthesis
        if (i_ != s_.size()) fail("text after the closing ')'");
        push({Op::end});
        f_.revert = last_top_group_;
    }

  private:
    [[noreturn]] void fail(const char* why) {
        std::string msg = "malformed format " + f_.text + ": " + why;
        TNW_CHECK(false, msg.c_str());
        __builtin_unreachable();
    }

    char peek(std::size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    int number() {
        long v = 0;
        while (digit(peek())) {
            v = v * 10 + (s_[i_++] - '0');
            if (v > 1000000) fail("number too large");
        }
        return static_cast<int>(v);
    }
    // An optional unsigned number; -1 when absent.
    int opt_number() { return digit(peek()) ? number() : -1; }

    int push(const Item& it) {
        f_.items.push_back(it);
        return static_cast<int>(f_.items.size()) - 1;
    }

    void parse_list(int depth) {
        if (depth > max_depth) fail("groups nested too deeply");
        for (;;) {
            char c = peek();
            if (c == '\0') fail("missing ')'");
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == ')') return;
            int sign = 0;
            if (c == '+' || c == '-') {
                sign = c == '-' ? -1 : 1;
                ++i_;
                if (!digit(peek())) fail("a sign must be followed by a scale factor");
            }
            int num = opt_number();
            c = peek();
            if (c == 'p') {
                if (num < 0) fail("P needs a scale factor before it");
                ++i_;
                push({Op::scale, 1, sign < 0 ? -num : num});
                continue;
            }
            if (sign != 0) fail("a sign must be followed by P");
            if (num == 0 && c != 'p') fail("a repeat count must be positive");
            int rep = num < 0 ? 1 : num;
            switch (c) {
                case '(': {
                    ++i_;
                    int g = push({Op::group, rep});
                    parse_list(depth + 1);
                    ++i_;
                    int e = push({Op::group_end});
                    f_.items[g].link = e;
                    f_.items[e].link = g;
                    if (depth == 1) last_top_group_ = g;
                    break;
                }
                case '\'':
                case '"':
                    if (num >= 0) fail("a literal cannot take a repeat count");
                    literal(c);
                    break;
                case '/':
                    ++i_;
                    push({Op::slash, rep});
                    break;
                case ':':
                    if (num >= 0) fail("':' cannot take a repeat count");
                    ++i_;
                    push({Op::colon});
                    break;
                case 'x':
                    ++i_;
                    push({Op::x, 1, rep});
                    break;
                case 't': {
                    if (num >= 0) fail("T cannot take a repeat count");
                    ++i_;
                    Op op = Op::t;
                    if (peek() == 'l') {
                        op = Op::tl;
                        ++i_;
                    } else if (peek() == 'r') {
                        op = Op::tr;
                        ++i_;
                    }
                    int n = opt_number();
                    if (n < 0 || (op == Op::t && n < 1)) fail("T, TL and TR need a column or count");
                    push({op, 1, n});
                    break;
                }
                default:
                    data(c, rep);
                    break;
            }
        }
    }

    void literal(char q) {
        ++i_;
        int off = static_cast<int>(f_.pool.size());
        for (;;) {
            if (i_ >= s_.size()) fail("unterminated literal");
            char c = s_[i_++];
            if (c == q) {
                if (peek() == q) {
                    f_.pool.push_back(q);
                    ++i_;
                    continue;
                }
                break;
            }
            f_.pool.push_back(c);
        }
        Item it{Op::literal};
        it.link = off;
        it.len = static_cast<int>(f_.pool.size()) - off;
        push(it);
    }

    void data(char c, int rep) {
        Op op;
        switch (c) {
            case 'a':
                op = Op::a;
                break;
            case 'i':
                op = Op::i;
                break;
            case 'f':
                op = Op::f;
                break;
            case 'd':
                op = Op::d;
                break;
            case 'l':
                op = Op::l;
                break;
            case 'g':
                op = Op::g;
                break;
            case 'e':
                if (peek(1) == 's') {
                    op = Op::es;
                    ++i_;
                } else if (peek(1) == 'n') {
                    op = Op::en;
                    ++i_;
                } else {
                    op = Op::e;
                }
                break;
            default:
                fail("unknown edit descriptor");
        }
        ++i_;
        Item it{op, rep};
        it.w = opt_number();
        if (peek() == '.') {
            ++i_;
            it.d = opt_number();
            if (it.d < 0) fail("'.' must be followed by a number");
        }
        bool takes_e = op == Op::e || op == Op::es || op == Op::en || op == Op::g;
        if (takes_e && it.d >= 0 && peek() == 'e' && digit(peek(1))) {
            ++i_;
            it.e = number();
            if (it.e < 1) fail("the exponent width must be positive");
        }
        switch (op) {
            case Op::a:
                if (it.d >= 0) fail("A takes no digits");
                if (it.w == 0) fail("A needs a positive width");
                break;
            case Op::i:
                if (it.w < 0) fail("I needs a width");
                break;
            case Op::l:
                if (it.w < 1 || it.d >= 0) fail("L needs a positive width");
                break;
            case Op::f:
                if (it.w < 0 || it.d < 0) fail("F needs a width and digits");
                break;
            case Op::g:
                if (it.w < 0) fail("G needs a width");
                if (it.w > 0 && it.d < 0) fail("G needs digits");
                if (it.w == 0 && it.e >= 0) fail("G0 takes no exponent width");
                break;
            default:  // E, ES, EN, D
                if (it.w < 1 || it.d < 0) fail("E, ES, EN and D need a positive width and digits");
                break;
        }
        f_.has_data = true;
        push(it);
    }

    Format::Impl& f_;
    std::string s_;
    std::size_t i_ = 0;
    int last_top_group_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Decimal digits of doubles

// Digits of ax (finite, >= 0) rounded to nsig >= 1 significant digits: dig gets nsig digits and
// the result is the exponent p with ax ~ 0.d1d2... * 10^p. Zero gives zeros and 0.
int sig_digits(double ax, int nsig, std::string& dig, std::string& scratch) {
    if (ax == 0.0) {
        dig.assign(static_cast<std::size_t>(nsig), '0');
        return 0;
    }
    scratch.resize(static_cast<std::size_t>(nsig) + 16);
    auto r = std::to_chars(scratch.data(), scratch.data() + scratch.size(), ax, std::chars_format::scientific,
                           nsig - 1);
    const char* p = scratch.data();
    dig.clear();
    dig.push_back(p[0]);
    const char* q = p + 1;
    if (*q == '.') {
        ++q;
        while (*q != 'e') dig.push_back(*q++);
    }
    ++q;  // 'e'
    int ex = 0;
    std::from_chars(*q == '+' ? q + 1 : q, r.ptr, ex);
    return ex + 1;
}

// Digits of ax (finite, >= 0) rounded to frac digits after the decimal point (frac may be
// negative: rounding to tens, hundreds, ...): the value is 0.dig * 10^pt.
int fixed_digits(double ax, int frac, std::string& dig, std::string& scratch) {
    if (frac >= 0) {
        scratch.resize(static_cast<std::size_t>(frac) + 330);
        auto r = std::to_chars(scratch.data(), scratch.data() + scratch.size(), ax, std::chars_format::fixed,
                               frac);
        dig.clear();
        int pt = -1;
        for (const char* p = scratch.data(); p != r.ptr; ++p) {
            if (*p == '.')
                pt = static_cast<int>(dig.size());
            else
                dig.push_back(*p);
        }
        return pt < 0 ? static_cast<int>(dig.size()) : pt;
    }
    if (ax == 0.0) {
        dig.clear();
        return 0;
    }
    // Rounding left of the point: 60 digits fix the exponent (no double comes that close to a
    // power of ten), then round to the digits that remain.
    int p = sig_digits(ax, 60, dig, scratch);
    int nsig = p + frac;
    if (nsig >= 1) return sig_digits(ax, nsig, dig, scratch);
    if (nsig == 0) {
        // The value is below the rounding unit 10^p: it rounds up only above one half.
        bool above = dig[0] > '5' || (dig[0] == '5' && dig.find_first_not_of('0', 1) != std::string::npos);
        dig.assign(above ? "1" : "");
        return above ? p + 1 : 0;
    }
    dig.clear();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Output editing

struct Editor {
    std::string field;    // the field being built
    std::string dig;      // decimal digits
    std::string scratch;  // conversion buffer

    void stars(int w) { field.assign(static_cast<std::size_t>(w), '*'); }

    // Right-justifies field in w columns, or fills them with asterisks when it does not fit.
    // w == 0 keeps the field as it is.
    void justify(int w) {
        if (w <= 0) return;
        auto n = static_cast<std::size_t>(w);
        if (field.size() > n)
            stars(w);
        else if (field.size() < n)
            field.insert(0, n - field.size(), ' ');
    }

    void edit_int(std::int64_t v, int w, int m) {
        field.clear();
        std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, u);
        int nd = static_cast<int>(r.ptr - buf);
        if (v < 0) field.push_back('-');
        if (m == 0 && v == 0) {
            // No digits at all: w blanks, or one blank when the width is the minimal one.
            field.assign(w == 0 ? 1 : 0, ' ');
        } else {
            if (m > nd) field.append(static_cast<std::size_t>(m - nd), '0');
            field.append(buf, r.ptr);
        }
        justify(w);
    }

    void edit_logical(bool b, int w) {
        field.assign(1, b ? 'T' : 'F');
        justify(w);
    }

    void edit_text(std::string_view s, int w) {
        if (w < 0) {
            field.assign(s);
        } else if (s.size() >= static_cast<std::size_t>(w)) {
            field.assign(s.substr(0, static_cast<std::size_t>(w)));
        } else {
            field.assign(static_cast<std::size_t>(w) - s.size(), ' ');
            field.append(s);
        }
    }

    // Infinity and not-a-number: the longest spelling that fits w; with w == 0 the short one.
    void edit_special(double x, int w) {
        if (std::isnan(x)) {
            field = "NaN";
        } else {
            bool neg = std::signbit(x);
            bool longform = w >= (neg ? 9 : 8);
            field = neg ? "-" : "";
            field += longform ? "Infinity" : "Inf";
        }
        justify(w);
    }

    // Fw.d with scale factor k. zero_free: with w == 0, write the optional leading zero.
    void edit_f(double x, int w, int d, int k, bool zero_free) {
        if (!std::isfinite(x)) return edit_special(x, w);
        bool neg = std::signbit(x);
        int pt = fixed_digits(std::fabs(x), d + k, dig, scratch) + k;
        field.clear();
        if (neg) field.push_back('-');
        // Integer digits without leading zeros.
        std::size_t start = field.size();
        for (int j = 0; j < pt; ++j) {
            char c = j < static_cast<int>(dig.size()) ? dig[static_cast<std::size_t>(j)] : '0';
            if (field.size() == start && c == '0') continue;
            field.push_back(c);
        }
        bool no_int = field.size() == start;
        bool need_zero = no_int && d == 0;
        bool want_zero = no_int && (need_zero || w > 0 || zero_free);
        if (want_zero) field.insert(start, 1, '0');
        field.push_back('.');
        for (int j = 0; j < d; ++j) {
            int idx = pt + j;
            field.push_back(
                idx >= 0 && idx < static_cast<int>(dig.size()) ? dig[static_cast<std::size_t>(idx)] : '0');
        }
        if (w > 0 && want_zero && !need_zero && field.size() > static_cast<std::size_t>(w))
            field.erase(start, 1);  // the leading zero is optional
        justify(w);
    }

    // The exponent part: letter (omitted for three digits without Ee), sign and digits.
    // e < 0: two digits, three without the letter; e == 0: as few digits as needed, with the
    // letter. Returns false when the exponent does not fit.
    bool exponent(std::string& out, int ex, int e, char letter) {
        unsigned ax = static_cast<unsigned>(ex < 0 ? -ex : ex);
        char buf[12];
        auto r = std::to_chars(buf, buf + sizeof buf, ax);
        int nd = static_cast<int>(r.ptr - buf);
        int width;
        if (e > 0) {
            if (nd > e) return false;
            width = e;
            out.push_back(letter);
        } else if (e == 0) {
            width = nd;
            out.push_back(letter);
        } else if (nd <= 2) {
            width = 2;
            out.push_back(letter);
        } else if (nd == 3) {
            width = 3;
        } else {
            return false;
        }
        out.push_back(ex < 0 ? '-' : '+');
        out.append(static_cast<std::size_t>(width - nd), '0');
        out.append(buf, r.ptr);
        return true;
    }

    // Ew.d[Ee] and Dw.d with scale factor k (w == 0: unbounded, the leading zero kept).
    void edit_e(double x, int w, int d, int e, int k, char letter) {
        if (!std::isfinite(x)) return edit_special(x, w);
        TNW_CHECK(k > -d && k < d + 2, "scale factor out of range for E or D editing");
        bool neg = std::signbit(x);
        double ax = std::fabs(x);
        int nsig = k <= 0 ? d + k : d + 1;
        int p = sig_digits(ax, nsig, dig, scratch);
        int ex = ax == 0.0 ? 0 : p - k;
        field.clear();
        if (neg) field.push_back('-');
        std::size_t zero_at = std::string::npos;
        if (k <= 0) {
            zero_at = field.size();
            field += "0.";
            field.append(static_cast<std::size_t>(-k), '0');
            field += dig;
        } else {
            field.append(dig, 0, static_cast<std::size_t>(k));
            field.push_back('.');
            field.append(dig, static_cast<std::size_t>(k));
        }
        if (!exponent(field, ex, e, letter)) return stars(w);
        if (w > 0 && zero_at != std::string::npos && field.size() > static_cast<std::size_t>(w))
            field.erase(zero_at, 1);
        justify(w);
    }

    void edit_es(double x, int w, int d, int e) {
        if (!std::isfinite(x)) return edit_special(x, w);
        double ax = std::fabs(x);
        int p = sig_digits(ax, d + 1, dig, scratch);
        int ex = ax == 0.0 ? 0 : p - 1;
        field.clear();
        if (std::signbit(x)) field.push_back('-');
        field.push_back(dig[0]);
        field.push_back('.');
        field.append(dig, 1);
        if (!exponent(field, ex, e, 'E')) return stars(w);
        justify(w);
    }

    void edit_en(double x, int w, int d, int e) {
        if (!std::isfinite(x)) return edit_special(x, w);
        double ax = std::fabs(x);
        int nint = 1;
        int ex = 0;
        if (ax == 0.0) {
            dig.assign(static_cast<std::size_t>(d + 1), '0');
        } else {
            // The exponent of the unrounded value fixes how many digits stand before the point;
            // a carry to the next power of ten can move the value into the next group of three.
            int p = sig_digits(ax, 60, dig, scratch);
            int sci = p - 1;
            int ex3 = sci >= 0 ? sci / 3 * 3 : -((-sci + 2) / 3 * 3);
            nint = sci - ex3 + 1;
            int p2 = sig_digits(ax, nint + d, dig, scratch);
            if (p2 != p) {  // carried: the digits are 1000...
                sci = p2 - 1;
                ex3 = sci >= 0 ? sci / 3 * 3 : -((-sci + 2) / 3 * 3);
                nint = sci - ex3 + 1;
                dig.assign(1, '1');
                dig.append(static_cast<std::size_t>(nint - 1 + d), '0');
            }
            ex = ex3;
        }
        field.clear();
        if (std::signbit(x)) field.push_back('-');
        field.append(dig, 0, static_cast<std::size_t>(nint));
        field.push_back('.');
        field.append(dig, static_cast<std::size_t>(nint), static_cast<std::size_t>(d));
        if (!exponent(field, ex, e, 'E')) return stars(w);
        justify(w);
    }

    // Gw.d[Ee] and G0[.d] of a real: the F layout followed by blanks when the value rounded to d
    // significant digits lies in [0.1, 10^d), the E layout (with the scale factor) otherwise.
    void edit_g_real(double x, int w, int d, int e, int k, bool single) {
        if (w == 0 && d < 0) d = single ? 9 : 17;
        if (!std::isfinite(x)) return edit_special(x, w);
        TNW_CHECK(d > 0, "G editing of a real needs at least one digit");
        double ax = std::fabs(x);
        int s;  // decimal exponent of the rounded value
        if (ax == 0.0) {
            s = 1;
        } else {
            s = sig_digits(ax, d, dig, scratch);
        }
        if (s >= 0 && s <= d) {
            int n = e > 0 ? e + 2 : 4;
            if (w == 0) {
                edit_f(x, 0, d - s, 0, true);
            } else if (w - n < 1) {
                stars(w);
            } else {
                edit_f(x, w - n, d - s, 0, false);
                if (field[0] == '*')
                    stars(w);
                else
                    field.append(static_cast<std::size_t>(n), ' ');
            }
        } else {
            edit_e(x, w, d, w == 0 ? 0 : e, k, 'E');
        }
    }
};

[[noreturn]] void mismatch(const Format::Impl& f, Op op, FmtArg::Kind kind) {
    std::string msg = std::string("format ") + f.text + ": edit descriptor " + op_name(op) +
                      " cannot write " + kind_name(kind) + " value";
    TNW_CHECK(false, msg.c_str());
    __builtin_unreachable();
}

// The records being written: all of them in out, the current one from rec_start on, the next
// character going to column pos (0-based) of the current record.
struct Records {
    std::string out;
    std::size_t rec_start = 0;
    std::size_t pos = 0;

    void put(const std::string& t) {
        std::size_t len = out.size() - rec_start;
        if (pos > len) {
            out.append(pos - len, ' ');
            len = pos;
        }
        std::size_t at = rec_start + pos;
        std::size_t over = std::min(t.size(), len - pos);
        if (over > 0) out.replace(at, over, t, 0, over);
        if (over < t.size()) out.append(t, over, std::string::npos);
        pos += t.size();
    }
    void put(std::string_view t) {
        std::size_t len = out.size() - rec_start;
        if (pos == len) {
            out.append(t);
            pos += t.size();
        } else {
            put(std::string(t));
        }
    }
    void next_record() {
        out.push_back('\n');
        rec_start = out.size();
        pos = 0;
    }
};

void edit(const Format::Impl& f, const Item& it, const FmtArg& a, int k, Editor& ed) {
    using K = FmtArg::Kind;
    bool real = a.kind == K::real || a.kind == K::real4;
    switch (it.op) {
        case Op::a:
            if (a.kind != K::text) mismatch(f, it.op, a.kind);
            ed.edit_text(a.s, it.w);
            return;
        case Op::i:
            if (a.kind != K::integer) mismatch(f, it.op, a.kind);
            ed.edit_int(a.i, it.w, it.d);
            return;
        case Op::l:
            if (a.kind != K::logical) mismatch(f, it.op, a.kind);
            ed.edit_logical(a.l, it.w);
            return;
        case Op::f:
            if (!real) mismatch(f, it.op, a.kind);
            ed.edit_f(a.r, it.w, it.d, k, false);
            return;
        case Op::e:
        case Op::d:
            if (!real) mismatch(f, it.op, a.kind);
            ed.edit_e(a.r, it.w, it.d, it.e, k, it.op == Op::d ? 'D' : 'E');
            return;
        case Op::es:
            if (!real) mismatch(f, it.op, a.kind);
            ed.edit_es(a.r, it.w, it.d, it.e);
            return;
        case Op::en:
            if (!real) mismatch(f, it.op, a.kind);
            ed.edit_en(a.r, it.w, it.d, it.e);
            return;
        case Op::g:
            switch (a.kind) {
                case K::integer:
                    ed.edit_int(a.i, it.w, -1);
                    return;
                case K::logical:
                    ed.edit_logical(a.l, it.w == 0 ? 1 : it.w);
                    return;
                case K::text:
                    ed.edit_text(a.s, it.w == 0 ? -1 : it.w);
                    return;
                case K::real:
                case K::real4:
                    ed.edit_g_real(a.r, it.w, it.d, it.e, k, a.kind == K::real4);
                    return;
            }
            return;
        default:
            return;
    }
}

}  // namespace

Format::Format(std::string_view text) : impl_(std::make_unique<Impl>()) {
    Parser(text, *impl_).run();
}
Format::Format(const Format& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Format& Format::operator=(const Format& o) {
    if (this != &o) impl_ = std::make_unique<Impl>(*o.impl_);
    return *this;
}
Format::~Format() = default;

std::string Format::apply(std::span<const FmtArg> args) const {
    const Impl& f = *impl_;
    if (!args.empty() && !f.has_data) {
        std::string msg = "format " + f.text + " has no edit descriptor for its values";
        TNW_CHECK(false, msg.c_str());
    }
    Records rec;
    Editor ed;
    struct Open {
        int group;
        int left;
    };
    std::array<Open, max_depth + 1> stack{};
    int depth = 0;
    std::size_t next = 0;
    int k = 0;  // scale factor: kept to the end of the format, also across reversion
    int pc = 0;
    std::size_t at_revert = static_cast<std::size_t>(-1);  // items written when the format last resumed
    for (;;) {
        const Item& it = f.items[static_cast<std::size_t>(pc)];
        switch (it.op) {
            case Op::literal:
                rec.put(std::string_view(f.pool).substr(static_cast<std::size_t>(it.link),
                                                        static_cast<std::size_t>(it.len)));
                ++pc;
                break;
            case Op::group:
                stack[static_cast<std::size_t>(depth++)] = {pc, it.rep};
                ++pc;
                break;
            case Op::group_end: {
                Open& top = stack[static_cast<std::size_t>(depth - 1)];
                if (--top.left > 0) {
                    pc = top.group + 1;
                } else {
                    --depth;
                    ++pc;
                }
                break;
            }
            case Op::end:
                if (next >= args.size()) return std::move(rec.out);
                // A pass from the resumption point that wrote no value would repeat for ever.
                if (next == at_revert) {
                    std::string msg =
                        "format " + f.text + " resumes at a part with no edit descriptor for its values";
                    TNW_CHECK(false, msg.c_str());
                }
                at_revert = next;
                // Items remain: a new record, and the format resumes at its last top-level group.
                rec.next_record();
                pc = f.revert;
                depth = 0;
                break;
            case Op::slash:
                for (int r = 0; r < it.rep; ++r) rec.next_record();
                ++pc;
                break;
            case Op::colon:
                if (next >= args.size()) return std::move(rec.out);
                ++pc;
                break;
            case Op::x:
            case Op::tr:
                rec.pos += static_cast<std::size_t>(it.w);
                ++pc;
                break;
            case Op::t:
                rec.pos = static_cast<std::size_t>(it.w - 1);
                ++pc;
                break;
            case Op::tl:
                rec.pos =
                    rec.pos > static_cast<std::size_t>(it.w) ? rec.pos - static_cast<std::size_t>(it.w) : 0;
                ++pc;
                break;
            case Op::scale:
                k = it.w;
                ++pc;
                break;
            default:  // data edit descriptors
                for (int r = 0; r < it.rep; ++r) {
                    if (next >= args.size()) return std::move(rec.out);
                    edit(f, it, args[next++], k, ed);
                    rec.put(ed.field);
                }
                ++pc;
                break;
        }
    }
}

int write_formatted(int unit, const std::string& text) {
    return write_line(unit, text);
}

}  // namespace tnw::rt
