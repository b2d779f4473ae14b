// The transport files of a run opened at set-up: species balances, plume statistics, volumes above
// concentration thresholds, overland-zone mass exchange, solute fluxes at chosen nodes and
// volumes, penetration depth, largest velocities and the heat source.
#include "velmora/output/openfiles_transport.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "rt/format.h"
#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Mass per time, passed as the dimension of the flux, exchange and balance-rate columns below.
constexpr const char* rate = "M * T^-1";

void addcolumn(const std::string& name, const char* dimension) {
    plotmod::plotaddvar(name, dimension);
}
void addtrans(int s, const std::string& name, const char* dimension) {
    plotmod::plotaddvartrans(s, name, dimension);
}

// Trailing blanks are cut because the name is built into file names, titles and zone names.
std::string speciesname(int s) {
    return rt::rtrim(vr_data::spname(s));
}

// The shortest text that reads back as the same number.
std::string shortest(double v) {
    // A double in shortest form needs at most 24 characters, as in -2.2250738585072014e-308, so 32
    // leave room and the error code in r needs no test. to_chars writes no terminating null, so
    // the text ends at r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The four advective and dispersive in- and outflow columns of one domain of a volume, each name
// followed by suffix.
void volumefluxcolumns(int s, const std::string& domain, const std::string& suffix) {
    // With domain "Overland" and an empty suffix the columns are "Overland(A)+", "Overland(A)-",
    // "Overland(D)+" and "Overland(D)-", in this order.
    for (const char* part : {"(A)+", "(A)-", "(D)+", "(D)-"}) addtrans(s, domain + part + suffix, rate);
}

// Opens and heads the file of volume v and species s. imslice must already be sized for both
// indices, which opentransportfluxfiles does before its loops.
void massenteringvolumefile(int v, int s) {
    using namespace vr_data;
    const std::string volume = rt::rtrim(fvol_name(v));
    const std::string species = speciesname(s);
    // The allocation test comes first, so an array that was never set up counts as "not requested"
    // and is not indexed. Sheets win when both flags are set, so bysheet and bylayer are never
    // true together.
    const bool bysheet = fvolbysheet.allocated() && fvolbysheet(v) != 0;
    const bool bylayer = !bysheet && fvolbylayer.allocated() && fvolbylayer(v) != 0;
    // A reference and not a copy, so a unit number stored through it stays in imslice after the
    // return.
    int& unit = imslice(v, s);
    openplotblock(unit, prefixname() + "o.mass_entering_volume." + volume + "." + species + ".dat");
    // A continued run appends to a file that already begins with these lines, so they go only into
    // a new one.
    if (!appendoutput) {
        if (bysheet) writeline(unit, "# Porous medium fluxes reported by sheet");
        if (bylayer) writeline(unit, "# Porous medium fluxes reported by layer");
    }
    // Columns are collected one by one and reach the file only through writeplotheader at the end,
    // so their order here is the order in the header.
    addcolumn("Time", "T");
    addtrans(s, "C Matrix Avg", "M * L^-3");
    // There is one sheet more than there are layers. With nz = 4, sheets give 4 blocks of four
    // columns (16), layers give 3 blocks (12). With neither flag the count is 0, the loop is
    // skipped and one undivided porous-medium block is added instead.
    const int indexed = bysheet ? nz : bylayer ? nz - 1 : 0;
    for (int k = 1; k <= indexed; ++k) volumefluxcolumns(s, "Porous Media", paddeditem(k, nz));
    if (!bysheet && !bylayer) volumefluxcolumns(s, "Porous Media", "");
    if (dual_continuum) {
        addtrans(s, "C Macropore Avg", "M * L^-3");
        volumefluxcolumns(s, "Macropore", "");
    }
    if (fractures) volumefluxcolumns(s, "Discrete Fracture", "");
    if (overland_flow) volumefluxcolumns(s, "Overland", "");
    addtrans(s, "Instantaneous Total", rate);
    addtrans(s, "Cumulative Total", "M");
    writeplotheader(unit, "Title = ", species + " mass entering volume: " + volume, "Zone T = ", volume);
}

}  // namespace

