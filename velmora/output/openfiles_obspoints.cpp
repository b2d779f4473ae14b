// The observation-point files of a run opened at set-up.
#include "velmora/output/openfiles_obspoints.h"

#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/analysis_switches.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Opens the plot files of water-table points, of the flow state at observation wells and of
// isotherms, one file per point or well. Each opener returns at once when its count or switch asks
// for nothing, and otherwise makes sure its unit array in vr_data is large enough. It then opens
// each file, queues the columns and ends with writeplotheader. The queue is tied to no file, so
// that last call must come before the next file is opened.
void add(const char* name, const char* dimension) {
    plotmod::plotaddvar(name, dimension);
}

// The flow columns of well i, in the order the observation-point writers fill a row.
void addwellflowcolumns(int i) {
    using namespace vr_data;
    const bool age = trackwateragemod::trackwaterage;
    const bool transient = !steady_state;
    // Only a well with a single node in a transient run has time as a column; other wells start
    // their rows with H.
    if (transient && nn_obsw(i) == 1) add("Time", "T");
    add("H", "L");
    add("P", "L");
    // Saturation and water content are left out of a fully saturated run, here and for the dual
    // continuum below.
    if (!saturated) {
        add("S", "1");
        add("VWC", "1");
    }
    if (transient && freezing_thawing) {
        add("T", "K");
        add("I", "1");
    }
    if (age) add("AGE", "T");
    if (dual_continuum) {
        add("Hd", "L");
        add("Pd", "L");
        if (!saturated) {
            add("Sd", "1");
            add("VWCd", "1");
        }
        // The dual continuum has an ice column but no temperature column, and only if it freezes
        // by the porous medium's temperature.
        if (transient && freezing_thawing && !no_freezing_dual && dual_freezing_by_pm_temperature)
            add("Id", "1");
        if (age) add("AGEd", "T");
    }
    if (overland_flow) {
        add("Ho", "L");
        add("Po", "L");
        if (existbc_rainsnowmelt) add("SnowDepthSWE", "L");
        if (age && olf_scheme == 1) add("AGEo", "T");
    }
    // Fractures, wells, tiles and channels get columns only if their scheme is 1. For the overland
    // domain above, the scheme decides the age column alone.
    if (fractures && frac_scheme == 1) {
        add("Hf", "L");
        add("Pf", "L");
        if (age) add("AGEf", "T");
    }
    if (wellsexist && wellcplscheme == 1) {
        add("Hw", "L");
        if (age) add("AGEw", "T");
    }
    if (tilesexist && tilecplscheme == 1) {
        add("Ht", "L");
        if (age) add("AGEt", "T");
    }
    if (channelsexist && chancplscheme == 1) {
        add("Hc", "L");
        // The incision depth column depends on whether its array was allocated, not on a switch.
        if (chanincisiondepthnodal.allocated()) add("iHc", "L");
        if (age) add("AGEc", "T");
    }
    if (transient && evapotranspiration) {
        add("T_PM", "L^3 * T^-1");
        add("E_PM", "L^3 * T^-1");
    }
    if (nodelay_compaction) add("Compaction", "L");
    // Position and node number close the row in every case. A steady, saturated run with no
    // options and only the porous medium has H, P, X, Y, Z, Zsurf and Node, 7 columns.
    for (const char* c : {"X", "Y", "Z", "Zsurf"}) add(c, "L");
    add("Node", "");
}

}  // namespace

void openwatertablefiles() {
    using namespace vr_data;
    const int n = watertableobscount;
    if (n <= 0) return;
    // Units already sized for n points are kept; the array is replaced only when missing or too
    // small.
    if (!iwattab.allocated() || iwattab.size() < n)
        check_alloc(iwattab.allocate(n), "water table file units");
    for (int i = 1; i <= n; ++i) {
        const std::string name = rt::rtrim(watertableobsnames(i));
        openplotblock(iwattab(i), prefixname() + "o.water_table." + name + ".dat");
        add("Time", "T");
        add("Depth to water table", "L");
        add("Water table elevation", "L");
        writeplotheader(iwattab(i), "Title=", "Water table for " + name, "Zone T=", name);
    }
}

void openobservationwellflowfiles() {
    using namespace vr_data;
    if (!obs_wells || nobsw <= 0) return;
    if (!iobs.allocated() || iobs.size() < nobsw)
        check_alloc(iobs.allocate(nobsw), "observation well file units");
    for (int i = 1; i <= nobsw; ++i) {
        const std::string name = rt::rtrim(obs_well_name(i));
        openplotblock(iobs(i), prefixname() + "o.observation_well_flow." + name + ".dat");
        addwellflowcolumns(i);
        // The empty zone keyword leaves out the zone line, since the zones of this file are
        // started with its rows.
        writeplotheader(iobs(i), "TITLE = ", "Flow data at observation well: " + name, "", "");
    }
}

void openisothermfiles() {
    using namespace vr_data;
    // Isotherms have their own switch and name list but share the well count nobsw; obs_wells is
    // not tested here.
    if (!isotherm || nobsw <= 0) return;
    if (!iiso.allocated() || iiso.size() < nobsw) check_alloc(iiso.allocate(nobsw), "isotherm file units");
    for (int i = 1; i <= nobsw; ++i) {
        const std::string name = rt::rtrim(iso_well_name(i));
        openplotblock(iiso(i), prefixname() + "o.isotherm." + name + ".dat");
        add("Time", "T");
        add("Isotherm", "L");
        add("Depth1", "L");
        add("Depth2", "L");
        writeplotheader(iiso(i), "Title = ", "Isotherm at observation well: " + name, "Zone T=", name);
    }
}

}  // namespace tnw::openfilesmod
