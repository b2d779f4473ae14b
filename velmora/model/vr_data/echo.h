// Lines that the time loop reports on the screen and then, the same, in the listing file.
#pragma once

#include <string>
#include <string_view>

#include "rt/listio.h"
#include "rt/units.h"
#include "velmora/model/vr_data/solver.h"

namespace tnw {

// Writes text (each '\n' starts a new line) on standard output and then on the listing file,
// once the listing file is open.
inline void echo(std::string_view text) {
    rt::write_line(rt::stdout_unit, text);
    if (vr_data::ilst > 0) rt::write_line(vr_data::ilst, text);
}

// Writes text on standard output only.
inline void screen(std::string_view text) {
    rt::write_line(rt::stdout_unit, text);
}

// Writes text on the listing file only, once it is open.
inline void listing(std::string_view text) {
    if (vr_data::ilst > 0) rt::write_line(vr_data::ilst, text);
}

// One list-directed (free-form) record of the items, on the screen and then the listing file.
template <class... A>
void echo_list(const A&... items) {
    echo(rt::list_text(items...));
}

}  // namespace tnw
