// The Newton and time-step control files of a run: Newton summary, detailed Newton iterations,
// adaptive time-step measures, flow divergence details and time-step reductions.
#include "velmora/output/openfiles_newton.h"

#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Opens up to five Newton and time-step control files, chosen by the switches tested in
// opennewtonfiles, and stores their units in vr_data. Four of them go through one template, which
// opens the file and then writes either a restart line or the legend, title, columns and zone, in
// that order. The adaptive time-step file takes these steps itself, because its column count also
// sizes a data array that appending runs need too. Queued columns belong to no particular file, so
// each file is finished before the next is started.
struct Column {
    const char* name;
    const char* dimension;
};

void addcolumns(std::initializer_list<Column> columns) {
    for (const Column& c : columns) plotmod::plotaddvar(c.name, c.dimension);
}

void line(int unit, const std::string& text) {
    rt::write_line(unit, text);
}

// Codes of the unknowns' domains; the well line stands before the channel line.
void writedomainlegend(int unit) {
    line(unit, "# Domain legend");
    line(unit, "# 1 porous medium domain");
    line(unit, "# 2 fracture domain");
    line(unit, "# 3 dual continuum domain");
    line(unit, "# 4 surface domain");
    line(unit, "# 6 well domain");
    line(unit, "# 5 channel domain");
    line(unit, "# 7 tile domain");
}

// Opens one file, cut back by the time of its rows on an appending run when bytime is true and not
// cut by time otherwise; on an appending run the header is replaced by the restart line and the
// columns are dropped. The legend and columns are written by the callbacks otherwise.
template <class Legend, class Columns>
void openfile(int& unit, const std::string& stem, const char* titlekey, const char* title, Legend legend,
              Columns columns, bool bytime = false) {
    // bytime goes in as the prune argument, so the default false keeps the whole of an appended
    // file.
    openplotblock(unit, prefixname() + stem, bytime);
    if (vr_data::appendoutput) {
        // Leaving here means columns() has not run, so nothing is queued and nothing has to be
        // dropped.
        writerestartline(unit);
        return;
    }
    // The legend's "#" lines come ahead of the title; a file without a legend passes an empty
    // callback.
    legend(unit);
    writetitleline(unit, titlekey, title);
    columns();
    // Writes what columns() has just queued, so it must stay behind that call and ahead of the
    // zone line.
    plotmod::plotwritevars(unit);
    writezoneline(unit, "ZONE T=", prefixname());
}

// The one file here that passes bytime as true: on an appending run its old rows are cut back by
// time, while the other four files are kept whole.
void newtonsummary() {
    openfile(
        vr_data::inewtoninfo, "o.newton_info.dat", "TITLE = ", "Transient newton iteration summary",
        [](int) {},
        [] {
            addcolumns({{"Time", "T"},
                        {"Absolute error", "L"},
                        {"Residual error", "L^3 * T^-1"},
                        {"Residual 2-norm error", "L^3 * T^-1"},
                        {"Number of iterations", ""},
                        {"Time step", "T"},
                        {"Number of solver iterations", ""},
                        {"CPU Time", "s"},
                        {"Wall Time", "s"},
                        {"Percent Done", ""}});
        },
        true);
}

// The domain legend explains the codes in the last two columns, Delval Domain and Resval Domain.
// The list fixes 19 columns, so a change here has to be matched by whatever fills the rows.
void newtondetails() {
    openfile(vr_data::iruntimeinfo, "o.newton_runtime_info.dat",
             "TITLE = ", "Detailed transient newton iteration info", writedomainlegend, [] {
                 addcolumns({{"Timestep Number", ""},
                             {"Time", "T"},
                             {"Timestep", "T"},
                             {"Time Next", "T"},
                             {"Percent Done", ""},
                             {"Newton Iter", ""},
                             {"Relfac", ""},
                             {"Delval", "L"},
                             {"Delval @Node", ""},
                             {"Delval @NodePM", ""},
                             {"Delval NcNode", ""},
                             {"Resval2", "L^3 * T^-1"},
                             {"Resval", "L^3 * T^-1"},
                             {"Resval @Node", ""},
                             {"Resval @NodePM", ""},
                             {"Resval NcNode", ""},
                             {"Solver Its", ""},
                             {"Delval Domain", ""},
                             {"Resval Domain", ""}});
             });
}

// The four columns of one change measure of the adaptive control.
void measure(const std::string& prefix, const char* dimension, int species = 0) {
    const std::string names[2] = {prefix + " Max Change", prefix + " Target Change"};
    // Only the change and its target carry the measured quantity's dimension. With a species
    // number above 0 they are queued for that species, so that its unit rules apply; the
    // multiplier and the node below have no dimension and are queued plainly.
    for (const std::string& n : names) {
        if (species > 0)
            plotmod::plotaddvartrans(species, n, dimension);
        else
            plotmod::plotaddvar(n, dimension);
    }
    plotmod::plotaddvar(prefix + " DT Mult", "");
    plotmod::plotaddvar(prefix + " Node", "");
}

