// The balance files of a run: the water balance, the leakage of its reported cut-off walls, the
// balances by volume, zone and area, and the water volumes by zone and area.
#include "velmora/balance/openfiles_balance.h"

#include <algorithm>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/fbalbc_write.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Opens the balance files and gives each its row buffer and column headings. The usual path is to
// open the unit, add the column names to a list held by plotmod, size the buffer from the length
// of that list, and write the header from it. That list is shared by all files, so one file's
// columns must be written or cleared before the next file adds its own. The columns follow the
// model's switches, so a routine that fills a row has to test the same switches in the same order.
constexpr const char* flux = "L^3 * T^-1";

void add(const std::string& name, const char* dimension = flux) {
    plotmod::plotaddvar(name, dimension);
}

// The subsurface layer groups of a zone or area row, the top layer first: ET, S, QH+, QH-, QV+,
// QV- and, with volumes, Vol, each followed by the zero-filled layer number.
void layercolumns(bool volumes) {
    // The order must match the row writers: massbalanceolfareasoutput also runs from nz down to 1
    // and puts the volume seventh. With nz = 3 this adds 18 columns, or 21 with volumes.
    const int nz = vr_data::nz;
    for (int k = nz; k >= 1; --k) {
        const std::string layer = paddeditem(k, nz);
        for (const char* c : {"ET", "S", "QH+", "QH-", "QV+", "QV-"}) add(c + layer);
        if (volumes) add("Vol" + layer, "L^3");
    }
}

// Columns of a volume's inflow file: the porous medium as one pair, or by sheet or layer.
void volumecolumns(int v) {
    using namespace vr_data;
    add("Time", "T");
    // The flag arrays may be unallocated, so that is tested before they are indexed. If both flags
    // are set, sheets win. With nz = 5 a volume gets 5 pairs by sheet, 4 by layer, or the single
    // unnumbered pair.
    const bool bysheet = fvolbysheet.allocated() && fvolbysheet(v) != 0;
    const bool bylayer = fvolbylayer.allocated() && fvolbylayer(v) != 0;
    const int parts = bysheet ? nz : bylayer ? nz - 1 : 0;
    if (bysheet || bylayer) {
        for (int k = 1; k <= parts; ++k) {
            add("Porous Media+" + paddeditem(k, nz));
            add("Porous Media-" + paddeditem(k, nz));
        }
    } else {
        add("Porous Media+");
        add("Porous Media-");
    }
    // The two arrays are read in parallel, so a domain added to one needs its word at the same
    // place in the other and a higher loop bound.
    const bool domains[] = {dual_continuum, fractures, overland_flow, channelsexist, wellsexist, tilesexist};
    const char* words[] = {"Dual", "Fractures", "Overland", "Channels", "Wells", "Tiles"};
    for (int k = 0; k < 6; ++k) {
        if (!domains[k]) continue;
        add(std::string(words[k]) + "+");
        add(std::string(words[k]) + "-");
    }
    add("Total");
}

// One file with a column per zone or area: "Time" and the n numbered columns.
void openitemcolumnfile(int& unit, filebuffermod::FileBuffer& buffer, int n, const char* stem,
                        const char* title, const char* word, const char* closing, const char* dimension) {
    openplotblock(unit, prefixname() + stem);
    // The buffer is opened before the columns are added, so its capacity comes from n: 12 zones
    // give 13 values with the time. A negative n counts as 0 and leaves only the time column.
    buffer.openfilebuf(unit, rowbuffercapacity(std::max(n, 0) + 1));
    add("Time", "T");
    for (int k = 1; k <= n; ++k) add(word + paddeditem(k, n) + closing, dimension);
    writeplotheader(unit, "Title = ", title, "ZONE T=", prefixname());
}

// The condition columns are the ones the boundary flux balance fills, so header and row agree.
void conditioncolumns() {
    for (const std::string& name : fbalbc_column_names()) add(name);
}

