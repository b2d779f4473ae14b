// End-of-run averages of columns of the run's own time-series text files over time windows,
// summarised in "o.avg_val_summary.dat".

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"
#include "velmora/results/outputfiletimeaverage.h"

namespace tnw {

namespace {

namespace vd = vr_data;

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The first n characters of line equal word, ignoring case.
bool starts_with_nocase(std::string_view line, std::string_view word) {
    // Only the line is lowered before the comparison, so word must be passed in lower case. The
    // size test comes first, so a line shorter than word is simply no match.
    return line.size() >= word.size() && lower(line.substr(0, word.size())) == word;
}

std::string trim_left(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return std::string(s.substr(i));
}

// An empty string counts as blank too, because no character other than a space or tab is found in
// it.
bool blank(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

// Splits the line at commas and takes each name from between the first and last quote of its
// token. The keyword stays in the first token and drops out with the quotes: variables="Time","H"
// gives the tokens variables="Time" and "H", hence the names Time and H and count 2. names and
// count agree on return, so callers may index names up to count - 1.
void parsevariableline(std::string_view line, std::vector<std::string>& names, int& count) {
    names.clear();
    // Tokens between commas; a run of commas is one separator.
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    // The test is <= so that a line ending in a comma still gets a last, empty token, which the
    // blank test after the loop removes.
    while (pos <= line.size()) {
        const std::size_t next = line.find(',', pos);
        const std::string_view tok =
            line.substr(pos, next == std::string_view::npos ? line.npos : next - pos);
        if (!tok.empty() || next == std::string_view::npos) tokens.emplace_back(tok);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    if (!tokens.empty() && blank(tokens.back())) tokens.pop_back();
    count = static_cast<int>(tokens.size());
    for (const std::string& tok : tokens) {
        // Without quotes the token itself is the name, trimmed on the right only. A single quote
        // gives an empty name, which still holds its place so that later column numbers do not
        // shift.
        const std::size_t a = tok.find('"'), b = tok.rfind('"');
        if (a == std::string::npos)
            names.push_back(rt::rtrim(tok));
        else
            names.push_back(a == b ? std::string() : tok.substr(a + 1, b - a - 1));
    }
}

// Finds the time column and the requested column in the header, then averages the rows from tstart
// to tend, weighting each value by the time since the row before it. colnum counts from 1. status
// is 0 on success, 1 when the file does not open, 2 for a header that cannot be read, 3 for a
// column not found and 4 for a bad data row; average has meaning only with status 0, as a parse
// error can leave a partial mean in it.
void getfiletimeaverage(std::string_view file, std::string_view column, double tstart, double tend,
                        int& colnum, double& average, int& status) {
    const std::string name = rt::rtrim(file);
    status = 0;
    colnum = 0;
    average = 0.0;
    // The run may still be closing the file.
    for (int wait = 0; wait < 5 && rt::unit_of_file(name) != 0; ++wait) utilsmod::progsleep(500);

    const int unit = getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    int ios = rt::open(unit, name, opt);
    if (ios != 0) {
        status = 1;
        warningmsgstat(ios, "Unable to open input file " + name);
        freeunit(unit);
        return;
    }
    // Each return after the successful open goes through finish, so the unit number is given back
    // on the error paths as well.
    const auto finish = [unit] { freeunit(unit); };

    // Header: comments and the title, zone and auxiliary lines are skipped; the variables line
    // names the columns; the first other line is the first data line.
    std::vector<std::string> names;
    int count = 0;
    std::string line;
    for (;;) {
        ios = rt::read_line(unit, line);
        // End of file counts as an error here, so a file that holds nothing but header lines ends
        // with status 2.
        if (ios != 0) {
            status = 2;
            warningmsgstat(ios, "Error reading header of file " + name);
            return finish();
        }
        line = trim_left(line);
        if (!line.empty() && line[0] == '#') continue;
        if (starts_with_nocase(line, "title") || starts_with_nocase(line, "zone") ||
            starts_with_nocase(line, "datasetauxdata") || starts_with_nocase(line, "varauxdata"))
            continue;
        if (starts_with_nocase(line, "variables")) {
            parsevariableline(line, names, count);
            continue;
        }
        // The line that ends the header stays in line and is parsed below as the first row. An
        // empty line ends the header as well.
        break;
    }
    // The time column is matched in any case, while the requested column below must match exactly.
    // In both searches 0 means not found and the first match wins; without a variables line count
    // is 0 and status becomes 3.
    int tcol = 0;
    for (int i = 1; i <= count && tcol == 0; ++i)
        if (lower(rt::rtrim(names[i - 1])) == "time") tcol = i;
    if (tcol == 0) {
        status = 3;
        warningmsg("Unable to find time variable in file " + name);
        return finish();
    }
    for (int i = 1; i <= count && colnum == 0; ++i)
        if (rt::rtrim(names[i - 1]) == rt::rtrim(column)) colnum = i;
    if (colnum == 0) {
        status = 3;
        warningmsg("Unable to find " + rt::rtrim(column) + " variable in file " + name);
        return finish();
    }

    std::vector<double> row(static_cast<std::size_t>(count), 0.0);
    // previous starts at 0, so a first row inside the window is weighted by its own time.
    double weight = 0.0, previous = 0.0;
    // The held line is the first row unless it is blank; a short held line is no error.
    bool held = !blank(line);
    for (;;) {
        if (held) {
            ios = rt::read_list_text(line, row);
            if (ios == rt::iostat::end_of_file) ios = 0;
            held = false;
        } else {
            ios = rt::read_list(unit, row);
        }
        if (ios == rt::iostat::end_of_file) break;
        if (ios != 0) {
            status = 4;
            warningmsgstat(ios, "Error parsing file " + name);
            return finish();
        }
        const double t = row[static_cast<std::size_t>(tcol - 1)];
        const double v = row[static_cast<std::size_t>(colnum - 1)];
        // Both window ends are included. Rows before tstart only move previous on, so the first
        // row inside carries its whole step. With values 10, 20, 30 at times 1, 2, 4 and the
        // window 2 to 4, the average goes to 20 with weight 1, then to 20 + (2/3) * 10 = 26.67
        // with weight 3.
        if (t >= tstart && t <= tend) {
            const double dt = t - previous;
            // A repeated or decreasing time adds nothing, which also keeps weight above zero in
            // the division.
            if (dt > 0.0) {
                weight += dt;
                average += (dt / weight) * (v - average);
            }
        } else if (t > tend) {
            // Reading ends at the first row past tend, so the rows must be in ascending time. With
            // no row in the window the average stays 0 and status stays 0.
            break;
        }
        previous = t;
    }
    finish();
}

void writefiletimeaverage() {
    using namespace outputfiletimeaverage;
    if (navg == 0) return;
    const std::string name = rt::rtrim(vd::prefix) + "o.avg_val_summary.dat";
    for (int u : {rt::stdout_unit, vd::ilst}) {
        rt::write_line(u, "");
        rt::write_line(u, "Writing averaged output to file: " + name);
    }
    const int unit = getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    const int ios = rt::open(unit, name, opt);
    if (ios != 0) {
        warningmsgstat(ios, "Unable to open output file " + name);
        freeunit(unit);
        return;
    }
    vd::outfilewriter.addplotfile(name, outfiletrackermod::plot_zone_ordered,
                                  outfiletrackermod::plot_data_point);

    // The widest label and header set the A widths of both formats, so that the columns line up
    // over all requests.
    std::size_t idw = 0, colw = 0;
    for (int i = 1; i <= navg; ++i) {
        idw = std::max(idw, rt::rtrim(ftavg(i).id).size());
        colw = std::max(colw, rt::rtrim(ftavg(i).columnheader).size());
    }
    const std::string L = std::to_string(idw), M = std::to_string(colw);
    const rt::Format success("(A" + L + ", 1X, I5, 1X, A" + M + ", 3(1X, ES23.15e3))");
    const rt::Format failure("(A" + L + ", 1X, I5, 1X, A" + M + ", 2(1X, ES23.15e3), 1X, I5)");

    rt::write_line(unit, "Title=\"Time series average value summary\"");
    rt::write_line(
        unit, "Variables=\"ID\", \"Column #\", \"Column Header\", \"T_start\", \"T_end\", \"Average Value\"");
    // I= promises navg rows. The loop keeps to it by writing one row per request, with -9999 as
    // column number and average where the request failed.
    rt::write_line(unit, rt::fmt("(a,i0)", "Zone T=\"Average Value Summary\", I=", navg));
    for (int i = 1; i <= navg; ++i) {
        const FileTimeAverageRequest& r = ftavg(i);
        rt::write_line(vd::ilst,
                       rt::fmt("(8a)", "Processing: ", rt::rtrim(r.filename), ", ", rt::rtrim(r.columnheader),
                               ", ", rt::fmt("(ES16.8E3)", r.t_start), ", ", rt::fmt("(ES16.8E3)", r.t_end)));
        int colnum = 0, status = 0;
        double avg = 0.0;
        getfiletimeaverage(r.filename, r.columnheader, r.t_start, r.t_end, colnum, avg, status);
        const std::string id = rt::padded(rt::rtrim(r.id), idw),
                          col = rt::padded(rt::rtrim(r.columnheader), colw);
        if (status == 0)
            rt::write_line(unit, rt::fmt(success, id, colnum, col, r.t_start, r.t_end, avg));
        else
            rt::write_line(unit, rt::fmt(failure, id, -9999, col, r.t_start, r.t_end, -9999));
    }
    freeunit(unit);
}

}  // namespace tnw
