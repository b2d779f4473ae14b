// The problem prefix, paths and directories, date-time stamps, sleeping and the environment.

#include "tnwcommon/utils/utils_system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "rt/listio.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw::utilsmod {

namespace {

// Settles the problem prefix and supplies small services around paths, time stamps, sleeping,
// environment variables and command-line words. The prefix file is tried first; when it does not
// lead to an existing model file, the user is asked until one does, and the accepted answer is
// written back so that a later run can skip the question. Names and paths are taken as
// blank-padded text and trimmed before use. Trouble with the prefix file is only printed, while
// failures the caller cannot go on from are passed to input_error.
constexpr const char* prefix_file = "batch.pfx";

void say(std::string_view text) {
    rt::write_line(rt::stdout_unit, text);
}

bool is_blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// A list-directed character value as it lands in a text of len characters, without trailing blanks.
std::string fitted(const std::string& value, std::size_t len) {
    // The cut comes before the trim, so blanks laid bare by the cut go too: "ab cd" with len 3
    // gives "ab".
    return rt::rtrim(std::string_view(value).substr(0, len));
}

// Reads the prefix from the prefix file. Returns false when the file could not be opened or read;
// prefix then holds whatever was obtained (blank after a failed open).
bool read_prefix_file(std::string& prefix, std::size_t len) {
    int unit = 0;
    newfileunitmod::getunit(unit);
    bool ok = true;
    std::string value;
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    if (rt::open(unit, prefix_file, opt) != 0) {
        say("Error opening batch.pfx file");
        ok = false;
    } else if (rt::read_list(unit, value) != 0) {
        say("Error reading batch.pfx file");
        ok = false;
    }
    // Reached after a failed open or read as well, so the number taken by getunit is given back in
    // each case.
    newfileunitmod::freeunit(unit);
    // After a failed open value is still empty, so getmodelprefix prints its empty-prefix message
    // on top of the open error.
    prefix = fitted(value, len);
    return ok;
}

void write_prefix_file(const std::string& prefix) {
    int unit = 0;
    newfileunitmod::getunit(unit);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.action = rt::Action::write;
    bool ok = rt::open(unit, prefix_file, opt) == 0;
    if (ok) ok = rt::write_line(unit, prefix) == 0;
    // A failed write shows only at close, when the buffer reaches the file.
    if (ok) ok = rt::close(unit) == 0;
    newfileunitmod::freeunit(unit);
    if (!ok) say("Failed to generate batch.pfx file with prefix " + prefix);
}

}  // namespace

void getmodelprefix(std::string_view extension, std::string& prefix, std::size_t len, int input_unit) {
    const std::string ext = rt::rtrim(extension);
    prefix.clear();

    if (!rt::file_exists(prefix_file)) {
        say("batch.pfx file does not exist");
    } else {
        const bool ok = read_prefix_file(prefix, len);
        // A read error that still left a non-blank prefix passes both branches without another
        // message, since read_prefix_file has already reported it.
        if (is_blank(prefix)) {
            say("Prefix from batch.pfx file is empty");
        } else if (ok) {
            const std::string model = prefix + ext;
            if (rt::file_exists(model)) return;
            say("Unable to find file " + model);
        }
    }

    say("Switching to interactive mode");
    for (;;) {
        say("Enter prefix of problem filename...");
        // Without the flush a buffered prompt could stay unseen while the read below waits for the
        // answer.
        rt::flush(rt::stdout_unit);
        std::string value;
        const int st = rt::read_list(input_unit, value);
        // The loop has no other way out when input has ended: trying again would repeat the same
        // failing read.
        if (st != 0) input_error("No problem prefix was entered: standard input ended or could not be read");
        prefix = fitted(value, len);
        const std::string model = prefix + ext;
        if (rt::file_exists(model)) break;
        say("Unable to find file " + model);
        say("Please try again...");
        say("");
    }
    write_prefix_file(prefix);
}

