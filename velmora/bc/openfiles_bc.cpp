// Files of boundary conditions opened at set-up: the plot file of every condition that asks for
// one, the snow and rain balances, the storage files of the reservoirs and the link files of the
// conditions fed by another condition's outflow.
#include "velmora/bc/openfiles_bc.h"

#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

namespace bd = bc_data;

// Sets up each output file in the same sequence: open it on a unit, register its columns, then
// write a header from them. Columns are registered without naming a unit, so they gather in state
// shared through plotmod, and each file's columns must be registered between its own opening and
// its own header. The units, and the row buffers bound to them, stay in model or condition data
// for later output. Apart from the plot files, rows must follow the column order registered here.
constexpr const char* flux = "L^3 * T^-1";
// These codes match the equation numbers plotbc.cpp tests, 1 for flow and 2 for transport. A
// condition with any other code would get only the coordinate columns.
constexpr int bc_equation_flow = 1;
constexpr int bc_equation_transport = 2;

struct Column {
    const char* name;
    const char* dimension;
};

void addcolumns(std::initializer_list<Column> columns) {
    for (const Column& c : columns) plotmod::plotaddvar(c.name, c.dimension);
}

// Trailing blanks are cut because the name goes into the middle of file names and titles.
// readcondition has already refused names holding "/" or "..".
std::string conditionname(int i) {
    return rt::rtrim(bd::bc_name(i));
}

// Columns of a condition's plot file: the node position, then the values of its equation.
void conditioncolumns(int i) {
    using namespace vr_data;
    // The coordinates must stay columns 1 to 3, since plotbc_nodelistattime writes them once and
    // later zones share them with VARSHARELIST=([1,2,3]). The columns after them must keep the
    // order of its blocks.
    addcolumns({{"X", "L"}, {"Y", "L"}, {"Z", "L"}});
    if (bd::bc_equation(i) == bc_equation_flow) {
        addcolumns({{"Head", "L"}, {"Flux (nodal)", flux}});
        // Species blocks are written for flow conditions only in transport runs. With two mobile
        // species such a file has 3 + 2 + 2 = 7 columns, without transport 5.
        if (!transport) return;
        for (int s = 1; s <= nspeciesmob; ++s) {
            const bool temperature = is_temperature.allocated() && is_temperature(s) != 0;
            plotmod::plotaddvartrans(s, (temperature ? "Temperature " : "Conc ") + rt::rtrim(spname(s)),
                                     "M * L^-3");
        }
    } else if (bd::bc_equation(i) == bc_equation_transport) {
        // A transport condition plots species 1 alone, matching the single concentration block
        // plotbc_nodelistattime writes for it.
        plotmod::plotaddvartrans(1, "Conc", "M * L^-3");
        plotmod::plotaddvartrans(1, "Flux (nodal)", "M * T^-1");
    }
}

}  // namespace

void openboundaryplotfiles() {
    using namespace vr_data;
    for (int i = 1; i <= bd::nbc; ++i) {
        // The allocation test comes first so that bc_plot is not indexed before it exists.
        if (!bd::bc_plot.allocated() || bd::bc_plot(i) == 0) continue;
        const std::string name = conditionname(i);
        openplotblock(bd::plotbc_unit(i), prefixname() + "o.Bc." + name + ".dat", std::nullopt,
                      outfiletrackermod::plot_data_block);
        conditioncolumns(i);
        writeplotheader(bd::plotbc_unit(i), "TITLE=", "Boundary condition " + name, "", "");
    }
    if (existbc_snowmelt) {
        openplotblock(isnowbal, prefixname() + "o.snow_balance.dat");
        // The buffer is bound to the unit just opened, so this must follow openplotblock.
        snowbalbuf.openfilebuf(isnowbal);
        addcolumns({{"Time", "T"},
                    {"Depth", "L"},
                    {"Snowfall", "L * T^-1"},
                    {"Air Temperature", "K"},
                    {"Melting", "L * T^-1"},
                    {"Sublimation", "L * T^-1"}});
        writeplotheader(isnowbal, "Title = ", "Transient snow balance summary", "zone t=", prefixname());
    }
    if (existbc_rainsnowmelt) {
        openplotblock(irainsnowbal, prefixname() + "o.Rain_SnowMelt_balance.dat");
        rainsnowbalbuf.openfilebuf(irainsnowbal);
        addcolumns({{"Time", "T"},
                    {"TotalP", flux},
                    {"LiquidP", flux},
                    {"Solid", flux},
                    {"Snowmelt", flux},
                    {"Sublimation", flux},
                    {"SnowDepthChange", flux}});
        writeplotheader(irainsnowbal,
                        "Title = ", "Transient SnowDepth(H2O), solid, liquid, snowmelt balance summary",
                        "zone t=", prefixname());
    }
}

