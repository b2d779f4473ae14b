// The output-file catalogue: registration lines, and the removal of files the system refused.
#include "tnwcommon/outputfiles/outfiletrackermod.h"

#include <algorithm>
#include <fstream>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::outfiletrackermod {

std::string plotzone2str(int zonetype) {
    switch (zonetype) {
        case plot_zone_ordered:
            return "ordered";
        case plot_zone_fem:
            return "fem";
        default:
            return "plot_zone_type_unknown";
    }
}

std::string tecdata2str(int datapacking) {
    switch (datapacking) {
        case plot_data_point:
            return "point";
        case plot_data_block:
            return "block";
        default:
            return "plot_data_packing_unknown";
    }
}

std::string varloc2str(int location) {
    switch (location) {
        case var_location_nodal:
            return "nodal";
        case var_location_cell:
            return "cell-centered";
        default:
            return "var_location_unknown";
    }
}

std::string getunitstr(std::string_view units) {
    std::string u = rt::rtrim(stringhelpersmod::trimfullcopy1(units, "()"));
    if (u == "-") return {};
    return u;
}

namespace {

// The catalogue open now, told of every file whose output fails.
OutFileTracker* g_open = nullptr;

void drop_failed(const std::string& file) {
    if (g_open) g_open->dropfile(file);
}

}  // namespace

OutFileTracker::~OutFileTracker() {
    if (g_open == this) {
        rt::set_write_failure_listener(nullptr);
        g_open = nullptr;
    }
}

void OutFileTracker::init(std::string_view name, std::optional<bool> append) {
    bool appending = append.value_or(false);
    destroy();
    filename = rt::rtrim(name);
    if (appending) appending = rt::file_exists(filename);
    unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.form = rt::Form::formatted;
    opt.access = rt::Access::sequential;
    opt.action = rt::Action::write;
    if (appending) {
        opt.status = rt::OpenStatus::old;
        opt.position = rt::Position::append;
    } else {
        // The lines of this run replace whatever an earlier run left.
        opt.status = rt::OpenStatus::replace;
        opt.position = rt::Position::rewind;
    }
    checkfileopen(rt::open(unit, filename, opt), filename);
    durable_ = rt::tell(unit);
    g_open = this;
    rt::set_write_failure_listener(&drop_failed);
}

namespace {

// The file a catalogue line names: the text before its kind field.
std::string named_file(const std::string& line) {
    for (const char* kind : {",plot ascii,", ",binary,"}) {
        const std::size_t at = line.find(kind);
        if (at != std::string::npos) return line.substr(0, at);
    }
    return {};
}

}  // namespace

void OutFileTracker::initcontinued(std::string_view name) {
    std::vector<std::string> earlier;
    {
        std::ifstream in{std::string(rt::rtrim(name))};
        for (std::string line; std::getline(in, line);) {
            const std::string file = named_file(line);
            if (!file.empty() && file != rt::rtrim(name) && rt::file_exists(file)) earlier.push_back(line);
        }
    }
    init(name);
    for (const std::string& line : earlier) {
        putline(named_file(line), line);
        entries_.back().earlier = true;
    }
    earlier_left_ = earlier.size();
}

void OutFileTracker::destroy() {
    if (g_open == this) {
        rt::set_write_failure_listener(nullptr);
        g_open = nullptr;
    }
    if (unit != 0) newfileunitmod::freeunit(unit);
    unit = 0;
    filename.clear();
    entries_.clear();
    earlier_left_ = 0;
}

void OutFileTracker::dropfile(const std::string& file) {
    const std::string name = rt::rtrim(file);
    if (unit <= 0 || rt::file_name(unit) != filename) return;
    if (name == filename) {
        // A line that did not get out whole is cut off (the layer dropped what it held).
        rt::seek(unit, durable_);
        rt::endfile(unit);
        return;
    }
    auto first =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.file == name; });
    if (first == entries_.end()) return;
    // The lines from the first one naming the file are written again over their old place,
    // without those naming it, and the catalogue is cut after them. On a full device this
    // rewrites bytes the file holds already and takes no new room.
    std::int64_t at = first->offset;
    rt::seek(unit, at);
    std::vector<Entry> kept(entries_.begin(), first);
    for (auto e = first; e != entries_.end(); ++e) {
        if (e->file == name) continue;
        e->offset = at;
        rt::write_line(unit, e->line);
        at = rt::tell(unit);
        kept.push_back(std::move(*e));
    }
    rt::endfile(unit);
    if (rt::flush(unit) == 0) durable_ = rt::tell(unit);
    entries_ = std::move(kept);
}

void OutFileTracker::addplotfile(std::string_view name, int zonetype, int datapacking) {
    if (unit <= 0) return;
    writeline(rt::rtrim(name),
              rt::rtrim(name) + ",plot ascii," + plotzone2str(zonetype) + "," + tecdata2str(datapacking));
}

void OutFileTracker::binaryline(std::string_view name, int location, std::string_view type, int numcomponents,
                                int numvalues, std::optional<std::string_view> units) {
    if (unit <= 0) return;
    const std::string unittext = units ? getunitstr(*units) : std::string();
    writeline(rt::rtrim(name), rt::rtrim(name) + ",binary," + varloc2str(location) + "," + std::string(type) +
                                   "," + std::to_string(numcomponents) + "," + std::to_string(numvalues) +
                                   ",\"" + unittext + "\"");
}

void OutFileTracker::writeline(const std::string& file, const std::string& line) {
    // A file the continued run had listed already keeps one line: the same line stays, another
    // one replaces it.
    if (earlier_left_ > 0) {
        auto earlier = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.earlier && e.file == file; });
        if (earlier != entries_.end()) {
            if (earlier->line == line) {
                earlier->earlier = false;
                --earlier_left_;
                return;
            }
            dropfile(file);
            earlier_left_ = static_cast<std::size_t>(
                std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.earlier; }));
        }
    }
    putline(file, line);
}

void OutFileTracker::putline(const std::string& file, const std::string& line) {
    // Each line goes to the system at once: the catalogue on disk is never behind the files
    // written, and a line taken out later is rewritten in room the catalogue already holds.
    const std::int64_t at = rt::tell(unit);
    int rc = rt::write_line(unit, line);
    if (rc == 0) rc = rt::flush(unit);
    if (rc != 0) rt::io_error(rc, "Write error on the output-file catalogue " + filename);
    durable_ = rt::tell(unit);
    entries_.push_back({file, at, line});
}

}  // namespace tnw::outfiletrackermod
