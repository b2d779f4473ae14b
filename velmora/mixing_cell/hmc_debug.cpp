// The run-time settings file "hmc_debug.control": read at every mixing-cell step when present and
// switched on, written from the settings in force when missing.
#include <chrono>
#include <string>
#include <thread>

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/model/vr_data/echo.h"

namespace tnw::hmc_mod {

namespace {

// Lets a user change mixing settings while the model runs, through a text file of alternating
// comment and value lines. hmc_debug writes the file if it is missing and otherwise reads it. One
// table of entries drives both directions, so its order is the file format. A leading switch
// decides whether the values that follow are taken, and they go straight into the
// hydraulicmixingcell object. A locked or unreadable file leads to a warning, and the run goes on.
constexpr const char* debug_file = "hmc_debug.control";

// One entry of the file: its comment line and the component its value line sets.
struct Entry {
    // kind tells which of the two member pointers is set; the other stays null and must not be
    // used.
    const char* comment;
    enum class Kind { r8, l } kind;
    double hydraulicmixingcell::*r = nullptr;
    bool hydraulicmixingcell::*l = nullptr;
};

using H = hydraulicmixingcell;
// Reading goes by position and does not compare the comment lines. An entry inserted in the middle
// would make existing files put their values into the wrong components; one added at the end makes
// them run out of lines and bring up the warning.
const Entry entries[] = {
    {"! HMC error cutoff", Entry::Kind::r8, &H::error_cutoff},
    {"! HMC ratio cutoff", Entry::Kind::r8, &H::ratio_cutoff},
    {"! HMC frac reset on (T/F)", Entry::Kind::l, nullptr, &H::frac_reset_on},
    {"! Deprecated: HMC Modified Mixing Cell (T/F)", Entry::Kind::l, nullptr, &H::modified_mixing_cell},
    {"! Deprecated: HMC Simple Mixing Cell (T/F)", Entry::Kind::l, nullptr, &H::simple_mixing_cell},
    {"! HMC relative error volume", Entry::Kind::r8, &H::rel_error_volume},
    {"! HMC minimum volume", Entry::Kind::r8, &H::min_volume},
    {"! Deprecated: HMC saturation cutoff", Entry::Kind::r8, &H::saturation_cutoff},
    {"! Deprecated: HMC large bc flux override (T/F)", Entry::Kind::l, nullptr, &H::large_bc_flux_override},
    {"! Deprecated: HMC large bc flux override ratio", Entry::Kind::r8, &H::large_bc_flux_override_ratio},
    {"! Deprecated: HMC outflow only flux override (T/F)", Entry::Kind::l, nullptr,
     &H::outflow_only_flux_override},
    {"! Deprecated: HMC outflow only flux override ratio", Entry::Kind::r8,
     &H::outflow_only_flux_override_ratio},
    {"! HMC output fractions only (T/F)", Entry::Kind::l, nullptr, &H::output_fractions_only},
    {"! HMC output internal neighbours flux (T/F)", Entry::Kind::l, nullptr, &H::output_neighbour_flux},
    {"! HMC output boundary conditions flux (T/F)", Entry::Kind::l, nullptr, &H::output_bc_flux},
    {"! HMC output domain exchange flux (T/F)", Entry::Kind::l, nullptr, &H::output_exchange_flux},
};
// Kept out of the table because the switch sets no component of the object.
constexpr const char* switch_comment = "! Read hmc_debug file (T/F)";

void pause_seconds(int s) {
    // A hook, when set, replaces the real wait.
    if (hmc_debug_sleep)
        hmc_debug_sleep(s);
    else
        std::this_thread::sleep_for(std::chrono::seconds(s));
}

void read_warning(int status) {
    warningmsg("Error reading file hmc_debug.control with error code " +
               stringhelpersmod::tostring_i4(status) +
               "\nYour hmc_debug.control file may be out of date.\n"
               "Please consider deleting the existing file, which will generate a new one.");
}

// Skips the comment line, then reads one list-directed item from the value line (a blank value
// line passes the read on to the next line).
template <class T>
bool read_value(int unit, T& v) {
    // The comment text is read only to move past it. If that already fails, the value is not
    // attempted.
    std::string comment;
    int status = rt::read_line(unit, comment);
    if (status == 0) status = rt::read_list(unit, v);
    if (status == 0) return true;
    read_warning(status);
    return false;
}

}  // namespace

bool readhmcdebugvalue_r8(int unit, double& v) {
    return read_value(unit, v);
}
bool readhmcdebugvalue_l(int unit, bool& v) {
    return read_value(unit, v);
}
bool readhmcdebugvalue_i4(int unit, int& v) {
    return read_value(unit, v);
}

// Because the file is looked up at each call, an edit takes effect at the next one.
void hmc_debug(hydraulicmixingcell& h, int) {
    if (rt::file_exists(debug_file))
        readhmcdebug(h);
    else
        writehmcdebug(h);
}

void writehmcdebug(const hydraulicmixingcell& h) {
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.action = rt::Action::write;
    checkfileopen(rt::open(unit, debug_file, opt), debug_file);
    rt::write_line(unit, switch_comment);
    // Written as off, so a freshly generated file changes nothing until the user sets it to T.
    rt::write_line(unit, "F");
    for (const Entry& e : entries) {
        rt::write_line(unit, e.comment);
        rt::write_line(unit, e.kind == Entry::Kind::r8 ? stringhelpersmod::tostring_r8(h.*(e.r))
                                                       : stringhelpersmod::tostring_l(h.*(e.l)));
    }
    newfileunitmod::freeunit(unit);
}

void readhmcdebug(hydraulicmixingcell& h) {
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    bool opened = false;
    // The pauses double: 1, 2, 4, 8, 16 and 32 seconds. A file that cannot be opened in six
    // attempts therefore holds the step up for 63 seconds.
    for (int attempt = 0, pause = 1; attempt < 6; ++attempt, pause *= 2) {
        if (rt::open(unit, debug_file, opt) == 0) {
            opened = true;
            break;
        }
        pause_seconds(pause);
    }
    // The settings in force stay as they are, and the unit is given back on this path too.
    if (!opened) {
        warningmsg("Unable to read hmc_debug.control file - access is locked.");
        newfileunitmod::freeunit(unit);
        return;
    }
    bool on = false;
    // The switch must be read first, as it is the first pair of lines. If it is off or unreadable,
    // no setting is touched.
    if (readhmcdebugvalue_l(unit, on) && on) {
        echo(" User HMC debug parameters used");
        for (const Entry& e : entries) {
            bool ok = e.kind == Entry::Kind::r8 ? readhmcdebugvalue_r8(unit, h.*(e.r))
                                                : readhmcdebugvalue_l(unit, h.*(e.l));
            // After a failed read the position in the file is no longer reliable, so the rest is
            // skipped. Entries read before it keep their new values.
            if (!ok) break;
        }
    }
    newfileunitmod::freeunit(unit);
}

}  // namespace tnw::hmc_mod