void openreservoirfiles() {
    using namespace vr_data;
    if (existbc_reservoir) {
        int k = 0;
        for (int i = 1; i <= bd::nbc; ++i) {
            if (bd::bc_type(i) != bct::reservoir) continue;
            const std::string name = conditionname(i);
            // k counts only reservoir conditions, in condition order. If conditions 2 and 5 are
            // reservoirs, they use ioutrsv(1) and ioutrsv(2), and code that writes their rows must
            // count the same way.
            ++k;
            openplotblock(ioutrsv(k), prefixname() + "o.reservoir_" + name + ".dat");
            addcolumns({{"Time", "T"},
                        {"Pressure Head", "L"},
                        {"Rate of Change", flux},
                        {"Storage", "L^3"},
                        {"Scheduled Rate", flux},
                        {"Scheduled Storage", "L^3"}});
            writeplotheader(ioutrsv(k), "Title = ", "Reservoir storage data: " + name, "Zone T=", name);
        }
        // The buffer array can be sized only now, when the loop has left the number of reservoirs
        // in k.
        check_alloc(reservoirbuf.allocate(k), "Reservoir file buffer");
        for (int m = 1; m <= k; ++m) reservoirbuf(m).openfilebuf(ioutrsv(m));
    }
    if (existbc_reservoirspillway) {
        int k = 0;
        for (int i = 1; i <= bd::nbc; ++i) {
            if (bd::bc_type(i) != bct::reservoirspillway) continue;
            const std::string name = conditionname(i);
            ++k;
            int unit = 0;
            openplotblock(unit, prefixname() + "o.reservoir_spillway." + name + ".dat");
            // The unit is kept with the reservoir's data because the binding loop below reads it
            // back from there.
            resspilldata(k).fileunit = unit;
            addcolumns({{"Time", "T"},
                        {"Olf Pressure Head", "L"},
                        {"Channel Pressure Head", "L"},
                        {"Initial Storage", "L^3"},
                        {"Storage", "L^3"},
                        {"Rate of Storage Change", flux},
                        {"Elevation", "L"},
                        {"Rate of Elevation Change", "L * T^-1"},
                        {"Inflow Rate", flux},
                        {"Storage Loss Rate", flux},
                        {"Gate Discharge Rate", flux},
                        {"Spillway Discharge Rate", flux},
                        {"Overflow Rate", flux},
                        {"Total Discharge Rate", flux},
                        {"Error", flux},
                        {"Error Rel", "1"},
                        {"Error Percent", "1"}});
            writeplotheader(unit, "TITLE=", "Reservoir with spillway storage data: " + name, "ZONE T=", name);
        }
        check_alloc(resspillbuf.allocate(k), "Reservoir with spillway file buffer");
        for (int m = 1; m <= k; ++m) resspillbuf(m).openfilebuf(resspilldata(m).fileunit);
    }
}

void openboundarylinkfiles() {
    using namespace vr_data;
    for (int i = 1; i <= bd::nbc; ++i) {
        if (bd::bc_type(i) != bct::fluxnodaloutlet) continue;
        const std::string name = conditionname(i);
        // Taken by reference so that the unit set on opening lands in ibdbal itself. ibdindx(i)
        // must already hold this condition's link index.
        int& unit = ibdbal(ibdindx(i));
        openplotblock(unit, prefixname() + "o.bclink_" + name + ".dat");
        addcolumns({{"Time", "T"}, {"total_flux", flux}});
        writeplotheader(unit, "Title = ", "Boundary condition link: " + name, "Zone T=", prefixname());
    }
}

}  // namespace tnw::openfilesmod
