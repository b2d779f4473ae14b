// The time-series files of a run and their sizes at a restart write.
#include "velmora/output/seriesfiles.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"

namespace tnw::seriesfilesmod {

namespace {

// One size read from the restart info file: the file, its size and the line as given.
struct Kept {
    std::string name;
    std::uintmax_t size = 0;
    std::string line;
};

std::vector<std::string> series_opened;
std::vector<Kept> series_kept;
std::string series_info;
std::vector<std::string> series_held;
bool series_sizes_held = false;

// The text without its leading and trailing blanks and tabs.
std::string trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(" \t\r") - a + 1));
}

// A steady-state result's row carries the time 1e20: it is no time of the transient run.
constexpr double steady_time_mark = 1.0e19;

// A name of a file directly in a folder: no separator, not the folder or its parent.
bool plain_name(std::string_view name) {
    return !name.empty() && name.find_first_of("/\\") == std::string_view::npos && name != "." &&
           name != "..";
}

// A name of a file in the run's folder: the working folder, or the folder the model's prefix
// names ("batch.pfx" may give the prefix behind a folder, and the run's files then lie there).
bool in_run_folder(const std::string& name) {
    if (plain_name(name)) return true;
    const std::string prefix = rt::rtrim(vr_data::prefix);
    const std::size_t slash = prefix.find_last_of('/');
    if (slash == std::string::npos) return false;
    const std::string folder = prefix.substr(0, slash + 1);
    return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
           plain_name(std::string_view(name).substr(folder.size()));
}

// The start of a message about the kept line k of the info file.
std::string entry_where(const Kept& k) {
    return "The line \"" + k.line + "\" of __series_file_size in restart info file " + series_info + " ";
}

[[noreturn]] void misfit(const Kept& k, const std::string& what) {
    input_error("File " + k.name + " does not fit the line \"" + k.line + "\" of __series_file_size" +
                " in restart info file " + series_info + " that names it: " + what +
                ". The run it continues recorded the file's size when it wrote the pair; restore the "
                "file as that run left it, or set __Simulation_Restart in parallelindx.dat to 1 to run "
                "afresh.");
}

std::string time_text(double t) {
    return trimmed(rt::fmt("(es23.15e3)", t));
}

bool keyword_at(std::string_view line, std::string_view word) {
    const std::size_t p = line.find_first_not_of(" \t");
    return p != std::string_view::npos && line.size() - p >= word.size() &&
           stringhelpersmod::tolowercopy(line.substr(p, word.size())) == word;
}

// The time a line of a series file carries, with the text it is read from: the solution time of
// a zone line, or the leading number of a data row when the rows begin with their time.
struct RowTime {
    double value = 0.0;
    std::string text;
};

std::optional<RowTime> zone_time(const std::string& line) {
    const std::string lower = stringhelpersmod::tolowercopy(line);
    const std::size_t k = lower.find("solutiontime");
    const std::size_t eq = k == std::string::npos ? k : line.find('=', k + 12);
    if (eq == std::string::npos) return std::nullopt;
    RowTime t;
    t.text = line.substr(eq + 1);
    int status = 0;
    stringhelpersmod::str2r8(t.text, t.value, &status);
    if (status != 0) return std::nullopt;
    return t;
}

std::optional<RowTime> leading_time(const std::string& line) {
    const std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) return std::nullopt;
    const char c = line[p];
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
    RowTime t;
    t.text = line;
    int status = 0;
    stringhelpersmod::str2r8(line, t.value, &status);
    if (status != 0 || t.value != t.value || t.value >= steady_time_mark) return std::nullopt;
    return t;
}

// Whether the line, without its leading blanks, begins with the keyword (in any case) and an
// equals sign, blanks between them allowed: a plot file's title or variables line.
bool keyword_line(std::string_view line, std::string_view word) {
    if (!keyword_at(line, word)) return false;
    const std::size_t p = line.find_first_not_of(" \t", line.find_first_not_of(" \t") + word.size());
    return p != std::string_view::npos && line[p] == '=';
}

// Whether the line is one or more quoted names separated by commas or blanks.
bool quoted_names(std::string_view line) {
    bool any = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || (c == ',' && any)) {
            ++i;
            continue;
        }
        if (c != '"') return false;
        const std::size_t e = line.find('"', i + 1);
        if (e == std::string_view::npos) return false;
        any = true;
        i = e + 1;
    }
    return any;
}

// Whether the file begins as the series files of this program do: after any comment lines ("#"),
// with a plot file's title or variables line, a line of quoted column names, or a CSV header whose
// first column is the time, in plain text. The model's input files, binary or text, and the run's
// control, restart and listing files begin otherwise.
bool begins_as_series(std::istream& in) {
    constexpr std::size_t most = 64 * 1024;
    std::string head(most, '\0');
    in.read(head.data(), static_cast<std::streamsize>(most));
    head.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0);
    for (std::size_t at = 0;;) {
        std::size_t end = head.find('\n', at);
        // A line longer than what was read is judged by its start.
        if (end == std::string::npos) {
            if (head.size() < most || at >= head.size()) return false;
            end = head.size();
        }
        std::string_view line(head.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Text: no control character but the tab (names in titles may hold any other byte).
        for (const char c : line)
            if (c != '\t' && static_cast<unsigned char>(c) < ' ') return false;
        if (!line.empty() && line.front() == '#') continue;
        const std::size_t comma = line.find(',');
        return keyword_line(line, "title") || keyword_line(line, "variables") || quoted_names(line) ||
               (comma != std::string_view::npos &&
                stringhelpersmod::tolowercopy(trimmed(line.substr(0, comma))) == "time");
    }
}

