// Small helpers shared by the readers of model input records: 4-byte logicals, fixed-length texts,
// allocation groups, and opening an input file that must exist.
#include "velmora/model/subreaders_records.h"

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw::subreaders {

void openinput(int unit, std::string_view name, rt::Form form) {
    const std::string file = rt::rtrim(name);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.form = form;
    opt.access = rt::Access::sequential;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, file, opt), file);
}

int openinput(std::string_view name, rt::Form form) {
    int unit = 0;
    getunit(unit);
    openinput(unit, name, form);
    return unit;
}

}  // namespace tnw::subreaders