void adaptivetimestep() {
    using namespace vr_data;
    openplotblock(itstepinfo, prefixname() + "o.adaptive_timestep_info.dat", false);
    // The tests from here on fix the order of the measures in a row: Time first, then four columns
    // for each control that is on. Concentration control adds four per mobile species, so two
    // species give eight columns.
    plotmod::plotaddvar("Time", "T");
    if (control_head) measure("Head", "L");
    if (control_depth) measure("Water Depth", "L");
    if (control_sat) measure("Saturation", "");
    if (control_nr) measure("NR Iteration", "");
    if (control_conc)
        for (int s = 1; s <= nspeciesmob; ++s) measure("Conc " + rt::rtrim(spname(s)), "M * L^-3", s);
    if (control_mass_change) measure("Mass Change Percent", "");
    if (control_mass_error) measure("Mass Error Percent", "");
    if (control_por && isilica > 0) measure("Porosity", "");
    if (control_ap && isilica > 0) measure("Aperture", "L");
    if (control_npicard) measure("Picard Iteration", "");

    // The number of values besides Time, taken while the columns are still queued. With head and
    // Newton iteration control there are 1 + 4 + 4 = 9 columns, so n is 8; with no control on it
    // is 0.
    const int n = plotmod::plotnumvars() - 1;
    check_alloc(tcontroldata.allocate(n), "adaptive timestep output data array");
    tcontroldata.fill(0.0);
    // The array and its fill count start from zero on fresh and appending runs alike, which is why
    // this stands before the test of appendoutput.
    tcontroldatasz = 0;

    if (!appendoutput) {
        writetitleline(itstepinfo, "TITLE = ", "Detailed adaptive timestep control info");
        plotmod::plotwritevars(itstepinfo);
        writezoneline(itstepinfo, "ZONE T=", prefixname());
    } else {
        // The columns were queued for the count even though an appended file gets no new header.
        // Without this call they would still be pending when the next file adds its own.
        plotmod::plotclearvars();
        writerestartline(itstepinfo);
    }
}

void flowdivergence() {
    openfile(
        vr_data::iflowdiv, "o.flow_divergence_details.dat", "TITLE=", "Flow solution divergence details",
        [](int unit) {
            writedomainlegend(unit);
            line(unit, "# Error code legend");
            // Lists codes 2 to 12, one line each, made of the number and the trimmed message
            // stored under the same index. They explain the last column, NR Error Code.
            for (int c = 2; c <= 12; ++c)
                line(unit, "# " + std::to_string(c) + " " + rt::rtrim(vr_data::nrerrormsg(c)));
        },
        [] {
            addcolumns({{"Time", "T"},
                        {"Timestep", "T"},
                        {"Delval", "L"},
                        {"DelNode", ""},
                        {"DelDomain", ""},
                        {"Resval", "L^3 * T^-1"},
                        {"ResNode", ""},
                        {"ResDomain", ""},
                        {"NR Error Code", ""}});
        });
}

// Two legends are needed to read a row: the domain codes for the Domain column, and codes 1 to 4
// for the Time Control column.
void timestepreduction() {
    openfile(
        vr_data::itcontrol, "o.flow_tcontrol_details.dat", "TITLE=", "Adaptive timestep reduction details",
        [](int unit) {
            writedomainlegend(unit);
            line(unit, "# Time control legend");
            line(unit, "# 1 head control");
            line(unit, "# 2 water depth control");
            line(unit, "# 3 saturation control");
            line(unit, "# 4 newton iterations control");
        },
        [] {
            addcolumns({{"Time", "T"},
                        {"Timestep", "T"},
                        {"Dt Factor", "1"},
                        {"Node", ""},
                        {"Domain", ""},
                        {"Time Control", ""}});
        });
}

}  // namespace

void opennewtonfiles() {
    using namespace vr_data;
    // Without a Newton solution of flow there are no Newton rows.
    const bool nonewton = saturated || gopredefinedflow || dodefinedtransientflow;
    if (!nonewton) newtonsummary();
    if (runtimeinfo && !nonewton) newtondetails();
    // A steady flow run has time steps to control only when it also has transport, so steady flow
    // alone opens no adaptive file.
    if (tcontrol && (!steady_state || transport)) adaptivetimestep();
    if (writeflowdivergence && !nonewton) flowdivergence();
    // Does not depend on nonewton: a saturated run with this switch on gets the reduction file but
    // not the divergence file above.
    if (writeflowdivergence) timestepreduction();
}

}  // namespace tnw::openfilesmod
