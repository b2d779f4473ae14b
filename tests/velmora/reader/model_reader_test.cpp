// The model file reader on models written by the test model writer: complete round trips over a
// table of switch combinations, the unknown numbering, derived values and the failures of the
// general model file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/container.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/after_gmf.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/modelfiles.h"
#include "velmora/reader/read_velmora_files.h"
#include "velmora/reader/readerstate.h"
#include "velmora/reader/sectionstates.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/temperatureprofile1dmod.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace fs = std::filesystem;
using testing::ChildResult;
using testing::run_in_child;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Builds and writes the model with prefix "a" in a child, so that this process reads it with
// the model state as the program starts.
// Some tests read a model into this process itself; a model written afterwards starts from none of
// its domains, so that it does not carry arrays of a domain it does not describe.
void forget_domains() {
    vd::overland_flow = vd::channelsexist = vd::wellsexist = vd::tilesexist = vd::fractures = false;
    vd::dual_continuum = vd::cutoffwallpm = vd::transport = false;
    vd::nndual = vd::nnolf = vd::nnolf_shared = vd::channn = vd::channnshared = 0;
    vd::wellnn = vd::wellnnshared = vd::tilenn = vd::tilennshared = vd::nnfrac = vd::nnfrac_shared = 0;
    vd::nfe = vd::nolfe = vd::channe = vd::wellne = vd::tilene = vd::numwallnodepm = 0;
    vd::wallnodestartpm = 0, vd::wallnodeendpm = -1;
    vd::isilica = vd::itemperature = 0;
    for (auto* link : {&vd::link_pm2d, &vd::link_pm2olf, &vd::link_pm2frac, &vd::pmchanlink, &vd::pmwelllink,
                       &vd::pmtilelink})
        link->deallocate();
}

