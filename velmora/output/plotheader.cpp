// Plot files in the ASCII plot format: opening for the run (an appending restarted run first cuts
// an old file back to the restart time), the header block that names the columns with their unit
// texts, and the shared bound on output line length to which vr_data::output_line is sized.
#include "velmora/output/plotheader.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/units/unitsparser.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"
#include "velmora/output/seriesfiles.h"

namespace tnw::plotmod {

namespace {

namespace sh = stringhelpersmod;

constexpr const char* kScratch = "re_append_scratch";
// A steady-state result's row carries the time 1e20 (some writers in single precision): it is no
// time of the transient run and stays when a file is cut back.
constexpr double steady_time_mark = 1.0e19;
constexpr int kMaxPlotLine = 32000;
// The version text of the system, written without its trailing blanks.
constexpr const char* kVersion = "3021";

void writeline(int unit, std::string_view text) {
    if (int rc = rt::write_line(unit, text); rc != 0)
        rt::io_error(rc,
                     "Write error on unit " + std::to_string(unit) + ", file '" + rt::file_name(unit) + "'");
}

int open_on_new_unit(const std::string& name, rt::Action action, rt::OpenStatus status) {
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.action = action;
    opt.status = status;
    opt.form = rt::Form::formatted;
    checkfileopen(rt::open(unit, name, opt), name);
    return unit;
}

// A zone line: its first character that is neither a blank nor a tab begins "zone" in any case.
// Returns the 0-based offset just after the keyword, or npos.
std::size_t zone_keyword_end(std::string_view line) {
    const std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string_view::npos || line.size() - p < 4) return std::string_view::npos;
    return sh::strcmpi1(line.substr(p, 4), "zone") ? p + 4 : std::string_view::npos;
}

// Offset of "solutiontime" (any case) at or after from, or npos.
std::size_t find_solutiontime(std::string_view line, std::size_t from) {
    if (from >= line.size()) return std::string_view::npos;
    const std::string lower = sh::tolowercopy(line.substr(from));
    const std::size_t k = lower.find("solutiontime");
    return k == std::string::npos ? std::string_view::npos : from + k;
}

// The first value of the text read as a number in free form.
bool leading_number(std::string_view text, double& value) {
    int status = 0;
    sh::str2r8(text, value, &status);
    return status == 0;
}

// Copies every line of the scratch file back over the file.
void copy_back(const std::string& name) {
    const int from = open_on_new_unit(kScratch, rt::Action::read, rt::OpenStatus::old);
    const int to = open_on_new_unit(name, rt::Action::write, rt::OpenStatus::replace);
    std::string line;
    for (;;) {
        const int rc = sh::readline(from, line);
        if (rc < 0) break;
        if (rc > 0) input_error_stat(rc, "Error reading scratch file");
        writeline(to, rt::rtrim(line));
    }
    newfileunitmod::freeunit(to);
    newfileunitmod::freeunit(from);
    std::error_code ec;
    std::filesystem::remove(kScratch, ec);
}

}  // namespace

void openplotasciioutputfile(int unit, std::string_view name, std::optional<bool> prune) {
    // A continued run may find rows past its restart time whatever the restart interval: a run
    // stopped during a restart write has already written the step of the pair it did not finish.
    // The size the pair recorded says where the file is cut; a pair without it cuts by the times.
    const bool pruning = prune.value_or(true);
    if (vr_data::appendoutput && !seriesfilesmod::cutbacktorecord(name) && pruning)
        pruneplotfiletotime(name, vr_data::re_simtime + 0.5 * vr_data::delta);
    openasciioutputfile(unit, name);
    seriesfilesmod::noteseriesfile(rt::file_name(unit));
}

void pruneplotfiletotime(std::string_view given, double time) {
    const std::string name = rt::rtrim(given);
    const int out = open_on_new_unit(kScratch, rt::Action::write, rt::OpenStatus::replace);
    const int in = open_on_new_unit(name, rt::Action::read, rt::OpenStatus::old);
    std::string line;

    // The header, up to the first zone line. Lines are carried over whole, whatever their length.
    bool atend = false;
    // Rows under variables that do not begin with the time (a steady flow's observation well)
    // carry none: they are no later than any time.
    bool timed = true;
    std::size_t keyend = std::string_view::npos;
    for (;;) {
        const int rc = sh::readline(in, line);
        if (rc < 0) {
            atend = true;
            break;
        }
        if (rc > 0) input_error_stat(rc, "Error reading file " + name);
        keyend = zone_keyword_end(line);
        if (keyend != std::string_view::npos) break;
        const std::size_t p = line.find_first_not_of(" \t");
        if (p != std::string::npos && sh::tolowercopy(std::string_view(line).substr(p, 9)) == "variables")
            timed = seriesfilesmod::variablesbeginwithtime(line);
        writeline(out, rt::rtrim(line));
    }

    if (!atend) {
        const bool bytime = find_solutiontime(line, keyend) != std::string_view::npos;
        if (bytime) {
            // Zones carry solution times: drop the first zone later than time and all after it.
            for (;;) {
                const std::size_t kend = zone_keyword_end(line);
                const std::size_t word =
                    kend == std::string_view::npos ? kend : find_solutiontime(line, kend);
                const std::size_t eq = word == std::string_view::npos ? word : line.find('=', word + 12);
                if (eq != std::string::npos) {
                    double t = 0.0;
                    int status = 0;
                    sh::str2r8(std::string_view(line).substr(eq + 1), t, &status);
                    if (status != 0)
                        input_error_stat(status, "Error reading zone solution time in file " + name);
                    if (laterthantime(t, std::string_view(line).substr(eq + 1), time)) break;
                }
                writeline(out, rt::rtrim(line));
                const int rc = sh::readline(in, line);
                if (rc < 0) break;
                if (rc > 0) input_error_stat(rc, "Error pruning file " + name);
            }
        } else {
            // One zone whose data lines begin with their time.
            writeline(out, rt::rtrim(line));
            for (;;) {
                const int rc = sh::readline(in, line);
                if (rc < 0) break;
                if (rc > 0) input_error_stat(rc, "Error pruning file " + name);
                double t = 0.0;
                if (timed && leading_number(line, t) && laterthantime(t, line, time) && t < steady_time_mark)
                    break;
                writeline(out, rt::rtrim(line));
            }
        }
    }

    newfileunitmod::freeunit(in);
    newfileunitmod::freeunit(out);
    std::error_code ec;
    std::filesystem::rename(kScratch, name, ec);
    if (ec) copy_back(name);
}

