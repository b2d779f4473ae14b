// The numbered result files an earlier run left in the folder, found by the numbers this run wrote.
#include "velmora/output/earlierrunfiles.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::earlierrunfilesmod {

namespace {

namespace fs = std::filesystem;

// The file names start with this while the run notes its files.
std::string g_start;
// Shorter digit runs are not taken for output numbers.
int g_min_digits = 1;
// Stem and tail (joined by a line end, which no file name holds) -> highest number written.
std::map<std::string, std::uint64_t> g_highest;

// An empty string is refused, so a name ending in a dot carries no number.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tail is part of the key, so "0003" and "0003.csv" behind one stem are counted apart.
std::string key(const NumberedName& n) {
    return n.stem + '\n' + n.tail;
}

// The number's value; false past 18 digits, which no output counter reaches.
bool value(const std::string& digits, std::uint64_t& v) {
    // Eighteen digits stay below the 64-bit limit, so stoull cannot throw for range.
    if (digits.size() > 18) return false;
    v = std::stoull(digits);
    return true;
}

// A file behind the run's prefix whose name carries a number.
bool numbered(std::string_view name, NumberedName& n) {
    // The stem must add something to the prefix: with g_start "ao.", the name "ao.0007" is
    // refused.
    return name.starts_with(g_start) && splitnumberedname(name, g_min_digits, n) &&
           n.stem.size() > g_start.size();
}

// Called for each file opened for writing. A new key starts at zero, and max keeps the entry from
// falling when a lower number is opened later.
void note(const std::string& file) {
    NumberedName n;
    std::uint64_t v = 0;
    if (!numbered(file, n) || !value(n.digits, v)) return;
    std::uint64_t& highest = g_highest[key(n)];
    highest = std::max(highest, v);
}

}  // namespace

// Tries the number at the end of the name first, then before an extension; parts is left untouched
// on failure.
bool splitnumberedname(std::string_view name, int min_digits, NumberedName& parts) {
    const auto split = [&](std::string_view head, std::string_view tail) {
        const std::size_t dot = head.rfind('.');
        if (dot == std::string_view::npos) return false;
        const std::string_view digits = head.substr(dot + 1);
        if (!all_digits(digits) || static_cast<int>(digits.size()) < std::max(min_digits, 1)) return false;
        parts = {std::string(head.substr(0, dot + 1)), std::string(digits), std::string(tail)};
        return true;
    };
    if (split(name, {})) return true;
    // A number before an extension of letters ("0003.csv").
    const std::size_t ext = name.rfind('.');
    if (ext == std::string_view::npos || ext + 1 == name.size()) return false;
    const std::string_view tail = name.substr(ext);
    // A slash means the last dot belongs to a folder. A tail of digits was already refused as too
    // short: with four digits required, "ao.head.0003.12" must not pass as number 3 with tail
    // ".12".
    if (tail.find('/') != std::string_view::npos || all_digits(tail.substr(1))) return false;
    return split(name.substr(0, ext), tail);
}

// Must run once the prefix and index width are set and before the first output is opened, since
// files opened earlier go unnoted.
void notenumberedfiles() {
    g_start = rt::rtrim(vr_data::prefix) + "o.";
    g_min_digits = vr_data::outputtimeindexwidth;
    g_highest.clear();
    rt::set_open_for_writing_listener(&note);
}

std::vector<std::string> earlierrunfiles() {
    rt::set_open_for_writing_listener(nullptr);
    std::set<std::string> folders;
    for (const auto& [k, highest] : g_highest)
        folders.insert(fs::path(k.substr(0, k.find('\n'))).parent_path());
    std::vector<std::string> left;
    for (const std::string& folder : folders) {
        // Error codes replace exceptions here: a folder that cannot be read is skipped, and a
        // failing step ends that folder's scan.
        std::error_code ec;
        for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
             !ec && it != end; it.increment(ec)) {
            // Kept apart from ec so that one entry of unreadable type is passed over without
            // ending the loop.
            std::error_code type_ec;
            if (!it->is_regular_file(type_ec)) continue;
            // Rebuilt in the form the run used when writing, without a leading "./", or neither
            // the prefix nor the key would match.
            const std::string name = folder.empty() ? it->path().filename().string()
                                                    : (fs::path(folder) / it->path().filename()).string();
            NumberedName n;
            std::uint64_t v = 0;
            if (!numbered(name, n) || !value(n.digits, v)) continue;
            const auto h = g_highest.find(key(n));
            // With 5 as the highest written, 0006 is left over and 0005 is the run's own. Stems
            // this run never wrote are ignored.
            if (h != g_highest.end() && v > h->second) left.push_back(name);
        }
    }
    // Directory order is unspecified; sorting makes the warning repeatable.
    std::sort(left.begin(), left.end());
    g_highest.clear();
    return left;
}

void warnearlierrunfiles() {
    // An empty start means that noting never began. It is cleared only after the search, which
    // still needs it, and a second call then does nothing.
    if (g_start.empty()) return;
    const std::vector<std::string> left = earlierrunfiles();
    g_start.clear();
    if (left.empty()) return;
    constexpr std::size_t named = 4;
    std::string list;
    // Six files give four names and " and 2 more".
    for (std::size_t i = 0; i < std::min(left.size(), named); ++i) list += (i ? ", " : "") + left[i];
    if (left.size() > named) list += " and " + std::to_string(left.size() - named) + " more";
    const std::string count =
        left.size() == 1 ? "1 result file" : std::to_string(left.size()) + " result files";
    warningmsg(count + " of an earlier run " + (left.size() == 1 ? "is" : "are") +
               " left in the folder, numbered beyond this run's last output:\n" + list +
               ".\nThey are not this run's results and not in its catalogue; remove them, or run in a\n"
               "folder of its own.");
}

}  // namespace tnw::earlierrunfilesmod
