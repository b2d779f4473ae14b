// Particle tracking between time steps: log, path arrays, status texts, output-time test and the
// per-step driver.
#include "velmora/particle/trace_particle.h"

#include <cmath>
#include <iostream>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/output_time_match.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/initializeparticle.h"
#include "velmora/particle/particletrackerhelpers.h"
#include "velmora/particle/tagsink.h"
#include "velmora/particle/traceparticleelemvelocity.h"
#include "velmora/particle/writeparticletrace.h"

namespace tnw {
namespace trace_particle {

namespace {

// New capacity of a full path array of n entries.
int grown(int n, int limit) {
    // Growing by half keeps the number of copies small for long paths: 1, 2, 3, 5, 8 and so on.
    // Rounding up guarantees progress from 1, and near the end the limit caps it, so with a limit
    // of 4 the step after 3 is 4.
    const int c = static_cast<int>(std::max(1.0, std::ceil(1.5 * static_cast<double>(n))));
    return std::min(limit, c);
}

// Appends after the n entries in use. An array not yet allocated starts a new path and sets n to
// 0. The value goes to entry n + 1 but n is not advanced here, so the caller must count the new
// point, after it has filled every array that shares the count.
template <class T>
void pushback1(const T& value, int limit, int& n, rt::Array<T>& a) {
    if (!a.allocated()) {
        check_alloc(a.allocate(1), "Particle tracing: trace path");
        n = 0;
    } else if (n >= limit) {
        fatalerror("Particle tracing: trace path maximum capacity exceeded.");
    } else if (n == a.size()) {
        rt::Array<T> b;
        // The limit test comes before this branch, so n is below the limit and the new capacity is
        // larger than n.
        check_alloc(b.allocate(grown(n, limit)), "Particle tracing: trace path");
        for (int k = 1; k <= n; ++k) b(k) = a(k);
        a = std::move(b);
    }
    a(n + 1) = value;
}

}  // namespace

void pushback_r8(double value, int limit, int& n, rt::Array<double>& a) {
    pushback1(value, limit, n, a);
}
void pushback_i4(int value, int limit, int& n, rt::Array<int>& a) {
    pushback1(value, limit, n, a);
}

// Follows the same steps as pushback1 with one row per point and the coordinates in columns 1 to
// 3. With equal n and limit, the position array grows in step with the scalar path arrays.
void pushback_3dpointr8(std::span<const double, 3> point, int limit, int& n, rt::Array2<double>& a) {
    if (!a.allocated()) {
        check_alloc(a.allocate(1, 3), "Particle tracing: trace path position");
        n = 0;
    } else if (n >= limit) {
        fatalerror("Particle tracing: trace path position maximum capacity exceeded.");
    } else if (n == a.size(1)) {
        rt::Array2<double> b;
        check_alloc(b.allocate(grown(n, limit), 3), "Particle tracing: trace path position");
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= n; ++k) b(k, j) = a(k, j);
        a = std::move(b);
    }
    for (int j = 1; j <= 3; ++j) a(n + 1, j) = point[j - 1];
}

std::string pointtostring(std::span<const double, 3> p) {
    using stringhelpersmod::tostring_r8;
    return "(" + tostring_r8(p[0]) + ", " + tostring_r8(p[1]) + ", " + tostring_r8(p[2]) + ")";
}

bool atoutputtime() {
    // An outputindex beyond noutputtimes means that no output is left to wait for, and a step that
    // did not end on a target time cannot match one.
    if (tr.noutputtimes < tr.outputindex || !vr_data::at_target_time || tr.noutputtimes <= 0) return false;
    for (int k = 1; k <= tr.noutputtimes; ++k) {
        if (meets_output_time(vr_data::sim_time, tr.outputtimes(k))) {
            // A match also records which output time it was, so the call changes shared state and
            // is more than a test.
            tr.outputindex = k;
            return true;
        }
        // The output times ascend, as checkparticlesettings demands, so no later entry can match
        // once one lies ahead of the simulation time.
        if (tr.outputtimes(k) > vr_data::sim_time) return false;
    }
    return false;
}

std::string statustostring(int status) {
    switch (status) {
        case status_moving:
            return "Moving";
        case status_unreleased:
            return "Unreleased";
        case status_normalexit:
            return "Normal exit";
        case status_maxtracetime:
            return "Max trace time";
        case status_maxtracecount:
            return "Max trace count";
        case status_abnormalexit:
            return "Abnormal exit";
        case status_initiallyoutside:
            return "Initially outside";
        case status_badintersection:
            return "Bad intersection";
        default:
            return "Unknown status";
    }
}

// Maps the status constants to a numbering of its own: a normal exit is 1 and an unreleased
// particle 2, for example. A new status needs a case here and in statustostring, otherwise it
// comes out as -1 and "Unknown status".
int statustointeger(int status) {
    switch (status) {
        case status_moving:
            return 0;
        case status_unreleased:
            return 2;
        case status_normalexit:
            return 1;
        case status_maxtracetime:
            return 3;
        case status_maxtracecount:
            return 4;
        case status_abnormalexit:
            return 5;
        case status_initiallyoutside:
            return 7;
        case status_badintersection:
            return 6;
        default:
            return -1;
    }
}

void initlog(tracelog& log, std::string_view name) {
    // A log still open is closed first, so its unit is not lost when the record is filled anew.
    closelog(log);
    int unit = 0;
    getunit(unit);
    const std::string file = rt::rtrim(name);
    rt::OpenOptions o;
    o.status = rt::OpenStatus::replace;
    o.action = rt::Action::write;
    // The open is checked before the record is changed, so isopen is set only for a file that was
    // really opened.
    checkfileopen(rt::open(unit, file, o), file);
    log.unit = unit;
    log.filename = file;
    log.isopen = true;
}

void writelog(tracelog& log, std::string_view text) {
    // Writing to a log that is not open does nothing.
    if (!log.isopen) return;
    const int st = rt::write_line(log.unit, rt::rtrim(text));
    if (st != 0) fatalerrorstat(st, "Error writing to file: " + log.filename);
}

void closelog(tracelog& log) {
    if (!log.isopen) return;
    // Flushing first brings a late write error to light while the file name is still there for the
    // message.
    const int st = rt::flush(log.unit);
    if (st != 0) fatalerrorstat(st, "Error writing to file: " + log.filename);
    freeunit(log.unit);
    log.filename.clear();
    log.unit = 0;
    // With isopen reset, closing again does nothing, which lets initlog call this for a fresh
    // record.
    log.isopen = false;
}

void checkparticlesettings() {
    using stringhelpersmod::tostring_i4;
    using stringhelpersmod::tostring_r8;
    if (tr.maxtracecount < 1)
        input_error(
            "Particle tracking: the largest number of trace points (maxtracecount) must be at least 1; it "
            "is " +
            tostring_i4(tr.maxtracecount) + ".");
    // The negated comparison also refuses a value that is not a number, which a plain test for
    // less than zero would let through. The checks on mininterval and the output times are written
    // the same way.
    if (!(tr.maxtracetime >= 0.0))
        input_error(
            "Particle tracking: the largest trace time (maxtracetime) must be zero or positive; it is " +
            tostring_r8(tr.maxtracetime) + ".");
    if (!(tr.mininterval >= 0.0))
        input_error(
            "Particle tracking: the smallest time between trace points (mininterval) must be zero or "
            "positive; it is " +
            tostring_r8(tr.mininterval) + ".");
    // Equal neighbours are refused as well. The loop starts at the second time, so a list of none
    // or one passes.
    for (int k = 2; k <= tr.noutputtimes; ++k)
        if (!(tr.outputtimes(k) > tr.outputtimes(k - 1)))
            input_error("Particle tracking: the trace output times must ascend; output time " +
                        tostring_i4(k) + " (" + tostring_r8(tr.outputtimes(k)) +
                        ") does not follow output time " + tostring_i4(k - 1) + " (" +
                        tostring_r8(tr.outputtimes(k - 1)) + ").");
}

}  // namespace trace_particle

