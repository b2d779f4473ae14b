// List-directed reading and writing.
//
// Reading walks the input one value at a time. A value is a token up to the next blank, comma,
// slash or line end (or a quoted string, which may continue over line ends), optionally with a
// repeat count "r*". The separator after a value is taken lazily, when the next value is wanted,
// so that a read that has all its items never touches the following line.
//
// Writing: a record begins with a blank; integers take 12 columns (21 when the value needs more
// than 32 bits), logicals 2, double reals 26 and single reals 17 (G layout with 17 or 9 significant
// digits, E layout with one digit before the point outside [0.1, 10^d)); a text is written as it
// stands, preceded by one blank when it follows a value that is not a text.
#include "rt/listio.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "rt/units.h"

namespace tnw::rt {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool ends_value(char c) {
    return is_blank(c) || c == ',' || c == '/';
}

// The source of lines: a unit or an internal text.
class LineSource {
  public:
    explicit LineSource(int unit) : unit_(unit) {}
    explicit LineSource(std::string_view text) : text_(text), internal_(true) {}

    // Next line into line; -1 at the end, another positive status on failure.
    int next(std::string& line) {
        if (!internal_) return read_line(unit_, line);
        if (done_) return iostat::end_of_file;
        std::size_t e = text_.find('\n', pos_);
        if (e == std::string_view::npos) {
            line.assign(text_.substr(pos_));
            done_ = true;
        } else {
            line.assign(text_.substr(pos_, e - pos_));
            pos_ = e + 1;
        }
        return iostat::ok;
    }

  private:
    int unit_ = 0;
    std::string_view text_;
    std::size_t pos_ = 0;
    bool internal_ = false;
    bool done_ = false;
};

// One value of the input: null, or its text (quoted texts without their quotes).
struct Value {
    bool null = true;
    bool quoted = false;
    std::string text;
};

class Reader {
  public:
    explicit Reader(LineSource& src) : src_(src) {}

    // Reads every item; returns the I/O status.
    int run(std::span<const ListItem> items) {
        for (const ListItem& item : items) {
            if (repeat_left_ == 0) {
                int st = next_value();
                if (st != iostat::ok) return st;
                if (slash_) return iostat::ok;
            }
            --repeat_left_;
            if (!value_.null && !assign(item, value_)) return iostat::bad_list_input;
        }
        return iostat::ok;
    }

  private:
    bool load_line() {
        if (eof_) return false;
        int st = src_.next(line_);
        if (st != iostat::ok) {
            eof_ = true;
            status_ = st;
            return false;
        }
        pos_ = 0;
        have_line_ = true;
        return true;
    }

    // Finds the next value and leaves it in value_ with its repeat count in repeat_left_, or sets
    // slash_. Returns -1 when the input ends first.
    int next_value() {
        for (;;) {
            if (!have_line_ || pos_ >= line_.size()) {
                if (have_line_ && pos_ >= line_.size()) have_line_ = false;
                if (!load_line()) return status_;
                continue;
            }
            char c = line_[pos_];
            if (is_blank(c)) {
                ++pos_;
                continue;
            }
            if (c == ',') {
                ++pos_;
                if (need_sep_) {
                    need_sep_ = false;  // the separator after the previous value
                    continue;
                }
                value_ = Value{};  // two separators in a row: a null value
                repeat_left_ = 1;
                return iostat::ok;
            }
            if (c == '/') {
                slash_ = true;
                return iostat::ok;
            }
            return read_token();
        }
    }

    int read_token() {
        need_sep_ = true;
        repeat_left_ = 1;
        value_ = Value{};
        // A repeat count: digits followed by '*'.
        std::size_t p = pos_;
        while (p < line_.size() && line_[p] >= '0' && line_[p] <= '9') ++p;
        if (p > pos_ && p < line_.size() && line_[p] == '*') {
            std::string digits = line_.substr(pos_, p - pos_);
            errno = 0;
            long long r = std::strtoll(digits.c_str(), nullptr, 10);
            if (errno != 0 || r <= 0 || r > std::numeric_limits<int>::max()) return iostat::bad_list_input;
            repeat_left_ = static_cast<int>(r);
            pos_ = p + 1;
            if (pos_ >= line_.size() || ends_value(line_[pos_])) return iostat::ok;  // r nulls
        }
        char c = line_[pos_];
        if (c == '\'' || c == '"') return read_quoted(c);
        std::size_t e = pos_;
        while (e < line_.size() && !ends_value(line_[e])) ++e;
        value_.null = false;
        value_.text = line_.substr(pos_, e - pos_);
        pos_ = e;
        return iostat::ok;
    }

    // A quoted text; a doubled quote stands for one, and the text may go on over line ends.
    int read_quoted(char q) {
        ++pos_;
        std::string text;
        for (;;) {
            if (pos_ >= line_.size()) {
                have_line_ = false;
                if (!load_line()) return status_;
                continue;
            }
            char c = line_[pos_++];
            if (c == q) {
                if (pos_ < line_.size() && line_[pos_] == q) {
                    text.push_back(q);
                    ++pos_;
                    continue;
                }
                break;
            }
            text.push_back(c);
        }
        // The closing quote ends the value: anything but a separator straight after it is an
        // input error, not the start of another value.
        if (pos_ < line_.size() && !ends_value(line_[pos_])) return iostat::bad_list_input;
        value_.null = false;
        value_.quoted = true;
        value_.text = std::move(text);
        return iostat::ok;
    }