void write_model_in_child(const std::function<void()>& build) {
    forget_domains();
    ChildResult r = run_in_child([&] {
        vd::prefix = std::string("a");
        build();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
}

void read_model(const std::string& prefix = "a") {
    vd::prefix = prefix;
    read_velmora_files();
}

struct Case {
    const char* name;
    std::function<void()> build;
    // A side file the case must have written and read (besides the mesh and the general file).
    const char* side_file = nullptr;
    // Checks of the state read back, run in the reading child before it writes again.
    std::function<void()> check = nullptr;
};

std::function<void()> model(const std::function<void()>& setup) {
    return [setup] {
        setup();
        testing::write_model();
    };
}

// A model whose later sections are set on the finished state: setup builds the mesh and domains,
// later fills the state of sections 5 to 12 before the files are written.
std::function<void()> model(const std::function<void()>& setup, const std::function<void()>& later) {
    return [setup, later] {
        setup();
        testing::finish_model();
        later();
        testing::write_model_files();
    };
}

template <class T>
void set(rt::Array<T>& a, std::vector<T> v) {
    a.allocate(static_cast<std::int64_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<std::int64_t>(i) + 1) = v[i];
}

// Two mobile species over the material zones of the model (a temperature species among them):
// dispersion, a decay chain, linear, Freundlich and Langmuir sorption, immobile porosity and Kd
// scaling. Zones after the porous-medium ones are dual-continuum zones with an exchange coefficient.
void species_two_zones() {
    const int Z = vd::nzones_prop + vd::nzones_prop_dual, P = vd::nzones_prop;
    vd::max_sum_nbc1 = 4, vd::max_nbc1_conc = 2;
    vd::max_sum_nbcmf = 3, vd::max_nbc2_mflux = 2;
    vd::max_sum_nbc3 = 2, vd::max_nbc3_conc = 1;
    vd::itemperature = 2, vd::rand_conc_seed = 17, vd::irelconc = 1;
    vd::rho = 1000.0, vd::rhomax = 1100.0;
    for (auto* a : {&vd::al, &vd::at, &vd::atv, &vd::tort, &vd::bdens, &vd::xkk, &vd::alphak, &vd::xkxw,
                    &vd::trexch, &vd::porim, &vd::dmtc})
        a->allocate(Z);
    vd::tortratio.allocate(Z, 2);
    for (int z = 1; z <= Z; ++z) {
        vd::al(z) = z, vd::at(z) = 0.1 * z, vd::atv(z) = 0.01 * z, vd::tort(z) = 0.5;
        vd::tortratio(z, 1) = 1.0, vd::tortratio(z, 2) = 0.5, vd::bdens(z) = 1600.0 + z;
        if (z > P) {
            vd::trexch(z) = 0.05 * z;
            continue;
        }
        vd::xkk(z) = 1, vd::alphak(z) = 2, vd::xkxw(z) = 3;
        vd::porim(z) = 0.1 * z, vd::dmtc(z) = 1e-3 * z;
    }
    vd::nspeciesmob = 2, vd::nsptot = 2, vd::ncspec = 1;
    vd::spname.allocate(2);
    vd::spname(1) = "tracer", vd::spname(2) = "heat";
    set(vd::is_temperature, {std::uint8_t{0}, std::uint8_t{1}});
    set(vd::affects_fluid_props, {std::uint8_t{1}, std::uint8_t{0}});
    set(vd::diffrac, {1e-9, 2e-9});
    vd::clambda.allocate(2, Z);
    vd::clambda(1, 2) = 0.01;
    set(vd::npa, {0, 1});
    vd::kparen.allocate(2, 2), vd::aparen.allocate(2, 2);
    vd::kparen(2, 1) = 1, vd::aparen(2, 1) = 0.5;
    vd::ibat = 1;
    vd::dkd.allocate(2, Z);
    vd::dkd(1, 1) = 0.2;
    vd::freundlich_coeff.allocate(2, Z), vd::freundlich_exp.allocate(2, Z);
    vd::freundlich_coeff(1, 1) = 0.3, vd::freundlich_exp(1, 1) = 0.9;
    vd::langmuir_capacity.allocate(2, P), vd::langmuir_affinity.allocate(2, P);
    vd::langmuir_capacity(2, 1) = 4.0;
    set(vd::do_dstar, {std::uint8_t{1}, std::uint8_t{0}});
    vd::dstarx.allocate(2, P), vd::dstary.allocate(2, P), vd::dstarz.allocate(2, P);
    vd::dstarx(1, 2) = 3e-10;
    set(vd::root_uptake_partition, {0.0, 1.0});
    vd::max_nkdsc = 2;
    set(vd::nkdsc, {2, 0});
    set(vd::kd_scaling_species, {2, 0});
    vd::kd_scaling_c.allocate(2, 2), vd::kd_scale.allocate(2, 2);
    vd::kd_scaling_c(1, 2) = 1.0, vd::kd_scale(1, 1) = 1.0, vd::kd_scale(1, 2) = 0.5;
    set(vd::kd2rf_frac, {std::uint8_t{1}, std::uint8_t{0}});
    set(vd::dc_allowed, {0.1, 0.2});
    solute_temp_profile.n = 2;
    set(solute_temp_profile.times, {0.0, 10.0});
    set(solute_temp_profile.temps, {5.0, 15.0});
    solute_temp_profile.alpha = 1e-6, solute_temp_profile.depth = 10.0, solute_temp_profile.t0 = 8.0;
    solute_temp_profile.m = 3;
}

// Zero- and first-order sources, initial concentrations and one zone of each condition type:
// first type from another run, second type with an inflow temperature, third type on a face.
void transport_conditions() {
    // The reader counts the unknowns; these models have the porous medium and at most a dual
    // continuum.
    vd::nunk = vd::nn + std::max(vd::nndual, 0);
    sectionstates::transport_sources_and_conditions();
}

// Water-table observations, two observation wells (one without nodes), an interpolated point
// and two hydrographs.
void observations_and_hydrographs() {
    vd::max_nn_obsw = 3;
    vd::watertableobscount = 2;
    set(vd::watertableobsnames, {std::string("wt one"), std::string("wt two")});
    set(vd::watertableobsnodes, {19, 23});
    vd::obs_wells = true;
    vd::nobsw = 2;
    vd::nntot_obsw = 3;
    set(vd::nn_obsw, {3, 0});
    vd::jobs.allocate(2, 3);
    vd::jobs(1, 1) = 1, vd::jobs(1, 2) = 10, vd::jobs(1, 3) = 19;
    set(vd::obs_well_name, {std::string("well A"), std::string("well B")});
    interpolatedobspoint::nobs = 1;
    interpolatedobspoint::points.allocate(1);
    interpolatedobspoint::points(1).name = "point";
    interpolatedobspoint::points(1).element = 2;
    interpolatedobspoint::points(1).x = 0.5, interpolatedobspoint::points(1).zsurf = 2.0;
    vd::hydrograph = true;
    vd::nhyd = 2;
    vd::nnhyd = 2;
    set(vd::label_hyd, {std::string("outlet"), std::string("field")});
    set(vd::nnlist_hyd, {2, 1});
    vd::hydlist.allocate(2, 2);
    vd::hydlist(1, 1) = 19, vd::hydlist(1, 2) = 20, vd::hydlist(2, 1) = 27;
    vd::hydgrf_node_is.allocate(vd::nn);
    vd::hydgrf_node_is(19) = 1;
    vd::go_spatial_hgrf_info = true;
}

// Backward particle tracking from a start file, and water ages of every unknown with outputs.
void particles_and_water_age() {
    vd::nunk = vd::nn;
    std::ofstream("starts.txt") << "0.5, 0.5, 0.5, 1, 0.0\n0.2 0.3 0.4 2 1.0\n";
    vd::do_trace_particle = true;
    vd::backward_trace_particle = true;
    trace_particle::tr.maxtracecount = 100;
    trace_particle::tr.maxtracetime = 50.0;
    trace_particle::tr.noutputtimes = 2;
    set(trace_particle::tr.outputtimes, {10.0, 20.0});
    trace_particle::tr.ninit = 1;
    trace_particle::tr.init.allocate(1);
    trace_particle::tr.init(1).init("starts.txt", 1);
    trace_particle::tr.init(1).count = 2;
    set(trace_particle::tr.init(1).values, {0.0, 0.0});
    trace_particle::tr.nwrite = 2, trace_particle::tr.maxreflections = 9;
    sectionstates::water_age();
}

// Backward travel times with production elements: two elements, two source functions of three
// points each (a multiple of three, so the reader adds a fourth), cumulative distributions turned
// into densities; and the two species' first-order decay constants element by element from their
// files, over both continua when the model has a dual continuum.
void travel_time_and_decay_rate_files() {
    vd::travel_time = true;
    vd::age_isp = 1, vd::backward = true;
    vd::travel_time_pdf = vd::travel_time_cdf = vd::pdf_from_cdf = true;
    vd::find_zero_age_zones = vd::calc_age_statistics = true;
    vd::gauss_quad_prec = 3;
    vd::prod_elmts = true;
    vd::nprodel = 2, vd::maxdatprod_given = 3, vd::max_source_functions = 2, vd::delta_conv = 2.5;
    vd::elemts_func.allocate(2, 2);
    vd::elemts_func(1, 1) = 4, vd::elemts_func(1, 2) = 2;
    vd::elemts_func(2, 1) = 7, vd::elemts_func(2, 2) = 1;
    vd::time_source.allocate(2, 2, 3);
    for (int f = 1; f <= 2; ++f)
        for (int k = 1; k <= 3; ++k)
            vd::time_source(f, 1, k) = f * k, vd::time_source(f, 2, k) = 0.1 * (f + k);
    const int n = vd::dual_continuum ? 2 * vd::ne : vd::ne;
    const int Z = vd::nzones_prop + vd::nzones_prop_dual;
    vd::clambda.allocate(2, std::max(n, Z));
    for (int e = 1; e <= n; ++e) vd::clambda(1, e) = 1e-3 * e, vd::clambda(2, e) = 2e-4 * e;
}

void check_travel_time_and_decay_rate_files() {
    EXPECT_EQ(vd::sign_velo, -1);
    EXPECT_TRUE(vd::prod_elmts);
    EXPECT_TRUE(vd::convolute);
    EXPECT_EQ(vd::maxdatprod, 4);
    EXPECT_EQ(vd::elemts_func(2, 1), 7);
    // The added point continues the last step of the function with the last value.
    EXPECT_DOUBLE_EQ(vd::time_source(2, 1, 4), 8.0);
    EXPECT_DOUBLE_EQ(vd::time_source(2, 2, 4), 0.5);
    EXPECT_TRUE(vd::pdf_interp3.allocated());
    EXPECT_TRUE(rt::is_open(vd::iunit_prodel));
    EXPECT_TRUE(rt::is_open(vd::iunit_pdf_from_cdf));
    ASSERT_TRUE(vd::dual_continuum);
    ASSERT_EQ(vd::clambda.size(2), 2 * vd::ne);
    EXPECT_DOUBLE_EQ(vd::clambda(1, 3), 3e-3);
    EXPECT_DOUBLE_EQ(vd::clambda(2, 2 * vd::ne), 2e-4 * 2 * vd::ne);
}

// Evapotranspiration over four zones, one per root-growth layout.
void evapotranspiration_every_root_growth_case() {
    vd::evapotranspiration = true;
    sectionstates::evapotranspiration_zones();
}

void check_evapotranspiration() {
    sectionstates::check_evapotranspiration_zones();
    // Element e of the block is in zone e mod 4 + 1.
    EXPECT_EQ(vd::ipm_et_id_elem(vd::ne), vd::ne % 4 + 1);
}

// Particles from a start definition of each kind: by layer, at the water table, and by
// coordinates from a file holding only a comment (a definition without particles or values).
void particles_from_every_start_kind() {
    vd::nunk = vd::nn;
    std::ofstream("layers.txt") << "! x, y, layer, group, release\n0.5, 0.5, 2, 3, 0.0\n  1.5 0.25 1 4 2.5\n";
    std::ofstream("watertable.txt") << "\n1.25, 1.75, 5, 4.0, 99.0\n";
    std::ofstream("none.txt") << "! no particles\n";
    vd::do_trace_particle = true;
    vd::backward_trace_particle = false;
    trace_particle::tracelogging = true;
    auto& tr = trace_particle::tr;
    tr.maxtracecount = 10, tr.maxtracetime = 5.0, tr.mininterval = 0.5;
    tr.binary = false, tr.singlefile = true, tr.writetraces = true;
    tr.noutputtimes = 0;
    const struct {
        const char* file;
        int kind, count;
    } defs[] = {{"layers.txt", 2, 2}, {"watertable.txt", 3, 1}, {"none.txt", 1, 0}};
    tr.ninit = 3;
    tr.init.allocate(3);
    for (int k = 1; k <= 3; ++k) {
        const auto& d = defs[k - 1];
        tr.init(k).init(d.file, d.kind);
        tr.init(k).count = d.count;
        if (d.count > 0) tr.init(k).values.allocate(d.count);
        for (int i = 1; i <= d.count; ++i) tr.init(k).values(i) = 10.0 * k + i;
    }
    tr.nwrite = 3, tr.maxreflections = 4;
}

void check_particles_from_every_start_kind() {
    const auto& tr = trace_particle::tr;
    ASSERT_EQ(tr.ninit, 3);
    EXPECT_EQ(tr.init(2).kind, 3);
    EXPECT_FALSE(tr.init(3).values.allocated());
    EXPECT_EQ(tr.nparticles, 3);
    ASSERT_EQ(trace_particle::ptc.size(), 3);
    // By layer: the layer number waits in the z slot.
    EXPECT_DOUBLE_EQ(trace_particle::ptc(2).xyz(1, 1), 1.5);
    EXPECT_DOUBLE_EQ(trace_particle::ptc(2).xyz(1, 3), 1.0);
    EXPECT_EQ(trace_particle::ptc(2).groupid, 4);
    EXPECT_DOUBLE_EQ(trace_particle::ptc(2).time(1), 2.5);
    // At the water table: x, y, group and release time; a fifth value is ignored, z comes later.
    EXPECT_DOUBLE_EQ(trace_particle::ptc(3).xyz(1, 2), 1.75);
    EXPECT_DOUBLE_EQ(trace_particle::ptc(3).xyz(1, 3), 0.0);
    EXPECT_EQ(trace_particle::ptc(3).groupid, 5);
    EXPECT_DOUBLE_EQ(trace_particle::ptc(3).time(1), 4.0);
}

// Silica and temperature species, a temperature profile and every atmospheric input of the heat
// exchange at the surface (sinusoidal, tabulated and time-varying forms).
void heat_and_atmosphere() {
    vd::isilica = 1;
    vd::itemperature = 2;
    sectionstates::silica_heat_atmosphere();
}

// Every module on: two reactions' worth of tables kept small, two chemical species, one
// component, one equilibrium reaction and one kinetic reaction of two terms.

const Case cases[] = {
    {"saturated_block", model([] { testing::block_model(3, 3, 3); })},
    {"prism_mesh_without_title", model([] {
         testing::prism_model(3, 2, 3);
         vd::ntit = 0;  // the title record is then empty
         vd::title.allocate(0);
     })},
    {"unsaturated_each_type", model([] {
         testing::block_model(3, 3, 3);
         testing::unsaturated_zones({1, 2, 3, 0});
     })},
    {"unsaturated_tables_with_heat_and_compaction", model([] {
         testing::prism_model(3, 3, 2);
         testing::unsaturated_zones({2, 2});
         vd::temp_heat_flow = true;
         vd::nodelay_compaction = true;
         vd::loading = true;
     })},
    {"overland_dual_nodes_transient_transport", model([] {
         testing::block_model(3, 3, 3);
         testing::unsaturated_zones({3});
         testing::add_overland(1);
         vd::transport = true;
         vd::steady_state = false;
         vd::tcontrol = true;
         vd::density = true;
         vd::deltain = 0.1, vd::deltamax = 1.0, vd::control_head = true, vd::dh_allowed = 0.5;
     })},
    {"overland_common_nodes", model([] {
         testing::prism_model(3, 3, 3);
         testing::add_overland(2);
         vd::transport = true;
     })},
    {"channels_dual_nodes", model([] {
         testing::block_model(4, 3, 3);
         testing::add_channel(1);
     })},
    {"channels_common_nodes_with_overland", model([] {
         testing::block_model(3, 3, 3);
         testing::add_overland(1);
         testing::add_channel(2);
     })},
    {"wells_and_tiles", model([] {
         testing::block_model(3, 3, 4);
         testing::add_well(1);
         testing::add_tile(2);
     })},
    {"fractures_unsaturated", model([] {
         testing::block_model(3, 3, 3);
         testing::unsaturated_zones({1});
         testing::add_fracture(1);
         vd::transport = true;
     })},
    {"fractures_common_nodes", model([] {
         testing::prism_model(3, 3, 3);
         testing::add_fracture(2);
     })},
    {"dual_continuum", model([] {
         testing::block_model(3, 3, 3);
         testing::unsaturated_zones({2, 3});
         testing::add_dual_continuum();
     })},
    {"cutoff_walls", model([] {
         testing::block_model(3, 3, 3);
         testing::unsaturated_zones({1});
         testing::add_cutoff_wall(true);
     })},
    {"cutoff_walls_without_leakage", model([] {
         testing::block_model(3, 3, 3);
         testing::add_cutoff_wall(false);
     })},
    {"elementwise_properties_dual", model([] {
         testing::block_model(3, 3, 3);
         testing::add_dual_continuum();
         testing::elementwise_properties(true);
     })},
    {"elementwise_principal_k", model([] {
         testing::prism_model(3, 3, 3);
         testing::elementwise_properties(false);
     })},
    {"switches_with_optional_records", model([] {
         testing::block_model(3, 3, 3);
         vd::pestfiles = true;
         vd::interactive_run = true;
         vd::interactive_mode = 2;
         vd::signature_file_out = "sig.out";
         vd::signature_file_in = "sig.in";
         vd::tv_pm_npanel = 2;
         vd::tv_pm_times.allocate(2);
         vd::tv_pm_times(2) = 5.0;
         vd::tv_pm_files.allocate(2);
         vd::tv_pm_files(1) = "zones1.dat";
         vd::tv_pm_files(2) = "zones2.dat";
         vd::xi.allocate(3), vd::yi.allocate(3), vd::zi.allocate(3);
         vd::xi(3) = 2.0;
         vd::specified_flow_field = true;
         vd::flow_field_file = "heads.bin";
         vd::velocity_field_file = "vel.bin";
         vd::useinflcoeffthreshold = true;
         vd::inflcoeffthreshold.allocate(2, 3);
         vd::inflcoeffthreshold(2, 3) = 0.5;
         vd::inflcoeffindptr.allocate(vd::ne);
         vd::inflcoeffindptr(1) = 2;
     })},
    {"flow_restart_heads", model([] {
         testing::block_model(3, 3, 3);
         vd::krestar = true;
         vd::flow_restart_file_name = "restart.heads";
     })},
    {"transport_solutes_sorption_and_every_condition_type",
     model(
         [] {
             testing::block_model(3, 3, 3);
             testing::unsaturated_zones({1, 2});
             vd::transport = true;
         },
         [] {
             species_two_zones();
             transport_conditions();
         }),
     "ao.species"},
    {"observations_hydrographs_with_overland", model(
                                                   [] {
                                                       testing::block_model(3, 3, 3);
                                                       testing::add_overland(1);
                                                   },
                                                   observations_and_hydrographs)},
    {"particles_water_age_and_observations", model([] { testing::block_model(3, 3, 3); },
                                                   [] {
                                                       observations_and_hydrographs();
                                                       particles_and_water_age();
                                                   })},
    {"reactive_transport_with_biogeochemistry",
     model(
         [] {
             testing::block_model(3, 3, 3);
             testing::unsaturated_zones({1, 2});
             vd::transport = true;
             vd::reactive_transport = true;
         },
         [] {
             species_two_zones();
             transport_conditions();
             sectionstates::biogeochemistry();
         }),
     "ao.chc"},
    {"evapotranspiration_every_root_growth_case",
     model(
         [] {
             testing::block_model(3, 3, 3);
             testing::unsaturated_zones({3});
         },
         evapotranspiration_every_root_growth_case),
     nullptr, check_evapotranspiration},
    {"travel_time_production_elements_and_decay_rate_files_over_both_continua",
     model(
         [] {
             testing::block_model(3, 3, 3);
             testing::unsaturated_zones({1, 2});
             testing::add_dual_continuum();
             vd::transport = true;
             vd::clambda_variable = true;
         },
         [] {
             species_two_zones();
             transport_conditions();
             travel_time_and_decay_rate_files();
         }),
     "ao.DecayRate_heat.0001", check_travel_time_and_decay_rate_files},
    {"particles_from_every_start_kind",
     model([] { testing::block_model(3, 3, 3); }, particles_from_every_start_kind), nullptr,
     check_particles_from_every_start_kind},
    {"heat_with_atmospheric_inputs_over_overland", model(
                                                       [] {
                                                           testing::block_model(3, 3, 3);
                                                           testing::add_overland(1);
                                                       },
                                                       heat_and_atmosphere)},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

// Reading a written model and writing it again gives the same files byte for byte: every item of
// every record was read into the model state and the reader consumed each file whole.
TEST_P(RoundTrip, ReadingAndWritingAgainGivesTheSameFiles) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child(GetParam().build);
    // Read and written again in a child as well: the model state a case reads must not reach the
    // builders of the next case.
    const Case& c = GetParam();
    ChildResult r = run_in_child([&c] {
        read_model("a");
        if (c.check) {
            c.check();
            if (::testing::Test::HasFailure()) std::_Exit(3);
        }
        vd::prefix = std::string("b");
        testing::write_model_files();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    int compared = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n[0] != 'a') continue;
        if (n == "ao.dt") continue;  // the density driver's step log, opened by the reader
        std::string twin_name = n;
        twin_name[0] = 'b';
        const fs::path twin = dir.path() / twin_name;
        ASSERT_TRUE(fs::exists(twin)) << n;
        EXPECT_EQ(slurp(e.path()), slurp(twin)) << n;
        ++compared;
    }
    EXPECT_GE(compared, 4);
    if (GetParam().side_file) {
        EXPECT_TRUE(fs::exists(dir.path() / GetParam().side_file));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RoundTrip, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Isotope fractionation asks for an immobile-zone record in the initial concentration file; without
// dual porosity there are no immobile-zone concentrations to read it into: an input error naming
// the switch, not a failed internal check.
TEST(InitialConcentrations, ImmobileZoneRecordWithoutImmobileZoneConcentrationsStops) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child(model(
        [] {
            testing::block_model(3, 3, 3);
            testing::unsaturated_zones({1, 2});
            vd::transport = true;
        },
        [] {
            species_two_zones();
            transport_conditions();
            vd::isotope_fractionation = true;
            vd::dual_porosity = false;
            // The concentrations are read from the initial concentration file's full layout.
            vd::travel_time = false;
            vd::mean_age = false;
            // The writer writes the record from these.
            vd::cimnew.allocate(static_cast<std::int64_t>(vd::nunk) * vd::nsptot);
            vd::cimold.allocate(static_cast<std::int64_t>(vd::nunk) * vd::nsptot);
        }));
    ChildResult r = run_in_child([] { read_model("a"); });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Input error reading file ao.gen: isotope_fractionation = T (section 2) asks for an "
                   "immobile-zone record in the initial concentration file ao.ci, but dual porosity is off"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Internal error"), std::string::npos) << r.err;
}

// A saturated block with conditions of several value sources on node, face and segment sets,
// with a time-value file, a mapping file, stage-discharge pairs and an on/off table.
void block_with_conditions() {
    testing::block_model(3, 3, 3);
    testing::write_model();
    testing::writenodeset("a", "top", {19, 20, 21});
    testing::writefaceset("a", "roof", {{5, 6}, {6, 6}});
    testing::writesegset("a", "line", {{1, 1}});
    testing::writemappingfile("map.dat", 3, {{{1, 3}, {0.25, 0.75}}, {{2}, {1.0}}, {{}, {}}});
    testing::writevaluelines("tv.dat", {{0.0, 1.5}, {100.0, 2.5}});
    auto cond = [](const char* name, int type, const char* set) {
        testing::BcCondition c;
        c.name = name;
        c.type = type;
        c.setname = set;
        c.times = {0.0, 10.0};
        c.values = {1.0, 2.0};
        return c;
    };
    testing::BcCondition head = cond("head", 1, "top");
    testing::BcCondition river = cond("river", 14, "top");
    river.values2 = {4.0, 5.0};
    river.pq = {{0.5, 1.5}, {1.0, 3.0}};
    river.stagedischargetype = 2;
    river.onoff.push(1.0, 5.0);
    testing::BcCondition flux = cond("flux", 10, "roof");
    flux.source = 9;
    flux.npanel = 3;
    flux.times.clear();
    flux.values.clear();
    flux.tvfile = "tv.dat";
    testing::BcCondition mapped = cond("mapped", 1, "top");
    mapped.source = 7;
    mapped.mapping = "map.dat";
    testing::BcCondition line = cond("line", 36, "line");
    line.values2 = {6.0, 7.0};
    testing::BcFile f;
    f.conditions = {head, river, flux, mapped, line};
    testing::writebcfileforprefix("a", f);
}

// Not a check: with TNW_FUZZ_SEED_DIR set, writes the seed corpus of the fuzz targets that read
// model files, from the models of the round trips above (fuzz/README-like layout under the
// folder: model/<case>, bc/<case>, arraysizes/<case> and base/bc.model).
TEST(FuzzSeeds, WrittenWhenAsked) {
    const char* out = std::getenv("TNW_FUZZ_SEED_DIR");
    if (!out || !*out) GTEST_SKIP() << "TNW_FUZZ_SEED_DIR is not set";
    const fs::path root(out);
    for (const char* d : {"model", "bc", "arraysizes", "base"}) fs::create_directories(root / d);
    auto files_of = [](const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        fuzzcontainer::Files files;
        for (const auto& n : names) files.emplace_back(n, slurp(dir / n));
        return files;
    };
    auto save = [](const fs::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<std::pair<std::string, std::function<void()>>> kinds;
    const char* chosen[] = {"saturated_block",
                            "prism_mesh_without_title",
                            "unsaturated_each_type",
                            "transport_solutes_sorption_and_every_condition_type",
                            "overland_dual_nodes_transient_transport",
                            "channels_common_nodes_with_overland",
                            "wells_and_tiles",
                            "fractures_unsaturated",
                            "dual_continuum",
                            "cutoff_walls",
                            "evapotranspiration_every_root_growth_case",
                            "particles_from_every_start_kind"};
    for (const char* name : chosen)
        for (const Case& c : cases)
            if (std::string(c.name) == name) kinds.emplace_back(name, c.build);
    kinds.emplace_back("boundary_conditions", block_with_conditions);
    for (const auto& [name, build] : kinds) {
        testing::TempDir dir;
        write_model_in_child(build);
        fuzzcontainer::Files files = files_of(dir.path());
        save(root / "model" / name, fuzzcontainer::pack(files));
        for (const auto& [n, content] : files)
            if (n == "ao.siz") save(root / "arraysizes" / name, content);
        if (name == "boundary_conditions") {
            save(root / "base" / "bc.model", fuzzcontainer::pack(files));
            fuzzcontainer::Files bc;
            for (const auto& f : files)
                if (f.first.find("o.boundary_conditions") != std::string::npos ||
                    f.first.find("_set.") != std::string::npos || f.first == "map.dat" || f.first == "tv.dat")
                    bc.push_back(f);
            save(root / "bc" / name, fuzzcontainer::pack(bc));
        }
    }
}

TEST(UnknownNumbering, EveryDomainWithUnknownsOfItsOwn) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child([] {
        testing::block_model(3, 3, 3);
        testing::add_dual_continuum();
        testing::add_overland(1);
        testing::add_fracture(1);
        testing::add_channel(1);
        testing::add_well(1);
        testing::add_tile(1);
        testing::add_cutoff_wall(false);
        testing::write_model();
    });
    read_model();
    struct Block {
        const char* name;
        int s, e, want_s, want_e;
    };
    const Block blocks[] = {{"pm", vd::pm_s, vd::pm_e, 1, 27},
                            {"dual", vd::dual_s, vd::dual_e, 28, 54},
                            {"olf", vd::olf_s, vd::olf_e, 55, 63},
                            {"frac", vd::frac_s, vd::frac_e, 64, 72},
                            {"chan", vd::chanstartnunk, vd::chanendnunk, 73, 75},
                            {"well", vd::wellstartnunk, vd::wellendnunk, 76, 78},
                            {"tile", vd::tilestartnunk, vd::tileendnunk, 79, 81},
                            {"wall", vd::wallnodestartpm, vd::wallnodeendpm, 82, 84}};
    for (const Block& b : blocks) {
        EXPECT_EQ(b.s, b.want_s) << b.name;
        EXPECT_EQ(b.e, b.want_e) << b.name;
    }
    EXPECT_EQ(vd::nunk, 84);
    // Links from porous-medium nodes to the partner unknowns: top node 19 carries overland node 1
    // and channel node 1, node 10 fracture node 1, node 1 well node 1, node 7 tile node 1.
    EXPECT_EQ(vd::link_pm2olf(19), 55);
    EXPECT_EQ(vd::link_pm2frac(10), 64);
    EXPECT_EQ(vd::pmchanlink(19), 73);
    EXPECT_EQ(vd::pmwelllink(1), 76);
    EXPECT_EQ(vd::pmtilelink(7), 79);
    EXPECT_EQ(vd::link_pm2d(5), 32);
    EXPECT_EQ(vd::olfe_s, vd::ne - vd::ne2d + 1);
    EXPECT_EQ(vd::olfe_e, vd::ne);
    // Initial heads arrive block by block, the wall block from the second record.
    ASSERT_EQ(vd::hold.size(), 84);
    for (int i : {1, 27, 28, 55, 73, 81, 82, 84}) EXPECT_DOUBLE_EQ(vd::hold(i), 100.0 + 0.5 * i) << i;
    EXPECT_EQ(vd::hnew.size(), 84);
}

TEST(UnknownNumbering, SharedNodesGiveEmptyRangesAtTheFirstLinkedNode) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child([] {
        testing::block_model(3, 3, 3);
        testing::add_overland(2);
        testing::add_channel(2);
        testing::add_well(2);
        testing::write_model();
    });
    read_model();
    EXPECT_EQ(vd::nunk, 27);
    EXPECT_EQ(vd::nnolf, 0);
    EXPECT_EQ(vd::nnolf_shared, 9);
    EXPECT_EQ(vd::channnshared, 3);
    EXPECT_EQ(vd::wellnnshared, 3);
    EXPECT_EQ(vd::olf_s, 19);
    EXPECT_EQ(vd::olf_e, 18);
    EXPECT_EQ(vd::chanstartnunk, 19);
    EXPECT_EQ(vd::chanendnunk, 18);
    EXPECT_EQ(vd::wellstartnunk, 1);
    EXPECT_EQ(vd::wellendnunk, 0);
    EXPECT_EQ(vd::tilestartnunk, 0);
    EXPECT_EQ(vd::tileendnunk, -1);
    EXPECT_EQ(vd::dual_s, 0);
    EXPECT_EQ(vd::dual_e, -1);
    EXPECT_EQ(vd::bottom_leakage_flux.size(), 27);
    EXPECT_EQ(vd::maxwaterdeptholf.size(), 9);
    // No surface walls: the wall arrays hold the one node after the porous medium.
    EXPECT_EQ(vd::wallnodestart, 28);
    EXPECT_EQ(vd::wallnodeend, 28);
    EXPECT_EQ(vd::wallelemidmax, 1);
    EXPECT_EQ(vd::link_olf2wall.size(2), 1);
}

TEST(DerivedValues, ZonesTablesAndFormats) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child([] {
        testing::block_model(3, 3, 3);
        testing::unsaturated_zones({1, 2, 3});
        testing::add_overland(1);
        testing::add_channel(1);
        testing::finish_model();
        readerstate::outputcatalogue = true;
        vd::mean_age = true;
        // Two overland elements above one 3-D element, on the same face of it: the lower number
        // is kept.
        vd::iolf_3d_elem_map(4) = vd::iolf_3d_elem_map(2);
        for (int j = 1; j <= vd::olfnln; ++j) vd::inolf(j, 4) = vd::inolf(j, 2);
        testing::write_model_files();
    });
    read_model();
    EXPECT_DOUBLE_EQ(vd::swr(2), 0.15);  // smallest tabulated saturation
    EXPECT_DOUBLE_EQ(vd::bclambda(3), 0.5);
    EXPECT_DOUBLE_EQ(vd::swrmin(3), 0.9);
    EXPECT_DOUBLE_EQ(vd::k_sat_min_dry(2), 3.5);
    EXPECT_DOUBLE_EQ(vd::k_c_fit_min1(1), 0.5);
    EXPECT_TRUE(vd::zoned_zero_source_exists);
    EXPECT_EQ(vd::iface(3, 3), 6);
    EXPECT_EQ(vd::iface(6, 4), 6);
    EXPECT_EQ(vd::ipm_olf_elem_map(vd::iolf_3d_elem_map(2)), 2);
    EXPECT_EQ(vd::ipm_olf_elem_map(vd::iolf_3d_elem_map(4)), 2);
    EXPECT_EQ(vd::ipm_olf_elem_map(1), 0);
    // Channel elements (19,20) of zone 1 (depth 0.4) and (20,21) of zone 2 (depth 0.8).
    ASSERT_EQ(vd::chanincisiondepthnodal.size(), 3);
    EXPECT_DOUBLE_EQ(vd::chanincisiondepthnodal(1), 0.4);
    EXPECT_DOUBLE_EQ(vd::chanincisiondepthnodal(2), 0.6);
    EXPECT_DOUBLE_EQ(vd::chanincisiondepthnodal(3), 0.8);
    EXPECT_EQ(rt::rtrim(vd::fmt3), "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)");
    EXPECT_EQ(vd::fmt2, vd::fmt_out_only);
    EXPECT_EQ(vd::fmt1, "(a,t80,1pe20.10e3,a20)");
    EXPECT_EQ(vd::title(2), "second title line");
    EXPECT_DOUBLE_EQ(vd::epsinv, 1.0e5);
    EXPECT_EQ(vd::inactive(2), 1);
    EXPECT_EQ(vd::meshaabb[5], 2.0);
    // The catalogue is opened by the initialisation driver once the model files are read.
    EXPECT_FALSE(fs::exists("ao.tnw_output_files.txt"));
    open_output_catalogue();
    EXPECT_TRUE(fs::exists("ao.tnw_output_files.txt"));
}

TEST(DerivedValues, PrismFaceTableAndDualZoneOffsets) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child([] {
        testing::prism_model(3, 3, 2);
        testing::add_dual_continuum();
        testing::elementwise_properties(false);
        vd::outputtimeindexwidth = 6;
        testing::write_model();
    });
    ASSERT_TRUE(fs::exists("ao.ElemK_dual.000001"));
    read_model();
    EXPECT_EQ(vd::iface(4, 2), 3);
    EXPECT_EQ(vd::iface(1, 4), 0);
    EXPECT_EQ(vd::nunk, 2 * vd::nn);
    // Dual zone 1 of a model with one porous-medium zone is kept as zone 2; 0 stays 0.
    EXPECT_EQ(vd::iprop_dual(1), 2);
    EXPECT_EQ(vd::iprop_dual(2), 0);
    // The dual conductivity of element e lands at ne + e, and only where e has a dual element.
    const int ne = vd::ne;
    EXPECT_DOUBLE_EQ(vd::kxx(ne + 1), 1e-5 * (ne + 1));
    EXPECT_DOUBLE_EQ(vd::kxx(ne + 2), 0.0);
    EXPECT_DOUBLE_EQ(vd::kzz(ne + 3), 3e-6 * (ne + 3));
    EXPECT_DOUBLE_EQ(vd::kxx0(4), vd::kxx(4));
    EXPECT_FALSE(vd::kxy.size() == 2 * ne);  // zoned off-diagonal terms without kxterms
    EXPECT_FLOAT_EQ(vd::por(ne + 2), 0.2f + 0.001f * (ne + 2));
}

