// Detailed evapotranspiration output: per potential evapotranspiration condition a time series of
// the potential and actual totals and their split, buffered for accepted steps, and the debug files.
#include "velmora/bc/et_detailed_output.h"

#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Joins prefix, stem and condition name without separators, trimming trailing blanks from the
// first and last: prefix "run" and condition "pet1" with stem "o.ET_Detailed_MB_" give
// "runo.ET_Detailed_MB_pet1.dat".
std::string et_file_name(int bc, const char* stem) {
    return rt::rtrim(vd::prefix) + stem + rt::rtrim(bc_data::bc_name(bc)) + ".dat";
}

}  // namespace

// Shared by the buffered and debug files, so both have the same columns. The variables are
// gathered one by one with plotaddvar before plotwritevars puts them on the unit, so the calls
// must stay in this order.
void writedetailedetheader(int bc, int unit) {
    const std::string name = rt::rtrim(bc_data::bc_name(bc));
    openfilesmod::writetitleline(unit, "TITLE=", "PET BC details: " + name);
    plotmod::plotaddvar("Time", "T");
    for (const char* v : {"PET", "AET", "Canopy", "Surface_Evap", "Subsurface_Evap", "Subsurface_Transp"})
        plotmod::plotaddvar(v, "L^3 * T^-1");
    plotmod::plotwritevars(unit);
    openfilesmod::writezoneline(unit, "ZONE T=", name);
}

void et_detailed_massbalance() {
    using namespace bc_data;
    // The allocated buffer doubles as the mark that the files are open, so a repeated call changes
    // nothing.
    if (!vd::etdetailinfo || vd::detailedetbuf.allocated()) return;
    // Sized for all nbc conditions so that bc indexes it directly; entries of other types get no
    // file.
    check_alloc(vd::detailedetbuf.allocate(nbc), "Detailed ET output buffer");
    for (int bc = 1; bc <= nbc; ++bc) {
        if (bc_type(bc) != bct::potentialet) continue;
        int unit = 0;
        openfilesmod::openplotblock(unit, et_file_name(bc, "o.ET_Detailed_MB_"));
        vd::detailedetbuf(bc).openfilebuf(unit);
        // An appending run continues the old file below its header.
        if (!vd::appendoutput) writedetailedetheader(bc, unit);
    }
}

void et_detailed_massbalance_debug() {
    using namespace bc_data;
    // Does not look at etdetailinfo: the debug files open even when the buffered output is off.
    if (vd::idbget.allocated()) return;
    check_alloc(vd::idbget.allocate(nbc), "Detailed ET debug output file units");
    // A unit of 0 marks a condition without a debug file.
    vd::idbget.fill(0);
    for (int bc = 1; bc <= nbc; ++bc) {
        if (bc_type(bc) != bct::potentialet) continue;
        const std::string name = et_file_name(bc, "o.ET_Detailed_MB_debug_");
        vd::idbget(bc) = newfileunitmod::getunit();
        rt::OpenOptions o;
        o.action = rt::Action::write;
        checkfileopen(rt::open(vd::idbget(bc), name, o), name);
        // Written whatever appendoutput says, unlike the header of the buffered file.
        writedetailedetheader(bc, vd::idbget(bc));
    }
}

}  // namespace tnw