std::string joinpath(std::string_view a, std::string_view b) {
    std::string ta = rt::rtrim(a);
    std::string tb = rt::rtrim(b);
    if (is_blank(ta)) return tb;
    if (is_blank(tb)) return ta;
    // ta is not blank here, so back() is valid. "/data" and "/data/" joined with "x" both give
    // "/data/x".
    if (ta.back() == '/') return ta + tb;
    return ta + "/" + tb;
}

std::string filebasename(std::string_view path) {
    const std::string t = rt::rtrim(path);
    const auto p = t.find_last_of("/\\");
    if (p == std::string::npos) return t;
    // For "a/b/" the rest starts at the end of the text, where substr returns an empty string and
    // does not throw.
    return t.substr(p + 1);
}

void ensuredirectoryexists(std::string_view directory) {
    const std::string name = rt::rtrim(directory);
    std::error_code ec;
    // The error_code overload reports failure without throwing. Its bool result is false for a
    // directory that already exists, so the outcome is judged by ec and is_directory instead.
    if (!name.empty()) std::filesystem::create_directories(name, ec);
    if (name.empty() || ec || !std::filesystem::is_directory(name, ec))
        input_error("Failed to create directory: " + name);
}

std::string timestamptext(const rt::DateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string s(buf);
    // An offset beyond a day is no offset the clock could give: treat it as unknown.
    const int z = t.zone_minutes;
    if (z == 0 || z > 24 * 60 || z < -24 * 60) {
        s += 'Z';
    } else {
        // Dividing the magnitude keeps the sign out of both fields: -210 minutes gives 3 and 30,
        // written "-03:30".
        const int a = z < 0 ? -z : z;
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", z < 0 ? '-' : '+', a / 60, a % 60);
        s += buf;
    }
    return s;
}

void timestamputc(std::string& stamp) {
    stamp = rt::padded(timestamptext(rt::date_and_time()), 25);
}

void progsleep(int milliseconds) {
    // Zero and negative times return at once. The divisor is a double because integer division
    // would turn 250 ms into 0 s.
    if (milliseconds > 0) rt::sleep_seconds(milliseconds / 1000.0);
}

void readenvvarordefault(std::string_view name, std::string_view default_value, std::string& value,
                         std::size_t len) {
    const std::string tname = rt::rtrim(name);
    const auto v = rt::getenv(tname);
    if (!v) {
        // A default longer than len is cut silently, whereas a value found in the environment
        // stops the run.
        value = std::string(default_value.substr(0, std::min(len, default_value.size())));
        return;
    }
    if (len != std::string::npos && v->size() > len)
        input_error("Value of environment variable " + tname +
                    " exceeds preprocessor variable character limit.");
    value = *v;
}

bool envvarisset(std::string_view name) {
    return rt::getenv(rt::rtrim(name)).has_value();
}

// Positions are 1-based and t is the last non-blank one. On return pos lies past the separator
// that ended the word, or at t + 1, so repeated calls walk the line: a "b c" from 1 gives a with
// pos 3, then b c with pos 8.
void cmdparser(std::string_view line, int& pos, std::string& word) {
    word.clear();
    const int t = static_cast<int>(rt::rtrim(line).size());
    if (pos > t) return;
    auto at = [&](int k) { return line[static_cast<std::size_t>(k - 1)]; };
    auto separator = [](char c) { return c == ' ' || c == '\t'; };
    int p = pos < 1 ? 1 : pos;
    while (p <= t && separator(at(p))) ++p;
    bool quoted = false;
    while (p <= t) {
        const char c = at(p);
        ++p;
        if (!quoted) {
            // Quotes may open inside a word and are dropped from it: ab"c d"e gives abc de.
            if (c == '"')
                quoted = true;
            else if (separator(c))
                break;
            else
                word += c;
        } else if (c == '"') {
            if (p <= t && at(p) == '"') {
                word += '"';
                ++p;
            } else {
                quoted = false;
            }
        } else {
            word += c;
        }
    }
    pos = p;
}

}  // namespace tnw::utilsmod