struct TimeFormatCase {
    double last_target;
    int code;
    const char* tfmt2;
};

TEST(DerivedValues, FixedTimeFormatTurnsToExponentAboveTheLimit) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const TimeFormatCase table[] = {{990000.0, 1, "(f6.2,3(f17.5),a)"}, {1.0e6, 2, "(f6.2,3(1pe17.10),a)"}};
    for (const auto& c : table) {
        testing::TempDir dir;
        write_model_in_child([&] {
            testing::block_model(2, 2, 2);
            vd::target_time(1) = c.last_target;
            testing::write_model();
        });
        ChildResult r = run_in_child([&] {
            read_model();
            if (vd::time_format != c.code || vd::tfmt2 != c.tfmt2) std::exit(3);
        });
        EXPECT_EQ(r.status, 0) << c.last_target << r.err;
    }
}

// ---- failures of the general model file ----

class GeneralModelFileFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        write_model_in_child([] {
            testing::block_model(3, 3, 3);
            testing::unsaturated_zones({2});
            testing::add_channel(1);
            testing::write_model();
        });
        records = testing::read_records("ao.gen");
        ASSERT_GT(records.size(), 100u);
    }
    ChildResult read_in_child() {
        return run_in_child([] { read_model(); });
    }
    testing::TempDir dir;
    std::vector<std::string> records;
};

