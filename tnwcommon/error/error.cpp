// The stop reports (fatal, input, allocation and size errors) and the warnings that let a run go on.

#include "tnwcommon/error/error.h"

#include <string>

#include "rt/failure.h"
#include "rt/stop.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw {

namespace errorfileunitmod {
void seterrorloggingfileunit(int unit) {
    ierrlogunit = unit;
}
}  // namespace errorfileunitmod

namespace {

using errorfileunitmod::errorreported;
using errorfileunitmod::ierrlogunit;

// The frame shared by every stop block and the warning box: empty line, stars as wide as the
// title, title, stars, empty line, then the body.
std::string framed(std::string_view title, const std::string& body) {
    std::string stars(title.size(), '*');
    std::string b;
    b.reserve(body.size() + 3 * title.size() + 8);
    b += '\n';
    b += stars;
    b += '\n';
    b += title;
    b += '\n';
    b += stars;
    b += "\n\n";
    b += body;
    return b;
}

// Writes one block to a unit.
void writeerror(int unit, const std::string& block) {
    rt::write_line(unit, block);
}

// The common path of the four stop reports; the block is composed by the caller beforehand so that
// nothing but writing happens under the lock.
[[noreturn]] void stopreport(const std::string& block) {
    // From here on a file the system refuses output is this stop's to handle: the report of a
    // caller that checked the failure is the one made, and nothing written below raises another.
    rt::begin_stop();
#pragma omp critical(tnwerror)
    {
        if (!errorreported) {
            errorreported = true;
            warningmessagemod::printwarnings();
            if (ierrlogunit >= 1) writeerror(ierrlogunit, block);
            writeerror(rt::stderr_unit, block);
            // When a stop unwinds to a fuzz target, its objects give their units back on the way
            // and the target closes the rest.
            if (!rt::stop_by_exception()) newfileunitmod::freeunitall();
        }
    }
    rt::stop(1);
}

// The message, "Error detail: " and the status text when there is one, "Error number: " and the
// status.
std::string withstatus(int status, std::string_view message) {
    std::string t = rt::rtrim(message);
    t += '\n';
    // A status from a failing file operation of this thread also gives the system's reason.
    std::string reason = rt::failure_reason(status);
    if (!reason.empty()) t += "Reason: " + reason + '\n';
    std::string detail = iostaterrormod::iostaterrormsg(status);
    if (!rt::rtrim(detail).empty()) {
        t += "Error detail: ";
        t += detail;
        t += '\n';
    }
    t += "Error number: ";
    t += std::to_string(status);
    return t;
}

void writewarning(int unit, const std::string& box) {
    rt::write_line(unit, box);
}

}  // namespace

void fatalerror(std::string_view message) {
    stopreport(framed("*** FATAL ERROR, HALTING EXECUTION ***", rt::rtrim(message) + "\n"));
}

void input_error(std::string_view message) {
    stopreport(framed("*** INPUT ERROR, HALTING EXECUTION ***", rt::rtrim(message) + "\n"));
}

void check_alloc(int status, std::string_view label) {
    if (status == 0) return;
    std::string body = "Allocation failed: " + rt::rtrim(label) + "\n";
    std::string detail = iostaterrormod::iostaterrormsg(status);
    if (!rt::rtrim(detail).empty()) body += "Error detail: " + detail + "\n";
    body += "Error number: " + std::to_string(status) + "\n";
    stopreport(framed("*** ALLOCATION ERROR, HALTING EXECUTION ***", body));
}

void user_size_check(int requested, int default_size, std::string_view name) {
    if (requested <= default_size) return;
    std::string body = " Pre-processor request exceeds default array size\n\n";
    body += " " + rt::rtrim(name) + "\n";
    body += "   Default value:   " + std::to_string(default_size) + "\n";
    body += "   Requested value: " + std::to_string(requested) + "\n\n";
    body += " Increase the default value in file array_sizes.default\n";
    stopreport(framed("*** DIMENSIONING ERROR, HALTING EXECUTION ***", body));
}

void fatalerrorstat(int status, std::string_view message) {
    fatalerror(withstatus(status, message));
}

void input_error_stat(int status, std::string_view message) {
    input_error(withstatus(status, message));
}

void warningmsgstat(int status, std::string_view message) {
    warningmsg(withstatus(status, message));
}

void checkfileopen(int status, std::string_view filename) {
    if (status == 0) return;
    fatalerrorstat(status, "Failed to open file: " + rt::rtrim(filename));
}

void checkfileread(int status, std::string_view filename) {
    if (status == 0) return;
    fatalerrorstat(status, "Error reading file: " + rt::rtrim(filename));
}

void checkfilewrite(int status, std::string_view filename) {
    if (status == 0) return;
    fatalerrorstat(status, "Error writing file: " + rt::rtrim(filename));
}

void warningmsg(std::string_view message) {
    // The box has the frame of a stop block, its title as wide as the stars.
    const std::string box = framed("***      WARNING MESSAGE      ***", rt::rtrim(message) + "\n");
    // A failure of a file's output is reported before the box, not from inside its lock.
    rt::raise_pending_failure();
#pragma omp critical(tnwerror)
    {
        if (ierrlogunit > 0) writewarning(ierrlogunit, box);
        writewarning(rt::stderr_unit, box);
    }
}

namespace {
[[noreturn]] void ioerrorstop(int status, const std::string& message) {
    fatalerrorstat(status, message);
}
}  // namespace

void install_io_error_handler() {
    rt::set_io_error_handler(&ioerrorstop);
}

}  // namespace tnw
