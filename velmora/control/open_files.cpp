// The opening of a run's output files at set-up: the listing file with the run header and problem
// title, the end-of-run head and concentration files, the progress file and the time-series files
// the model's switches ask for, in one fixed order.
#include "velmora/control/open_files.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/error/errorfileunitmod.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/balance/openfiles_balance.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/et_detailed_output.h"
#include "velmora/bc/openfiles_bc.h"
#include "velmora/control/finalize.h"
#include "velmora/control/run_reports.h"
#include "velmora/control/time_cases.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/openfiles_hydrographs.h"
#include "velmora/output/openfiles_newton.h"
#include "velmora/output/openfiles_nodes.h"
#include "velmora/output/openfiles_obspoints.h"
#include "velmora/output/openfiles_obswells.h"
#include "velmora/output/openfiles_transport.h"
#include "velmora/results/interpobspoint_files.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw {

namespace {

// Length of the shared line buffer of the time-series writers.
constexpr std::size_t output_line_length = 4096;
// Boundary-condition type of "Flux nodal from outlet", the conditions with a link file.

// One line on standard output and the same line in the listing file.
void screen_and_listing(const std::string& line) {
    rt::write_line(rt::stdout_unit, line);
    rt::write_line(vr_data::ilst, line);
}

// The problem title block: "PROBLEM TITLE:", the title lines, an empty line and, with primary
// variable switching, the count of excluded nodes.
void write_title(int unit) {
    using namespace vr_data;
    rt::write_line(unit, "PROBLEM TITLE:");
    for (int i = 1; i <= ntit; ++i) rt::write_line(unit, rt::rtrim(title(i)));
    rt::write_line(unit, "");
    if (do_primary_variable_switching)
        rt::write_line(unit,
                       std::to_string(pvar_excluded) + " nodes excluded from primary variable switching");
}

void open_listing_and_title() {
    using namespace vr_data;
    if (output_line.empty()) output_line.assign(output_line_length, ' ');

    openlstfile(ilst);
    errorfileunitmod::seterrorloggingfileunit(ilst);
    warningmessagemod::clearcurrentcmd();
    warningmessagemod::warnnow();

    if (!appendoutput) {
        header(ilst);
        write_title(ilst);
    }
    write_title(rt::stdout_unit);
}

// The head file of the last time is replaced only when something will write it: the end of a run
// that is not steady, or the steady-state output of a fresh steady run. Otherwise an earlier head
// file would be left empty.
bool head_file_will_be_written() {
    using namespace vr_data;
    return writes_final_heads() || (kwrith == 1 && steady_state && restart_sim < 2);
}

// Opens one end-of-run file for unformatted writing on a new unit, under its temporary name; an
// old file of the name is announced and replaced only when the final write has completed.
void open_last_time_file(int& unit, const std::string& stem, const std::string& notice) {
    const std::string name = rt::rtrim(vr_data::prefix) + stem;
    if (rt::file_exists(name)) screen_and_listing(" " + notice);
    openfilesmod::opendirect(unit, lasttimetempname(name), false);
}

void open_last_time_files() {
    using namespace vr_data;
    if (head_file_will_be_written())
        open_last_time_file(ihen, "o.hen", "File for last time head values (.hen) will be overwritten");
    if (kwrithc == 1)
        open_last_time_file(icen, "o.cen",
                            "File for last time concentration values (.cen) will be overwritten");
}

// Adaptive stepping writes every result that is asked for at all at each output time.
void raise_result_switches() {
    using namespace vr_data;
    constexpr int every_output = 1000;
    if (kphead > 0) kphead = every_output;
    if (transport && kpconc > 0) kpconc = every_output;
    if (kpvel > 0) kpvel = every_output;
    if (kpsat > 0) kpsat = every_output;
}

void open_progress_file() {
    using namespace vr_data;
    isimprog = newfileunitmod::getunit();
    opencsvfile(isimprog, rt::rtrim(prefix) + "o.simulation_progress.csv", "rewind");
    writesimprogress(tinit);
}

// Link numbers of the "Flux nodal from outlet" conditions in condition order, and the array of
// their file units.
void setup_boundary_links() {
    using namespace vr_data;
    const int n = bc_data::nbc;
    if (!ibdindx.allocated() || ibdindx.size() < n)
        check_alloc(ibdindx.allocate(n), "mass balance boundary linking index array");
    ibdindx.fill(0);
    nbdlink = 0;
    for (int i = 1; i <= n; ++i) {
        if (bc_data::bc_type(i) == bct::fluxnodaloutlet) {
            ++nbdlink;
            ibdindx(i) = nbdlink;
        }
    }
    if (!ibdbal.allocated() || ibdbal.size() < nbdlink)
        check_alloc(ibdbal.allocate(nbdlink), "mass balance boundary linking file units array");
    ibdbal.fill(0);
}

}  // namespace

std::string lasttimetempname(const std::string& name) {
    return name + ".partial";
}

