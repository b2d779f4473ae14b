/*
 * Builds the headers of the water balance file and of the wall leakage files. Columns are first
 * collected as pending plot variables through add, then written to the file as its variable list.
 * The balance file also uses their number to size its row buffer, so an appending run collects
 * them too and clears them afterwards. Which columns appear, and in what order, follows from the
 * model switches alone and must agree with the rows written later.
 */
#include "velmora/output/openfiles_balance.h"

#include <algorithm>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

constexpr const char* flux = "L^3 * T^-1";
constexpr int bc_type_potential_et = 22;
constexpr int bc_type_flux_nodal_from_outlet = 26;
constexpr int bc_equation_flow = 1;

// Most columns are volume rates; times and ratios pass their own dimension.
void add(const std::string& name, const char* dimension = flux) { plotmod::plotaddvar(name, dimension); }

void conditioncolumns() {
    using namespace vr_data;
    // The cap applies to the condition index, not to the columns: with 12 conditions and a limit
    // of 10, the last two get none, even if some of the first ten are skipped as non-flow
    // conditions.
    const int n = std::min(bc_data::nbc, max_bc_output);
    for (int i = 1; i <= n; ++i) {
        if (bc_data::bc_equation(i) != bc_equation_flow) continue;
        const std::string name = rt::rtrim(bc_data::bc_name(i));
        if (bc_data::bc_type(i) == bc_type_potential_et) {
            add(name + "_AET");
            add(name + "_PET");
        } else if (bc_data::bc_type(i) == bc_type_flux_nodal_from_outlet && bc_data::bc_parameters(2, i) > 0.0) {
            // Only an outlet condition whose second parameter is positive gets the suffix; with
            // zero or less it falls through to the plain name.
            add(name + " reservoir");
        } else {
            add(name);
        }
    }
}

void storagecolumns() {
    using namespace vr_data;
    add("PM");
    if (overland_flow) add("Overland");
    if (existbc_reservoir) add("Reservoir");
    if (existbc_fluxnodaloutlet && fnoreservoir.allocated()) add("Flux nodal from outlet");
    if (dual_continuum) add("Dual");
    if (fractures) add("Fracture");
    if (channelsexist) add("Channels");
    if (tilesexist) add("Tiles");
    if (wellsexist) add("Wells");
    if (existbc_potentialet && overland_flow) add("ET Interception Storage");
    add("NET2 Accumulation");
    add("ERROR (NET1-NET2)");
    add("Error rel", "1");
    add("Error percent", "1");
}

void exchangecolumns() {
    using namespace vr_data;
    // Each exchange takes two adjacent columns, one per direction.
    auto pair = [](const char* a, const char* b) {
        add(a);
        add(b);
    };
    if (overland_flow && olf_scheme == 1) {
        pair("Olf2PM", "PM2Olf");
        if (dual_continuum) pair("Olf2Dual", "Dual2Olf");
    }
    // Unlike the other domains, the dual continuum has no scheme to test here.
    if (dual_continuum) pair("Dual2PM", "PM2Dual");
    if (fractures && frac_scheme == 1) pair("Frac2PM", "PM2Frac");
    if (wellsexist && wellcplscheme == 1) pair("Well2PM", "PM2Well");
    if (tilesexist && tilecplscheme == 1) pair("Tile2PM", "PM2Tile");
    if (channelsexist && chancplscheme == 1) {
        pair("Chan2PM", "PM2Chan");
        pair("Chan2Olf", "Olf2Chan");
    }
    if (existbc_potentialet)
        for (const char* c : {"Canopy_evap", "Surf_evap", "PM_evap", "PM_trans", "Tot_ET"}) add(c);
}

}  // namespace

void addwaterbalancecolumns() {
    using namespace vr_data;
    add("Time", "T");
    conditioncolumns();
    if (n_riv > 0) {
        add("River+");
        add("River-");
    }
    if (num_ffch_faces > 0) {
        add("2ndConstr+");
        add("2ndConstr-");
    }
    if (nhs > 0) {
        add("Hydrostatic+");
        add("Hydrostatic-");
    }
    add("NET1 Sources/Sinks");
    // Steady runs stop after the source total. Defined transient flow drops the whole storage
    // block, including NET2 and the error columns, but keeps the exchange columns.
    const bool detailed = !steady_state && kpmasb > 0;
    if (detailed && !dodefinedtransientflow) storagecolumns();
    if (detailed) exchangecolumns();
}

void openwaterbalancefile() {
    using namespace vr_data;
    openplotblock(iwatbal, prefixname() + "o.water_balance.dat");
    if (!appendoutput)
        writetitleline(iwatbal, "Title = ",
                       steady_state ? "Steady-state water balance summary" : "Transient water balance summary");
    addwaterbalancecolumns();
    // Needs the pending count, so it comes after the columns are added and before they are
    // cleared. 200 columns give 23 * 200 + 1 = 4601 characters; small tables get the minimum of
    // 4096.
    waterbalbuf.openfilebuf(iwatbal, rowbuffercapacity(plotmod::plotnumvars()));
    if (!appendoutput) {
        plotmod::plotwritevars(iwatbal);
        writezoneline(iwatbal, "zone t=", prefixname());
    } else {
        // The columns served only for the count; left pending, they would end up in the header of
        // the next plot file.
        plotmod::plotclearvars();
    }
}

void openwallleakagefiles() {
    using namespace vr_data;
    const int n = numwallleakageoutput;
    if (n <= 0) return;
    // Every label is checked before anything is allocated or opened, since each becomes part of a
    // file name.
    for (int i = 1; i <= n; ++i) checkoutputitemname("wall leakage set", wallleakageoutput(i).getlabel());
    check_alloc(wallleakbuf.allocate(n), "Subsurface cutoff wall leakage output file buffers");
    for (int i = 1; i <= n; ++i) {
        const std::string label = rt::rtrim(wallleakageoutput(i).getlabel());
        int unit = 0;
        openplotblock(unit, prefixname() + "o.wall_leakage." + label + ".dat");
        wallleakbuf(i).openfilebuf(unit);
        // The buffer is bound before this skip because an appending run still writes rows. No
        // columns are pending yet, so there is nothing to clear.
        if (appendoutput) continue;
        writetitleline(unit, "TITLE=", "Wall leakage rate for " + label);
        add("Time", "T");
        add("Total Inflow");
        add("Total Outflow");
        add("Net Flow");
        plotmod::plotwritevars(unit);
        writezoneline(unit, "ZONE T=", label);
    }
}

}  // namespace tnw::openfilesmod