void openplumestatisticsfile() {
    using namespace vr_data;
    // Without the request, or with an impermeable matrix, no file is opened and sppunit is left as
    // it is.
    if (!gostatplumeprops || impmat) return;
    openplotblock(sppunit, prefixname() + "o.Statistical_Plume_Props.dat");
    // The legend has one line per column, 18 in all, in the order in which the columns are
    // registered below. A column that is added, dropped or moved has to change in both places.
    if (!appendoutput) {
        for (const char* line :
             {"# TIME :: SIMULATION TIME", "# MASS :: TOTAL MASS IN SYSTEM",
              "# XBAR :: X-COORDINATE OF CENTRE OF MASS", "# YBAR :: Y-COORDINATE OF CENTRE OF MASS",
              "# ZBAR :: Z-COORDINATE OF CENTRE OF MASS", "# XVAR :: X-VARIANCE", "# YVAR :: Y-VARIANCE",
              "# ZVAR :: Z-VARIANCE", "# XYCOR :: XY-COVARIANCE", "# XSKEW :: X-SKEWNESS",
              "# YSKEW :: Y-SKEWNESS", "# ZSKEW :: Z-SKEWNESS", "# X4TH :: X-4TH", "# Y4TH :: Y-4TH",
              "# Z4TH :: Z-4TH", "# SIG11 :: SIGMA11", "# SIG22 :: SIGMA22",
              "# DEGR :: PLUME ORIENTATION W.R.T. X-AXIS"})
            writeline(sppunit, line);
    }
    // The file belongs to the flow part of the opening: a model without species still gets it,
    // with the mass in plain units and an empty zone title.
    const bool species1 = nspeciesmob >= 1 && spname.allocated() && spname.size() >= 1;
    addcolumn("TIME", "T");
    // The mass column is tied to species 1 alone; further mobile species add no column to this
    // file.
    if (species1)
        addtrans(1, "MASS", "M");
    else
        addcolumn("MASS", "M");
    for (const char* c : {"XBAR", "YBAR", "ZBAR"}) addcolumn(c, "L");
    for (const char* c : {"XVAR", "YVAR", "ZVAR", "XYCOR"}) addcolumn(c, "L^2");
    for (const char* c : {"XSKEW", "YSKEW", "ZSKEW", "X4TH", "Y4TH", "Z4TH"}) addcolumn(c, "1");
    for (const char* c : {"SIG11", "SIG22"}) addcolumn(c, "L^2");
    addcolumn("DEGR", "deg");
    writeplotheader(sppunit, "TITLE=", "Plume Statistics", "ZONE T=", species1 ? speciesname(1) : "");
}