// Checks one file against its kept size: see checkseriesfiles.
void check_one(const Kept& k, double restart_time) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(k.name, ec)) misfit(k, "the file is missing or not a plain file");
    const std::uintmax_t now = std::filesystem::file_size(k.name, ec);
    if (ec) misfit(k, "its size cannot be read: " + ec.message());
    const std::string sizes = std::to_string(k.size) + " bytes recorded";
    if (now < k.size)
        misfit(k, "it holds " + std::to_string(now) + " bytes, fewer than the " + sizes +
                      ": rows the run wrote are gone");
    std::ifstream in(k.name, std::ios::binary);
    if (!in) misfit(k, "the file cannot be read");
    if (!begins_as_series(in))
        input_error(entry_where(k) + "names " + k.name +
                    ", which does not begin as a series file of this program does (a plot file's title "
                    "or variables line, a line of quoted column names or a CSV header beginning with the "
                    "time): a continued run cuts back only the series files it writes.");
    if (k.size == 0) misfit(k, "a size of 0 bytes cuts off the file's header and every row");
    char last = 0;
    in.seekg(static_cast<std::streamoff>(k.size - 1));
    if (!in.get(last) || last != '\n')
        misfit(k, "the " + sizes + " end inside a line of the file, which holds " + std::to_string(now) +
                      " bytes");
    in.seekg(0);

    // The rows begin with their time where the variables line, or a CSV file's first line, begins
    // with it (a steady flow's observation well has one row of the heads, without a time); a file
    // whose zones carry their solution time has its times on the zone lines. A row without a time
    // is no later than any.
    const bool csv =
        k.name.size() > 4 && stringhelpersmod::tolowercopy(k.name.substr(k.name.size() - 4)) == ".csv";
    bool timed = false, zones = false, first = true;
    std::optional<RowTime> last_kept;
    std::uintmax_t at = 0;
    for (std::string line; std::getline(in, line); first = false) {
        const std::uintmax_t begins = at;
        at += line.size() + 1;
        if (in.eof()) break;  // a last line without its end: cut away whole
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::optional<RowTime> t;
        if (first && csv) {
            const std::size_t comma = line.find(',');
            std::string head = trimmed(line.substr(0, comma));
            if (head.size() >= 2 && head.front() == '"' && head.back() == '"')
                head = head.substr(1, head.size() - 2);
            timed = stringhelpersmod::tolowercopy(head) == "time";
        } else if (keyword_at(line, "variables")) {
            timed = variablesbeginwithtime(line);
        } else if (keyword_at(line, "zone")) {
            t = zone_time(line);
            if (t) zones = true;
        } else if (timed && !zones) {
            t = leading_time(line);
        }
        if (!t) continue;
        if (begins < k.size) {
            last_kept = t;
        } else if (!laterthantime(t->value, t->text, restart_time)) {
            misfit(k, "a row of time " + time_text(t->value) + " after the " + sizes +
                          " is not later than the restart time " + time_text(restart_time));
        }
    }
    if (last_kept && laterthantime(last_kept->value, last_kept->text, restart_time))
        misfit(k, "its last row within the " + sizes + " is of time " + time_text(last_kept->value) +
                      ", later than the restart time " + time_text(restart_time));
}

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

bool keepseriesfilesizeline(std::string_view line, std::string_view infofile) {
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
    Kept k{rt::rtrim(rest.substr(b)), size, trimmed(line)};
    series_info = std::string(infofile);
    const std::string where = entry_where(k);
    if (!in_run_folder(k.name))
        input_error(where +
                    "names a file outside the run's folder: a continued run cuts back only the "
                    "series files it writes there.");
    for (const Kept& other : series_kept)
        if (other.name == k.name) input_error(where + "names " + k.name + " a second time.");
    series_kept.push_back(std::move(k));
    return true;
}

void clearseriesfilesizes() {
    series_kept.clear();
}

void checkseriesfiles(double restart_time) {
    for (const Kept& k : series_kept) check_one(k, restart_time);
}

bool cutbacktorecord(std::string_view name) {
    const std::string file = rt::rtrim(name);
    for (const Kept& k : series_kept) {
        if (k.name != file) continue;
        std::error_code ec;
        const std::uintmax_t now = std::filesystem::file_size(file, ec);
        if (!ec && now > k.size) std::filesystem::resize_file(file, k.size, ec);
        if (ec)
            fatalerror("Failed to cut back file " + file +
                       " to its size at the restart write: " + ec.message());
        return true;
    }
    return false;
}

bool variablesbeginwithtime(std::string_view line) {
    const std::size_t q = line.find('"');
    if (q == std::string_view::npos) return true;
    const std::size_t e = line.find('"', q + 1);
    return stringhelpersmod::tolowercopy(
               trimmed(line.substr(q + 1, e == std::string_view::npos ? e : e - q - 1))) == "time";
}

}  // namespace tnw::seriesfilesmod
