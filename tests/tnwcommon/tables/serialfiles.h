// Small helpers of the table tests: open a file of either form on a unit, count the records of a
// file, and turn a message into a death-test pattern.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rt/units.h"

namespace tabletest {

inline constexpr int kUnit = 41;

inline int open_unit(const std::string& file, tnw::rt::Form form, bool write, int unit = kUnit) {
    tnw::rt::OpenOptions o;
    o.status = write ? tnw::rt::OpenStatus::replace : tnw::rt::OpenStatus::old;
    o.form = form;
    return tnw::rt::open(unit, file, o);
}

inline std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Number of records of an unformatted sequential file, walking the length markers; -1 when the
// markers do not frame the file exactly.
inline int count_records(const std::string& file) {
    const std::string b = bytes_of(file);
    std::size_t pos = 0;
    int n = 0;
    while (pos < b.size()) {
        if (pos + 4 > b.size()) return -1;
        std::int32_t len = 0;
        std::memcpy(&len, b.data() + pos, 4);
        if (len < 0 || pos + 8 + static_cast<std::size_t>(len) > b.size()) return -1;
        std::int32_t tail = 0;
        std::memcpy(&tail, b.data() + pos + 4 + len, 4);
        if (tail != len) return -1;
        pos += 8 + static_cast<std::size_t>(len);
        ++n;
    }
    return n;
}

// Number of lines of a text file.
inline int count_lines(const std::string& file) {
    const std::string b = bytes_of(file);
    int n = 0;
    for (char c : b) n += c == '\n';
    if (!b.empty() && b.back() != '\n') ++n;
    return n;
}

inline int count_in(const std::string& file, tnw::rt::Form form) {
    return form == tnw::rt::Form::unformatted ? count_records(file) : count_lines(file);
}

// A message as a death-test pattern matched literally.
inline std::string literal(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) r += '\\';
        r += c;
    }
    return r;
}

inline const char* form_name(tnw::rt::Form f) {
    return f == tnw::rt::Form::unformatted ? "unformatted" : "formatted";
}

}  // namespace tabletest
