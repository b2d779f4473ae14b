// Particle start definitions and the readers of their start files.

#include "tnwcommon/particle/particletraceinitmod.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/serial/serialrecords.h"

namespace tnw::particletraceinitmod {

namespace sr = serialrecords;

// Carries start definitions from their record to placed particles. A definition is filled by init
// or deserialize, gathered into a list by pushback_traceinit and passed to readparticlestarts,
// whose choice of reader fixes the line layout. The three readers share readstarts, which parses,
// checks and numbers the lines and gives each particle to the caller's store. The count ties the
// steps together: it sizes values in the record and must equal the number of particle lines in the
// start file. Code after an input_error call relies on that call not returning.
void traceInitType::destroy() {
    count = 0;
    kind = kind_xyz;
    filename.reset();
    values.deallocate();
}

void traceInitType::init(std::string_view name, std::optional<int> newkind) {
    destroy();
    filename = rt::rtrim(name);
    if (newkind) kind = *newkind;
}

// An unset name is written as length 0 and comes back from deserialize as a name that is set but
// empty.
void traceInitType::serialize(int unit) const {
    const sr::FileForm form = sr::formof(unit);
    if (form == sr::FileForm::undefined)
        input_error("traceInitType::serialize: file unit must be associated a file");
    const std::string name = filename.value_or("");
    sr::write_record(unit, form, static_cast<std::int32_t>(name.size()));
    sr::write_text(unit, form, name, false);
    sr::write_record(unit, form, static_cast<std::int32_t>(kind));
    sr::write_record(unit, form, static_cast<std::int32_t>(count));
    // Writes the whole array, while deserialize allocates count entries before reading: a
    // definition with count 3 must hold exactly 3 values.
    if (count >= 1) sr::write_record(unit, form, values);
}

void traceInitType::deserialize(int unit) {
    destroy();
    const sr::FileForm form = sr::formof(unit);
    if (form == sr::FileForm::undefined)
        input_error("traceInitType::deserialize: file unit must be associated a file");
    // Counts read here size what follows them: each is checked against what is left of the file.
    const bool text = form == sr::FileForm::formatted;
    // In a formatted file an item is reckoned at one byte, since a number may be a single digit;
    // unformatted values take their full size, 8 bytes for each double.
    auto check = [unit, text](std::int64_t value, std::int64_t item_bytes, const char* what) {
        const std::string why = rt::count_error(unit, value, 0, text ? 1 : item_bytes, nullptr, text ? 1 : 0);
        if (!why.empty())
            input_error("Input error reading file " + rt::file_name(unit) + ": particle start definition " +
                        what + " = " + std::to_string(value) + " " + why);
    };
    std::int32_t n = 0;
    sr::read_record(unit, form, n);
    check(n, 1, "file name length");
    std::string name;
    try {
        name.assign(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
    } catch (const std::bad_alloc&) {
        // Reports the failure through the same check as the array allocation below, instead of
        // letting the exception leave the method.
        check_alloc(rt::iostat::no_memory, "traceInitType::deserialize: filename character string");
    }
    sr::read_text(unit, form, name, n, false);
    filename = std::move(name);
    std::int32_t k = 0, c = 0;
    sr::read_record(unit, form, k);
    sr::read_record(unit, form, c);
    // The kind is taken as read; an unlisted one is stopped in readparticlestarts.
    kind = k;
    count = c;
    // The count is also the number of values that follow (and of particles the run will hold).
    check(count, 8, "particle count");
    // With count 0 the values stay unallocated, as destroy left them, which matches serialize
    // writing no values record.
    if (count < 1) return;
    check_alloc(values.allocate(count), "traceInitType::deserialize: values array");
    sr::read_record(unit, form, values);
}

// After the call n is also the index of the new entry. Starting unallocated, the capacity runs 1,
// 2, 3, 5, 8, 12: a full list of 3 grows to ceil(4.5) = 5. d must not refer to an entry of a,
// because growing replaces the storage before d is copied.
void pushback_traceinit(const traceInitType& d, int& n, rt::Array<traceInitType>& a,
                        std::optional<std::string_view> label) {
    int st = 0;
    if (!a.allocated()) {
        n = 0;
        st = a.allocate(1);
    } else if (n == a.size()) {
        // The lower bound of 1 serves an array allocated with size 0, where 1.5 * 0 would leave no
        // room for the new entry.
        const int capacity = std::max(1, static_cast<int>(std::ceil(1.5 * n)));
        rt::Array<traceInitType> grown;
        st = grown.allocate(capacity);
        // The list is replaced only once the larger array exists, so a failed allocation reaches
        // check_alloc with a and n unchanged.
        if (st == 0) {
            for (int i = 1; i <= n; ++i) grown(i) = a(i);
            a = std::move(grown);
        }
    }
    check_alloc(st, label.value_or("pushback: traceInitType array"));
    ++n;
    a(n) = d;
}

namespace {

// The default covers the same kinds as the default branch in readstarts, so the message shows the
// layout that was tried.
const char* expected(int kind) {
    switch (kind) {
        case kind_xyz:
            return "Expected: (x, y, z, group Id, release time).";
        case kind_layer:
            return "Expected: (x, y, layer, group Id, release time).";
        default:
            return "Expected: (x, y, group Id, release time).";
    }
}

std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    // A line of blanks and tabs has no character to keep; the empty result makes readstarts skip
    // it.
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The layout follows the kind argument, not d.kind, so a reader called directly applies its own
// layout. Particles are stored as their lines are read: when a later line stops the run, store has
// already received the earlier ones.
void readstarts(const traceInitType& d, int kind, int& nparticles, const StoreParticle& store) {
    const std::string name = d.filename.value_or("");
    int unit = 0;
    getunit(unit);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, name, opt), name);
    // line counts comments and empty lines too, so messages give the position in the file; found
    // counts particles only.
    int line = 0, found = 0;
    std::string text;
    for (;;) {
        ++line;
        const int st = rt::read_line(unit, text);
        if (st == rt::iostat::end_of_file) break;
        if (st != 0)
            input_error_stat(st,
                             "Error reading file: " + rt::rtrim(name) + ", line: " + std::to_string(line));
        // The cut comes before the trim, so leading blanks use up part of the 256 characters.
        if (text.size() > 256) text.resize(256);
        text = trimmed(text);
        if (text.empty() || text[0] == '!') continue;
        ParticleStart p;
        // Read as an integer of its own and moved to z below: layer 3 becomes z = 3.0.
        int layer = 0;
        int rc = 0;
        switch (kind) {
            case kind_xyz:
                rc = rt::read_list_text(text, p.x, p.y, p.z, p.groupid, p.time);
                break;
            case kind_layer:
                rc = rt::read_list_text(text, p.x, p.y, layer, p.groupid, p.time);
                break;
            default:
                rc = rt::read_list_text(text, p.x, p.y, p.groupid, p.time);
                break;
        }
        if (rc != 0)
            input_error_stat(rc, "Error reading file: " + rt::rtrim(name) +
                                     ", line: " + std::to_string(line) + "\n" + expected(kind));
        if (kind == kind_layer) p.z = static_cast<double>(layer);
        // Tracking places, times and sorts the particles by these numbers (a layer start keeps its
        // layer number in z).
        const std::pair<const char*, double> values[] = {
            {"x", p.x}, {"y", p.y}, {"z", p.z}, {"release time", p.time}};
        for (const auto& [what, v] : values)
            if (!std::isfinite(v))
                input_error(std::string(what) + " of the particle start on line " + std::to_string(line) +
                            " is " + std::to_string(v) + ", not a finite number, in file " + rt::rtrim(name));
        // The particle array is sized from the counts of the definitions: a file with more
        // particles than its count would run past it.
        if (++found > d.count)
            input_error("Particle start file " + rt::rtrim(name) + " holds more particles than the " +
                        std::to_string(d.count) + " of its start definition.");
        // Reached only while found is within d.count: with a count of 2, a third particle line
        // stops the run before it is numbered or stored. Raising first means that nparticles = 10
        // on entry numbers the first particle 11.
        ++nparticles;
        store(nparticles, p);
    }
    freeunit(unit);
    // A surplus has already stopped the run inside the loop, so only a shortfall is left to test.
    if (found < d.count)
        input_error("Particle start file " + rt::rtrim(name) + " holds " + std::to_string(found) +
                    " particles, its start definition " + std::to_string(d.count) + ".");
}

}  // namespace

