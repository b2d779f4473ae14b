// Typed warnings (input, generic, deprecation) with their queue, and the errors about the
// pre-processor's command language.
//
// By the warning level a typed warning is dropped (0), printed at once as a warning box (1) or
// queued (2, the level at start). The queue is printed, as a numbered summary, only by a stop
// report made while the level is still 2. Typed warnings are raised from one thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::warningmessagemod {

// One queued warning text.
struct string {
    std::string str;
};

// 0 = typed warnings dropped, 1 = printed at once, 2 = queued.
inline int warnlevel = 2;
// Queued texts 1..sz, oldest first; the allocated size is the capacity. Unallocated at start.
inline rt::Array<string> msgqueue;
// Number of queued texts.
inline int sz = 0;
// The command being processed, named as the issuing command of input and generic warnings.
inline std::string currentcmd;

void warnoff();
void warnnow();
void warnlater();
void setcurrentcmd(std::string_view cmd);
void clearcurrentcmd();

// Typed warnings of type "Input Warning" and "Generic Warning" issued by the current command.
void inputwarn(std::string_view message);
void genericwarn(std::string_view message);
// "Deprecation Warning" for cmd; the second form also names the command(s) to use instead.
void deprecationwarn(std::string_view cmd);
void deprecationwarn(std::string_view cmd, std::string_view newcmd);

// Composes "Type: ", "Issuing command: " (when cmd is not blank) and "Message: " lines into one
// text and drops, prints or queues it by the warning level.
void addwarning(std::string_view type, std::string_view cmd, std::string_view message);
// Appends a copy of s to the queue, growing it by half when full.
void push(const string& s);
// At level 2, writes the queue summary to the error logging unit (when set) and standard error.
// Called by the stop reports inside their critical section; takes no lock itself.
void printwarnings();

}  // namespace tnw::warningmessagemod

namespace tnw {

// Errors of the pre-processor's command language; each ends the run as an input error.
[[noreturn]] void instruction_domain_error(std::string_view domain);
[[noreturn]] void unknowncommanderror(std::string_view lead, std::string_view instruction);
[[noreturn]] void commandconflicterror(std::string_view first, std::string_view second);
[[noreturn]] void obsoletecommanderror(std::string_view replacement);

}  // namespace tnw