// Storage terms, one column for each domain or condition in use, then the columns that close the
// balance. The last two are ratios and so carry the dimension 1 instead of a flow rate.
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

// Exchange between domains, one column for each direction. Apart from the dual continuum with the
// porous medium, a pair appears only when its coupling scheme is 1. Overland flow with scheme 1
// plus a dual continuum gives six columns: two for Olf and PM, two for Olf and Dual, two for Dual
// and PM.
void exchangecolumns() {
    using namespace vr_data;
    auto pair = [](const char* a, const char* b) {
        add(a);
        add(b);
    };
    if (overland_flow && olf_scheme == 1) {
        pair("Olf2PM", "PM2Olf");
        if (dual_continuum) pair("Olf2Dual", "Dual2Olf");
    }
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

// Only adds names to the list and opens nothing, so the caller must write or clear the list
// afterwards.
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
    // A steady run, or one with kpmasb at 0 or below, ends at NET1. With a defined transient flow
    // the storage and error columns are left out, but the exchange columns stay.
    const bool detailed = !steady_state && kpmasb > 0;
    if (detailed && !dodefinedtransientflow) storagecolumns();
    if (detailed) exchangecolumns();
}

void openwaterbalancefile() {
    using namespace vr_data;
    openplotblock(iwatbal, prefixname() + "o.water_balance.dat");
    if (!appendoutput)
        writetitleline(
            iwatbal, "Title = ",
            steady_state ? "Steady-state water balance summary" : "Transient water balance summary");
    // Needed when appending too, because the buffer capacity is taken from the number of columns.
    addwaterbalancecolumns();
    waterbalbuf.openfilebuf(iwatbal, rowbuffercapacity(plotmod::plotnumvars()));
    if (!appendoutput) {
        plotmod::plotwritevars(iwatbal);
        writezoneline(iwatbal, "zone t=", prefixname());
    } else {
        // No header is written to an appended file, so the names are dropped here; otherwise they
        // would lead the column list of the next file.
        plotmod::plotclearvars();
    }
}