void readparticlelocation(const traceInitType& d, int& nparticles, const StoreParticle& store) {
    readstarts(d, kind_xyz, nparticles, store);
}
void readparticlelocationbylayer(const traceInitType& d, int& nparticles, const StoreParticle& store) {
    readstarts(d, kind_layer, nparticles, store);
}
void readparticlelocationgwt(const traceInitType& d, int& nparticles, const StoreParticle& store) {
    readstarts(d, kind_watertable, nparticles, store);
}

// The kind is settled before the file is opened. readstarts reads any kind it does not know as x,
// y, so an unlisted number such as 7 has to stop here.
void readparticlestarts(const traceInitType& d, int& nparticles, const StoreParticle& store) {
    switch (d.kind) {
        case kind_xyz:
            readparticlelocation(d, nparticles, store);
            break;
        case kind_layer:
            readparticlelocationbylayer(d, nparticles, store);
            break;
        case kind_watertable:
            readparticlelocationgwt(d, nparticles, store);
            break;
        default:
            // Its particles would be counted but never placed.
            input_error("Particle start file " + rt::rtrim(d.filename.value_or("")) + ": start kind " +
                        std::to_string(d.kind) + " is not one of 1 (x, y, z), 2 (x, y, layer), 3 (x, y).");
    }
}

}  // namespace tnw::particletraceinitmod
