// Sections 9 to 12 of the general model file. For a table of switch combinations each section is
// written from a model state in a child process (prefix "a"), read back in a fresh child and
// written again under prefix "b": the general model file and every side file must agree byte for
// byte, and the reader must stop right before a marker record written after the section. Derived
// values and the failures of bad or missing input are checked on their own.
#include "velmora/reader/gmf_sections9to12.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/sectionstates.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/temperatureprofile1dmod.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace fs = std::filesystem;
using modelarchive::Archive;
using modelarchive::Direction;
using testing::ChildResult;
using testing::run_in_child;

constexpr int marker = 4242;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

template <class T>
void set(rt::Array<T>& a, std::vector<T> v) {
    a.allocate(static_cast<std::int64_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<std::int64_t>(i) + 1) = v[i];
}

// A column of 2 x 2 nodes over nz sheets, one hexahedron per layer; every node is an unknown of
// the porous medium.
void column_mesh(int nz) {
    // Switches other tests of this program may have left on.
    vd::transport = vd::dual_continuum = vd::overland_flow = vd::fractures = vd::k_variable = false;
    vd::isilica = vd::itemperature = 0;
    vd::nz = nz;
    vd::nn = 4 * nz;
    vd::ne2d = 1;
    vd::ne = nz - 1;
    vd::nln = 8;
    vd::nunk = vd::nn;
    vd::pm_s = 1;
    vd::pm_e = vd::nn;
    vd::in.allocate(8, vd::ne);
    for (int e = 1; e <= vd::ne; ++e)
        for (int k = 1; k <= 4; ++k) {
            vd::in(k, e) = (e - 1) * 4 + k;
            vd::in(k + 4, e) = e * 4 + k;
        }
    vd::iprop.allocate(vd::ne);
    vd::iprop.fill(1);
    vd::z.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) vd::z(n) = (n - 1) / 4;
}

using Section = void (*)(Archive&);

void write_section(const std::string& prefix, Section s) {
    vd::prefix = prefix;
    int u = 0;
    getunit(u);
    modelarchive::open_unformatted(u, prefix + "o.gen", Direction::write);
    vd::igen = u;
    Archive ar(u, Direction::write);
    s(ar);
    rt::RecordWriter(u).put(std::int32_t{marker}).end();
    freeunit(u);
}

int read_section(const std::string& prefix, Section s) {
    vd::prefix = prefix;
    getunit(vd::igen);
    modelarchive::open_unformatted(vd::igen, prefix + "o.gen", Direction::read);
    Archive ar(vd::igen, Direction::read);
    s(ar);
    std::int32_t m = 0;
    rt::RecordReader(vd::igen).get(m);
    freeunit(vd::igen);
    return m;
}

