// The time-series files of the interpolated observation points: per point one flow file and, in a
// transport run, one concentration file per mobile species.
#include "velmora/results/interpobspoint_files.h"

#include <algorithm>
#include <functional>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/openfiles_obswells.h"
#include "velmora/output/plotheader.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw {

namespace {

namespace iop = interpolatedobspoint;

void add(const char* name, const char* dimension) {
    plotmod::plotaddvar(name, dimension);
}

// The columns depend on the run's switches, and their order here is the order a data row must
// follow. A transient, saturated run with no other option gets Time, H, P and then the location
// columns; a steady one starts at H.
void addflowcolumns() {
    using namespace vr_data;
    if (!steady_state) add("Time", "T");
    add("H", "L");
    add("P", "L");
    if (!saturated) {
        add("S", "1");
        add("VWC", "1");
    }
    if (freezing_thawing) {
        unitsparsermod::settempunitstoc();
        add("T", "K");
        add("I", "1");
    }
    if (trackwateragemod::trackwaterage) add("AGE", "T");
    if (!steady_state && evapotranspiration) {
        add("T_PM", "L^3 * T^-1");
        add("E_PM", "L^3 * T^-1");
    }
}

void addlocationcolumns() {
    for (const char* c : {"X", "Y", "Z", "Zsurf"}) add(c, "L");
    add("Elem", "");
}

// One file of a point: unit, open, catalogue line and, unless the run appends, the comment, title,
// columns and zone line.
void openpointfile(int& unit, const std::string& name, const std::string& title, const std::string& point,
                   const std::function<void()>& columns) {
    // unit refers to the field in the point's record, so the unit number is kept there for later
    // writes.
    openfilesmod::openplotblock(unit, name);
    if (!vr_data::appendoutput) openfilesmod::writeline(unit, "# Interpolated observation point");
    // The point's own columns come before the location columns, and both sets must be added before
    // writeplotheader is called. They are added in an appending run too.
    columns();
    addlocationcolumns();
    openfilesmod::writeplotheader(unit, "TITLE = ", title, "ZONE T=", point);
}

}  // namespace

// Within a run the file names differ only in the point's name: W1 gives
// o.observation_well_flow.W1.dat after the prefix. Points must therefore have distinct names,
// which checkinterpobspointnames tests.
void initinterpobspointflow() {
    const std::string prefix = openfilesmod::prefixname();
    for (int i = 1; i <= iop::nobs; ++i) {
        iop::InterpolatedObsPoint& p = iop::points(i);
        const std::string point = rt::rtrim(p.name);
        openpointfile(p.flowunit, prefix + "o.observation_well_flow." + point + ".dat",
                      "Flow data at observation well: " + point, point, addflowcolumns);
    }
}

void initinterpobspointtrans() {
    using namespace vr_data;
    const std::string prefix = openfilesmod::prefixname();
    for (int i = 1; i <= iop::nobs; ++i) {
        iop::InterpolatedObsPoint& p = iop::points(i);
        const std::string point = rt::rtrim(p.name);
        // The array gets one unit per mobile species, and max keeps a negative species count from
        // becoming a negative size.
        check_alloc(p.transunits.allocate(std::max(nspeciesmob, 0)),
                    "Interpolated obs point transport unit number array");
        // Every entry has a defined value before the first file is opened.
        p.transunits.fill(0);
        for (int s = 1; s <= nspeciesmob; ++s) {
            const std::string species = rt::rtrim(spname(s));
            openpointfile(p.transunits(s),
                          prefix + "o.observation_well_conc." + point + "." + species + ".dat",
                          species + ", concentration at observation well: " + point, point, [s] {
                              // Time is added without a test for a steady flow solution, unlike in
                              // the flow files. The species number is captured by value, and
                              // openpointfile runs the function before it returns.
                              add("Time", "T");
                              openfilesmod::addconcentrationcolumns(s);
                          });
        }
    }
}

}  // namespace tnw

namespace tnw::openfilesmod {

// Has to run before the files are opened, since it is what keeps two points, or a point and a
// well, from sharing a file. Names are compared without trailing blanks, as they are when the file
// names are built.
void checkinterpobspointnames() {
    using namespace vr_data;
    for (int i = 1; i <= iop::nobs; ++i) {
        const std::string point = rt::rtrim(iop::points(i).name);
        checkoutputitemname("interpolated observation point", point);
        auto clash = [&](const std::string& kind) {
            input_error("The interpolated observation point \"" + point + "\" has the name of " + kind +
                        "; its files would be the same files.");
        };
        // The well names are looked at only when the run has observation wells.
        if (obs_wells)
            for (int w = 1; w <= nobsw; ++w)
                if (rt::rtrim(obs_well_name(w)) == point) clash("an observation well");
        // Comparing with earlier points alone covers each pair once: point 3 is checked against 1
        // and 2. The message then names the later point of the pair.
        for (int k = 1; k < i; ++k)
            if (rt::rtrim(iop::points(k).name) == point) clash("an earlier interpolated observation point");
    }
}

}  // namespace tnw::openfilesmod
