// The steps every time-series file block of the output opening shares: the check of an item name
// that becomes part of a file name, opening a plot file on a new unit with its catalogue line, the
// title, zone and restart lines, and the capacity of a row buffer.
#include "velmora/output/openfiles_common.h"

#include <algorithm>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_text.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

void writeline(int unit, const std::string& text) {
    if (int rc = rt::write_line(unit, text); rc != 0)
        rt::io_error(rc,
                     "Write error on unit " + std::to_string(unit) + ", file '" + rt::file_name(unit) + "'");
}

void checkoutputitemname(std::string_view kind, std::string_view name) {
    const std::string n = rt::rtrim(name);
    if (n.find_first_of("/\\") != std::string::npos)
        input_error("The " + std::string(kind) + " name \"" + n +
                    "\" holds \"/\" or \"\\\"; names that become part of output file names must not.");
}

std::string openedname(std::string_view name) {
    if (!vr_data::appendoutput && vr_data::restart_sim >= 2) return restartindexname(name);
    return rt::rtrim(name);
}

void openplotblock(int& unit, std::string_view name, std::optional<bool> prune, int datapacking) {
    unit = newfileunitmod::getunit();
    plotmod::openplotasciioutputfile(unit, name, prune);
    vr_data::outfilewriter.addplotfile(openedname(name), outfiletrackermod::plot_zone_ordered, datapacking);
}

void writetitleline(int unit, std::string_view keyword, std::string_view text) {
    writeline(unit, std::string(keyword) + "\"" + std::string(text) + "\"");
}

void writezoneline(int unit, std::string_view keyword, std::string_view title) {
    writeline(unit, std::string(keyword) + "\"" + std::string(title) + "\"");
}

void writeplotheader(int unit, std::string_view titlekeyword, std::string_view title,
                     std::string_view zonekeyword, std::string_view zone) {
    if (vr_data::appendoutput) {
        plotmod::plotclearvars();
        return;
    }
    writetitleline(unit, titlekeyword, title);
    plotmod::plotwritevars(unit);
    if (!zonekeyword.empty()) writezoneline(unit, zonekeyword, zone);
}

void opendirect(int& unit, const std::string& name, bool formatted) {
    unit = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.status = rt::OpenStatus::replace;
    o.form = formatted ? rt::Form::formatted : rt::Form::unformatted;
    o.access = rt::Access::sequential;
    o.action = rt::Action::write;
    checkfileopen(rt::open(unit, name, o), name);
}

std::string paddeditem(int k, int n) {
    return utilsmod::zeropaddedintstring(utilsmod::numdigits(n), k);
}

void writerestartline(int unit) {
    writeline(unit, "# Simulation restart @ tinit = " + stringhelpersmod::tostring_r8(vr_data::re_simtime));
}

// The buffer flushes early when a value would end on its last character, so a row of exactly 23
// characters per column needs one more.
int rowbuffercapacity(int nvars) {
    return std::max(23 * nvars + 1, 4096);
}

void ensureunits(rt::Array<int>& units, int n, const char* label) {
    if (n <= 0 || (units.allocated() && units.size() >= n)) return;
    check_alloc(units.allocate(n), label);
    units.fill(0);
}

void ensureunits(rt::Array2<int>& units, int n1, int n2, const char* label) {
    if (n1 <= 0 || n2 <= 0) return;
    if (units.allocated() && units.size(1) >= n1 && units.size(2) >= n2) return;
    check_alloc(units.allocate(n1, n2), label);
    units.fill(0);
}

std::string prefixname() {
    return rt::rtrim(vr_data::prefix);
}

}  // namespace tnw::openfilesmod
