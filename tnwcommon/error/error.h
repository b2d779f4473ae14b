// Reporting of errors that end the run and of warnings that let it go on.
//
// A stop report (fatalerror, input_error, check_alloc, user_size_check and the status forms) prints
// the queued typed warnings, then its block to the error logging unit (when one is set) and to
// standard error, closes every unit of the file-unit pool and ends the process with status 1.
// Only the first stop report of a run prints; a later one (from another thread) only ends the
// process. All writing happens inside the named critical section tnwerror.
//
// Messages may hold '\n', which starts a new output line; their trailing blanks are dropped.
#pragma once

#include <string_view>

#include "tnwcommon/error/errorfileunitmod.h"
#include "tnwcommon/error/iostaterrormod.h"

namespace tnw {

// "*** FATAL ERROR, HALTING EXECUTION ***" with the message.
[[noreturn]] void fatalerror(std::string_view message);
// "*** INPUT ERROR, HALTING EXECUTION ***" with the message.
[[noreturn]] void input_error(std::string_view message);
// Returns at once when status is 0; otherwise "*** ALLOCATION ERROR, HALTING EXECUTION ***" with
// "Allocation failed: " and the label, the status text and the status number.
void check_alloc(int status, std::string_view label);
// Returns at once when requested <= default_size; otherwise
// "*** DIMENSIONING ERROR, HALTING EXECUTION ***" naming the array and both sizes.
void user_size_check(int requested, int default_size, std::string_view name);

// The message, "Reason: " and the system's reason (when the status came from a failing file call
// of this thread), "Error detail: " and the status text (when it has one), "Error number: " and it.
[[noreturn]] void fatalerrorstat(int status, std::string_view message);
[[noreturn]] void input_error_stat(int status, std::string_view message);
void warningmsgstat(int status, std::string_view message);

// Return at once when status is 0; otherwise fatalerrorstat with "Failed to open file: ",
// "Error reading file: " or "Error writing file: " followed by the trimmed file name.
void checkfileopen(int status, std::string_view filename);
void checkfileread(int status, std::string_view filename);
void checkfilewrite(int status, std::string_view filename);

// Writes the boxed "***      WARNING MESSAGE      ***" with the message and returns.
void warningmsg(std::string_view message);

// Makes every I/O failure that the runtime reports without handing back a status (record and
// list-directed transfers, for instance) end the run as fatalerrorstat(status, message).
void install_io_error_handler();

}  // namespace tnw
