// The coupling log file and its time stamps.
#include "velmora/self_coupler/logger.h"

#include <cstdio>

#include "rt/clock.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"

namespace tnw::loggermod {

using selfcouplerhelpersmod::strip;

// Replaces an existing file of that name and starts with both echoes off, so a caller that wants
// copies switches them on after opening.
void openlogger(logger& l, std::string_view filename) {
    l.unit = newfileunitmod::getunit();
    l.filename = strip(filename);
    l.echo = l.echolst = false;
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.action = rt::Action::write;
    checkfileopen(rt::open(l.unit, std::string(filename), opt), l.filename);
}

void closelogger(logger& l) {
    newfileunitmod::freeunit(l.unit);
    // Unit 0 is what makes writelogger skip its output from here on.
    l.unit = 0;
    l.filename.clear();
}

void writelogger(logger& l, std::string_view message) {
    // The statuses are only recorded inside the critical section and raised after it, so an error
    // stop never starts while this thread still holds the section.
    int st_log = 0, st_lst = 0;
    const std::string m = strip(message);
#pragma omp critical(write_to_log)
    {
        if (l.unit > 0) {
            st_log = rt::write_line(l.unit, "[" + timestamp() + "] " + m);
            // Flushing line by line keeps the log current up to the last message if the run stops
            // abruptly.
            if (st_log == 0) rt::flush(l.unit);
            if (l.echo) rt::write_line(rt::stdout_unit, m);
            if (l.echolst && vr_data::ilst > 0) st_lst = rt::write_line(vr_data::ilst, "Self-Coupler: " + m);
        }
    }
    if (st_log != 0) fatalerrorstat(st_log, "Failed to write to log file " + l.filename + ".");
    if (st_lst != 0) fatalerrorstat(st_lst, "Failed to write to .lst file.");
}

std::string timestamp() {
    const rt::DateTime t = rt::date_and_time();
    return timestamp({t.year, t.month, t.day, t.hour, t.minute, t.second});
}

std::string timestamp(const stampparts& t) {
    char buf[32];
    // The month name is cut from the packed string by offset: month 3 starts at character 6 and
    // gives "Mar". The month must lie in 1..12.
    std::snprintf(buf, sizeof buf, "%.3s %02d %04d %02d:%02d:%02d", months.data() + 3 * (t.month - 1), t.day,
                  t.year, t.hour, t.minute, t.second);
    return buf;
}

}  // namespace tnw::loggermod
