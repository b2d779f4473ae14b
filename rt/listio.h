// List-directed ("free-form") text: a reader that follows the list-directed rules and a writer
// with one fixed spacing.
//
// Reading: items are separated by blanks, commas or line ends; "/" ends the read leaving the
// remaining items unchanged; "r*c" repeats c r times and "r*" gives r null values; a null value
// leaves its item unchanged; strings may be quoted with ' or " (doubled quotes inside); logicals
// take T, F, .TRUE., .FALSE. (and anything beginning with them); reals take E, D or no exponent
// letter; one read may span lines and ignores the rest of its last line.
//
// Writing: the items of one write form one record beginning with a blank; see listio.cpp for the
// widths of each kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rt/array.h"

namespace tnw::rt {

// A destination of a list-directed read.
struct ListItem {
    enum class Kind { i4, i8, r4, r8, logical, text } kind;
    void* p;
};

namespace detail {
inline void push_item(std::vector<ListItem>& v, int& x) {
    v.push_back({ListItem::Kind::i4, &x});
}
inline void push_item(std::vector<ListItem>& v, std::int64_t& x) {
    v.push_back({ListItem::Kind::i8, &x});
}
inline void push_item(std::vector<ListItem>& v, float& x) {
    v.push_back({ListItem::Kind::r4, &x});
}
inline void push_item(std::vector<ListItem>& v, double& x) {
    v.push_back({ListItem::Kind::r8, &x});
}
inline void push_item(std::vector<ListItem>& v, bool& x) {
    v.push_back({ListItem::Kind::logical, &x});
}
inline void push_item(std::vector<ListItem>& v, std::string& x) {
    v.push_back({ListItem::Kind::text, &x});
}
template <class T>
void push_item(std::vector<ListItem>& v, Array<T>& a) {
    for (auto& x : a) push_item(v, x);
}
template <class T>
void push_item(std::vector<ListItem>& v, Array2<T>& a) {
    for (std::int64_t k = 0; k < a.size(); ++k) push_item(v, a.data()[k]);
}
template <class T>
void push_item(std::vector<ListItem>& v, std::vector<T>& a) {
    for (auto& x : a) push_item(v, x);
}
template <class T>
void push_item(std::vector<ListItem>& v, std::span<T> a) {
    for (auto& x : a) push_item(v, x);
}
}  // namespace detail

// Reads the items from unit, taking as many lines as needed. Returns the I/O status (-1 at end of
// file before every item was read, 59 for a value that does not fit its item).
int read_list(int unit, std::span<const ListItem> items);
// The same from a text (an internal read); line ends inside the text separate items.
int read_list_text(std::string_view text, std::span<const ListItem> items);

template <class... A>
int read_list(int unit, A&... items) {
    std::vector<ListItem> v;
    (detail::push_item(v, items), ...);
    return read_list(unit, std::span<const ListItem>(v));
}
template <class... A>
int read_list_text(std::string_view text, A&... items) {
    std::vector<ListItem> v;
    (detail::push_item(v, items), ...);
    return read_list_text(text, std::span<const ListItem>(v));
}

}  // namespace tnw::rt

#include "rt/format.h"

namespace tnw::rt {

// The text of one list-directed write (records separated by '\n', no trailing line end).
std::string list_text(std::span<const FmtArg> args);
template <class... A>
std::string list_text(const A&... args) {
    std::vector<FmtArg> v;
    (detail::push_arg(v, args), ...);
    return list_text(std::span<const FmtArg>(v));
}
template <class... A>
int write_list(int unit, const A&... args) {
    return write_formatted(unit, list_text(args...));
}

}  // namespace tnw::rt
