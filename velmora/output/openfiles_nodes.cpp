// Time-series files of chosen nodes opened at set-up: the CSV flux files of named node sets, the
// flux-at-node files with the element velocity listings of the 1-D domains, and the exchange-flux
// files of named overland and channel node sets.
#include "velmora/output/openfiles_nodes.h"

#include <algorithm>
#include <span>
#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Opens the time-series files of chosen nodes and attaches row buffers to the fluid-flux ones. The
// CSV and exchange files follow the appending mode of the run, while the flux-at-node and velocity
// files are created anew with a full header each time. Counts and switches in vr_data decide which
// blocks run, and files per species are added only in transport runs. Exchange files queue their
// columns in a list tied to no file, so each one is opened, given its columns and finished with
// its header before the next begins.
constexpr const char* flux_dimension = "L^3 * T^-1";
// Characters a row of "o.flu" and of "o.flu_sg" takes per node.
constexpr int flu_node_length = 120;
constexpr int flu_sg_node_length = 140;

// Buffer of a flux-at-node file: the whole row of every node, never less than the default.
int nodebuffercapacity(int nodes, int per_node) {
    // For "o.flu", 50 nodes need 50 * 120 = 6000 characters, while 30 nodes need 3600 and get
    // 4096. A negative node count is taken as 0 and also gives 4096.
    return std::max(per_node * std::max(nodes, 0), 4096);
}

// One text file of a 1-D domain's element velocities: title, a blank line and the column line,
// one name for each value of a row (element, time, velocity and the element's midpoint).
void openvelocitylisting(int& unit, const char* stem, const char* domain) {
    opendirect(unit, prefixname() + stem);
    writeline(unit, std::string(" Elemental velocities in ") + domain);
    writeline(unit, " ");
    writeline(unit, "   el  time        vel        xc                 yc           zc   ");
}

}  // namespace

// The porous medium comes first and has no condition; the other domains follow in a fixed order if
// present. With overland flow and wells the line is "time,node,x,y,z,flux_pm,flux_olf,flux_well",
// and conc adds ",conc_pm,conc_olf,conc_well".
std::string csvfluxcolumns(bool conc) {
    using namespace vr_data;
    // Paired by index with suffix below: a new domain has to enter both arrays at the same place,
    // and the loop limits of 6 have to grow with them.
    const bool domains[] = {dual_continuum, overland_flow, fractures, channelsexist, wellsexist, tilesexist};
    const char* suffix[] = {"dual", "olf", "frac", "chan", "well", "tile"};
    std::string line = "time,node,x,y,z,flux_pm";
    for (int k = 0; k < 6; ++k)
        if (domains[k]) line += std::string(",flux_") + suffix[k];
    if (conc) {
        line += ",conc_pm";
        for (int k = 0; k < 6; ++k)
            if (domains[k]) line += std::string(",conc_") + suffix[k];
    }
    return line;
}

void opencsvfluxnodefiles() {
    using namespace vr_data;
    const int n = numcsvfluxoutput;
    if (n <= 0) return;
    const std::string columns = csvfluxcolumns(false);
    // One more than the commas: the line with overland flow and wells has 7 commas and so 8
    // columns.
    const int ncolumns = static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
    check_alloc(csvfluxnodebuf.allocate(n), "CSV flux output nodes file buffer array");
    for (int i = 1; i <= n; ++i) {
        const int unit = newfileunitmod::getunit();
        // Room for the rows of all nodes of the set at 25 characters per value: 10 nodes with 8
        // columns give 2000. The unit comes from getunit, so the buffer can take it before the
        // file is opened.
        csvfluxnodebuf(i).openfilebuf(unit, csvfluxoutput(i).getsize() * ncolumns * 25);
        opencsvoutputfile(unit,
                          prefixname() + "o.flux_node." + rt::rtrim(csvfluxoutput(i).getlabel()) + ".csv");
        // An appended file is continued without a second column line.
        if (!appendoutput) writeline(unit, columns);
    }
    if (!transport) return;
    const std::string massline = csvfluxcolumns(true);
    // One unit per node set and mobile species; a negative species count gives an empty second
    // dimension. The zero fill gives each entry a defined value until its file has been opened.
    check_alloc(iflmcsv.allocate(n, std::max(nspeciesmob, 0)), "CSV mass flux output nodes file unit array");
    iflmcsv.fill(0);
    for (int s = 1; s <= nspeciesmob; ++s) {
        for (int i = 1; i <= n; ++i) {
            const int unit = newfileunitmod::getunit();
            opencsvoutputfile(unit, prefixname() + "o.mass_flux_node." +
                                        rt::rtrim(csvfluxoutput(i).getlabel()) + "." + rt::rtrim(spname(s)) +
                                        ".csv");
            // The unit is kept because, unlike the fluid-flux files above, these files get no row
            // buffer here that would hold it.
            iflmcsv(i, s) = unit;
            if (!appendoutput) writeline(unit, massline);
        }
    }
}