void opentransportbalancefiles() {
    using namespace vr_data;
    const int ns = nspeciesmob;
    // Both unit arrays are made ready for ns species before the loops index them. With no mobile
    // species the loops do not run and no balance file is opened.
    ensureunits(imbc, ns, "species arrays");
    ensureunits(imbsum, ns, "species arrays");
    for (int s = 1; s <= ns; ++s) {
        const std::string species = speciesname(s);
        openplotblock(imbc(s), prefixname() + "o.mass_balance_cumulative." + species + ".dat");
        addcolumn("Time", "T");
        for (const char* c : {"In (cumulative)", "Out (cumulative)", "Stored (cumulative)", "In+Out-Stored"})
            addtrans(s, c, "M");
        writeplotheader(imbc(s), "Title = ", "Cumulative mass balance, species " + species,
                        "Zone T=", species);
    }
    // A loop of its own, so all cumulative files are opened before the first summary file: with
    // two species the order is cumulative 1, cumulative 2, summary 1, summary 2.
    for (int s = 1; s <= ns; ++s) {
        const std::string species = speciesname(s);
        openplotblock(imbsum(s), prefixname() + "o.mass_balance_summary." + species + ".dat");
        addcolumn("Time", "T");
        addtrans(s, "Tmass", "M");
        for (const char* c : {"src:sink", "dstore", "error"}) addtrans(s, c, rate);
        // A ratio of two masses given in percent, hence dimension 1 where the columns before it
        // are rates.
        addtrans(s, "error/Tmass*100.0", "1");
        writeplotheader(imbsum(s), "Title = ", "Mass balance summary, species " + species,
                        "Zone T=", species);
    }
    // Only the threshold files hang on this switch; the balance files above are open by now in
    // either case.
    if (!dofvolconcthresh) return;
    const int nsets = fvolconcthreshsz;
    // One unit per threshold set and species: 3 sets and 2 species make 6 files, with the sets
    // running fastest.
    ensureunits(ifvolconc, nsets, ns, "Fluid volume concentration threshold arrays");
    for (int s = 1; s <= ns; ++s) {
        const std::string species = speciesname(s);
        for (int j = 1; j <= nsets; ++j) {
            int& unit = ifvolconc(j, s);
            openplotblock(unit, prefixname() + "o.fluid_volume_conc." + rt::rtrim(fvolconcthreshnames(j)) +
                                    "." + species + ".dat");
            addcolumn("Time", "T");
            for (const char* c : {"PM > Thresh", "PM <= Thresh", "PM Total"}) addcolumn(c, "L^3");
            // Overland flow widens the file from four columns to seven.
            if (overland_flow)
                for (const char* c : {"Surface > Thresh", "Surface <= Thresh", "Surface Total"})
                    addcolumn(c, "L^3");
            // The threshold line has to stand between the title and the column names, so this
            // header is written piece by piece and not by writeplotheader. An appended file gets
            // no header, and the columns collected for it must then be cleared by hand before the
            // next file collects its own.
            if (appendoutput) {
                plotmod::plotclearvars();
                continue;
            }
            writetitleline(unit, "TITLE = ", "Fluid volume concentration threshold, species " + species);
            // The shortest form keeps the number readable and exact: a threshold of 0.1 appears as
            // 0.1, and 0.00001 as 1e-05.
            writeline(unit, "# Threshold concentration: " + shortest(fvolconcthresh(j, s)));
            plotmod::plotwritevars(unit);
            writezoneline(unit, "ZONE T=", species);
        }
    }
}

void opentopsoilfiles() {
    using namespace vr_data;
    if (!reporttopsoilavgconc) return;
    // A negative species count is taken as none: the array then gets size 0 and the loop is not
    // entered.
    const int ns = std::max(nspeciesmob, 0);
    check_alloc(itopavgconc.allocate(ns), "topsoil average concentration file units array");
    // Every unit starts at 0, so no element holds an undefined number before its file is opened.
    itopavgconc.fill(0);
    for (int s = 1; s <= ns; ++s) {
        const std::string species = speciesname(s);
        openplotblock(itopavgconc(s), prefixname() + "o.topsoil_avg_conc." + species + ".dat");
        addcolumn("Time", "T");
        addtrans(s, "Average Concentration", "M * L^-3");
        writeplotheader(itopavgconc(s), "TITLE = ", "Topsoil average concentration, species " + species,
                        "ZONE T=", species);
    }
}

void openolfzonemassexchangefiles() {
    using namespace vr_data;
    if (!exchange_for_olf_zones) return;
    ensureunits(iexolfmass, nspeciesmob, "Mass exchange for olf zones arrays");
    for (int s = 1; s <= nspeciesmob; ++s) {
        const std::string species = speciesname(s);
        openplotblock(iexolfmass(s), prefixname() + "o.mass_exchange_olfz_" + species + ".dat");
        addcolumn("Time", "T");
        // One rate column per overland zone, so 3 zones give four columns with the time. The
        // species name is part of each column name as well as of the file name.
        for (int z = 1; z <= nzones_oprop; ++z)
            addtrans(s, species + "(z" + paddeditem(z, nzones_oprop) + ")", rate);
        writeplotheader(iexolfmass(s), "Title = ", "Mass exchange flux for olf zones", "ZONE T=", species);
    }
}