void driver_trace_particle() {
    namespace tp = trace_particle;
    // Settings are checked before anything is allocated, and the face tables are built before
    // particles are placed. A restart skips only the placing; the blackhole array, face tables and
    // log are set up again.
    if (vr_data::first_timestep) {
        tp::checkparticlesettings();
        // The array is sized in words that hold one bit per element, with a column for each
        // tracing thread, or a single column when logging is on.
        const int words = bitarraymod::bitarraysize(vr_data::ne);
        check_alloc(tp::blackhole.allocate(words, tp::tracelogging ? 1 : tp::trace_threads),
                    "Element blackhole array");
        tp::blackhole.fill(0);
        particletrackerhelpers::initfaces();
        // A continued run has its particles, with their paths, from the restart state.
        if (!tp::tr.placed) {
            rt::write_line(rt::stdout_unit, " Initializing particle locations...\n");
            initializeparticle();
            tp::tr.placed = true;
        }
        if (tp::tracelogging) {
            tp::initlog(tp::tlog, rt::rtrim(vr_data::prefix) + "o.trace_particle.log");
            tp::writelog(tp::tlog, "--- Start particle tracing ---");
        }
    }
    // Once all particles have exited, the sink search and tracing are skipped for the rest of the
    // run unless allexited is reset.
    if (!tp::allexited) {
        if (tp::tracelogging) {
            tp::writelog(tp::tlog, "\n--- Trace step start ---");
            tp::writelog(tp::tlog, "Simulation time: " + stringhelpersmod::tostring_r8(vr_data::sim_time));
        }
        // The sink flags must be rebuilt before tracing, otherwise particles would be traced
        // against the sinks of an earlier step.
        tagsink();
        traceparticleelemvelocity();
    }
    // Stands outside the test so that it is still called for steps after the last particle has
    // exited.
    writeparticletrace();
}

}  // namespace tnw