    static bool assign(const ListItem& item, const Value& v) {
        using K = ListItem::Kind;
        if (item.kind == K::text) {
            *static_cast<std::string*>(item.p) = v.text;
            return true;
        }
        if (v.quoted) return false;
        switch (item.kind) {
            case K::i4: {
                auto x = parse_int(v.text);
                if (!x || *x < std::numeric_limits<int>::min() || *x > std::numeric_limits<int>::max())
                    return false;
                *static_cast<int*>(item.p) = static_cast<int>(*x);
                return true;
            }
            case K::i8: {
                auto x = parse_int(v.text);
                if (!x) return false;
                *static_cast<std::int64_t*>(item.p) = *x;
                return true;
            }
            case K::r4: {
                std::string t;
                if (!real_text(v.text, t)) return false;
                *static_cast<float*>(item.p) = std::strtof(t.c_str(), nullptr);
                return true;
            }
            case K::r8: {
                std::string t;
                if (!real_text(v.text, t)) return false;
                *static_cast<double*>(item.p) = std::strtod(t.c_str(), nullptr);
                return true;
            }
            case K::logical: {
                std::size_t i = 0;
                if (i < v.text.size() && v.text[i] == '.') ++i;
                if (i >= v.text.size()) return false;
                char c = v.text[i];
                if (c == 'T' || c == 't') {
                    *static_cast<bool*>(item.p) = true;
                    return true;
                }
                if (c == 'F' || c == 'f') {
                    *static_cast<bool*>(item.p) = false;
                    return true;
                }
                return false;
            }
            case K::text:
                break;
        }
        return false;
    }

    // [sign] digits, nothing else; nullopt when malformed or beyond 64 bits.
    static std::optional<std::int64_t> parse_int(const std::string& s) {
        std::size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == s.size()) return std::nullopt;
        for (std::size_t j = i; j < s.size(); ++j)
            if (s[j] < '0' || s[j] > '9') return std::nullopt;
        errno = 0;
        long long x = std::strtoll(s.c_str(), nullptr, 10);
        if (errno == ERANGE) return std::nullopt;
        return static_cast<std::int64_t>(x);
    }

    // Checks a real constant ([sign] digits [. digits] [exponent], an exponent being a letter E, D
    // or Q with an optional sign, or a sign alone, followed by digits; or Inf, Infinity, NaN) and
    // rewrites it in the form strtod takes. Returns false when malformed.
    static bool real_text(const std::string& s, std::string& out) {
        out.clear();
        std::size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
        std::string rest;
        for (std::size_t j = i; j < s.size(); ++j)
            rest.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[j]))));
        if (rest == "inf" || rest == "infinity" || rest == "nan") {
            out += rest;
            return true;
        }
        int mant = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            out.push_back(s[i++]);
            ++mant;
        }
        if (i < s.size() && s[i] == '.') {
            out.push_back(s[i++]);
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
                out.push_back(s[i++]);
                ++mant;
            }
        }
        if (mant == 0) return false;
        if (i == s.size()) return true;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        if (c == 'e' || c == 'd' || c == 'q')
            ++i;
        else if (c != '+' && c != '-')
            return false;
        out.push_back('e');
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
        int ndig = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            out.push_back(s[i++]);
            ++ndig;
        }
        return ndig > 0 && i == s.size();
    }

    LineSource& src_;
    std::string line_;
    std::size_t pos_ = 0;
    bool have_line_ = false;
    bool eof_ = false;
    int status_ = iostat::end_of_file;
    bool need_sep_ = false;
    bool slash_ = false;
    int repeat_left_ = 0;
    Value value_;
};

}  // namespace

int read_list(int unit, std::span<const ListItem> items) {
    LineSource src(unit);
    return Reader(src).run(items);
}

int read_list_text(std::string_view text, std::span<const ListItem> items) {
    LineSource src(text);
    return Reader(src).run(items);
}

std::string list_text(std::span<const FmtArg> args) {
    static const Format int4("(i12)");
    static const Format int8("(i21)");
    static const Format logical("(l2)");
    static const Format g8("(g26.17e3)");
    static const Format e8("(1pe26.16e3)");
    static const Format g4("(g17.9e2)");
    static const Format e4("(1pe17.8e2)");
    using K = FmtArg::Kind;
    std::string out = " ";
    bool prev_text = true;  // the record's leading blank already separates a first text
    for (const FmtArg& a : args) {
        std::span<const FmtArg> one(&a, 1);
        switch (a.kind) {
            case K::text:
                if (!prev_text) out.push_back(' ');
                out.append(a.s);
                break;
            case K::integer:
                out +=
                    (a.i >= std::numeric_limits<int>::min() && a.i <= std::numeric_limits<int>::max() ? int4
                                                                                                      : int8)
                        .apply(one);
                break;
            case K::logical:
                out += logical.apply(one);
                break;
            case K::real:
            case K::real4: {
                bool single = a.kind == K::real4;
                std::string f = (single ? g4 : g8).apply(one);
                if (std::isfinite(a.r) && f.find('E') != std::string::npos) f = (single ? e4 : e8).apply(one);
                out += f;
                break;
            }
        }
        prev_text = a.kind == K::text;
    }
    // Numbers and logicals bring their own leading blanks.
    if (!args.empty() && args.front().kind != K::text) out.erase(0, 1);
    return out;
}

}  // namespace tnw::rt
