// The typed warnings' queue and boxes, and the errors about the pre-processor's command language.

#include "tnwcommon/error/warningmessagemod.h"

#include <utility>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"

namespace tnw::arrayhelpersmod::detail {
// Queued warnings are texts.
template <>
struct kind<warningmessagemod::string> : kind<std::string> {};
}  // namespace tnw::arrayhelpersmod::detail

namespace tnw::warningmessagemod {

// The level is read when a warning is raised and again when the queue is printed. Texts already
// queued stay in msgqueue, but printwarnings skips them unless the level is back at 2 by then.
void warnoff() {
    warnlevel = 0;
}
void warnnow() {
    warnlevel = 1;
}
void warnlater() {
    warnlevel = 2;
}
// The name is kept until it is replaced or cleared, so input and generic warnings raised in
// between carry it.
void setcurrentcmd(std::string_view cmd) {
    currentcmd = rt::rtrim(cmd);
}
void clearcurrentcmd() {
    currentcmd.clear();
}

void inputwarn(std::string_view message) {
    addwarning("Input Warning", currentcmd, message);
}

void genericwarn(std::string_view message) {
    addwarning("Generic Warning", currentcmd, message);
}

namespace {
std::string deprecationtext(std::string_view cmd) {
    return "The command \"" + rt::rtrim(cmd) +
           "\" has been deprecated and will be removed in a future release.";
}
}  // namespace

void deprecationwarn(std::string_view cmd) {
    // The deprecated command itself is passed as the issuing command, so currentcmd plays no part
    // here.
    addwarning("Deprecation Warning", cmd, deprecationtext(cmd));
}

void deprecationwarn(std::string_view cmd, std::string_view newcmd) {
    std::string text = deprecationtext(cmd);
    // Nine blanks, the width of "Message: ", line this sentence up under the start of the message
    // text.
    text += "\n         Please consider the command(s): \"";
    text += rt::rtrim(newcmd);
    text += '"';
    addwarning("Deprecation Warning", cmd, text);
}

void addwarning(std::string_view type, std::string_view cmd, std::string_view message) {
    if (warnlevel == 0) return;
    std::string text = "Type: " + rt::rtrim(type);
    // An empty or all-blank command leaves the line out. After clearcurrentcmd, an input warning
    // therefore has only its type and message lines.
    if (cmd.find_first_not_of(' ') != std::string_view::npos) {
        text += "\nIssuing command: ";
        text += rt::rtrim(cmd);
    }
    text += "\nMessage: ";
    text += rt::rtrim(message);
    // Level 1, like any other value that is neither 0 nor 2, takes the immediate branch.
    if (warnlevel == 2) {
        push(string{std::move(text)});
    } else {
        warningmsg(text);
    }
}

void push(const string& s) {
    // Capacity 1 at first, then grown by half when full: the push back of the dynamic arrays.
    arrayhelpersmod::pushback<string>(s, sz, msgqueue, "Warning message queue");
}

namespace {
void writewarnings(int unit) {
    std::string t = "\n";
    // The count comes from sz, not from the size of msgqueue, which is its capacity and may exceed
    // the texts held. With sz at 0 the array may still be unallocated, and this branch does not
    // touch it.
    if (sz == 0) {
        t += "No warnings were raised.\n";
    } else if (sz == 1) {
        t += "There was 1 warning raised.\n\n1. ";
        t += msgqueue(1).str;
        t += '\n';
    } else {
        // Every entry is followed by an empty line, as the single one is.
        t += "There were " + std::to_string(sz) + " warnings raised.\n";
        // With two queued texts the entries start with "1. " and "2. ", oldest first, matching the
        // 1-based queue positions.
        for (int i = 1; i <= sz; ++i) {
            t += '\n';
            t += std::to_string(i) + ". " + msgqueue(i).str;
            t += '\n';
        }
    }
    rt::write_line(unit, t);
}
}  // namespace

void printwarnings() {
    // Printing does not empty the queue or reset sz, so a second call at level 2 writes the same
    // summary again.
    if (warnlevel != 2) return;
    if (errorfileunitmod::ierrlogunit > 0) writewarnings(errorfileunitmod::ierrlogunit);
    writewarnings(rt::stderr_unit);
}

}  // namespace tnw::warningmessagemod

namespace tnw {

void instruction_domain_error(std::string_view domain) {
    input_error("Instruction is not valid for the " + rt::rtrim(domain) + " domain.");
}

void unknowncommanderror(std::string_view lead, std::string_view instruction) {
    input_error(rt::rtrim(lead) + ": Unrecognized instruction.\nInstruction: " + rt::rtrim(instruction));
}

// For "a" and "b" the message reads: Command conflict: "a" "b".
void commandconflicterror(std::string_view first, std::string_view second) {
    input_error("Command conflict: \"" + rt::rtrim(first) + "\" \"" + rt::rtrim(second) + "\"");
}

void obsoletecommanderror(std::string_view replacement) {
    std::string m = "This command is obsolete and no longer supported.\n";
    // A blank replacement means there is no successor, so the message asks for removal instead of
    // naming one.
    if (replacement.find_first_not_of(' ') != std::string_view::npos) {
        m += "Please use this command instead: " + rt::rtrim(replacement);
    } else {
        m += "Please remove this command and rerun zelk.";
    }
    input_error(m);
}

}  // namespace tnw
