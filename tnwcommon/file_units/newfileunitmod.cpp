// The pool of file unit numbers: handing units out and back, and opening existing files on them.
#include "tnwcommon/file_units/newfileunitmod.h"

#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"

namespace tnw::newfileunitmod {

void getunit(int& unit) {
    for (int u = minunit; u <= maxunit; ++u) {
        if (!fileunitused(u)) {
            fileunitused(u) = true;
            unit = u;
            return;
        }
    }
    fatalerror("No free file units, range exhausted: [1100,20000]");
}

int getunit() {
    int u = 0;
    getunit(u);
    return u;
}

void freeunit(int unit) {
    if (unit < minunit || unit > maxunit) {
        fatalerror("File unit " + std::to_string(unit) + " outside of range [1100,20000]");
    }
    if (!fileunitused(unit)) fatalerror("File unit " + std::to_string(unit) + " already free");
    fileunitused(unit) = false;
    rt::close(unit, true);
}

void freeunitall() {
    // Every unit's output goes out before any is closed: a file that fails is then still taken
    // out of the output catalogue, which is closed with the others.
    for (int u = minunit; u <= maxunit; ++u)
        if (rt::is_open(u)) rt::flush(u);
    for (int u = minunit; u <= maxunit; ++u) {
        fileunitused(u) = false;
        rt::close(u, true);
    }
}

namespace {
void open_existing(int& unit, std::string_view filename, rt::Form form) {
    std::string name = rt::rtrim(filename);
    if (!rt::file_exists(name)) fatalerror("File not found: " + name);
    getunit(unit);
    rt::OpenOptions opt;
    opt.form = form;
    opt.access = rt::Access::sequential;
    opt.status = rt::OpenStatus::unknown;
    checkfileopen(rt::open(unit, name, opt), name);
}
}  // namespace

void open_ascii_file(int& unit, std::string_view filename) {
    open_existing(unit, filename, rt::Form::formatted);
}

void open_unformatted_file(int& unit, std::string_view filename) {
    open_existing(unit, filename, rt::Form::unformatted);
}

}  // namespace tnw::newfileunitmod
