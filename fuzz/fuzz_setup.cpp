// The reader and the whole set-up behind it: the input is a container (fuzz/container.h) of the
// model files with prefix "a", as for the model reader target. They are written into the target's
// folder with the prefix file, and the run is set up as the program sets it up (initialize_program),
// its first step begun and its first flow system assembled; afterwards no input file may have
// changed. An input error anywhere returns to the target; a crash or sanitizer report is a finding.
// Its mutator damages single values inside the files' records (fuzz/value_mutator.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "fuzz/value_mutator.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/initialize_program.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/update/preprocess_all.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("setup");
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return fuzzvalue::mutate(data, size, max_size, seed);
}

namespace {

// The program reads one model per process; here the model state outlives an input. What a model
// without a domain never reads (its counts, its coupling scheme) goes back to the value a fresh
// process starts from, so that one input's domains do not reach into the next one's set-up.
void forget_domains() {
    namespace vd = vr_data;
    vd::overland_flow = vd::channelsexist = vd::wellsexist = vd::tilesexist = vd::fractures = false;
    vd::dual_continuum = vd::cutoffwallpm = vd::olf_wall = vd::usewallleakage = false;
    vd::nndual = vd::nnolf = vd::nnolf_shared = vd::nnfrac = vd::nnfrac_shared = 0;
    vd::channn = vd::channnshared = vd::wellnn = vd::wellnnshared = vd::tilenn = vd::tilennshared = 0;
    vd::nolfe = vd::nfe = vd::channe = vd::wellne = vd::tilene = vd::numwallnodepm = 0;
    vd::olf_scheme = vd::frac_scheme = vd::chancplscheme = vd::wellcplscheme = vd::tilecplscheme = 0;
    // The zone counts of the domains: set-up sizes per-zone arrays of every model by them (the
    // solutes' fracture and overland tables among them).
    vd::nfrac_id = vd::nzones_oprop = vd::nzones_prop_dual = vd::channzones = vd::wellnzones =
        vd::tilenzones = 0;
    vd::nzones_etprop = 0;
    vd::wallnodestartpm = 0, vd::wallnodeendpm = -1;
    // Read after the condition file, whose checks look at it first.
    vd::num_ffch_faces = 0;
    vd::tvwallkcount = 0;
    // Read only with cut-off wall leakage; the output-name check loops over it.
    vd::numwallleakageoutput = 0;
    // The rasters of the conditions are opened before the general model file gives its raster
    // time-out: they wait for the time-out a fresh process starts with, not an earlier input's.
    vd::raster_retry_timeout = 0;
    vd::transport = false;
    vd::nspeciesmob = 0;
    // Read with the first solute only: a model without solutes keeps the start value.
    vd::max_nkdsc = 0;
    // Read only in a transport model; the output files are opened for as many stores.
    nodalmassstoragemod::nodalmsobscount = 0;
    // Arrays that set-up tests for presence rather than sizing them from the switches.
    for (auto* a : {&vd::ipm_olf_elem_map, &vd::link_pm2olf, &vd::link_pm2frac, &vd::pmchanlink,
                    &vd::pmwelllink, &vd::pmtilelink, &vd::link_pm2d})
        a->deallocate();
    // Sized from the model's counts the first time set-up meets them, and kept: the next input's
    // counts size them afresh.
    vd::precip_int_et.deallocate();
    vd::nprecip_int_et.deallocate();
    vd::iprop_nd.deallocate();
    vd::update_iprop_nd = true;
    for (auto* a :
         {&vd::qbc_potentialet, &vd::qbc_npet, &vd::qbc_total_pet, &vd::qbc_total_aet, &vd::canopy_evap,
          &vd::surf_evap, &vd::pm_evap, &vd::pm_trans, &vd::tot_et, &vd::stor_int_olfnodes, &vd::rsnodearea})
        a->deallocate();
    vd::inolf.deallocate();
    vd::inactive_olfe.deallocate();
    vd::is_manning_t.deallocate();
    // The presence flags of the boundary-condition types are set by the conditions read, never cleared.
    vd::existbc_head = vd::existbc_seepage = vd::existbc_flux = vd::existbc_fluxnodal = vd::existbc_rain =
        vd::existbc_freedrainage = vd::existbc_simpleriver = vd::existbc_simpledrain =
            vd::existbc_seepagenode = vd::existbc_fluidtransfer = vd::existbc_criticaldepth =
                vd::existbc_zerodepthgradient = vd::existbc_potentialet = vd::existbc_criticaldepthchan =
                    vd::existbc_zerodepthgradientchan = vd::existbc_snowmelt = vd::existbc_fluxnodaloutlet =
                        vd::existbc_rainsnowmelt = vd::existbc_reservoir = vd::existbc_fluxtnw =
                            vd::existbc_makeupwater = vd::existbc_fluxnodalpressure =
                                vd::existbc_nodalmassflux = vd::existbc_specifiedheatflux =
                                    vd::existbc_tunnel = vd::existbc_irrigation =
                                        vd::existbc_reservoirspillway = vd::existbc_uniformmassremoval =
                                            false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzcontainer::Files files;
    for (auto& f : fuzzcontainer::unpack(data, size))
        if (f.first != "batch.pfx" && f.first != "a.zelk" && f.first != "parallelindx.dat")
            files.push_back(f);
    files.push_back({"batch.pfx", "a\n"});
    files.push_back({"a.zelk", ""});
    // One thread and no budget: the run control file is an input of the run, not written by it.
    files.push_back(
        {"parallelindx.dat", "__Number_of_CPU\n           1\n__Simulation_Restart\n           1\n"});
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    forget_domains();
    fuzz::run_reader([] {
        initialize_program();
        // A raster that cannot be opened is retried for the model's time-out, waiting for a
        // producer outside the run: no input error is found by waiting.
        vr_data::raster_retry_timeout = 0;
        begin_timestep();
        preprocess_all();
        set_matrix_flow();
    });
    fuzz::check_inputs_unchanged(files, true);
    return 0;
}
