// The on/off registry of the run's named results and the output-variable control file (the prefix
// followed by ".output_variable.control") through which the user switches them. A writer asks
// outputenabled with the result's name before it writes that result.
#include "velmora/output/outputvariable_registry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::outputvariablecontrolmod {

namespace {

// Room of the registry at the first registration.
constexpr int initial_room = 20;

// The name with A to Z lower-cased (every other character as it is).
std::string lowered(std::string_view name) {
    // Only ASCII letters are changed, so the result does not depend on the locale.
    std::string k(name);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

// Compares two texts in character-code order, the shorter one filled with blanks: <0, 0 or >0.
int compare_padded(std::string_view a, std::string_view b) {
    // Filling with blanks makes "head_pm" equal to the same name padded to the registry's length,
    // so searches need not pad. Unsigned codes place characters above 127 after the ASCII ones.
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

}  // namespace

void setpublicoutputvar(std::string_view name, bool enabled) {
    registervar(name, kind_public, enabled);
}

void setinternaloutputvar(std::string_view name, bool enabled) {
    registervar(name, kind_internal, enabled);
}

// A known name is updated in place. Its key does not change, so a sorted registry stays sorted;
// only a new name goes through addvar and breaks the order.
void registervar(std::string_view name, int kind, bool enabled) {
    const int i = findvar(name);
    if (i > 0) {
        vars(i).kind = kind;
        vars(i).enabled = enabled;
        return;
    }
    addvar(name, kind, enabled);
}

// Appends without looking for a duplicate, so callers should come through registervar, which
// searches first.
void addvar(std::string_view name, int kind, bool enabled) {
    if (!vars.allocated()) {
        check_alloc(vars.allocate(initial_room), "Output variable control array");
    } else if (nvars >= vars.size()) {
        // Grows by half, rounded up: 20 entries become 30, then 45, then 68. The lower bound of 1
        // covers a registry whose room is zero.
        const auto grown = static_cast<std::int64_t>(std::ceil(1.5f * static_cast<float>(nvars)));
        check_alloc(vars.resize(std::max<std::int64_t>(1, grown)), "Output variable control array");
    }
    ++nvars;
    // Taken only after the array has grown, since growing may move the entries and leave an
    // earlier reference dangling.
    OutputVariable& v = vars(nvars);
    v.name = rt::padded(name, namelen);
    v.key = lowered(v.name);
    v.kind = kind;
    v.enabled = enabled;
    // The new entry stands at the end whatever its name, so findvar searches one by one until the
    // next sort.
    sorted = false;
}

// Returns the position counted from 1, or 0 when the name is unknown; case and trailing blanks do
// not matter. A position holds only until the next sort moves the entries.
int findvar(std::string_view name) {
    const std::string k = lowered(name);
    // Halving the range is valid only while the keys are in compare_padded order, which the flag
    // vouches for.
    if (sorted) {
        int lo = 1;
        int hi = nvars;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = compare_padded(vars(mid).key, k);
            if (c == 0) return mid;
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return 0;
    }
    for (int i = 1; i <= nvars; ++i)
        if (compare_padded(vars(i).key, k) == 0) return i;
    return 0;
}

bool outputenabled(std::string_view name) {
    const int i = findvar(name);
    // An unregistered name counts as switched on, so a result is held back only by an explicit
    // entry.
    return i == 0 ? true : vars(i).enabled;
}

void sortoutputcontrol() {
    if (sorted) return;
    sorted = true;
    // Insertion sort: keys c, a, b become a, c, b and then a, b, c. The entry is copied out first
    // because the shifting overwrites its place.
    for (int j = 2; j <= nvars; ++j) {
        OutputVariable entry = vars(j);
        int i = j - 1;
        while (i >= 1 && compare_padded(vars(i).key, entry.key) > 0) {
            vars(i + 1) = vars(i);
            --i;
        }
        vars(i + 1) = std::move(entry);
    }
}

void readoutputcontrolfile(std::string_view filename) {
    const std::string file = rt::rtrim(filename);
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.status = rt::OpenStatus::old;
    o.action = rt::Action::read;
    o.form = rt::Form::formatted;
    checkfileopen(rt::open(unit, file, o), file);

    std::vector<std::string> skipped;
    std::string line;
    for (;;) {
        const int rc = stringhelpersmod::readline(unit, line);
        if (rc == rt::iostat::end_of_file) break;
        if (rc != 0) input_error_stat(rc, "Error reading file " + file);
        // The length before trimming is kept so that the error message can show the line at its
        // full width.
        const std::size_t length = line.size();
        stringhelpersmod::trimfull1(line);
        // Blank lines are allowed anywhere in the file.
        if (rt::rtrim(line).empty()) continue;

        const std::string_view separators = stringhelpersmod::default_set;
        if (stringhelpersmod::numtok1(line, separators, true) != 2) {
            input_error("Invalid line in file " + file + "\n" + "Expected two tokens but found: \"" +
                        rt::padded(line, std::max(length, line.size())) + "\"");
        }
        std::array<std::string, 2> tokens;
        int n = 0;
        stringhelpersmod::split1(line, separators, true, tokens, n, namelen);
        // The value is lower-cased, so "YES" and "Yes" are accepted too; anything but yes or no is
        // an input error.
        const std::string value = rt::rtrim(lowered(tokens[1]));
        bool enabled = false;
        if (value == "yes") {
            enabled = true;
        } else if (value != "no") {
            input_error("Invalid line in file " + file + "\n" + "Expected \"yes\" or \"no\" but found: \"" +
                        value + "\"");
        }
        const int i = findvar(tokens[0]);
        // The kind is not tested, so a user can switch an internal variable by adding its name,
        // although the written file does not list it.
        if (i > 0) {
            vars(i).enabled = enabled;
        } else {
            // Unknown names do not end the reading; they are gathered into one warning after the
            // last line.
            skipped.push_back(rt::rtrim(tokens[0]));
        }
    }
    freeunit(unit);

    if (skipped.empty()) return;
    std::string message = "Unrecognized output options in file " + file;
    for (const std::string& s : skipped) message += "\n  - " + s;
    warningmsg(message);
}

void writeoutputcontrolfile(std::string_view filename) {
    const std::string file = rt::rtrim(filename);
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions o;
    // An existing file would be replaced, so checkoutputvarcontrolfile calls this only when there
    // is none.
    o.status = rt::OpenStatus::replace;
    o.action = rt::Action::write;
    o.form = rt::Form::formatted;
    checkfileopen(rt::open(unit, file, o), file);

    // Gives the file its alphabetical order, without regard to case.
    sortoutputcontrol();
    // The width is taken over all names, internal ones included. With a longest name of 29
    // characters, names are padded to 31 and every yes or no starts in column 32.
    std::size_t w = 0;
    for (int i = 1; i <= nvars; ++i) w = std::max(w, rt::rtrim(vars(i).name).size());
    for (int i = 1; i <= nvars; ++i) {
        const OutputVariable& v = vars(i);
        if (v.kind != kind_public) continue;
        rt::write_line(unit, rt::padded(rt::rtrim(v.name), w + 2) + (v.enabled ? "yes" : "no"));
    }
    freeunit(unit);
}

}  // namespace tnw::outputvariablecontrolmod