void opentransportfluxfiles() {
    using namespace vr_data;
    // The output kinds below are independent of each other: each switch opens its own file, and
    // any combination can be on.
    if (outfc) {
        opendirect(iflm, prefixname() + "o.flm");
        writeline(iflm, " Concentration and mass flux at output nodes");
        writeline(
            iflm,
            " sp   node          time            conc              flux               x                 "
            "y                 z");
    }
    if (outfsg) {
        opendirect(iflm_sg, prefixname() + "o.flm_sg");
        writeline(iflm_sg,
                  " SW/GW advective-dispersive mass flux (and volumetric flux) at output nodes  "
                  "[Infiltration (+); Exfiltration (-)]");
        writeline(iflm_sg,
                  "  node          time            advflux            vol_advflux        dispflux          "
                  "vol_dispflux             x            y                 z");
    }
    if (boutfc) {
        // This file is unformatted and starts with two records: the number of nodes and the number
        // of mobile species as 32-bit integers, then the node numbers.
        opendirect(iflmb, prefixname() + "o.flm_b", false);
        rt::RecordWriter(iflmb)
            .put(static_cast<std::int32_t>(nboutfc))
            .put(static_cast<std::int32_t>(nspeciesmob))
            .end();
        // The node record is ended even when there are no nodes, so the file has its two leading
        // records in every case. The node array is touched only when the count is positive, as it
        // may hold nothing otherwise.
        rt::RecordWriter nodes(iflmb);
        if (nboutfc > 0) nodes.put_n(iboutfc.data(), nboutfc);
        nodes.end();
    }
    if (flux_volume_calc) {
        // Sized for all volumes and species before the first call, because massenteringvolumefile
        // takes a reference to an element straight away.
        ensureunits(imslice, n_fvol, nspeciesmob, "slice flux cumulative mass array");
        for (int v = 1; v <= n_fvol; ++v)
            for (int s = 1; s <= nspeciesmob; ++s) massenteringvolumefile(v, s);
    }
}

void openinterpmassfluxfile() {
    using namespace vr_data;
    if (!interp_mass_flux) return;
    opendirect(imfinterp, prefixname() + "o.mf_interp");
    writeline(imfinterp, " Interpolated mass flux");
    writeline(imfinterp, " zone          time            flux  ");
}

void openpenetrationvelocityheatfiles() {
    using namespace vr_data;
    if (calc_penetration_depth) {
        // The depth is reported for species 1 only. Without a mobile species the name is empty,
        // which avoids reading spname and leaves the zone title blank.
        const std::string species = nspeciesmob >= 1 ? speciesname(1) : "";
        openplotblock(ipendepth, prefixname() + "o.penetration_depth.dat");
        // Written before writeplotheader, so the threshold stands above the title. The fixed
        // format always gives 15 decimals: 0.001 becomes 1.000000000000000E-003.
        if (!appendoutput)
            writeline(ipendepth, "# Threshold concentration: " + rt::fmt("(ES23.15E3)", threshold_conc));
        addcolumn("Time", "T");
        addcolumn("Penetration depth", "L");
        writeplotheader(ipendepth, "Title=", "Penetration depth: " + species, "Zone T=", species);
    }
    if (plot_max_vel) {
        // Series of one row per step: a continued run appends to them after their cut-back.
        const auto open_series = [](int& unit, const std::string& name, const char* header) {
            // The unit number is stored through the reference, so it outlives the helper and later
            // writes can use it.
            unit = newfileunitmod::getunit();
            plotmod::openplotasciioutputfile(unit, name, false);
            if (!appendoutput) writeline(unit, header);
        };
        // The two tests are separate: a fractured run with an impermeable matrix gets the fracture
        // file alone, and ipltmaxvel then keeps its earlier value.
        if (!impmat)
            open_series(ipltmaxvel, prefixname() + "o.maxvel_pm",
                        "\"time\",\"maximum matrix velocity\",\"in element\"");
        if (fractures)
            open_series(ipltmaxvelfrac, prefixname() + "o.maxvel_fr",
                        "\"time\",\"maximum fracture velocity\",\"in element\"");
    }
    if (exponential_q) {
        opendirect(iheatvstime, prefixname() + "o.heat_source");
        writeline(iheatvstime, "   Time               heat source");
    }
}

}  // namespace tnw::openfilesmod
