// The input of the fuzz targets that read several files: a sequence of entries, each a name length
// (one byte), the name, a content length (4 bytes, little-endian) and the content. A content
// length running past the end takes what is left. Names are kept to one plain file name (letters,
// digits, '.', '_', '-' and blanks, not starting with '.' or a blank: set names become file names),
// so that an input can only write inside the target's own folder. Used by the targets to unpack and by the
// seed writer of the tests to pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tnw::fuzzcontainer {

using Files = std::vector<std::pair<std::string, std::string>>;

inline bool plain_name(const std::string& n) {
    if (n.empty() || n[0] == '.' || n[0] == ' ') return false;
    for (char c : n) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-' || c == ' ';
        if (!ok) return false;
    }
    return true;
}

inline std::string pack(const Files& files) {
    std::string out;
    for (const auto& [name, content] : files) {
        out += static_cast<char>(name.size());
        out += name;
        const auto n = static_cast<std::uint32_t>(content.size());
        for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (8 * k)) & 0xff);
        out += content;
    }
    return out;
}

// Entries with a name that is not plain are skipped; a later entry of the same name replaces an
// earlier one.
inline Files unpack(const std::uint8_t* data, std::size_t size) {
    Files files;
    std::size_t p = 0;
    while (p < size) {
        const std::size_t nl = data[p++];
        if (nl > size - p) break;
        std::string name(reinterpret_cast<const char*>(data + p), nl);
        p += nl;
        std::uint32_t cl = 0;
        for (int k = 0; k < 4 && p < size; ++k) cl |= static_cast<std::uint32_t>(data[p++]) << (8 * k);
        const std::size_t take = cl > size - p ? size - p : cl;
        std::string content(reinterpret_cast<const char*>(data + p), take);
        p += take;
        if (!plain_name(name)) continue;
        bool replaced = false;
        for (auto& f : files)
            if (f.first == name) f.second = std::move(content), replaced = true;
        if (!replaced) files.emplace_back(std::move(name), std::move(content));
    }
    return files;
}

}  // namespace tnw::fuzzcontainer
