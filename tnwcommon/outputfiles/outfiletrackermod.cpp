#include "tnwcommon/outputfiles/outfiletrackermod.h"

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::outfiletrackermod {

std::string plotzone2str(int zonetype) {
    switch (zonetype) {
        case plot_zone_ordered: return "ordered";
        case plot_zone_fem: return "fem";
        default: return "plot_zone_type_unknown";
    }
}

std::string tecdata2str(int datapacking) {
    switch (datapacking) {
        case plot_data_point: return "point";
        case plot_data_block: return "block";
        default: return "plot_data_packing_unknown";
    }
}

std::string varloc2str(int location) {
    switch (location) {
        case var_location_nodal: return "nodal";
        case var_location_cell: return "cell-centered";
        default: return "var_location_unknown";
    }
}

std::string getunitstr(std::string_view units) {
    std::string u = rt::rtrim(stringhelpersmod::trimfullcopy1(units, "()"));
    if (u == "-") return {};
    return u;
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
}

void OutFileTracker::destroy() {
    if (unit != 0) newfileunitmod::freeunit(unit);
    unit = 0;
    filename.clear();
}

void OutFileTracker::addplotfile(std::string_view name, int zonetype, int datapacking) {
    if (unit <= 0) return;
    writeline(rt::rtrim(name) + ",plot ascii," + plotzone2str(zonetype) + "," + tecdata2str(datapacking));
}

void OutFileTracker::binaryline(std::string_view name, int location, std::string_view type, int numcomponents,
                                int numvalues, std::optional<std::string_view> units) {
    if (unit <= 0) return;
    const std::string unittext = units ? getunitstr(*units) : std::string();
    writeline(rt::rtrim(name) + ",binary," + varloc2str(location) + "," + std::string(type) + "," +
              std::to_string(numcomponents) + "," + std::to_string(numvalues) + ",\"" + unittext + "\"");
}

void OutFileTracker::writeline(const std::string& line) {
    if (int rc = rt::write_line(unit, line); rc != 0)
        rt::io_error(rc, "Write error on the output-file catalogue " + filename);
}

}  // namespace tnw::outfiletrackermod