void openwallleakagefiles() {
    using namespace vr_data;
    const int n = numwallleakageoutput;
    if (n <= 0) return;
    check_alloc(wallleakbuf.allocate(n), "Subsurface cutoff wall leakage output file buffers");
    for (int i = 1; i <= n; ++i) {
        const std::string label = rt::rtrim(wallleakageoutput(i).getlabel());
        int unit = 0;
        openplotblock(unit, prefixname() + "o.wall_leakage." + label + ".dat");
        // The buffer is tied to the unit before the append test, so an appended file still
        // receives rows. That test comes before any name is added, which is why nothing has to be
        // cleared here.
        wallleakbuf(i).openfilebuf(unit);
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

// Each of the three groups has its own switch and repeats the same steps for every item. The names
// must be added before openfilebuf, which takes its capacity from their count, and the header
// comes last.
void openfluidbalancepartfiles() {
    using namespace vr_data;
    if (flux_volume_calc && n_fvol > 0) {
        check_alloc(slicefluxbuf.allocate(n_fvol), "Slice flux file buffer");
        for (int v = 1; v <= n_fvol; ++v) {
            const std::string name = rt::rtrim(fvol_name(v));
            openplotblock(ifslice(v), prefixname() + "o.fluid_entering_volume." + name + ".dat");
            volumecolumns(v);
            slicefluxbuf(v).openfilebuf(ifslice(v), rowbuffercapacity(plotmod::plotnumvars()));
            if (!appendoutput) {
                // Sheets are tested before layers, as in volumecolumns, so the note agrees with
                // the columns below it.
                if (fvolbysheet.allocated() && fvolbysheet(v) != 0)
                    rt::write_line(ifslice(v), "# Porous medium fluxes reported by sheet");
                else if (fvolbylayer.allocated() && fvolbylayer(v) != 0)
                    rt::write_line(ifslice(v), "# Porous medium fluxes reported by layer");
            }
            writeplotheader(ifslice(v), "Title = ", "Fluid entering volume: " + name, "Zone T=", name);
        }
    }
    if (zoned_flow_mass_balance) {
        const int n = std::max(nzones_oprop, 0);
        check_alloc(zonedmbalbuf.allocate(n), "Zoned mass balance file buffer");
        // The unit array is replaced only when it is missing or too short; a longer one is kept
        // and its first n entries are used.
        if (n > 0 && (!ifzbal.allocated() || ifzbal.size() < n))
            check_alloc(ifzbal.allocate(n), "zone file units");
        for (int z = 1; z <= n; ++z) {
            const std::string zs = paddeditem(z, n);
            openplotblock(ifzbal(z), prefixname() + "o.zone_fluid_balance.z" + zs + ".dat");
            add("Time", "T");
            add("Precipitation");
            add("Total_AET");
            layercolumns(false);
            zonedmbalbuf(z).openfilebuf(ifzbal(z), rowbuffercapacity(plotmod::plotnumvars()));
            writeplotheader(ifzbal(z), "Title = ", "Fluid balance for: z" + zs,
                            "ZONE T=", "Overland flow zone " + zs);
        }
    }
    if (gomassbalanceselectarea) {
        const int n = std::max(nareas_mb, 0);
        check_alloc(areambalbuf.allocate(n), "Area mass balance file buffer");
        for (int a = 1; a <= n; ++a) {
            const std::string name = rt::rtrim(areaid_mb(a));
            openplotblock(ambunit(a), prefixname() + "o.fluid_mass_balance." + name + ".dat");
            add("Time", "T");
            add("Precipitation");
            add("Total_AET");
            // With volumes, so for nz = 3 the header has 3 + 3 * 7 = 24 columns, the number of
            // values massbalanceolfareasoutput writes; the zone files above have 3 + 3 * 6 = 21.
            layercolumns(true);
            areambalbuf(a).openfilebuf(ambunit(a), rowbuffercapacity(plotmod::plotnumvars()));
            writeplotheader(ambunit(a), "Title = ", "Fluid balance for area: " + name,
                            "Zone T=", "Overland flow area " + name);
        }
    }
}

// Zones and areas are counted separately for the porous medium and the surface, so the paired
// files can differ in width. The porous-medium files are left out when impmat is set, the surface
// files when there is no overland flow.
void openwatervolumefiles() {
    using namespace vr_data;
    if (gowatervolumezone) {
        if (!impmat)
            openitemcolumnfile(wvzpunit, watervolzonepmbuf, nzones_prop, "o.water_volume_pm_zone.dat",
                               "Water volume by pm zone", "zone", "", "L^3");
        if (overland_flow)
            openitemcolumnfile(wvzounit, watervolzoneolfbuf, nzones_oprop, "o.water_volume_olf_zone.dat",
                               "Water volume by olf zone", "zone", "", "L^3");
    }
    if (gowatervolumeselectarea) {
        if (!impmat)
            openitemcolumnfile(wvapunit, watervolareapmbuf, nareas_pm, "o.water_volume_pm_area.dat",
                               "Water volume by pm area", "area", "", "L^3");
        if (overland_flow)
            openitemcolumnfile(wvaounit, watervolareaolfbuf, nareas_olf, "o.water_volume_olf_area.dat",
                               "Water volume by olf area", "area", "", "L^3");
    }
    // The closing text follows the number, giving names such as "fluid(zone3)", and the dimension
    // is a flow rate where the volume files use L^3.
    if (exchange_for_olf_zones)
        openitemcolumnfile(iexolfwater, fluidexcholfbuf, nzones_oprop, "o.fluid_exchange_olfz.dat",
                           "Fluid exchange flux for olf zones", "fluid(zone", ")", flux);
}

}  // namespace tnw::openfilesmod