struct Case {
    const char* name;
    Section section;
    // State the mesh and the earlier sections leave (set in the writer and in the reader).
    std::function<void()> before;
    // State of the section (writer only).
    std::function<void()> state;
    // Checks of the state read back.
    std::function<void()> check;
    // Side files written beside the general model file (stems after the prefix).
    std::vector<std::string> side_files;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// ---- section 9 ----

void before9(bool transport, bool cutoffwalls, bool dual, bool peclet = true) {
    column_mesh(3);
    vd::output_peclet = peclet;
    vd::nja = 20;
    vd::transport = transport;
    vd::cutoffwallpm = cutoffwalls;
    if (cutoffwalls) vd::nunk = vd::nn + 2;
    vd::dual_continuum = dual;
    vd::nndual = dual ? vd::nn : 0;
    vd::nzones_oprop = 2;
    vd::max_nmslice_nodes = 3;
    vd::kwrithc = 5;
}

void state9_full() {
    vd::numcsvheadoutput = 2;
    vd::csvheadoutput.allocate(2);
    vd::csvheadoutput(1).name = "heads";
    vd::csvheadoutput(1).outdir = "csv/out";
    set(vd::csvheadoutput(1).nodes, {1, 2});
    set(vd::csvheadoutput(1).times, {1.0, 2.0, 3.0});
    vd::csvheadoutput(2).name = "here";
    vd::csvheadoutput(2).outdir = ".";
    set(vd::csvheadoutput(2).nodes, {});
    set(vd::csvheadoutput(2).times, {5.0});
    vd::numcsvfluxoutput = 1;
    vd::csvfluxoutput.allocate(1);
    vd::csvfluxoutput(1).init("flux one");
    vd::csvfluxoutput(1).pushback(3);
    vd::csvfluxoutput(1).pushback(4);
    vd::outfc = true;
    vd::noutfc = 2;
    set(vd::ioutfc, {1, 5});
    vd::outfsg = true;
    vd::noutfsg = 1;
    set(vd::ioutfsg, {7});
    // Slice 1: active nodes 1, 2, contributing 2 and 5; slice 2 has no active node.
    vd::flux_volume_calc = true;
    vd::n_fvol = 2;
    vd::fvol_name.allocate(2);
    vd::fvol_name(1) = "slice one";
    vd::fvol_name(2) = "slice two";
    set(vd::fvolbylayer, {std::uint8_t{1}, std::uint8_t{0}});
    set(vd::fvolbysheet, {std::uint8_t{0}, std::uint8_t{0}});
    vd::fvollayers.allocate(2, 2);
    vd::fvollayers(1, 1) = 1, vd::fvollayers(1, 2) = 2;
    set(vd::nfvol_anodes, {2, 0});
    set(vd::nfvol_cnodes, {2, 1});
    vd::j_fvola.allocate(2, 3);
    vd::j_fvolc.allocate(2, 3);
    vd::j_fvola(1, 1) = 1, vd::j_fvola(1, 2) = 2;
    vd::j_fvolc(1, 1) = 2, vd::j_fvolc(1, 2) = 5, vd::j_fvolc(2, 1) = 12;
    vd::zoned_flow_mass_balance = true;
    set(vd::n_elem_zoned_mbal, {1, 2});
    set(vd::n_node_zoned_mbal, {2, 1});
    set(vd::n_sur_elem_zoned_mbal, {1, 1});
    set(vd::n_sur_node_zoned_mbal, {1, 0});
    vd::max_elem_zoned_mbal = 2, vd::max_node_zoned_mbal = 2, vd::max_sur_elem_zoned_mbal = 1;
    vd::max_sur_node_zoned_mbal = 1;
    vd::elem_zoned_mbal.allocate(2, 2);
    vd::elem_zoned_mbal(1, 1) = 1, vd::elem_zoned_mbal(2, 1) = 1, vd::elem_zoned_mbal(2, 2) = 2;
    vd::node_zoned_mbal.allocate(2, 2);
    vd::node_zoned_mbal(1, 1) = 3, vd::node_zoned_mbal(1, 2) = 4, vd::node_zoned_mbal(2, 1) = 9;
    vd::sur_elem_zoned_mbal.allocate(2, 1);
    vd::sur_elem_zoned_mbal(1, 1) = 1, vd::sur_elem_zoned_mbal(2, 1) = 1;
    vd::sur_node_zoned_mbal.allocate(2, 1);
    vd::sur_node_zoned_mbal(1, 1) = 11;
    vd::soil_water_balance = true;
    vd::swb_ndepths = 2;
    set(vd::swb_depths, {0.5, 1.5});
    vd::exchange_for_olf_zones = true;
    vd::excholfnodessize = 1;
    vd::excholfnodes.allocate(1);
    vd::excholfnodes(1).name = "olf set";
    vd::excholfnodes(1).nnodes = 2;
    set(vd::excholfnodes(1).nodes, {9, 10});
    fluidvolumemod::nvol = 1;
    fluidvolumemod::idname.allocate(1);
    fluidvolumemod::idname(1) = "volume";
    set(fluidvolumemod::layered, {std::uint8_t{1}});
    fluidvolumemod::active.allocate(1, 1);
    fluidvolumemod::active(1, 1) = 0;
    bitarraymod::bitarrayset2(bitarraymod::BitWords(fluidvolumemod::active.column(1), 1), 2);
    vd::massbalc = true, vd::cvolume = true, vd::c_cutoff = true, vd::c_cutoff_thresh = 1e-9;
    vd::c_cutoff_u = true, vd::c_cutoff_thresh_u = 7.5;
    vd::kwrithc = 3, vd::kpmasbc = 4;
}

void check9_full() {
    EXPECT_EQ(vd::csvheadoutput(1).outdir, "csv/out");
    EXPECT_TRUE(fs::is_directory("csv/out"));
    EXPECT_EQ(vd::csvheadoutput(2).outdir, ".");
    EXPECT_EQ(vd::csvheadoutput(2).nodes.size(), 0);
    EXPECT_EQ(vd::csvfluxoutput(1).getlabel(), "flux one");
    EXPECT_EQ(vd::pecx.size(), vd::ne);
    EXPECT_EQ(vd::satpm_nod.size(), vd::cutoffwallpm ? vd::nunk : vd::nn);
    EXPECT_EQ(vd::ia.size(), vd::nunk + 1);
    EXPECT_EQ(vd::r.size(), 20);
    // Element 1 has the active node 1 and the contributing node 5; the contributing node 2 is
    // active as well and so counts only as active. Element 2 has contributing nodes only.
    ASSERT_EQ(vd::fvolelems.size(), 2);
    EXPECT_TRUE(vd::fvolelems(1));
    EXPECT_FALSE(vd::fvolelems(2));
    EXPECT_TRUE(vd::fluid_slice_layer_pm.allocated());
    EXPECT_EQ(vd::fluid_slice_layer_pm.size(2), vd::nz);
    EXPECT_EQ(vd::stor_depth.size(), 2);
    // Depths below the top of each column come with the soil water balance.
    ASSERT_TRUE(vd::nodal_depth.allocated());
    EXPECT_DOUBLE_EQ(vd::nodal_depth(1), 2.0);
    EXPECT_DOUBLE_EQ(vd::nodal_depth(12), 0.0);
    EXPECT_EQ(vd::zoned_mbal_storage.size(1), 2);
    EXPECT_EQ(vd::excholfnodes(1).name, "olf set");
    EXPECT_EQ(fluidvolumemod::nvol, 1);
    if (vd::transport) {
        EXPECT_EQ(vd::kwrithc, 3);
        EXPECT_DOUBLE_EQ(vd::c_cutoff_thresh_u, 7.5);
    } else {
        EXPECT_EQ(vd::kwrithc, 0);
    }
}

void check9_off() {
    EXPECT_FALSE(vd::csvheadoutput.allocated());
    EXPECT_FALSE(vd::pecx.allocated());
    EXPECT_FALSE(vd::fvolelems.allocated());
    // With the soil water balance off its storage array still exists, with extent 0.
    EXPECT_TRUE(vd::stor_depth.allocated());
    EXPECT_EQ(vd::stor_depth.size(), 0);
    EXPECT_EQ(vd::kwrithc, 0);
}

// ---- section 11 ----

void before11() {
    column_mesh(3);
    vd::transport = true;
    vd::nzones_prop = 2;
    vd::nzones_prop_dual = 0;
    vd::nzones_oprop = 1;
    vd::nfrac_id = 0;
    vd::nobsw = 1;
    set(vd::por, {0.25f, 0.3f});
    vd::max_sum_nbc1 = 4, vd::max_nbc1_conc = 2;
    vd::max_sum_nbcmf = 3, vd::max_nbc2_mflux = 2;
    vd::max_sum_nbc3 = 2, vd::max_nbc3_conc = 1;
    vd::itemperature = 2;
    vd::isilica = 0;
    vd::control_conc = true;
    vd::simulate_redox_capacity = false;
    vd::rand_conc_seed = 17;
    vd::irelconc = 1;
    vd::rho = 1000.0;
    vd::rhomax = 1100.0;
}

void state11_species() {
    vd::al.allocate(2), vd::at.allocate(2), vd::atv.allocate(2), vd::tort.allocate(2), vd::bdens.allocate(2);
    vd::xkk.allocate(2), vd::alphak.allocate(2), vd::xkxw.allocate(2), vd::tortratio.allocate(2, 2);
    for (int z = 1; z <= 2; ++z) {
        vd::al(z) = z, vd::at(z) = 0.1 * z, vd::atv(z) = 0.01 * z, vd::tort(z) = 0.5;
        vd::tortratio(z, 1) = 1.0, vd::tortratio(z, 2) = 0.5, vd::bdens(z) = 1600.0 + z;
        vd::xkk(z) = 1, vd::alphak(z) = 2, vd::xkxw(z) = 3;
    }
    set(vd::porim, {0.1, 0.2});
    set(vd::dmtc, {1e-3, 2e-3});
    vd::nspeciesmob = 2, vd::nsptot = 2, vd::ncspec = 1;
    vd::spname.allocate(2);
    vd::spname(1) = "tracer", vd::spname(2) = "heat";
    set(vd::is_temperature, {std::uint8_t{0}, std::uint8_t{1}});
    set(vd::affects_fluid_props, {std::uint8_t{1}, std::uint8_t{0}});
    set(vd::diffrac, {1e-9, 2e-9});
    vd::clambda.allocate(2, 2);
    vd::clambda(1, 2) = 0.01;
    set(vd::npa, {0, 1});
    vd::kparen.allocate(2, 2);
    vd::aparen.allocate(2, 2);
    vd::kparen(2, 1) = 1, vd::aparen(2, 1) = 0.5;
    vd::ibat = 1;
    vd::dkd.allocate(2, 2);
    vd::dkd(1, 1) = 0.2;
    vd::freundlich_coeff.allocate(2, 2);
    vd::freundlich_coeff(1, 1) = 0.3;
    vd::freundlich_exp.allocate(2, 2);
    vd::freundlich_exp(1, 1) = 0.9;
    vd::langmuir_capacity.allocate(2, 2);
    vd::langmuir_capacity(2, 1) = 4.0;
    vd::langmuir_affinity.allocate(2, 2);
    set(vd::do_dstar, {std::uint8_t{1}, std::uint8_t{0}});
    vd::dstarx.allocate(2, 2), vd::dstary.allocate(2, 2), vd::dstarz.allocate(2, 2);
    vd::dstarx(1, 2) = 3e-10;
    set(vd::root_uptake_partition, {0.0, 1.0});
    vd::max_nkdsc = 2;
    set(vd::nkdsc, {2, 0});
    set(vd::kd_scaling_species, {2, 0});
    vd::kd_scaling_c.allocate(2, 2), vd::kd_scale.allocate(2, 2);
    vd::kd_scaling_c(1, 1) = 0.0, vd::kd_scaling_c(1, 2) = 1.0, vd::kd_scale(1, 1) = 1.0,
                        vd::kd_scale(1, 2) = 0.5;
    set(vd::kd2rf_frac, {std::uint8_t{1}, std::uint8_t{0}});
    set(vd::dc_allowed, {0.1, 0.2});
    solute_temp_profile.n = 2;
    set(solute_temp_profile.times, {0.0, 10.0});
    set(solute_temp_profile.temps, {5.0, 15.0});
    solute_temp_profile.alpha = 1e-6, solute_temp_profile.depth = 10.0, solute_temp_profile.t0 = 8.0;
    solute_temp_profile.m = 3;
}

void state11_sources() {
    vd::mass_bc0.allocate(2, 1, 2);
    vd::partition_coeff_bc0.allocate(2, 1, 2);
    vd::partition_coeff_bc0.fill(-1.0);
    vd::ton_bc0.allocate(2, 1), vd::toff_bc0.allocate(2, 1);
    set(vd::zoned_zero_source, {std::uint8_t{1}, std::uint8_t{0}});
    set(vd::npanels_bc0, {1, 0});
    vd::ton_bc0(1, 1) = 0.0, vd::toff_bc0(1, 1) = 5.0, vd::mass_bc0(1, 1, 1) = 2.5,
                   vd::mass_bc0(1, 1, 2) = 3.5;
    set(vd::sat_thresh_bc0, {0.1, 0.2});
    vd::first_order_source_term = true;
    vd::max_npanel_bc_fost = 1;
    set(vd::zoned_first_source, {std::uint8_t{0}, std::uint8_t{1}});
    set(vd::npanels_bc_fost, {0, 1});
    vd::ton_bc_fost.allocate(2, 1), vd::toff_bc_fost.allocate(2, 1);
    vd::cmax_bc_fost.allocate(2, 1, 2), vd::kmt.allocate(2, 1, 2);
    vd::toff_bc_fost(2, 1) = 9.0, vd::cmax_bc_fost(2, 1, 1) = 1.0, vd::kmt(2, 1, 2) = 0.7;
    vd::cold.allocate(vd::nunk * 2);
    for (int k = 1; k <= vd::nunk * 2; ++k) vd::cold(k) = 0.5 * k;
    vd::restolc = 1e-8, vd::isolv_infoc = 1, vd::upstrvel = true, vd::almax = 0.1, vd::gammax = 0.3;
    vd::flux_limiter = true, vd::maxiter_flim = 7, vd::resmax_flim = 1e-5;
    // First type: one zone of three nodes with its concentrations taken from another run.
    vd::nbc1tot = 3, vd::nbc1_zones = 1;
    set(vd::nbc1_init, {std::uint8_t{1}});
    set(vd::nbc1_tnw, {std::uint8_t{1}});
    set(vd::nbc1_mapping_file, {std::string("map.txt")});
    set(vd::nbc1_cdata_file, {std::string("conc.dat")});
    set(vd::nbc1_outnode_set, {std::string("outnodes")});
    set(vd::nbc1_cout_file, {std::string("cout.dat")});
    vd::rand_conc_used = true, vd::c_sat = 2.0, vd::c_ref = 1.0, vd::c_rand_percent = 0.1;
    set(vd::nbc1, {3});
    set(vd::node_bc1, {1, 2, 3, 0});
    set(vd::nbc1_conc, {1});
    vd::ton_bc1.allocate(1, 2, 2), vd::toff_bc1.allocate(1, 2, 2), vd::conc_bc1.allocate(1, 2, 2);
    vd::toff_bc1(1, 1, 1) = 4.0, vd::conc_bc1(1, 1, 1) = 1.0, vd::conc_bc1(1, 1, 2) = 20.0;
    vd::icc.allocate(vd::nunk);
    vd::icc(1) = vd::icc(2) = vd::icc(3) = 1;
    // Second type: two nodes; the heat species carries the inflow temperature.
    vd::nbc2tot = 2, vd::nbc2_zones = 1;
    set(vd::nbcmf, {2});
    set(vd::node_bc2, {11, 12, 0});
    set(vd::mflux_norm, {0.5, 0.5, 0.0});
    set(vd::nbc2_mflux, {1});
    for (auto* a : {&vd::ton_bc2, &vd::toff_bc2, &vd::mflux_bc2, &vd::mflux_temp}) a->allocate(1, 2, 2);
    vd::mflux_bc2(1, 1, 1) = 0.25, vd::mflux_temp(1, 1, 2) = 12.0;
    // Third type: one face of a zone with case 4 and no given flux.
    vd::nbc3tot = 1, vd::nbc3_zones = 1;
    set(vd::nbc3, {1});
    set(vd::giveflux, {std::uint8_t{0}});
    set(vd::flushing, {std::uint8_t{1}});
    set(vd::iel_bc3, {2, 0});
    set(vd::iface_bc3, {6, 0});
    set(vd::nbc3_conc, {1});
    set(vd::nbc3_case, {4});
    vd::ton_bc3.allocate(1, 1, 2), vd::toff_bc3.allocate(1, 1, 2), vd::conc_bc3.allocate(1, 1, 2);
    vd::conc_bc3(1, 1, 2) = 30.0;
    vd::type3.allocate(vd::nunk);
    vd::type3(12) = 1;
    vd::dissolve = true, vd::n_mixture_components = 1, vd::ndisnod = 1;
    set(vd::immiscible_source_decay_lambda, {0.001});
    set(vd::immiscible_nd, {4});
    set(vd::immiscible_component_mass, {10.0});
    for (auto* a : {&vd::immiscible_component_solubility, &vd::immiscible_component_molecular_weight,
                    &vd::immiscible_other_moles})
        a->allocate(1, 1);
    vd::immiscible_component_solubility(1, 1) = 0.1, vd::immiscible_component_molecular_weight(1, 1) = 78.0;
    vd::immisc_prod_time = 100.0;
    vd::detection_threshold_conc = 1e-6, vd::outfc_stop_on_detection = true, vd::threshold_conc = 0.5;
    vd::reporttopsoilavgconc = true;
    nodalmassstoragemod::nodalmsobscount = 1;
    nodalmassstoragemod::nodalms.allocate(1);
    {
        rt::Array<int> nodes;
        set(nodes, {2, 3});
        nodalmassstoragemod::nodalms(1).init(nodes, "storage set", 2);
    }
    vd::dofvolconcthresh = true;
    vd::fvolconcthreshsz = 1;
    set(vd::fvolconcthreshnames, {std::string("threshold")});
    vd::fvolconcthresh.allocate(1, 2);
    vd::fvolconcthresh(1, 2) = 0.25;
    vd::fvolconcthreshchosen.allocate(1, 1);
    vd::fvolconcthreshchosen(1, 1) = 6;
    // A regular grid: the only kind besides the default general one that a block mesh has.
    vd::kgrid = 1;
}

void check11() {
    EXPECT_FLOAT_EQ(static_cast<float>(vd::por_eff_trans(2)), 0.3f);
    EXPECT_TRUE(vd::bateman);
    EXPECT_TRUE(vd::freundlich_pm(1));
    EXPECT_FALSE(vd::freundlich_pm(2));
    EXPECT_FALSE(vd::langmuir_pm(1));
    EXPECT_TRUE(vd::langmuir_pm(2));
    EXPECT_EQ(vd::itemperature, 2);
    EXPECT_TRUE(vd::dstarx.allocated());
    EXPECT_NEAR(vd::gamdens, 0.1, 1e-12);
    EXPECT_EQ(vd::ncspec, 1);
    EXPECT_DOUBLE_EQ(vd::dc_allowed(2), 0.2);
    EXPECT_EQ(vd::cold.size(), 2 * vd::nunk);
    EXPECT_DOUBLE_EQ(vd::cold(vd::nunk + 1), 0.5 * (vd::nunk + 1));
    EXPECT_TRUE(vd::zoned_zero_source_exists);
    EXPECT_DOUBLE_EQ(vd::partition_coeff_bc0(2, 1, 1), -1.0);
    EXPECT_DOUBLE_EQ(vd::mflux_temp(1, 1, 2), 12.0);
    EXPECT_TRUE(vd::bc3_needs_total_inflow);
    EXPECT_EQ(vd::bc3_total_inflow.size(), vd::nunk);
    EXPECT_EQ(vd::icc(3), 1);
    EXPECT_EQ(vd::type3(12), 1);
    // The random perturbations exist once read, with one number in (0, 1) per first-type node,
    // the same for the same seed.
    ASSERT_EQ(vd::my_random_number.size(), 3);
    for (double x : vd::my_random_number) {
        EXPECT_GT(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
    const double first = vd::my_random_number(1);
    vd::my_random_number.deallocate();
    EXPECT_EQ(read_section("a", generalmodelfile::section11), marker);
    EXPECT_DOUBLE_EQ(vd::my_random_number(1), first);
    EXPECT_EQ(vd::masssorbedpm.size(1), vd::nn);
    EXPECT_EQ(vd::kgrid, 1);
    EXPECT_EQ(nodalmassstoragemod::nodalms(1).name, "storage set");
    EXPECT_TRUE(nodalmassstoragemod::nodalms(1).chosen(3));
    EXPECT_DOUBLE_EQ(vd::fvolconcthresh(1, 2), 0.25);
}

// ---- section 12 ----

void before12() {
    column_mesh(3);
    vd::nzones_prop = 2;
    vd::nzones_oprop = 1;
    vd::nolfe = 1;
    vd::overland_flow = true;
}

void state12() {
    vd::do_primary_variable_switching = true;
    vd::switch_t = 0.9, vd::switch_f = 0.8;
    vd::change_prim.allocate(vd::nunk);
    for (int i = 1; i <= vd::nunk; i += 3) vd::change_prim(i) = 1;
    vd::lockedtds = true;
    vd::v_from_file_h = true;
    vd::v_from_file_hc = true;
    vd::v_head_file = "heads.bin";
    vd::v_conc_file = "conc.bin";
    vd::vrhomax = 1025.0, vd::vcmax = 35.0;
    vd::asv_on = true, vd::asv_interval = 3600.0, vd::restarton = true, vd::restartfreq = 60.0;
    vd::gowatervolumezone = true, vd::gowatervolumeselectarea = true;
    vd::nareas_pm = 2, vd::nareas_olf = 1;
    set(vd::iselectarea_pm, {2, 0});
    set(vd::iselectarea_olf, {1});
    vd::dobdlinktrans = true;
    flow_solution_interpreter_mod::use_hmc = true;
    vd::downward_flux_el = true;
    vd::n_downward_flux_els = 2;
    set(vd::downward_flux_els, {2, 1});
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
    vd::dtfpath = "flows/";
    vd::tvnmaxtstep = 2;
    set(vd::tvmaxtstepton, {0.0, 10.0});
    set(vd::tvmaxtstep, {1.0, 5.0});
    vd::gotvtopo = true;
}

void check12() {
    EXPECT_EQ(vd::pvar_excluded, 8);
    EXPECT_EQ(vd::v_head_file, "heads.bin");
    EXPECT_EQ(vd::v_head_vals.size(), vd::nunk);
    EXPECT_EQ(vd::vwpmzone.size(), 2);
    EXPECT_EQ(vd::vwolfzone.size(), 1);
    EXPECT_EQ(vd::iselectarea_pm(1), 2);
    EXPECT_EQ(vd::vwpmarea.size(), 2);
    EXPECT_TRUE(flow_solution_interpreter_mod::use_hmc);
    EXPECT_EQ(vd::down_flux_el.size(), 2);
    EXPECT_EQ(trace_particle::tr.nparticles, 2);
    ASSERT_EQ(trace_particle::ptc.size(), 2);
    EXPECT_DOUBLE_EQ(trace_particle::ptc(2).xyz(1, 2), 0.3);
    EXPECT_DOUBLE_EQ(trace_particle::ptc(2).time(1), 1.0);
    EXPECT_EQ(trace_particle::ptc(2).groupid, 2);
    EXPECT_EQ(trace_particle::tr.maxreflections, 9);
    EXPECT_DOUBLE_EQ(vd::tvmaxtstep(2), 5.0);
    EXPECT_TRUE(vd::gotvtopo);
}

void write_start_file() {
    std::ofstream("starts.txt") << "0.5, 0.5, 0.5, 1, 0.0\n0.2 0.3 0.4 2 1.0\n";
}

// ---- sub-readers: biogeochemistry, water age, mass-balance areas ----

void before_biogeo() {
    column_mesh(3);
    vd::reactive_transport = true;
    vd::nspeciesmob = 2;
    vd::nobsw = 1;
}

// Every module on: two reactions' worth of tables kept small, two chemical species, one
// component, one equilibrium reaction and one kinetic reaction of two terms.
void state_biogeo() {
    vd::biogeo_module = vd::chem_equil_module = vd::kinetic_module = true;
    vd::napl_interaction = true;
    vd::conversion = 1e-3, vd::tolex = 1e-8, vd::maxiter = 40;
    set(vd::csatmax, {1.5, 2.5});
    vd::dmaxkap = 0.1, vd::nreac = 1, vd::calckap = true;
    set(vd::bacterium, {2});
    set(vd::growth, {std::uint8_t{1}});
    set(vd::vmax, {0.5});
    set(vd::bactspec, {std::uint8_t{0}, std::uint8_t{1}});
    vd::yieldinit.allocate(1, 2), vd::dmonod.allocate(1, 2), vd::dinhibit.allocate(1, 2);
    vd::yieldinit(1, 2) = 0.3, vd::dmonod(1, 1) = 0.02, vd::dinhibit(1, 2) = 7.0;
    vd::meth = 2, vd::miter = 50, vd::tol = 1e-6, vd::hdt = 0.01, vd::hdtmax = 1.0;
    vd::ncspec = 2, vd::nckomp = 1, vd::ncequa = 1;
    set(vd::cname, {std::string("Ca"), std::string("Cl")});
    set(vd::ioutspec_c, {1, 0});
    set(vd::icharge, {2, -1});
    vd::chemc.allocate(vd::nn * 3);
    for (int i = 1; i <= vd::nn * 2; ++i) vd::chemc(i) = 0.01 * i;
    set(vd::kname, {std::string("Ca+2")});
    vd::compcompinit.allocate(1, 2), vd::bspeccompinit.allocate(2, 2), vd::akomp.allocate(1, 2);
    vd::compcompinit(1, 2) = 1.0, vd::bspeccompinit(2, 1) = 3.0, vd::akomp(1, 2) = -1.0;
    set(vd::rconst0, {1e-4});
    set(vd::dh0, {-12.0});
    set(vd::t0, {298.15});
    set(vd::disspec, {2});
    vd::areac.allocate(1, 2);
    vd::areac(1, 1) = 1;
    vd::gwtemp = 285.0, vd::maxits = 30, vd::tolf = 1e-10, vd::tolx = 1e-12;
    vd::nkspec = 1, vd::maxkreac = 2;
    set(vd::kkomp, {1});
    set(vd::kinetspec, {2});
    set(vd::idepend, {0});
    vd::rckin0.allocate(1, 2);
    vd::rckin0(1, 2) = 4e-3;
    vd::reack.allocate(1, 2, 2);
    vd::reack(1, 2, 2) = 0.5;
    vd::stoech.allocate(2, 1);
    vd::stoech(1, 1) = -2.0;
}

void check_biogeo() {
    EXPECT_TRUE(vd::kinetic_module);
    EXPECT_TRUE(vd::napl_interaction);
    EXPECT_DOUBLE_EQ(vd::csatmax(2), 2.5);
    EXPECT_EQ(vd::growth(1), 1);
    EXPECT_EQ(vd::bactspec(1), 0);
    EXPECT_EQ(vd::bactspec(2), 1);
    EXPECT_DOUBLE_EQ(vd::dinhibit(1, 2), 7.0);
    EXPECT_EQ(vd::cname(2).substr(0, 2), "Cl");
    EXPECT_EQ(vd::icharge(2), -1);
    // The initial chemistry comes back from its own file, by species blocks of nn.
    EXPECT_DOUBLE_EQ(vd::chemc(vd::nn + 3), 0.01 * (vd::nn + 3));
    EXPECT_EQ(vd::chemc.size(), vd::nn * 3);
    EXPECT_DOUBLE_EQ(vd::bspeccompinit(2, 1), 3.0);
    EXPECT_EQ(vd::areac(1, 1), 1);
    EXPECT_DOUBLE_EQ(vd::tolx, 1e-12);
    EXPECT_DOUBLE_EQ(vd::reack(1, 2, 2), 0.5);
    EXPECT_DOUBLE_EQ(vd::stoech(1, 1), -2.0);
}

// Ages of every unknown, two of them fixed, three sub-step levels, and every kind of output.
void state_waterage() {
    namespace wa = trackwateragemod;
    namespace wo = trackwaterageoutputmod;
    wa::trackwaterage = true;
    wa::linearinterp = true;
    set(wa::nsubtlevels, {1, 2, 4});
    wa::minstoreabstol = 1e-9, wa::minstorereltol = 1e-3, wa::maxratiothresh = 0.9, wa::ratiocoeff = 2.0;
    wa::ageold.allocate(vd::nunk);
    for (int u = 1; u <= vd::nunk; ++u) wa::ageold(u) = 10.0 * u;
    wa::active.allocate(vd::nunk);
    wa::active.fill(1);
    wa::active(3) = wa::active(11) = 0;
    const int w = bitarraymod::bitarraysize(vd::nn);
    wo::wateragemeannum = 1;
    set(wo::wateragemeanid, {std::string("well field")});
    wo::wateragemeanchosen.allocate(w, 1);
    bitarraymod::bitarrayset2(bitarraymod::BitWords(wo::wateragemeanchosen.column(1), w), 5);
    wo::wateragecvnum = 2;
    set(wo::wateragecvid, {std::string("upper"), std::string("lower")});
    set(wo::wateragecvlumptime, {std::uint8_t{1}, std::uint8_t{0}});
    wo::wateragecvmask.allocate(vd::nn);
    wo::wateragecvmask(1) = 1, wo::wateragecvmask(2) = -1, wo::wateragecvmask(9) = 2;
    wo::wateragecvobsnum = 1;
    set(wo::wateragecvobsid, {std::string("report")});
    set(wo::wateragecvobslumptime, {std::uint8_t{1}});
    wo::wateragecvobschosen.allocate(w, 1);
    bitarraymod::bitarrayset2(bitarraymod::BitWords(wo::wateragecvobschosen.column(1), w), 12);
}

void check_waterage() {
    namespace wa = trackwateragemod;
    namespace wo = trackwaterageoutputmod;
    ASSERT_TRUE(wa::trackwaterage);
    EXPECT_TRUE(wa::linearinterp);
    EXPECT_EQ(wa::nsubtlevels.size(), 3);
    EXPECT_DOUBLE_EQ(wa::ratiocoeff, 2.0);
    EXPECT_DOUBLE_EQ(wa::agenew(7), 70.0);
    EXPECT_DOUBLE_EQ(wa::ageold(11), 110.0);
    EXPECT_EQ(wa::active(3), 0);
    EXPECT_EQ(wa::active(4), 1);
    EXPECT_EQ(wa::active(11), 0);
    const int w = bitarraymod::bitarraysize(vd::nn);
    EXPECT_TRUE(bitarraymod::bitarraytest(bitarraymod::BitWords(wo::wateragemeanchosen.column(1), w), 5));
    EXPECT_EQ(wo::wateragecvid(2).substr(0, 5), "lower");
    EXPECT_EQ(wo::wateragecvlumptime(1), 1);
    EXPECT_EQ(wo::wateragecvlumptime(2), 0);
    EXPECT_EQ(wo::wateragecvmask(2), -1);
    EXPECT_TRUE(bitarraymod::bitarraytest(bitarraymod::BitWords(wo::wateragecvobschosen.column(1), w), 12));
}

// Two areas over the single surface element; the element belongs to the first only.
void state_mbalareas() {
    vd::nareas_mb = 2;
    set(vd::areaid_mb, {std::string("north"), std::string("south")});
    set(vd::layerstart_mb, {1, 2});
    set(vd::layerend_mb, {2, 2});
    const int w = bitarraymod::bitarraysize(vd::ne2d);
    vd::iselectarea_mb.allocate(w, 2);
    bitarraymod::bitarrayset2(bitarraymod::BitWords(vd::iselectarea_mb.column(1), w), 1);
}

void check_mbalareas() {
    EXPECT_TRUE(vd::gomassbalanceselectarea);
    EXPECT_EQ(vd::areaid_mb(2).substr(0, 5), "south");
    EXPECT_EQ(vd::layerstart_mb(2), 2);
    const int wns = bitarraymod::bitarraysize(vd::nn / vd::nz);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(bitarraymod::bitarraytest(bitarraymod::BitWords(vd::activenodes_mb.column(1), wns), n));
        EXPECT_FALSE(bitarraymod::bitarraytest(bitarraymod::BitWords(vd::activenodes_mb.column(2), wns), n));
    }
    EXPECT_EQ(vd::activeelems_mb(1), 1);
}

const Case cases[] = {
    {"Section9AllOff",
     generalmodelfile::section9,
     [] { before9(false, false, false, false); },
     [] {},
     check9_off,
     {}},
    {"Section9Full",
     generalmodelfile::section9,
     [] { before9(true, false, false); },
     state9_full,
     check9_full,
     {}},
    {"Section9CutOffWallsDualNoTransport",
     generalmodelfile::section9,
     [] { before9(false, true, true); },
     state9_full,
     check9_full,
     {}},
    {"Section11SpeciesAndConditions",
     generalmodelfile::section11,
     before11,
     [] {
         state11_species();
         state11_sources();
     },
     check11,
     {"o.species", "o.ci"}},
    // Element-wise tortuosity, immobile porosity and decay constants from their files; an age
    // run with two species keeps the initial concentrations of all but the last in one record,
    // here from a transport restart file.
    {"Section11ElementFilesAndAgeRun",
     generalmodelfile::section11,
     [] {
         before11();
         vd::tort_variable = true, vd::clambda_variable = true, vd::porim_variable = true;
         vd::travel_time = true;
         vd::control_conc = false;
     },
     [] {
         state11_species();
         state11_sources();
         vd::tort.allocate(vd::ne);
         vd::tort(1) = 0.7, vd::tort(2) = 0.8;
         vd::porim.allocate(vd::ne);
         vd::porim(2) = 0.05;
         vd::clambda.allocate(2, vd::ne);
         vd::clambda(1, 1) = 0.1, vd::clambda(2, 2) = 0.2;
         vd::krestarc = true;
         vd::transport_restart_file_name = "restart.conc";
     },
     [] {
         EXPECT_DOUBLE_EQ(vd::tort(2), 0.8);
         EXPECT_DOUBLE_EQ(vd::porim(2), 0.05);
         EXPECT_DOUBLE_EQ(vd::clambda(2, 2), 0.2);
         EXPECT_DOUBLE_EQ(vd::dc_allowed(1), 1000.0);
         EXPECT_DOUBLE_EQ(vd::cold(vd::nunk), 0.5 * vd::nunk);
         EXPECT_DOUBLE_EQ(vd::cold(vd::nunk + 1), 0.0);
     },
     {"o.species", "o.ElemTort_pm.0001", "o.DecayRate_tracer.0001", "o.DecayRate_heat.0001"}},
    {"Section11WithoutTransportOnlyTheGridCode",
     generalmodelfile::section11,
     [] { column_mesh(3); },
     [] { vd::kgrid = 3; },
     [] {
         EXPECT_EQ(vd::kgrid, 3);
         EXPECT_FALSE(vd::cold.allocated());
         EXPECT_FALSE(vd::al.allocated());
     },
     {}},
    // Exponential zero-order sources give only the zone flags; no first-, second- or third-type
    // nodes, so only the per-unknown flag records of those conditions are present.
    {"Section11ExponentialSourcesNoConditions",
     generalmodelfile::section11,
     [] {
         before11();
         vd::exponential_q = true;
     },
     [] {
         state11_species();
         state11_sources();
         vd::first_order_source_term = false;
         vd::zoned_first_source.fill(0);
         vd::nbc1tot = 0, vd::nbc2tot = 0, vd::nbc3tot = 0;
     },
     [] {
         EXPECT_TRUE(vd::zoned_zero_source_exists);
         EXPECT_FALSE(vd::ton_bc0.allocated());
         EXPECT_FALSE(vd::npanels_bc_fost.allocated());
         EXPECT_FALSE(vd::my_random_number.allocated());
         EXPECT_FALSE(vd::bc3_needs_total_inflow);
         EXPECT_EQ(vd::node_bc1.size(), vd::max_sum_nbc1);
         EXPECT_EQ(vd::icc(2), 1);
         EXPECT_FALSE(vd::node_bc2.allocated());
     },
     {"o.species", "o.ci"}},
    {"Section12NothingOn",
     generalmodelfile::section12,
     before12,
     [] {},
     [] {
         EXPECT_FALSE(vd::iprop_prev.allocated());
         EXPECT_FALSE(trace_particle::ptc.allocated());
     },
     {}},
    {"Section12ZonedOverridesOfTimeVaryingZones",
     generalmodelfile::section12,
     [] {
         before12();
         vd::tv_pm_npanel = 2;
         vd::k_variable = true;
         vd::iprop(2) = 2;
     },
     [] {
         vd::overwriteelemk = true;
         vd::overwriteelemkzonalonly = true;
         set(vd::kzonedmask, {std::int32_t{2}});
         vd::kzoned.allocate(2, 3);
         vd::kzoned(2, 3) = 1e-5;
         set(vd::kscale, {1.0, 0.5});
     },
     [] {
         EXPECT_EQ(vd::iprop_prev(2), 2);
         EXPECT_TRUE(vd::overwriteelemkzonalonly);
         EXPECT_DOUBLE_EQ(vd::kzoned(2, 3), 1e-5);
     },
     {}},
    {"Section12Full",
     generalmodelfile::section12,
     before12,
     state12,
     check12,
     {"o.pm.WV_ElemArea", "o.olf.WV_ElemArea"}},
    {"Section11Biogeochemistry",
     generalmodelfile::section11,
     before_biogeo,
     state_biogeo,
     check_biogeo,
     {"o.chc"}},
    {"Section12WaterAgeWithOutputs",
     generalmodelfile::section12,
     before12,
     state_waterage,
     check_waterage,
     {}},
    {"Section12MassBalanceAreas",
     generalmodelfile::section12,
     before12,
     state_mbalareas,
     check_mbalareas,
     {"o.olf.ElemArea_MB"}},
};

class Sections9to12 : public ::testing::TestWithParam<Case> {};

TEST_P(Sections9to12, WrittenSectionReadsBackAndWritesTheSameFiles) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    const Case& c = GetParam();
    write_start_file();
    ChildResult w = run_in_child([&] {
        c.before();
        c.state();
        write_section("a", c.section);
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    // The reader runs in a child of its own too, so that it starts from the initial model state;
    // the child's failed expectations are reported on its standard output.
    ChildResult r = run_in_child([&] {
        c.before();
        EXPECT_EQ(read_section("a", c.section), marker);
        c.check();
        write_section("b", c.section);
        if (::testing::Test::HasFailure()) std::_Exit(3);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ(slurp("ao.gen"), slurp("bo.gen"));
    for (const std::string& stem : c.side_files) {
        EXPECT_TRUE(fs::exists("a" + stem)) << stem;
        EXPECT_EQ(slurp("a" + stem), slurp("b" + stem)) << stem;
    }
}

INSTANTIATE_TEST_SUITE_P(Combinations, Sections9to12, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// ---- section 10: derived switches ----

struct AgeCase {
    const char* name;
    bool travel_time, capture_zone, mean_age, tracecontsource;
    bool backward_given, prod_elmts, backward_mean_age;
    int n0;
    int sign_velo;
    bool backward, prod_elmts_after;
    int maxdatprod;
};

void PrintTo(const AgeCase& c, std::ostream* os) {
    *os << c.name;
}

const AgeCase age_cases[] = {
    {"NothingOn", false, false, false, false, false, false, false, 0, 1, false, false, 0},
    {"CaptureZoneForcesBackward", false, true, false, false, false, false, false, 0, -1, true, false, 0},
    {"ForwardProductionElementsDropped", true, false, false, false, false, true, false, 5, 1, false, false,
     5},
    {"BackwardSixPointsRaisedToSeven", true, false, false, false, true, true, false, 6, -1, true, true, 7},
    {"BackwardNoSourceFunctions", true, false, false, false, true, true, false, 0, -1, true, true, 0},
    {"MeanAgeRecordsWin", true, false, true, false, true, false, false, 0, -1, true, false, 0},
    {"TraceSourceBackward", false, false, false, true, true, false, false, 0, -1, true, false, 0},
};

class AgeSwitches : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeSwitches, SignOfVelocityAndProductionElements) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    const AgeCase& c = GetParam();
    auto before = [&] {
        vd::travel_time = c.travel_time, vd::capture_zone = c.capture_zone;
        vd::mean_age = c.mean_age, vd::tracecontsource = c.tracecontsource;
        vd::tinit = 0.0, vd::nts_out = 2;
        set(vd::output_time, {5.0, 10.0});
        vd::nln = 8;
    };
    ChildResult w = run_in_child([&] {
        before();
        vd::age_isp = 3, vd::backward = c.backward_given, vd::prod_elmts = c.prod_elmts;
        vd::travel_time_cdf = c.n0 == 6;
        vd::nprodel = 1, vd::maxdatprod_given = c.n0, vd::max_source_functions = 1, vd::delta_conv = 4.0;
        vd::elemts_func.allocate(1, 2);
        vd::elemts_func(1, 1) = 2, vd::elemts_func(1, 2) = 1;
        if (c.n0 > 0) {
            vd::time_source.allocate(1, 2, c.n0);
            for (int k = 1; k <= c.n0; ++k) vd::time_source(1, 1, k) = k, vd::time_source(1, 2, k) = 10 * k;
        }
        write_section("a", generalmodelfile::section10);
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    if (c.mean_age) {
        // The mean-age records carry an age species of their own, after the ten travel-time ones.
        std::vector<std::string> recs = testing::read_records("ao.gen");
        const std::int32_t four = 4;
        recs.at(10) = std::string(reinterpret_cast<const char*>(&four), 4);
        testing::write_records("ao.gen", recs);
    }
    ChildResult r = run_in_child([&] {
        before();
        EXPECT_EQ(read_section("a", generalmodelfile::section10), marker);
        EXPECT_EQ(vd::sign_velo, c.sign_velo);
        EXPECT_EQ(vd::backward, c.backward);
        EXPECT_EQ(vd::prod_elmts, c.prod_elmts_after);
        if (c.travel_time || c.capture_zone) {
            EXPECT_EQ(vd::age_isp, c.mean_age ? 4 : 3);
        }
        if (c.prod_elmts) {
            EXPECT_EQ(vd::maxdatprod, c.maxdatprod);
            // (10 - 0) / 4 = 2.5 rounds away from zero, plus one.
            EXPECT_EQ(vd::ntime_conv, 4);
            EXPECT_TRUE(rt::is_open(994));
            EXPECT_EQ(vd::convolute, c.n0 > 0);
            EXPECT_TRUE(vd::travel_time_cdf ? vd::pdf_sto3.allocated() : vd::pdf_sto.allocated());
        }
        if (c.n0 == 6) {
            EXPECT_DOUBLE_EQ(vd::time_source(1, 1, 7), 7.0);
            EXPECT_DOUBLE_EQ(vd::time_source(1, 2, 7), 60.0);
        }
        if (::testing::Test::HasFailure()) std::_Exit(3);
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Combinations, AgeSwitches, ::testing::ValuesIn(age_cases),
                         [](const ::testing::TestParamInfo<AgeCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- failures ----

const Case& named(const std::string& name) {
    for (const Case& c : cases)
        if (name == c.name) return c;
    throw std::out_of_range(name);
}

// Writes the section of case c, lets edit change files in the folder, and reads it in a child.
ChildResult read_after(const Case& c, const std::function<void()>& edit) {
    write_start_file();
    ChildResult w = run_in_child([&] {
        c.before();
        c.state();
        write_section("a", c.section);
    });
    EXPECT_TRUE(w.exited && w.status == 0) << w.err;
    edit();
    return run_in_child([&] {
        c.before();
        read_section("a", c.section);
    });
}

void expect_stop(const ChildResult& r, const std::string& text) {
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
}

TEST(Sections9to12Failures, MissingSideFilesStopNamingThemAndAreNotCreated) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const struct {
        const char* c;
        const char* file;
    } missing[] = {{"Section11SpeciesAndConditions", "ao.species"},
                   {"Section11SpeciesAndConditions", "ao.ci"},
                   {"Section11ElementFilesAndAgeRun", "restart.conc"},
                   {"Section11ElementFilesAndAgeRun", "ao.DecayRate_heat.0001"},
                   {"Section12Full", "ao.pm.WV_ElemArea"}};
    for (const auto& m : missing) {
        testing::TempDir dir;
        ChildResult r = read_after(named(m.c), [&] { fs::remove(m.file); });
        expect_stop(r, std::string("Failed to open file: ") + m.file);
        EXPECT_FALSE(fs::exists(m.file));
    }
}

TEST(Sections9to12Failures, TruncatedFilesStopNamingTheFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    for (const char* c : {"Section9Full", "Section11SpeciesAndConditions", "Section12Full"}) {
        for (const char* file : {"ao.gen", "ao.species"}) {
            if (std::string(c) != "Section11SpeciesAndConditions" && std::string(file) == "ao.species")
                continue;
            testing::TempDir dir;
            ChildResult r = read_after(named(c), [&] {
                std::vector<std::string> recs = testing::read_records(file);
                recs.resize(recs.size() / 2);
                testing::write_records(file, recs);
            });
            expect_stop(r, file);
        }
    }
}

TEST(Sections9to12Failures, SpeciesFileDisagreeingWithTheModelFileOnTheTemperatureSpecies) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    Case c = named("Section11SpeciesAndConditions");
    c.before = [] {
        before11();
        vd::itemperature = 1;
    };
    ChildResult r = read_after(c, [] {});
    expect_stop(r,
                "The species file gives the temperature species 2, but the general model file gives "
                "itemperature = 1.");
}

TEST(Sections9to12Failures, ProductionElementTimesMustIncrease) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::travel_time = true, vd::prod_elmts = true, vd::backward = true;
        vd::nts_out = 1;
        set(vd::output_time, {10.0});
        vd::nprodel = 0, vd::maxdatprod_given = 2, vd::max_source_functions = 1, vd::delta_conv = 1.0;
        vd::time_source.allocate(1, 2, 2);
        vd::time_source(1, 1, 1) = 3.0, vd::time_source(1, 1, 2) = 3.0;
        write_section("a", generalmodelfile::section10);
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    ChildResult r = run_in_child([] {
        vd::travel_time = true;
        vd::nts_out = 1;
        set(vd::output_time, {10.0});
        read_section("a", generalmodelfile::section10);
    });
    expect_stop(r, "Times must be strictly increasing in production elements input data.");
}

TEST(Sections9to12Failures, ParticleStartOfAnUnknownKindIsKeptWithoutItsFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    Case c = named("Section12Full");
    c.state = [] {
        state12();
        trace_particle::tr.init(1).kind = 4;
    };
    // Its start file is not opened: it holds no particles, and the placing skips it.
    ChildResult r = read_after(c, [] { fs::remove("starts.txt"); });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    r = run_in_child([&c] {
        c.before();
        read_section("a", c.section);
        const auto& tr = trace_particle::tr;
        if (tr.ninit != 1 || tr.init(1).kind != 4 || tr.nparticles != 0) std::exit(3);
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

TEST(Sections9to12Failures, CountsBeyondTheirListsAreInputErrors) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    // A first-type zone of five nodes where the lists have room for four.
    Case c = named("Section11SpeciesAndConditions");
    c.state = [] {
        state11_species();
        state11_sources();
        vd::max_sum_nbc1 = 5;
        vd::nbc1(1) = 5;
        set(vd::node_bc1, {1, 2, 3, 4, 5});
    };
    ChildResult r = read_after(c, [] {});
    expect_stop(r, "First-type transport zone node count is 5, outside 0..4");
}

// A damaged count of the biogeochemistry input or the flux volume slices stops the run naming it,
// before it sizes anything: counts beyond the rest of the general model file (or, for the species,
// of the initial chemistry file) and negative counts.
TEST(Sections9to12Failures, CountsBeyondTheRestOfTheirFilesStopBeforeSizingAnything) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    auto int_at = [](const std::string& rec, std::size_t item) {
        std::int32_t v = 0;
        std::memcpy(&v, rec.data() + 4 * item, 4);
        return v;
    };
    // Record of the equilibrium counts (2 species, 1 component, 1 equation) and the kinetic counts
    // (1 reaction of 2 terms) right after the equilibrium data; the biodegradation record holds
    // dmaxkap 0.1 and one reaction; the slice count comes just before the name of slice 1.
    auto equilibrium = [&](const std::vector<std::string>& recs) -> std::size_t {
        for (std::size_t k = 0; k < recs.size(); ++k)
            if (recs[k].size() == 12 && int_at(recs[k], 0) == 2 && int_at(recs[k], 1) == 1 &&
                int_at(recs[k], 2) == 1)
                return k;
        return recs.size();
    };
    auto kinetic = [&](const std::vector<std::string>& recs) -> std::size_t {
        for (std::size_t k = equilibrium(recs); k < recs.size(); ++k)
            if (recs[k].size() == 8 && int_at(recs[k], 0) == 1 && int_at(recs[k], 1) == 2) return k;
        return recs.size();
    };
    auto biodegradation = [&](const std::vector<std::string>& recs) -> std::size_t {
        for (std::size_t k = 0; k < recs.size(); ++k) {
            double d = 0;
            if (recs[k].size() == 16) std::memcpy(&d, recs[k].data(), 8);
            if (recs[k].size() == 16 && d == 0.1 && int_at(recs[k], 2) == 1) return k;
        }
        return recs.size();
    };
    auto slices = [&](const std::vector<std::string>& recs) -> std::size_t {
        for (std::size_t k = 1; k < recs.size(); ++k)
            if (recs[k].rfind("slice one", 0) == 0) return k - 1;
        return recs.size();
    };
    const struct {
        const char* c;
        std::function<std::size_t(const std::vector<std::string>&)> record;
        std::size_t item;
        std::int32_t value;
        const char* message;
    } damages[] = {
        {"Section11Biogeochemistry", biodegradation, 2, 100000000,
         "Input error reading file ao.gen: Biodegradation reaction count = 100000000"},
        {"Section11Biogeochemistry", equilibrium, 0, 50000000,
         "Input error reading file ao.gen: Chemical species count = 50000000"},
        {"Section11Biogeochemistry", equilibrium, 0, -1, "Chemical species count = -1 (record"},
        // Room in the general model file for a third species' names, none in the chemistry file.
        {"Section11Biogeochemistry", equilibrium, 0, 3,
         "Input error reading file ao.chc: Chemical species count = 3"},
        {"Section11Biogeochemistry", equilibrium, 1, 1000000,
         "Input error reading file ao.gen: Chemical component count = 1000000"},
        {"Section11Biogeochemistry", equilibrium, 2, 1000000,
         "Input error reading file ao.gen: Chemical equation count = 1000000"},
        {"Section11Biogeochemistry", kinetic, 0, 1000000,
         "Input error reading file ao.gen: Kinetic reaction count = 1000000"},
        {"Section11Biogeochemistry", kinetic, 1, 2000000000,
         "Input error reading file ao.gen: Kinetic reaction term count = 2000000000"},
        {"Section9Full", slices, 0, 100000000,
         "Input error reading file ao.gen: Flux volume slice count = 100000000"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.message);
        testing::TempDir dir;
        ChildResult r = read_after(named(d.c), [&] {
            std::vector<std::string> recs = testing::read_records("ao.gen");
            const std::size_t k = d.record(recs);
            ASSERT_LT(k, recs.size());
            std::memcpy(recs[k].data() + 4 * d.item, &d.value, 4);
            testing::write_records("ao.gen", recs);
        });
        expect_stop(r, d.message);
    }
}

}  // namespace

namespace sectionstates {
void transport_sources_and_conditions() {
    state11_sources();
}
void biogeochemistry() {
    state_biogeo();
}
void water_age() {
    state_waterage();
}
}  // namespace sectionstates

}  // namespace tnw