void openfluxnodefiles() {
    using namespace vr_data;
    if (outfc) {
        opendirect(iofc, prefixname() + "o.flu");
        fluxnodebuf.openfilebuf(iofc, nodebuffercapacity(noutfc, flu_node_length));
        writeline(iofc, " Fluid flux at output nodes");
        writeline(iofc,
                  "  node          time            flux               x                 y                 z");
    }
    if (outfsg) {
        opendirect(iofsg, prefixname() + "o.flu_sg");
        fluxnodeswgwbuf.openfilebuf(iofsg, nodebuffercapacity(noutfsg, flu_sg_node_length));
        writeline(
            iofsg,
            " SW/GW fluid flux and volumetric flux at output nodes [Infiltration (+) ; Exfiltration (-)]");
        writeline(iofsg,
                  "  node          time            flux               vol_flux         x                y    "
                  "             z");
    }
    if (boutfc) {
        // The two header records are committed at once: a rolled-back step never removes them.
        opendirect(iofcb, prefixname() + "o.flu_b", false);
        fluxnodebinbuf.openfilebufb(iofcb);
        // The clamp must come before the conversion to an unsigned size, where a count of -1 would
        // turn into a huge number.
        const auto n = static_cast<std::size_t>(std::max(nboutfc, 0));
        // The count goes ahead of the node numbers, which tells a reader how long the second
        // record is: for three nodes, 3 and then the three numbers.
        fluxnodebinbuf.writefilebufb_i4(static_cast<std::int32_t>(n));
        // With no nodes an empty span is written, so the data pointer of iboutfc is not used when
        // the array may hold nothing.
        fluxnodebinbuf.writefilebufb_i4vec(n > 0 ? std::span<const std::int32_t>(iboutfc.data(), n)
                                                 : std::span<const std::int32_t>());
        fluxnodebinbuf.flushfilebufb();
    }
    if (wellsexist) openvelocitylisting(iwelv, "o.wvo", "wells");
    if (tilesexist) openvelocitylisting(itilev, "o.tvo", "tiles");
    if (channelsexist) openvelocitylisting(ichanv, "o.cvo", "channels");
}

}  // namespace tnw::openfilesmod

namespace tnw {

using namespace openfilesmod;

void openexchfluxolfnodesfiles() {
    using namespace vr_data;
    const int n = excholfnodessize;
    if (n <= 0) return;
    check_alloc(excholfbuf.allocate(n), "exchange flux olf nodes file buffer");
    for (int i = 1; i <= n; ++i) {
        const std::string name = rt::rtrim(excholfnodes(i).name);
        // The unit is local to the loop and is handed to the row buffer, so later rows of this set
        // have to go through excholfbuf(i).
        int unit = 0;
        openplotblock(unit, prefixname() + "o.fluid_exchange_olf." + name + ".dat");
        excholfbuf(i).openfilebuf(unit);
        plotmod::plotaddvar("Time", "T");
        for (const char* c : {"Olf2PM", "PM2Olf", "Net (Olf2PM - abs(PM2Olf))"})
            plotmod::plotaddvar(c, flux_dimension);
        writeplotheader(unit, "TITLE = ", "Surface fluid exchange: " + name, "ZONE T=", name);
    }
    // Fluid exchange is complete at this point; without transport the unit array of the mass files
    // is not allocated here.
    if (!transport) return;
    check_alloc(iexolfmassnodes.allocate(n, std::max(nspeciesmob, 0)),
                "olf mass exchange by nodes file units array");
    for (int s = 1; s <= nspeciesmob; ++s) {
        const std::string species = rt::rtrim(spname(s));
        for (int i = 1; i <= n; ++i) {
            const std::string name = rt::rtrim(excholfnodes(i).name);
            // The unit is stored by set and species, as no buffer is attached: 2 sets and 3
            // species give 6 files.
            openplotblock(iexolfmassnodes(i, s),
                          prefixname() + "o.mass_exchange_olf." + name + "." + species + ".dat");
            plotmod::plotaddvar("Time", "T");
            for (const char* c : {"Olf2PM", "PM2Olf", "Net (Olf2PM - abs(PM2Olf))"})
                plotmod::plotaddvar(c, "M * T^-1");
            writeplotheader(iexolfmassnodes(i, s), "TITLE = ",
                            "Surface mass exchange for solute: " + species + ", node selection: " + name,
                            "ZONE T=", species + ", " + name);
        }
    }
}

void openexchfluxchannodesfiles() {
    using namespace vr_data;
    const int n = exchchannodessize;
    if (n <= 0) return;
    check_alloc(exchchanbuf.allocate(n), "exchange flux channel nodes file buffer");
    for (int i = 1; i <= n; ++i) {
        const std::string name = rt::rtrim(exchchannodes(i).name);
        int unit = 0;
        openplotblock(unit, prefixname() + "o.fluid_exchange_chan." + name + ".dat");
        exchchanbuf(i).openfilebuf(unit);
        plotmod::plotaddvar("Time", "T");
        // Two groups of three: exchange with the porous medium, then exchange with the overland
        // domain. Each group has both directions and then their net value, and the channel sets
        // get no mass files here.
        for (const char* c : {"Chan2PM", "PM2Chan", "Net (Chan2PM - abs(PM2Chan))", "Chan2Olf", "Olf2Chan",
                              "Net (Chan2Olf - abs(Olf2Chan))"})
            plotmod::plotaddvar(c, flux_dimension);
        writeplotheader(unit, "TITLE = ", "Channel fluid exchange: " + name, "ZONE T=", name);
    }
}

}  // namespace tnw