TEST_F(GeneralModelFileFailures, VersionMismatchWarnsAndReadsOn) {
    std::string v = records[0];
    v[3] = '0';  // "3020"
    records[0] = v;
    testing::write_records("ao.gen", records);
    ChildResult r = read_in_child();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("***      WARNING MESSAGE      ***"), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("Zelk version does not match TNW version.\nThis may result in a failure of TNW to run."),
        std::string::npos)
        << r.err;
}

TEST_F(GeneralModelFileFailures, VersionWithANulAfterItWarns) {
    records[0][4] = '\0';
    testing::write_records("ao.gen", records);
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Zelk version does not match TNW version."), std::string::npos);
}

TEST_F(GeneralModelFileFailures, MissingFileStopsNamingIt) {
    fs::remove("ao.gen");
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: ao.gen"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("ao.gen"));
}

TEST_F(GeneralModelFileFailures, MissingChannelFileStopsNamingItAndCreatesNothing) {
    fs::remove("ao.coordinates_chan");
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: ao.coordinates_chan"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("ao.coordinates_chan"));
}

TEST_F(GeneralModelFileFailures, TruncatedFileStopsWithAReadErrorNamingIt) {
    // Cut in the middle of the zone block of section 2.
    records.resize(120);
    testing::write_records("ao.gen", records);
    std::string bytes = slurp("ao.gen");
    bytes.resize(bytes.size() - 6);
    std::ofstream("ao.gen", std::ios::binary | std::ios::trunc) << bytes;
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** FATAL ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ao.gen"), std::string::npos) << r.err;
}

