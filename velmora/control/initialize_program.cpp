// The initialisation driver: everything from the start banner to the first time step.
#include "velmora/control/initialize_program.h"

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/balance/exchfluxnodes.h"
#include "velmora/chemistry/fluid_property_tables.h"
#include "velmora/control/defined_flow.h"
#include "velmora/control/initialize_arrays.h"
#include "velmora/control/open_files.h"
#include "velmora/control/parallelindx.h"
#include "velmora/control/restart.h"
#include "velmora/control/time_cases.h"
#include "velmora/control/timestep_control.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/earlierrunfiles.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/output/seriesfiles.h"
#include "velmora/reader/after_gmf.h"
#include "velmora/reader/read_velmora_files.h"
#include "velmora/setup/hydrostatic_heads.h"
#include "velmora/setup/parameter_checks.h"

namespace tnw {

namespace vd = vr_data;

namespace {

constexpr const char* debug_listing = "vr.dbg";

// The debug listing is opened on every run, whether or not anything is written to it: a missing
// file is created, an existing one is written again from its start.
void open_debug_listing() {
    getunit(vd::idbg);
    rt::OpenOptions o;
    o.status = rt::OpenStatus::unknown;
    o.form = rt::Form::formatted;
    o.access = rt::Access::sequential;
    checkfileopen(rt::open(vd::idbg, debug_listing, o), debug_listing);
}

// A data-check-only run: the banner, the fluid-property tables and the normal end. No listing or
// output file is opened.
[[noreturn]] void data_check_only() {
    const int out = rt::stdout_unit;
    rt::write_list(out, " ");
    rt::write_list(out, "------------- Data check only -------------");
    rt::write_list(out, " ");
    rt::write_list(out, " Fluid properties will be written to file.");
    rt::write_list(out, " Simulation is not performed.");
    rt::write_list(out, " ");
    rt::write_list(out, "-------------------------------------------");
    rt::write_list(out, " ");
    rt::write_list(out, " ");
    if (!vd::density) input_error("At least one density-species must be defined.");
    write_fluid_props();
    vd::normalexitstop("Data check only: fluid properties written to file. Simulation not performed...");
}

}  // namespace

void modifications() {
    if (vd::vhydrostat) initial_hydrostatic();
}

void initmaxwaterdepth() {
    if (vd::overland_flow) updatemaxwaterdeptholf(vd::hold);
    if (vd::channelsexist) updatemaxwaterdepthchan(vd::hold);
}

void initialize_program() {
    header(6);
    utilsmod::getmodelprefix(".zelk", vd::prefix);
    open_debug_listing();
    readparallelindexfile();
    read_velmora_files();
    check_flow_parameters();
    // A continued start is accepted or refused before any output file is opened, so that a refused
    // one re-creates or empties no file of the run it was to continue.
    check_restart_target();
    restartmod::readrestartstate(vd::restart_sim);
    // The start is accepted once every series file it continues fits the size the pair recorded for
    // it: each is then cut back to that size as it is opened, losing every row written after the
    // pair it continues from (a run stopped inside a later pair write had written its step's rows).
    if (vd::appendoutput) seriesfilesmod::checkseriesfiles(vd::re_simtime);
    // A fresh start notes the numbers of the result files it writes, to find at its end the later
    // ones of an earlier run in the folder.
    if (vd::restart_sim == 1) earlierrunfilesmod::notenumberedfiles();
    open_output_catalogue();
    if (vd::output_fluid_props) data_check_only();
    time_set();
    open_files();
    // After the listing file is open, so that its message is listed too, and before the derived
    // state is computed from the heads.
    modifications();
    initialize_arrays();
    prepare_timeloop();
    // The switches are read before the time-case set-up, whose given-flow case already writes the
    // steady-state results and must honour the user's control file.
    checkoutputvarcontrolfile();
    determine_time_case();
    modify_time_case();
    initmaxwaterdepth();
}

}  // namespace tnw
