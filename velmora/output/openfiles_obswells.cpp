// The observation-well files of a run opened at set-up besides the flow and isotherm files: the
// concentration, chemistry and silica-chemistry files of the wells, and the two plain files of
// heads and of concentrations at all wells.
#include "velmora/output/openfiles_obswells.h"

#include <string>

#include "rt/text.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

namespace {

// Opens the concentration, chemistry and silica files of each observation well, and two plain
// files that cover all wells. The well files follow one pattern: open the plot file, queue the
// columns that suit the run's options, and finish with writeplotheader before the next file is
// begun, as the queue is tied to no file. The plain files bypass the queue and write fixed header
// lines. The unit arrays must have their full size before the loops over wells and species store
// into them.
constexpr const char* conc = "M * L^-3";

void plotvar(const char* name, const char* dimension) {
    plotmod::plotaddvar(name, dimension);
}
void addtrans(int s, const char* name, const char* dimension) {
    plotmod::plotaddvartrans(s, name, dimension);
}

// The allocation test comes first, so a run without the array counts every species as dissolved
// and never indexes it.
bool colloid(int s) {
    return vr_data::is_colloid.allocated() && vr_data::is_colloid(s) != 0;
}

// Ends the row of each well file. Only the concentration files ask for Zsurf, so their rows are
// one column longer at this point.
void addcoordinates(bool zsurf) {
    for (const char* c : {"X", "Y", "Z"}) plotvar(c, "L");
    if (zsurf) plotvar("Zsurf", "L");
    plotvar("Node", "");
}

void wellconcentrationfile(int i, int s) {
    using namespace vr_data;
    const std::string well = rt::rtrim(obs_well_name(i));
    const std::string species = rt::rtrim(spname(s));
    openplotblock(iobswc(i, s), prefixname() + "o.observation_well_conc." + well + "." + species + ".dat");
    // A well with one node carries time as a column; for a well with more nodes the rows start
    // with the concentration. Unlike the flow files, this does not depend on a transient run.
    if (nn_obsw(i) == 1) plotvar("Time", "T");
    addconcentrationcolumns(s);
    if (dual_continuum) {
        // A colloid takes two columns in the dual continuum, one per volume and one per mass of
        // solid, where a dissolved species takes one.
        if (colloid(s)) {
            addtrans(s, "Cdcoll", "Nc * L^-3");
            addtrans(s, "Cdsolid", "Nc * M^-1");
        } else {
            addtrans(s, "Cd", conc);
        }
    }
    if (overland_flow) addtrans(s, "Co", conc);
    if (fractures && frac_scheme == 1) addtrans(s, "Cf", conc);
    if (density) {
        plotvar("rho", "1");
        plotvar("mu", "M * L^-1 * T^-1");
    }
    addcoordinates(true);
    // The empty keyword leaves the zone line out of the header, for wells with one node as well.
    writeplotheader(iobswc(i, s), "TITLE = ", species + " concentration at observation well: " + well, "",
                    "");
}

// One file per well and chemical species. With 3 mobile species and 5 chemical ones, species 1 to
// 3 are queued under the mobile species of the same number and 4 and 5 as plain columns.
void wellchemistryfile(int i, int c) {
    using namespace vr_data;
    const std::string well = rt::rtrim(obs_well_name(i));
    const std::string name = rt::rtrim(cname(c));
    openplotblock(iobswchem(i, c),
                  prefixname() + "o.observation_well_conc_chem." + well + "." + name + ".dat");
    if (nn_obsw(i) == 1) plotvar("Time", "T");
    // Only the first chemical species have a mobile species of their own whose unit rules
    // apply; the others are plain solutes.
    if (c <= nspeciesmob)
        addtrans(c, "C", conc);
    else
        plotvar("C", conc);
    addcoordinates(false);
    writeplotheader(iobswchem(i, c), "Title = ", name + " concentration at observation well: " + well, "",
                    "");
}

// The silica-chemistry columns; the porous-medium file has the porosity, the fracture file the
// aperture.
void addsilicacolumns(int i, bool fracture) {
    // The matrix and fracture files have the same number and order of columns; only the rate's
    // name and the porosity or aperture column differ.
    if (vr_data::nn_obsw(i) == 1) plotvar("Time", "T");
    unitsparsermod::settempunitstoc();
    plotvar("temperature", "K");
    plotvar("silica molality", "N * M^-1");
    plotvar(fracture ? "fracture reaction rate" : "matrix reaction rate", "N * M^-1 * T^-1");
    plotvar("quartz fraction", "1");
    if (fracture)
        plotvar("aperture", "L");
    else
        plotvar("porosity", "1");
    plotvar("absolute porosity change", "1");
    plotvar("active surface area", "L^2");
    addcoordinates(false);
}

void wellsilicafiles(int i) {
    using namespace vr_data;
    const std::string well = rt::rtrim(obs_well_name(i));
    // A well with one node is a single series over time, so its zone line can stand in the header.
    // For more nodes the empty keyword leaves it out.
    const char* zone = nn_obsw(i) == 1 ? "ZONE T=" : "";
    openplotblock(iobswqz(i), prefixname() + "o.observation_well_silica_chemisty." + well + ".dat");
    addsilicacolumns(i, false);
    writeplotheader(iobswqz(i),
                    "Title = ", "Matrix reactive chemistry data versus time at observation well: " + well,
                    zone, well);
    // The caller sizes iobswqzf only when there are fractures, so this return also keeps the code
    // below from using an unsized array.
    if (!fractures) return;
    openplotblock(iobswqzf(i), prefixname() + "o.observation_well_silica_chemisty_fracture." + well + ".dat");
    addsilicacolumns(i, true);
    writeplotheader(iobswqzf(i),
                    "Title = ", "Fracture reactive chemistry data versus time at observation well:  " + well,
                    zone, well);
}

// One of the two plain files: comment, variable and zone line, created anew on every run.
void openplainobsfile(int& unit, const char* stem, const char* comment, const char* variables) {
    opendirect(unit, prefixname() + stem);
    writeline(unit, comment);
    writeline(unit, variables);
    writeline(unit, "zone");
}

}  // namespace