void commitlasttimefile(int unit) {
    if (unit < 1 || !rt::is_open(unit)) return;
    const std::string temp = rt::rtrim(rt::file_name(unit));
    newfileunitmod::freeunit(unit);
    const std::string suffix = lasttimetempname("");
    if (!temp.ends_with(suffix)) return;
    const std::string name = temp.substr(0, temp.size() - suffix.size());
    std::error_code ec;
    std::filesystem::rename(temp, name, ec);
    if (ec) fatalerror("Failed to replace file " + name + " by " + temp + ": " + ec.message());
}

void open_files() {
    using namespace vr_data;

    open_listing_and_title();
    openfilesmod::checkoutputitemnames();
    if (!transport) kpconc = 0;
    open_last_time_files();
    if (appendoutput && restarton && restartfreq > 0.0)
        rt::write_line(rt::stdout_unit, " Appending to TNW output files. This might take a while.");
    if (tcontrol) raise_result_switches();
    if (track_sim_progress) open_progress_file();
    // Every header shows temperatures in degrees Celsius, as the dataset lines of each file say;
    // switching before the first one keeps the columns of early and late headers alike.
    unitsparsermod::settempunitstoc();
    openfilesmod::openwatertablefiles();

    et_detailed_massbalance();
    openexchfluxolfnodesfiles();
    openexchfluxchannodesfiles();
    fluidvolumemod::openfluidvolumefiles();
    polygontrackingmod::openpolygontrackingfiles();
    for (int i = 1; i <= nodalmassstoragemod::nodalmsobscount; ++i)
        nodalmassstoragemod::nodalms(i).openoutputfiles();

    openfilesmod::openobservationwellflowfiles();
    initinterpobspointflow();
    openfilesmod::openisothermfiles();
    openfilesmod::opencsvfluxnodefiles();

    openfilesmod::openfluxnodefiles();
    openfilesmod::openhydrographfiles();
    openfilesmod::opensoilbalancefile();
    openfilesmod::openwatervolumefiles();

    openfilesmod::opennewtonfiles();
    openfilesmod::openboundaryplotfiles();
    openfilesmod::openwaterbalancefile();
    openfilesmod::openfluidbalancepartfiles();
    openfilesmod::openobsheadfile();
    openfilesmod::openreservoirfiles();
    if (gomassbalancebdlinks) {
        setup_boundary_links();
        openfilesmod::openboundarylinkfiles();
    }
    openfilesmod::openplumestatisticsfile();
    openfilesmod::openwallleakagefiles();
    if (!transport) return;

    openfilesmod::opentransportbalancefiles();
    openfilesmod::opentopsoilfiles();
    initinterpobspointtrans();
    openfilesmod::openobservationwelltransportfiles();
    openfilesmod::openolfzonemassexchangefiles();
    openfilesmod::opentransportfluxfiles();
    openfilesmod::openobsconcfile();
    openfilesmod::openinterpmassfluxfile();
    openfilesmod::openpenetrationvelocityheatfiles();
}

namespace openfilesmod {

void checkoutputitemnames() {
    using namespace vr_data;
    auto names = [](const char* kind, const rt::Array<std::string>& a, int n) {
        for (int i = 1; i <= n; ++i) checkoutputitemname(kind, a(i));
    };
    auto sets = [](const char* kind, const rt::Array<exchfluxnodeset>& a, int n) {
        for (int i = 1; i <= n; ++i) checkoutputitemname(kind, a(i).name);
    };
    names("water table point", watertableobsnames, watertableobscount);
    if (obs_wells) names("observation well", obs_well_name, nobsw);
    if (isotherm) names("isotherm well", iso_well_name, nobsw);
    sets("exchange flux node set", excholfnodes, excholfnodessize);
    sets("exchange flux node set", exchchannodes, exchchannodessize);
    for (int i = 1; i <= numcsvfluxoutput; ++i)
        checkoutputitemname("flux node set", csvfluxoutput(i).getlabel());
    if (hydrograph) names("hydrograph", label_hyd, nhyd);
    if (flux_volume_calc) names("flux volume", fvol_name, n_fvol);
    if (gomassbalanceselectarea) names("mass balance area", areaid_mb, nareas_mb);
    for (int i = 1; i <= numwallleakageoutput; ++i)
        checkoutputitemname("wall leakage set", wallleakageoutput(i).getlabel());
    checkinterpobspointnames();
    if (!transport) return;
    for (int i = 1; i <= nodalmassstoragemod::nodalmsobscount; ++i)
        checkoutputitemname("nodal mass storage set", nodalmassstoragemod::nodalms(i).name);
    names("species", spname, spname.allocated() ? static_cast<int>(spname.size()) : 0);
    if (dofvolconcthresh) names("concentration threshold set", fvolconcthreshnames, fvolconcthreshsz);
    if (reactive_transport) names("chemical species", cname, ncspec);
}

}  // namespace openfilesmod

}  // namespace tnw
