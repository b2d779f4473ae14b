// The time-series files of a run and their sizes at a restart write.
#include "velmora/output/seriesfiles.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"

namespace tnw::seriesfilesmod {

namespace {

std::vector<std::string> series_opened;
std::vector<std::pair<std::string, std::uintmax_t>> series_kept;
std::vector<std::string> series_held;
bool series_sizes_held = false;

}  // namespace

void noteseriesfile(std::string_view name) {
    const std::string file = rt::rtrim(name);
    for (const std::string& f : series_opened)
        if (f == file) return;
    series_opened.push_back(file);
}

std::vector<std::string> seriesfilesizelines() {
    if (series_sizes_held) return series_held;
    // The rows written so far are in the files before their sizes are taken.
    rt::flush_all();
    std::vector<std::string> lines;
    for (const std::string& f : series_opened) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(f, ec);
        if (!ec) lines.push_back(" " + std::to_string(size) + " " + f);
    }
    return lines;
}

void holdseriesfilesizes() {
    series_held = seriesfilesizelines();
    series_sizes_held = true;
}

bool keepseriesfilesizeline(std::string_view line) {
    const std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string_view::npos) return false;
    std::uintmax_t size = 0;
    const char* first = line.data() + a;
    const auto [end, ec] = std::from_chars(first, line.data() + line.size(), size);
    if (ec != std::errc() || end == first) return false;
    std::string_view rest = line.substr(static_cast<std::size_t>(end - line.data()));
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) return false;
    const std::size_t b = rest.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    series_kept.emplace_back(rt::rtrim(rest.substr(b)), size);
    return true;
}

void clearseriesfilesizes() {
    series_kept.clear();
}

void cutbackseriesfiles() {
    for (const auto& [name, size] : series_kept) {
        std::error_code ec;
        const std::uintmax_t now = std::filesystem::file_size(name, ec);
        if (ec || now <= size) continue;
        std::filesystem::resize_file(name, size, ec);
        if (ec)
            fatalerror("Failed to cut back file " + name +
                       " to its size at the restart write: " + ec.message());
    }
}

}  // namespace tnw::seriesfilesmod
