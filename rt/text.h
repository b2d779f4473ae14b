// Conversions at the boundary between trimmed texts and fixed-length character items.
#pragma once

#include <string>
#include <string_view>

namespace tnw::rt {

// s cut or padded with blanks to exactly n characters.
inline std::string padded(std::string_view s, std::size_t n) {
    std::string r(s.substr(0, n));
    r.resize(n, ' ');
    return r;
}

// s without its trailing blanks.
inline std::string rtrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

}  // namespace tnw::rt