TEST_F(GeneralModelFileFailures, RecordShorterThanItsItemsStops) {
    records[1] = records[1].substr(0, 2);  // the title count
    testing::write_records("ao.gen", records);
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ao.gen"), std::string::npos) << r.err;
}

TEST_F(GeneralModelFileFailures, RecordLongerThanItsItemsIsAccepted) {
    records[1] += std::string(8, '\x7f');
    testing::write_records("ao.gen", records);
    ChildResult r = run_in_child([] {
        read_model();
        if (vd::ntit != 2 || vd::title(1) != "model written by a test") std::exit(3);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(GeneralModelFileFailures, TableRowsBeyondTheCapacityStopWithAnInputError) {
    std::string siz = slurp("ao.siz");
    // Line 4 is the table capacity (6); the zone's pressure-saturation table has 3 rows.
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(siz);
    while (std::getline(in, line)) lines.push_back(line);
    lines[3] = "2";
    std::ofstream out("ao.siz");
    for (const auto& l : lines) out << l << "\n";
    out.close();
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Rows of the pressure-saturation table of porous-medium zone 1 is 3, more than the "
                         "capacity 2, in file ao.gen"),
              std::string::npos)
        << r.err;
}

// The rows of a channel zone's table come one record per column: a row count beyond what its
// record holds stops before the table is given room for it, whatever the capacity.
TEST_F(GeneralModelFileFailures, ChannelTableRowsBeyondTheirRecordStop) {
    std::vector<std::string> lines;
    {
        std::istringstream in(slurp("ao.siz"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    lines[5] = "1000000000";
    {
        std::ofstream out("ao.siz");
        for (const auto& l : lines) out << l << "\n";
    }
    // Zone 1's row count (2), then its depths 0 and 1.
    const double depths[2] = {0.0, 1.0};
    std::size_t at = 0;
    for (std::size_t k = 0; k + 1 < records.size() && at == 0; ++k) {
        std::int32_t n = 0;
        if (records[k].size() == 4) std::memcpy(&n, records[k].data(), 4);
        if (n == 2 && records[k + 1] == std::string(reinterpret_cast<const char*>(depths), 16)) at = k;
    }
    ASSERT_NE(at, 0u);
    const std::int32_t n = 100000000;
    std::memcpy(records[at].data(), &n, 4);
    testing::write_records("ao.gen", records);
    ChildResult r = read_in_child();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Input error reading file ao.gen: Rows of the cross-section table of channel zone 1 = "
                   "100000000 (record " +
                   std::to_string(at + 2) +
                   ") needs 800000000 bytes but 16 remain "
                   "in the record"),
        std::string::npos)
        << r.err;
}

TEST_F(GeneralModelFileFailures, TraceModeListsEveryRecordWithBothLengths) {
    records[1] += std::string(4, '\0');
    testing::write_records("ao.gen", records);
    ChildResult r = run_in_child([] {
        readerstate::trace_records = true;
        read_model();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("file 'ao.gen' at byte offset 88: expected 4 bytes, actual 8 bytes"),
              std::string::npos)
        << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("file 'ao.coordinates_pm'"), std::string::npos);
}

}  // namespace
}  // namespace tnw

