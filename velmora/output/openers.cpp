// Openers of the run's text output files (plain text, plot files, CSV series, the listing), each
// created anew, under a restart name, or continued after being cut back to the restart time.
#include "velmora/output/openers.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/seriesfiles.h"

namespace tnw {

namespace {

// A steady-state result's row carries the time 1e20 (some writers in single precision): it is no
// time of the transient run and stays when a file is cut back.
constexpr double steady_time_mark = 1.0e19;
// Scratch copy used while a CSV file is cut back.
constexpr const char* scratch_name = "re_append_scratch";

rt::OpenOptions write_options(rt::OpenStatus status, rt::Position position,
                              rt::LineEnd end = rt::LineEnd::lf) {
    rt::OpenOptions o;
    o.status = status;
    o.position = position;
    o.action = rt::Action::write;
    o.form = rt::Form::formatted;
    o.line_end = end;
    return o;
}

rt::OpenOptions read_options() {
    rt::OpenOptions o;
    o.status = rt::OpenStatus::old;
    o.action = rt::Action::read;
    o.form = rt::Form::formatted;
    return o;
}

// The position word of an open statement; case is not significant there, trailing blanks aside.
bool position_of(std::string_view word, rt::Position& position) {
    const std::string w = stringhelpersmod::tolowercopy(rt::rtrim(word));
    if (w == "append") {
        position = rt::Position::append;
    } else if (w == "rewind") {
        position = rt::Position::rewind;
    } else if (w == "asis") {
        position = rt::Position::asis;
    } else {
        return false;
    }
    return true;
}

// The line's leading number, read in free form; false when the line does not start with one.
bool leading_number(const std::string& line, double& value) {
    value = std::numeric_limits<double>::quiet_NaN();
    int status = 0;
    stringhelpersmod::str2r8(line, value, &status);
    return status == 0 && value == value;
}

// Copies the remaining lines of unit from to unit to, without their trailing blanks. Returns 0 at
// the end of the file or the status of a failed read.
int copy_lines(int from, int to) {
    std::string line;
    for (;;) {
        const int rc = rt::read_line(from, line);
        if (rc == rt::iostat::end_of_file) return 0;
        if (rc != 0) return rc;
        rt::write_line(to, rt::rtrim(line));
    }
}

// The number of significant digits of the number that text begins with (leading blanks skipped,
// ended by a blank, a comma, the end or its exponent); 0 when it has none but zeros.
int significant_digits(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    int digits = 0;
    bool leading = true;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') continue;
        if (c < '0' || c > '9') break;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    return digits;
}

}  // namespace

bool laterthantime(double value, std::string_view text, double time) {
    if (!(value > time)) return false;
    // Only a print fine enough to be taken for the time: one of a few digits says what it says.
    const int digits = significant_digits(text);
    if (digits < 7 || digits > 17) return true;
    // time as the text would print it, read back as the row's value was.
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.*e", digits - 1, time);
    return value != std::strtod(printed, nullptr);
}

int fileextension(std::string_view name) {
    const int last = stringhelpersmod::trimmed_length(name);
    for (int i = last; i >= 1; --i) {
        const char c = name[static_cast<std::size_t>(i - 1)];
        if (c == '/' || c == '\\') return 0;
        if (c == '.') return last - i >= 4 ? 0 : i;
    }
    return 0;
}

void fileextension(std::string_view name, int& dot) {
    dot = fileextension(name);
}

std::string restartindexname(std::string_view name) {
    const std::string base = rt::rtrim(name);
    const std::string index = vr_data::outputtimeindex(vr_data::restart_sim);
    const int dot = fileextension(base);
    if (dot == 0) return base + index;
    const auto at = static_cast<std::size_t>(dot - 1);
    return base.substr(0, at) + "." + index + base.substr(at);
}

void openasciioutputfile(int unit, std::string_view name) {
    std::string file = rt::rtrim(name);
    int status = 0;
    if (!vr_data::appendoutput) {
        if (vr_data::restart_sim >= 2) file = restartindexname(file);
        status = rt::open(unit, file, write_options(rt::OpenStatus::replace, rt::Position::rewind));
    } else {
        status = rt::open(unit, file, write_options(rt::OpenStatus::old, rt::Position::append));
    }
    checkfileopen(status, file);
}

void opencsvoutputfile(int unit, std::string_view name) {
    using namespace vr_data;
    if (appendoutput && !seriesfilesmod::cutbacktorecord(name))
        prunecsvfiletotime(name, re_simtime + 0.5 * delta);
    std::string file = rt::rtrim(name);
    if (!appendoutput && restart_sim >= 2) file = restartindexname(file);
    opencsvfile(unit, file, appendoutput ? "append" : "rewind");
    seriesfilesmod::noteseriesfile(file);
}

void opencsvfile(int unit, std::string_view name, std::string_view position) {
    const std::string file = rt::rtrim(name);
    const std::string word = rt::rtrim(position);
    const rt::OpenStatus status = word == "append"   ? rt::OpenStatus::old
                                  : word == "rewind" ? rt::OpenStatus::replace
                                                     : rt::OpenStatus::unknown;
    rt::Position pos{};
    if (!position_of(word, pos)) checkfileopen(rt::iostat::bad_name, file);
    checkfileopen(rt::open(unit, file, write_options(status, pos, rt::LineEnd::crlf)), file);
    // A file continued at its end is a series; one written whole when opened needs no cutting back.
    if (word == "append") seriesfilesmod::noteseriesfile(file);
}

void prunecsvfiletotime(std::string_view name, double time) {
    const std::string file = rt::rtrim(name);
    // The CSV files are written with CR-LF line ends; the cut copy keeps them. Lines of any
    // length are carried over whole.
    const int scratch = newfileunitmod::getunit();
    checkfileopen(rt::open(scratch, scratch_name,
                           write_options(rt::OpenStatus::replace, rt::Position::asis, rt::LineEnd::crlf)),
                  scratch_name);
    const int in = newfileunitmod::getunit();
    checkfileopen(rt::open(in, file, read_options()), file);

    std::string line;
    int rc = rt::read_line(in, line);
    if (rc == 0) {
        rt::write_line(scratch, rt::rtrim(line));
        for (;;) {
            rc = rt::read_line(in, line);
            if (rc != 0) break;
            double value = 0.0;
            if (leading_number(line, value) && laterthantime(value, line, time) && value < steady_time_mark)
                break;
            rt::write_line(scratch, rt::rtrim(line));
        }
    }
    if (rc > 0) input_error_stat(rc, "Error pruning file " + file);
    freeunit(in);
    freeunit(scratch);

    std::error_code ec;
    std::filesystem::rename(scratch_name, file, ec);
    if (!ec) return;

    // The rename failed: copy the cut lines back over the file instead.
    const int back = newfileunitmod::getunit();
    checkfileopen(rt::open(back, scratch_name, read_options()), scratch_name);
    const int out = newfileunitmod::getunit();
    checkfileopen(
        rt::open(out, file, write_options(rt::OpenStatus::replace, rt::Position::asis, rt::LineEnd::crlf)),
        file);
    rc = copy_lines(back, out);
    if (rc != 0) input_error_stat(rc, "Error overwriting file " + file + " after failed rename.");
    freeunit(out);
    newfileunitmod::fileunitused(back) = false;
    rt::close(back, false);
}

void openlstfile(int& unit) {
    unit = newfileunitmod::getunit();
    if (vr_data::lst_off) {
        rt::OpenOptions o;
        o.action = rt::Action::write;
        o.form = rt::Form::formatted;
        const int status = rt::open(unit, "/dev/null", o);
        if (status == 0) return;
        warningmsgstat(status, "Failed to disable writing to " + rt::rtrim(vr_data::prefix) + "o.lst file." +
                                   " Output will be written as usual.");
    }
    openasciioutputfile(unit, rt::rtrim(vr_data::prefix) + "o.lst");
}

}  // namespace tnw
