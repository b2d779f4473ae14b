// Hydrograph files and the soil balance file of a run, opened at set-up with their row buffers.
#include "velmora/output/openfiles_hydrographs.h"

#include <algorithm>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/analysis_switches.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Opens one plot file per hydrograph and one soil balance file, each block under its own switch,
// and leaves their units and row buffers in vr_data. Within a block the order matters: the file is
// opened, its buffer is attached to the unit, the columns are queued, and writeplotheader then
// writes them or, on an appending run, drops them. The queue belongs to no particular file, so one
// header must be finished before the next file's columns are added.
constexpr const char* flux = "L^3 * T^-1";
// Columns of the soil balance row besides the depth columns: time and five storages.
constexpr int soil_row_fixed_columns = 6;

}  // namespace

std::string soildepthlabel(double depth) {
    // Decided by a search for "centimeter" in the unit text; without it the depth is labelled in
    // metres.
    const bool centimetre = vr_data::units.tostring().find("centimeter") != std::string::npos;
    std::string text = stringhelpersmod::tostring_r8(depth, centimetre ? "(G0.6)" : "(G0.4)");
    // A number text may begin at the decimal point: ".5" becomes "0.5", and "-.5" becomes "-0.5"
    // because the zero goes in after the sign.
    if (text.starts_with(".")) text.insert(0, "0");
    if (text.starts_with("-.")) text.insert(1, "0");
    return "Top " + text + (centimetre ? " cm" : " m");
}

void openhydrographfiles() {
    using namespace vr_data;
    if (!hydrograph) return;
    // A negative count becomes 0: the buffer array is then allocated empty and no file is opened.
    const int n = std::max(nhyd, 0);
    check_alloc(hydrographbuf.allocate(n), "Hydrograph file buffer");
    if (n > 0 && (!ihydgrf.allocated() || ihydgrf.size() < n))
        check_alloc(ihydgrf.allocate(n), "hydrograph file units");
    const bool age = trackwateragemod::trackwaterage;
    for (int i = 1; i <= n; ++i) {
        const std::string label = rt::rtrim(label_hyd(i));
        openplotblock(ihydgrf(i), prefixname() + "o.hydrograph." + label + ".dat");
        hydrographbuf(i).openfilebuf(ihydgrf(i));
        plotmod::plotaddvar("Time", "T");
        for (const char* c : {"Surface", "Porous Media", "Total"}) plotmod::plotaddvar(c, flux);
        if (channelsexist)
            for (const char* c : {"Channel", "ChanLeak", "ChannelTotal"}) plotmod::plotaddvar(c, flux);
        if (age && olf_scheme == 1) plotmod::plotaddvar("Surface Age", "T");
        if (age && channelsexist && chancplscheme == 1) plotmod::plotaddvar("Channel Age", "T");
        writeplotheader(ihydgrf(i), "Title = ", label + " Hydrograph", "Zone T=", label);
    }
}

void opensoilbalancefile() {
    using namespace vr_data;
    if (!soil_water_balance) return;
    const int n = std::max(swb_ndepths, 0);
    openplotblock(isoilbal, prefixname() + "o.soil_balance.dat");
    // The sum must match the columns queued below: with 4 depths there are 10, which stay at the
    // 4096 minimum.
    soilbalbuf.openfilebuf(isoilbal, rowbuffercapacity(n + soil_row_fixed_columns));
    plotmod::plotaddvar("Time", "T");
    for (const char* c : {"Soil", "Groundwater"}) plotmod::plotaddvar(c, "L^3");
    for (int j = 1; j <= n; ++j) plotmod::plotaddvar(soildepthlabel(swb_depths(j)), "L^3");
    for (const char* c : {"Total PM", "Surface", "Channel"}) plotmod::plotaddvar(c, "L^3");
    writeplotheader(isoilbal, "TITLE = ", "Transient water balance summary", "ZONE T=", prefixname());
}

}  // namespace tnw::openfilesmod