namespace tnw {
namespace {

TEST(DerivedValues, TetrahedralMeshTakesItsElementsAsOrdinaryOnes) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child([] {
        testing::block_model(2, 2, 2);
        vd::tetramesh = true;
        vd::nln = 4;
        vd::ne = 2;
        vd::in.allocate(4, 2);
        const int tets[2][4] = {{1, 2, 3, 5}, {2, 3, 4, 8}};
        for (int e = 1; e <= 2; ++e)
            for (int k = 1; k <= 4; ++k) vd::in(k, e) = tets[e - 1][k - 1];
        testing::write_model();
    });
    read_model();
    EXPECT_TRUE(vd::tetramesh);
    EXPECT_EQ(vd::netet, 2);
    EXPECT_EQ(vd::ne, 2);
    ASSERT_EQ(vd::in.size(1), 4);
    EXPECT_EQ(vd::in(4, 2), 8);
    EXPECT_EQ(vd::intet(4, 2), 8);
    EXPECT_EQ(vd::iprop.size(), 2);
}

TEST(SurfaceSlope, NonPositiveMinimumSlopeWithChannelsIsAnInputError) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    write_model_in_child([] {
        testing::block_model(2, 2, 2);
        testing::add_channel(1);
        vd::min_elem_eslope = 0.0;
        testing::write_model();
    });
    ChildResult r = run_in_child([] { read_model(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Minimum element slope of overland flow and channels (min_elem_eslope) is "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not positive, in file ao.gen"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw
