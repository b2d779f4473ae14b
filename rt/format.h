// Edit-descriptor formatting: a format text such as "(a,t30,1pe20.10e3)" is parsed once into a
// Format and applied to a list of values. Supported: A, Aw, Iw[.m], I0, Fw.d, Ew.d[Ee], ESw.d[Ee],
// ENw.d, Gw.d[Ee], G0[.d], Dw.d, Lw, nX, Tn, TLn, TRn, /, kP, repeat counts, nested groups,
// quoted literals, format reversion, and asterisk fill on overflow. Ties round to nearest even.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rt/array.h"

namespace tnw::rt {

// One value handed to a format. Reals remember whether they were single precision, which matters
// only for G0 and list-directed widths.
struct FmtArg {
    enum class Kind { integer, real, real4, logical, text } kind;
    std::int64_t i = 0;
    double r = 0.0;
    bool l = false;
    std::string_view s;
};

class Format {
  public:
    // Parses the format text; a malformed text is an internal error (rt::check).
    explicit Format(std::string_view text);
    Format(const Format&);
    Format& operator=(const Format&);
    ~Format();
    // Applies the format to the values and returns the text: records separated by '\n', no
    // trailing line end.
    std::string apply(std::span<const FmtArg> args) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

namespace detail {
inline void push_arg(std::vector<FmtArg>& v, bool x) {
    v.push_back({FmtArg::Kind::logical, 0, 0.0, x, {}});
}
inline void push_arg(std::vector<FmtArg>& v, double x) {
    v.push_back({FmtArg::Kind::real, 0, x, false, {}});
}
inline void push_arg(std::vector<FmtArg>& v, float x) {
    v.push_back({FmtArg::Kind::real4, 0, x, false, {}});
}
inline void push_arg(std::vector<FmtArg>& v, std::string_view x) {
    v.push_back({FmtArg::Kind::text, 0, 0.0, false, x});
}
inline void push_arg(std::vector<FmtArg>& v, const std::string& x) {
    push_arg(v, std::string_view(x));
}
inline void push_arg(std::vector<FmtArg>& v, const char* x) {
    push_arg(v, std::string_view(x));
}
inline void push_arg(std::vector<FmtArg>& v, char c) = delete;
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
         !std::is_same_v<T, char>) void push_arg(std::vector<FmtArg>& v, T x) {
    v.push_back({FmtArg::Kind::integer, static_cast<std::int64_t>(x), 0.0, false, {}});
}
template <class T>
void push_arg(std::vector<FmtArg>& v, const Array<T>& a) {
    for (const auto& x : a) push_arg(v, x);
}
template <class T>
void push_arg(std::vector<FmtArg>& v, const Array2<T>& a) {
    for (std::int64_t k = 0; k < a.size(); ++k) push_arg(v, a.data()[k]);
}
template <class T>
void push_arg(std::vector<FmtArg>& v, const std::vector<T>& a) {
    for (const auto& x : a) push_arg(v, x);
}
template <class T>
void push_arg(std::vector<FmtArg>& v, std::span<T> a) {
    for (const auto& x : a) push_arg(v, x);
}
}  // namespace detail

template <class... A>
std::string fmt(const Format& f, const A&... args) {
    std::vector<FmtArg> v;
    v.reserve(sizeof...(A));
    (detail::push_arg(v, args), ...);
    return f.apply(v);
}

// Formats with a format text parsed for this call (use a Format object in loops).
template <class... A>
std::string fmt(std::string_view format, const A&... args) {
    return fmt(Format(format), args...);
}

// Writes the formatted records to unit (each '\n' ends a line). Returns the I/O status.
int write_formatted(int unit, const std::string& text);
template <class... A>
int write_fmt(int unit, const Format& f, const A&... args) {
    return write_formatted(unit, fmt(f, args...));
}
template <class... A>
int write_fmt(int unit, std::string_view format, const A&... args) {
    return write_formatted(unit, fmt(Format(format), args...));
}

}  // namespace tnw::rt
