// Opening the input files that the boundary conditions name.
#include "tnwcommon/file_units/bcinput.h"

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw {

int openbcinput(int& unit, const std::string& name) {
    getunit(unit);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    const int st = rt::open(unit, rt::rtrim(name), opt);
    if (st != 0) freeunit(unit);
    return st;
}

}  // namespace tnw