// The first matching case wins: in a run with dual porosity or isotope fractionation even a
// colloid gets the mobile and immobile pair. Redox comes on top of any case, so a colloid
// otherwise has Ccoll, Csolid and Redox.
void addconcentrationcolumns(int s) {
    using namespace vr_data;
    if (dual_porosity || isotope_fractionation) {
        addtrans(s, "Cmob", conc);
        addtrans(s, "Cimmob", conc);
    } else if (colloid(s)) {
        addtrans(s, "Ccoll", "Nc * L^-3");
        addtrans(s, "Csolid", "Nc * M^-1");
    } else {
        addtrans(s, "C", conc);
    }
    if (simulate_redox_capacity) addtrans(s, "Redox", conc);
}

void openobsheadfile() {
    // Depends on pestfiles alone; the number of wells and the obs_wells switch are not looked at,
    // so the file can hold just its header.
    if (!vr_data::pestfiles) return;
    openplainobsfile(vr_data::ipesth, "o.obs", "# Heads and fluxes at observation wells",
                     "variables=\"time\",\"head\",\"flux\",\"x\",\"y\",\"z\",\"well\",\"node\",\"Wellname\"");
}

void openobsconcfile() {
    if (!vr_data::pestfiles) return;
    // The names are fixed text, so the 9 columns do not change with the run's options. All species
    // share this file, told apart by the Species column.
    openplainobsfile(
        vr_data::ipestc, "o.obc", "# Concentrations at observation wells",
        "variables=\"Time\",\"Concentration\",\"X\",\"Y\",\"Z\",\"Species\",\"Well\",\"Node\",\"Wellname\"");
}

void openobservationwelltransportfiles() {
    using namespace vr_data;
    if (!obs_wells || nobsw <= 0) return;
    // Must come before the loops, because each file opened stores its unit at (i, s). With 2 wells
    // and 3 mobile species there are 6 files.
    ensureunits(iobswc, nobsw, nspeciesmob, "Observation well concentration output units");
    for (int i = 1; i <= nobsw; ++i)
        for (int s = 1; s <= nspeciesmob; ++s) wellconcentrationfile(i, s);
    // The chemistry files come in addition to the concentration files and are counted by ncspec,
    // which may be larger than the number of mobile species.
    if (reactive_transport) {
        ensureunits(iobswchem, nobsw, ncspec, "Observation well chemistry output units");
        for (int i = 1; i <= nobsw; ++i)
            for (int c = 1; c <= ncspec; ++c) wellchemistryfile(i, c);
    }
    // One matrix file per well, and a second one for the fractures, whose units are made ready
    // only if the model has them.
    if (isilica > 0) {
        ensureunits(iobswqz, nobsw, "reactive silica output");
        if (fractures) ensureunits(iobswqzf, nobsw, "reactive silica fracture output ");
        for (int i = 1; i <= nobsw; ++i) wellsilicafiles(i);
    }
}

}  // namespace tnw::openfilesmod