void plotaddvar(std::string_view name, std::string_view dimension) {
    plotaddvarprivate(name, unitsparsermod::parseunits(dimension));
}

void plotaddvartrans(int species, std::string_view name, std::string_view dimension) {
    plotaddvarprivate(name, vr_data::parseunitstrans(species, dimension));
}

void plotaddvarprivate(std::string_view name, std::string_view unittext) {
    const std::string quoted = "\"" + rt::rtrim(name) + "\"";
    if (plotvarnum == 0) {
        plotvarunits.clear();
        plotvarunitsaux.clear();
        plotvarline = quoted;
    } else {
        plotvarline += "," + quoted;
    }
    ++plotvarnum;
    if (unittext.empty()) return;
    const std::string trimmed = rt::rtrim(sh::trimleftcopy1(name, " "));
    if (!plotvarunits.empty()) plotvarunits += '\n';
    plotvarunits += "# " + trimmed + " units: " + std::string(unittext);
    if (!plotvarunitsaux.empty()) plotvarunitsaux += '\n';
    plotvarunitsaux +=
        "VARAUXDATA " + std::to_string(plotvarnum) + " Units=\"" + std::string(unittext) + "\"";
}

void plotwritevars(int unit) {
    if (!plotvarline.empty()) {
        const int length = static_cast<int>(plotvarline.size());
        const int estimate = std::max({23 * plotvarnum, length + 10, 4096});
        plotlinemaxlen = std::max(plotlinemaxlen, estimate);
        checkmaxlengthwarning(unit);
        reallocateoutputlinebuffer();
        writeline(unit, "VARIABLES=" + plotvarline);
        plotvarline.clear();
    }
    plotwritemetadata(unit);
    if (!plotvarunits.empty()) {
        writeline(unit, plotvarunits);
        plotvarunits.clear();
    }
    if (!plotvarunitsaux.empty()) {
        writeline(unit, plotvarunitsaux);
        plotvarunitsaux.clear();
    }
    plotvarnum = 0;
}

void plotwritemetadata(int unit) {
    auto aux = [unit](const std::string& key, const std::string& value) {
        writeline(unit, "DATASETAUXDATA " + key + "=\"" + value + "\"");
    };
    std::string stamp;
    utilsmod::timestamputc(stamp);
    writeline(unit, "DATASETAUXDATA Source=\"Tarnwell, Ostrane Inc.\"");
    aux("TNW_Version", kVersion);
    aux("Date_Created", rt::rtrim(stamp));
    aux("Model_Prefix", rt::rtrim(vr_data::prefix));
    aux("Mass_Base_Unit", unitsparsermod::getderivedunit("M"));
    aux("Length_Base_Unit", unitsparsermod::getderivedunit("L"));
    aux("Time_Base_Unit", unitsparsermod::getderivedunit("T"));
    writeline(unit, "DATASETAUXDATA Temperature_Base_Unit=\"deg C\"");
}

void plotclearvars() {
    plotvarline.clear();
    plotvarunits.clear();
    plotvarunitsaux.clear();
    plotvarnum = 0;
}

int plotnumvars() {
    return plotvarnum;
}

void reallocateoutputlinebuffer() {
    std::string& line = vr_data::output_line;
    if (!line.empty() && static_cast<int>(line.size()) >= plotlinemaxlen) return;
    std::string().swap(line);
    int status = 0;
    try {
        line.assign(static_cast<std::size_t>(std::max(plotlinemaxlen, 0)), ' ');
    } catch (const std::bad_alloc&) {
        status = rt::iostat::no_memory;
    }
    check_alloc(status, "Output line buffer");
}

void checkmaxlengthwarning(int unit) {
    if (plotlinemaxlen <= kMaxPlotLine) return;
    std::string name = rt::file_name(unit);
    if (name.size() > 4096) name.resize(4096);
    plotasciimaxlenwarn(utilsmod::filebasename(name));
}

void plotasciimaxlenwarn(std::string_view filename) {
    warningmsg(
        "File line length may exceed the plot-file maximum of " + std::to_string(kMaxPlotLine) +
        " characters.\nThis file may not be readable by plotting programs.\nFile: " + rt::rtrim(filename));
}

}  // namespace tnw::plotmod
