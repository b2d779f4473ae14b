// Sections 5 to 8 of the general model file: for a table of switch combinations the sections are
// written from a model state in a child process, read back here into a fresh state and written
// again; both files must agree byte for byte and the reader must stop right before a marker
// record written after the sections. Derived values and the failures of bad input are checked on
// their own.
#include "velmora/reader/gmf_sections5to8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/sectionstates.h"
#include "velmora/results/output_services.h"
#include "velmora/results/outputfiletimeaverage.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace fs = std::filesystem;
using modelarchive::Archive;
using modelarchive::Direction;
using testing::ChildResult;
using testing::run_in_child;

// This goes out as a record of its own holding one 4-byte integer. Reading it back as the next
// item shows that the four sections took exactly their own records: a reader one record short or
// long would meet some other content or the end of the file.
constexpr int marker = 4242;

// Binary mode keeps every byte as it is on disk, which the comparison of the two files rests on. A
// file that cannot be opened gives an empty string, not an error, so the exit status of the child
// that wrote it has to be checked first.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A column of 2 x 2 nodes over nz sheets: one hexahedron per layer, unit spacing; the element
// bits mark every element as a groundwater ET element.
void column_mesh(int nz) {
    vd::prefix = "a";
    vd::nz = nz;
    // Four nodes per sheet and one element between two sheets: nz = 3 gives 12 nodes and 2
    // elements. The index limits in the expected messages of the failure tests, such as 1..12,
    // come from these numbers.
    vd::nn = 4 * nz;
    vd::ne2d = 1;
    vd::ne = nz - 1;
    vd::nln = 8;
    vd::nunk = vd::nn;
    vd::in.allocate(8, vd::ne);
    for (int e = 1; e <= vd::ne; ++e)
        for (int k = 1; k <= 4; ++k) {
            // The upper four nodes of an element are the lower four of the next. With nz = 3,
            // element 1 holds nodes 1 to 4 and 5 to 8, element 2 holds 5 to 8 and 9 to 12.
            vd::in(k, e) = (e - 1) * 4 + k;
            vd::in(k + 4, e) = e * 4 + k;
        }
    vd::x.allocate(vd::nn);
    vd::y.allocate(vd::nn);
    vd::z.allocate(vd::nn);
    for (int n = 1; n <= vd::nn; ++n) {
        // Nodes run along x first, then y, then z, counted from 1. Node 7 gives x = 6 % 2 = 0, y =
        // (6 / 2) % 2 = 1 and z = 6 / 4 = 1, the integer division giving the sheet.
        vd::x(n) = (n - 1) % 2;
        vd::y(n) = ((n - 1) / 2) % 2;
        vd::z(n) = (n - 1) / 4;
    }
    // Lower and upper bound for x, y and z in turn. They have to agree with the coordinates set
    // above, so the last one grows with the number of sheets.
    vd::meshaabb = {0.0, 1.0, 0.0, 1.0, 0.0, static_cast<double>(nz - 1)};
    vd::et_gw = 3;
    vd::elem_is.allocate(vd::ne);
    // The shift has to be the value given to et_gw above, which is the number of the bit, not a
    // mask: 3 gives 1 << 3 = 8.
    vd::elem_is.fill(1 << 3);
    // Table capacities that a model run has before it reaches these sections. The states below
    // allocate their tables with the same extents, for instance jobs with 3 columns and ssv with
    // 2, and the failure tests expect them as upper limits, as in "outside 0..3" for the nodes of
    // an observation well. Changing one means changing those places too.
    vd::max_nn_obsw = 3;
    vd::max_nintssv = 2;
    vd::max_table_et = 3;
    vd::max_table_mcc = 2;
    vd::max_table_bcc = 2;
}

// A braced list takes no part in template deduction, so T comes from the array alone and the list
// converts to it. Where a std::vector is spelled out, as for the byte flags, its element type has
// to be exactly that of the array.
template <class T>
void set(rt::Array<T>& a, std::vector<T> v) {
    // Allocates the array to the length of the list, so the list also fixes the size that is
    // written. Array indices start at 1 and vector indices at 0, hence the shift in the copy.
    a.allocate(static_cast<std::int64_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<std::int64_t>(i) + 1) = v[i];
}

// Writes the state held in vr_data as sections 5 to 8. The section functions are the very ones
// read_sections calls; the direction of the archive decides whether they write or read. The
// records follow each other without an index, so both helpers have to call the sections in the
// same order.
void write_sections(const std::string& file) {
    int u = 0;
    getunit(u);
    modelarchive::open_unformatted(u, file, Direction::write);
    Archive ar(u, Direction::write);
    generalmodelfile::section5(ar);
    generalmodelfile::section6(ar);
    generalmodelfile::section7(ar);
    generalmodelfile::section8(ar);
    rt::RecordWriter(u).put(std::int32_t{marker}).end();
    freeunit(u);
}

// Reads the four sections from file on vr_data::igen and returns the next item, which should be
// the marker.
int read_sections(const std::string& file) {
    getunit(vd::igen);
    modelarchive::open_unformatted(vd::igen, file, Direction::read);
    Archive ar(vd::igen, Direction::read);
    generalmodelfile::section5(ar);
    generalmodelfile::section6(ar);
    generalmodelfile::section7(ar);
    generalmodelfile::section8(ar);
    std::int32_t m = 0;
    // A new reader on the same unit picks up at the record where the sections stopped. Should they
    // stop elsewhere, m differs from the marker or the read itself fails.
    rt::RecordReader(vd::igen).get(m);
    freeunit(vd::igen);
    return m;
}

// One switch combination. A setting that the sections consult but do not carry belongs in before,
// since the reading child never runs state; left in state, it would shape the written file and be
// missing when that file is read.
struct Case {
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // State the mesh and the earlier sections leave (set in the writer and in the reader).
    std::function<void()> before;
    // State of sections 5 to 8 (writer only).
    std::function<void()> state;
    // Checks of the state read back.
    std::function<void()> check;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be dumped as raw bytes, pointers included, which differ from run to run.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Gives the three-sheet column the argument-free form that Case::before takes.
void mesh3() {
    column_mesh(3);
}

// Fills boundary entries of unequal length, some of them empty, so that counts below the capacity
// of the tables go through the file as well. Needs the mesh first, because several arrays are
// sized by nn, ne and nunk. The failure tests look up records of this state by content and
// position, so new counts of 2 or 4 written ahead of those records shift what they find.
void boundary_records() {
    vd::nhbc1_flag = 2;
    vd::max_npanel_hbc1_flag = 2;
    set(vd::hbc1_flag_nn, {3, 7});
    set(vd::ninthbc1_flag, {2, 0});
    vd::tonhbc1_flag.allocate(2, 2);
    vd::toffhbc1_flag.allocate(2, 2);
    vd::hbc1_flag.allocate(2, 2);
    vd::tonhbc1_flag(1, 1) = 1.0, vd::toffhbc1_flag(1, 1) = 2.0, vd::hbc1_flag(1, 1) = 1;
    vd::tonhbc1_flag(1, 2) = 3.0, vd::toffhbc1_flag(1, 2) = 4.0;
    // Face 1 has two nodes over one panel; face 2 two panels and no nodes.
    vd::num_ffch_faces = 2;
    // Only the interpolation switch is set here. fflux_constrained_head is left alone on purpose
    // of the check, which expects the reader to turn it on from the face records.
    vd::interpolate_constraint = true;
    vd::max_npanel_ffch = 2;
    vd::max_nnodes_ffch = 2;
    set(vd::npanel_ffch, {1, 2});
    set(vd::nnodes_ffch, {2, 0});
    vd::ffch_node.allocate(2, 2);
    vd::ffch_node(1, 1) = 9, vd::ffch_node(1, 2) = 10;
    vd::ton_ffch.allocate(2, 2);
    vd::toff_ffch.allocate(2, 2);
    // Face 1 uses its single panel and face 2 its second one, so values lie at both ends of the
    // table and a mix-up of face and panel index would show.
    vd::ton_ffch(1, 1) = 0.5, vd::toff_ffch(1, 1) = 1.5, vd::ton_ffch(2, 2) = 7.0, vd::toff_ffch(2, 2) = 8.0;
    vd::fflux_constr.allocate(2, 2, 2);
    vd::fflux_constr_flag.allocate(2, 2, 2);
    vd::fflux_constr(1, 1, 1) = 11.0, vd::fflux_constr(1, 1, 2) = 12.0, vd::fflux_constr_flag(1, 1, 2) = 1;
    vd::h_constr.allocate(2, 2);
    vd::qffch.allocate(2, 2);
    // Sized by the number of unknowns, not of faces; the check asks for the same size after
    // reading.
    vd::done_ffch.allocate(vd::nunk);
    vd::nhs = 1;
    set(vd::nvnod, {3});
    set(vd::hs_bc, {42.0});
    vd::vnodlst.allocate(1, 3);
    // Nodes 1, 5 and 9 stand above each other at x = 0, y = 0, one in each sheet of the column.
    vd::vnodlst(1, 1) = 1, vd::vnodlst(1, 2) = 5, vd::vnodlst(1, 3) = 9;
    vd::n_riv = 2;
    set(vd::j_river, {2, 6});
    set(vd::head_river, {1.25, 2.5});
    set(vd::river_constant, {0.1, 0.2});
    // Two entries name node 4: the second one is kept in the look-up.
    vd::nssv = 3;
    set(vd::jssv, {4, 8, 4});
    set(vd::nintssv, {2, 0, 1});
    // Three entries by max_nintssv = 2 intervals. Of these, entry 1 uses two, entry 2 none and
    // entry 3 one, as nintssv says.
    for (auto* a : {&vd::ssv, &vd::tonssv, &vd::toffssv}) a->allocate(3, 2);
    vd::ssv(1, 1) = 1.0, vd::ssv(1, 2) = 2.0, vd::tonssv(1, 2) = 5.0, vd::toffssv(3, 1) = 6.0;
    vd::loaded.allocate(vd::nn);
    vd::loaded(4) = 1;
    vd::lookup_jssv.allocate(vd::nn);
    // The stress-rate values go with vd::hydromechs, which this case sets in before. Without that
    // switch the array is expected to stay unallocated, as everything_off checks.
    vd::stressrateval.allocate(vd::ne);
    vd::nintesv = 2;
    set(vd::tonesv, {0.0, 10.0});
    set(vd::esvfile, {std::string("stress1.dat"), std::string("stress2.dat")});
}

// The root-growth records read back for the zones of et_zones: each zone holds what its layout
// brings and nothing of the others.
void check_et_zones() {
    // Stops here if the zone count is wrong, before zones are indexed that may not exist. An
    // ASSERT returns only from this helper: the caller runs on, and the failure is seen through
    // the recorded test result.
    ASSERT_EQ(vd::nzones_etprop, 4);
    // A root-depth table.
    EXPECT_EQ(vd::rootgrowth_case(1), 1);
    EXPECT_EQ(vd::nrdtable(1), 2);
    EXPECT_DOUBLE_EQ(vd::rdtablex(2, 1), 30.0);
    EXPECT_DOUBLE_EQ(vd::rdtabley(2, 1), 1.2);
    // Logistic growth, which alone keeps its largest depth.
    EXPECT_EQ(vd::rootgrowth_case(2), 2);
    EXPECT_DOUBLE_EQ(vd::lrt_period(2), 3.0);
    EXPECT_DOUBLE_EQ(vd::lrmax(2), 2.5);
    EXPECT_DOUBLE_EQ(vd::lrrate(2), 0.3);
    // A fixed depth.
    EXPECT_FALSE(vd::rootgrowth(3));
    EXPECT_DOUBLE_EQ(vd::root_depth_et(3), 0.8);
    // Growing roots without a growth record.
    EXPECT_TRUE(vd::rootgrowth(4));
    EXPECT_EQ(vd::rootgrowth_case(4), 3);
    // The writer leaves 7.0 in lrt_begin of these zones. Finding 0 shows that the value stayed out
    // of the file, and lrmax holds -1e10 where a zone has no logistic growth.
    for (int i : {1, 3, 4}) {
        EXPECT_DOUBLE_EQ(vd::lrmax(i), -1e10) << i;
        EXPECT_DOUBLE_EQ(vd::lrt_begin(i), 0.0) << i;
    }
    // Zone 3 alone has a fixed depth. The 0.6 that et_zones puts into the other three must not
    // come back.
    for (int i : {1, 2, 4}) EXPECT_DOUBLE_EQ(vd::root_depth_et(i), 0.0) << i;
    // In the writer both zones claim one table row with 5.0 in it. Neither grows its roots by
    // table, so the count and the row have to read as 0.
    for (int i : {2, 4}) {
        EXPECT_EQ(vd::nrdtable(i), 0) << i;
        EXPECT_DOUBLE_EQ(vd::rdtablex(1, i), 0.0) << i;
    }
    // The writer holds case 2 for zone 3, but a zone whose roots do not grow has no growth case,
    // so 0 is expected.
    EXPECT_EQ(vd::rootgrowth_case(3), 0);
    // Function and table are both read whatever the distribution type.
    EXPECT_EQ(vd::rdf_type(4), 3);
    EXPECT_EQ(vd::rdf_func(4).order, 1);
    EXPECT_EQ(vd::rdf_tab(4).n, 3);
    EXPECT_DOUBLE_EQ(vd::rdf_tab(4).density(2), 1.0);
}

// Four ET zones, one per root-growth layout: zone 1 grows roots by table, zone 2 logistically,
// zone 3 has a fixed depth and zone 4 grows roots without any growth record (case 3). Table
// capacities and the element arrays follow the model state, so the zones fit any mesh.
void et_zones() {
    // Needs vd::ne and the table capacities before it is called. It does not turn on
    // vd::evapotranspiration: the caller does that, as the cases below do.
    vd::etdetailinfo = true;
    vd::nzones_etprop = 4;
    const int z = 4, ne = vd::ne;
    // A range-for over a braced list of pointers needs them all to be of one type, which is why
    // the byte flags and the integer counts are set apart from these real arrays.
    for (auto* a : {&vd::cint_et, &vd::c1_et, &vd::c2_et, &vd::c3_et, &vd::thwp_et, &vd::thfc_et, &vd::tho_et,
                    &vd::than_et, &vd::phwp_et, &vd::phfc_et, &vd::pho_et, &vd::phan_et, &vd::the1_et,
                    &vd::the2_et, &vd::phe1_et, &vd::phe2_et, &vd::surf_evap_percent_pet, &vd::init_sint_et})
        a->allocate(z);
    for (int i = 1; i <= z; ++i) {
        vd::cint_et(i) = 0.1 * i;
        vd::c2_et(i) = 2.0;
        // Limits are given both as water contents and as pressure heads. Only the form chosen by
        // transpiration_sat and evaporation_sat travels: zone 1, with flags 0 and 1, keeps phwp_et
        // = -150 and the1_et = 0.3, while thwp_et and phe2_et read back as 0.
        vd::thwp_et(i) = 0.05, vd::phwp_et(i) = -150.0, vd::the1_et(i) = 0.3, vd::phe2_et(i) = -10.0;
        // Differs from zone to zone so that the check can tell whose value an element received:
        // elements 1 and 2 lie in zones 2 and 3 and are expected to start with a storint_et of
        // 0.02 and 0.03.
        vd::init_sint_et(i) = 0.01 * i;
    }
    set(vd::transpiration_sat, std::vector<std::uint8_t>{0, 1, 1, 0});
    set(vd::evaporation_sat, std::vector<std::uint8_t>{1, 0, 1, 0});
    set(vd::pet_from_cc, std::vector<std::uint8_t>{0, 1, 0, 1});
    set(vd::nlai_et, {2, 0, 1, 0});
    set(vd::nmcc_et, {1, 0, 0, 0});
    set(vd::nbcc_et, {0, 2, 0, 0});
    // Rows are table entries up to the capacity, columns are zones. Zone 1 fills the second row,
    // so a reader that stops after the first row is noticed.
    for (auto* a : {&vd::lai_et_time, &vd::lai_et}) a->allocate(vd::max_table_et, z);
    for (auto* a : {&vd::mcc_et_time, &vd::mcc_et}) a->allocate(vd::max_table_mcc, z);
    for (auto* a : {&vd::bcc_et_time, &vd::bcc_et}) a->allocate(vd::max_table_bcc, z);
    vd::lai_et_time(2, 1) = 100.0, vd::lai_et(2, 1) = 3.5, vd::lai_et(1, 3) = 1.0;
    vd::mcc_et(1, 1) = 0.7, vd::bcc_et_time(2, 2) = 9.0;
    // One pair of arrays has room for the longest of the three kinds of table: with capacities of
    // 3, 2 and 2 it gets 3 places.
    const int tmax = std::max({vd::max_table_et, vd::max_table_mcc, vd::max_table_bcc});
    vd::xx_et.allocate(tmax);
    vd::yy_et.allocate(tmax);
    vd::max_table_rd = 2;
    set(vd::rootgrowth, std::vector<std::uint8_t>{1, 1, 0, 1});
    set(vd::rootgrowth_case, {1, 2, 0, 3});
    set(vd::nrdtable, {2, 0, 0, 0});
    vd::rdtablex.allocate(2, z);
    vd::rdtabley.allocate(2, z);
    vd::rdtablex(2, 1) = 30.0, vd::rdtabley(2, 1) = 1.2;
    for (auto* a : {&vd::lrt_begin, &vd::lrt_harvest, &vd::lrt_period, &vd::lrinit, &vd::lrmax, &vd::lrrate,
                    &vd::rootdepth, &vd::root_depth_et})
        a->allocate(z);
    vd::lrt_begin(2) = 1.0, vd::lrt_harvest(2) = 2.0, vd::lrt_period(2) = 3.0, vd::lrinit(2) = 0.1;
    vd::lrmax(2) = 2.5, vd::lrrate(2) = 0.3, vd::root_depth_et(3) = 0.8;
    // The value that check_et_zones expects after reading for every zone without logistic growth.
    vd::lrmax(1) = vd::lrmax(3) = vd::lrmax(4) = -1e10;
    // Values in the fields that a zone's layout leaves out of the file: they must not travel.
    vd::root_depth_et(1) = vd::root_depth_et(2) = vd::root_depth_et(4) = 0.6;
    vd::lrt_begin(1) = vd::lrt_begin(3) = vd::lrt_begin(4) = 7.0;
    vd::nrdtable(2) = vd::nrdtable(4) = 1;
    vd::rdtablex(1, 2) = vd::rdtablex(1, 4) = 5.0;
    vd::rootgrowth_case(3) = 2;
    // Zone 1 takes its root distribution from its table, the others from their functions; zone 4
    // still carries a table of three rows, read whatever rdf_type says.
    set(vd::rdf_type, {4, 1, 2, 3});
    vd::rdf_func.allocate(z);
    vd::rdf_tab.allocate(z);
    vd::edf_func.allocate(z);
    // The argument is the order of the function, which the checks read back: 2 and 1 for the root
    // functions of zones 2 and 4, and 3 for the evaporation function of zone 3.
    vd::rdf_func(2).init(2);
    vd::rdf_func(4).init(1);
    vd::edf_func(3).init(3);
    // Both tables follow the same straight line from 2 at 0 to 0 at 1, which encloses an area of
    // 1. The second adds the midpoint, and its density of 1.0 there is what check_et_zones looks
    // for.
    const double d[] = {0.0, 1.0}, r[] = {2.0, 0.0};
    vd::rdf_tab(1).init(2, d, r);
    const double d4[] = {0.0, 0.5, 1.0}, r4[] = {2.0, 1.0, 0.0};
    vd::rdf_tab(4).init(3, d4, r4);
    set(vd::evap_depth_et, {0.2, 0.3, 0.4, 0.5});
    // A positive interval goes with the canopy state arrays allocated next. The case without
    // interception sets it to 0, drops those arrays and expects them to stay unallocated after
    // reading.
    vd::canopyevapinterval = 0.5;
    for (auto* a : {&vd::canopystate, &vd::canopystateold}) a->allocate(ne);
    for (auto* a : {&vd::canopyintervalsz, &vd::canopyintervalszold}) a->allocate(ne);
    // Element e is in zone e mod 4 + 1: on the column, elements 1 and 2 in zones 2 and 3.
    for (auto* a : {&vd::edf_et_el, &vd::rdf_et_el}) a->allocate(ne);
    vd::ipm_et_id_elem.allocate(ne);
    for (int e = 1; e <= ne; ++e) {
        vd::ipm_et_id_elem(e) = e % z + 1;
        // Odd and even elements get different values, so two elements exchanged on the way would
        // change the second file.
        vd::edf_et_el(e) = e % 2 ? 0.25 : 0.75;
        vd::rdf_et_el(e) = 0.5;
    }
    vd::raster_retry_timeout = 30;
    vd::tv_et_npanel = 2;
    set(vd::tv_et_times, {0.0, 50.0});
    set(vd::tv_et_files, {std::string("zones0.tif"), std::string("zones1.tif")});
    // Start times, raster files and band numbers of one series, entry by entry. The bands differ,
    // so that the check of bands(2) cannot be met by the first entry.
    const double t[] = {0.0, 5.0};
    const std::string f[] = {"lai0.tif", "lai1.tif"};
    const int b[] = {1, 2};
    vd::tv_lai_et.init(2, t, f, b);
    vd::timevaryinglairaster = true;
}

// Expects the mesh and the switches that its case sets in before, among them isotherm,
// channelsexist and fractures. The failure tests change the node count of well 1 and the panel
// count of conductivity zone 1 in the file written from this state, so the order and values of its
// counts matter to them.
void observations_and_k_changes() {
    vd::watertableobscount = 2;
    set(vd::watertableobsnames, {std::string("wt one"), std::string("wt two")});
    set(vd::watertableobsnodes, {9, 12});
    vd::obs_wells = true;
    vd::nobsw = 2;
    // The sum of the node counts of the wells, 3 + 0. The second well stays empty to carry a zero
    // count through the file.
    vd::nntot_obsw = 3;
    set(vd::nn_obsw, {3, 0});
    vd::jobs.allocate(2, 3);
    vd::jobs(1, 1) = 1, vd::jobs(1, 2) = 5, vd::jobs(1, 3) = 9;
    set(vd::obs_well_name, {std::string("well A"), std::string("well B")});
    interpolatedobspoint::nobs = 1;
    interpolatedobspoint::points.allocate(1);
    interpolatedobspoint::points(1).name = "point";
    interpolatedobspoint::points(1).element = 2;
    interpolatedobspoint::points(1).x = 0.5, interpolatedobspoint::points(1).zsurf = 2.0;
    outputfiletimeaverage::navg = 1;
    outputfiletimeaverage::ftavg.allocate(1);
    outputfiletimeaverage::ftavg(1) = {"ao.water_balance.dat", "avg", "Rain", 1.0, 2.0};
    set(vd::iso_well_name, {std::string("iso A"), std::string("iso B")});
    set(vd::tiso, {4.0, 8.0});
    vd::hydrograph = true;
    vd::nhyd = 2;
    // The longest hydrograph node list, here the 2 nodes of the first one. It also gives hydlist
    // its second extent.
    vd::nnhyd = 2;
    set(vd::label_hyd, {std::string("outlet"), std::string("field")});
    set(vd::nnlist_hyd, {2, 1});
    vd::hydlist.allocate(2, 2);
    vd::hydlist(1, 1) = 9, vd::hydlist(1, 2) = 10, vd::hydlist(2, 1) = 12;
    vd::hydgrf_node_is.allocate(vd::nn);
    vd::hydgrf_node_is(9) = 1;
    vd::go_spatial_hgrf_info = true;
    vd::upliftexists = false;
    vd::zmod = true;
    vd::num_zmod_nodes = 1;
    vd::max_npanel_zmod = 2;
    set(vd::zmod_node, {11});
    set(vd::nintzmod, {2});
    for (auto* a : {&vd::tonzmod, &vd::toffzmod, &vd::znew}) a->allocate(1, 2);
    vd::znew(1, 2) = 1.75;
    vd::ndc_elev = 2;
    set(vd::hbc1_elev_nn, {11, 12});
    vd::num_perm_elems = 1;
    vd::interpolate_permafrost = true;
    vd::max_npanel_perm = 1;
    set(vd::perm_k, {1e-9, 2e-9, 3e-9});
    set(vd::jperm, {2});
    set(vd::nintperm, {1});
    // The three conductivity components come first and the element second, the other way round
    // from the panel tables below, which start with the element.
    vd::perm_k_init.allocate(3, 1);
    vd::perm_k_init(3, 1) = 1e-4;
    for (auto* a : {&vd::tonperm, &vd::toffperm}) a->allocate(1, 1);
    vd::perm_flag.allocate(1, 1);
    vd::perm_flag(1, 1) = 1;
    vd::toffperm(1, 1) = 9.0;
    vd::permafrost_3d_element.allocate(vd::ne);
    set(vd::perm_por_init, {0.3});
    set(vd::perm_dstar_init, {1e-10});
    // Only the diffusion switch is set. The check expects goperm_por to stay false, so the two
    // switches cannot be tied together on reading.
    vd::goperm_dstar = true;
    vd::perm_dstar = 5e-11;
    vd::num_soilfrost_elems = 1;
    vd::soil_frost_k_ratio = true;
    vd::max_npanel_soilfrost = 1;
    set(vd::jsoilfrost, {1});
    set(vd::nintsoilfrost, {1});
    for (auto* a : {&vd::ton_soilfrost, &vd::toff_soilfrost, &vd::k_soilfrost}) a->allocate(1, 1);
    vd::k_soilfrost(1, 1) = 0.01;
    set(vd::soilfrost_kxx_init, {1.0});
    set(vd::soilfrost_kyy_init, {2.0});
    set(vd::soilfrost_kzz_init, {3.0});
    // Zone 1 of two panels over both elements, zone 2 of one panel over one element.
    vd::time_dependent_k = true;
    vd::tvk_nzone = 2;
    vd::tvk_max_npanel = 2;
    // Has to cover the largest entry of tvk_nelem, as tvk_max_npanel does for tvk_npanel. The
    // failure test raises the panel count of zone 1 to 3 and expects it to be refused as outside
    // 0..2.
    vd::tvk_max_nelem = 2;
    set(vd::tvk_npanel, {2, 1});
    set(vd::tvk_nelem, {2, 1});
    vd::tvk_ton.allocate(2, 2);
    vd::tvk_ton(1, 2) = 10.0, vd::tvk_ton(2, 1) = 3.0;
    vd::tvk_elist.allocate(2, 2);
    // Element 2 belongs to both zones: zone 1 lists elements 1 and 2, zone 2 lists element 2
    // alone.
    vd::tvk_elist(1, 1) = 1, vd::tvk_elist(1, 2) = 2, vd::tvk_elist(2, 1) = 2;
    for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz}) a->allocate(2, 2, 2);
    // The last place that zone 1 uses, with its two panels and two elements, and the only place
    // that zone 2 uses. A reader that sized its loops by the wrong zone would miss one of them.
    vd::tvk_kx(1, 2, 2) = 7.0, vd::tvk_kz(2, 1, 1) = 8.0;
    vd::tvk_ton_max.allocate(vd::ne);
    vd::k_reduction_by_impedance = true;
    vd::kred_nzone = 1;
    vd::kred_max_npanel = 2;
    vd::kred_max_nelem = 1;
    set(vd::kred_imped, {6.0});
    set(vd::kred_kmin, {1e-12});
    set(vd::kred_npanel, {2});
    set(vd::kred_nelem, {1});
    vd::kred_ton.allocate(1, 2);
    vd::kred_toff.allocate(1, 2);
    vd::kred_toff(1, 2) = 20.0;
    vd::kred_elist.allocate(1, 1);
    vd::kred_elist(1, 1) = 2;
    vd::tvktempraster.allocate(1);
    // A reference, so that the lines below fill the array's own entry; a copy would be lost at the
    // end of the function.
    auto& k = vd::tvktempraster(1);
    k.impedance = 2.5, k.minimumk = 1e-9, k.freezingtemp = -0.5, k.interpolate = true;
    const double t[] = {0.0, 10.0};
    const std::string f[] = {"t0.tif", "t1.tif"};
    const int b[] = {1, 1};
    k.table.init(2, t, f, b);
    set(k.chosenelems, {1, 2});
    vd::snow_depth_old = 0.125;
}

void freezing_species_pump_density() {
    vd::freezing_thawing = true;
    vd::atm_temp_from_raster = true;
    // Air temperature comes from one raster for each of the two start times. The last case of the
    // table gives plain values in atm_temp instead, so both forms are covered.
    vd::ntime_atm_temp = 2;
    set(vd::ton_atm_temp, {0.0, 30.0});
    set(vd::atm_temp_raster_fnames, {std::string("air0.tif"), std::string("air1.tif")});
    vd::thermal_diff_pm = 1e-6, vd::melting_temperature = 0.5, vd::maxits_int = 20;
    vd::atm_temp_interpolate = true;
    vd::dual_freezing_by_pm_temperature = true;
    vd::ctrans_freeze = 0.25;
    // The check looks for this number in isalt, which the state never sets: the reader takes it
    // over from the sodium species.
    vd::isodium = 3;
    vd::irelconc = 1;
    vd::ismfraction = 2;
    vd::relax_salt_bc1 = true;
    vd::heat_pump = true;
    vd::ntcop_heat_size = 2;
    set(vd::tcop_heat_t, {5.0, 10.0});
    set(vd::tcop_heat_cop, {3.0, 4.0});
    // An empty cooling table beside a filled heating table. Its arrays are not allocated here, and
    // after reading tcop_cool_t is expected to have size 0.
    vd::ntcop_cool_size = 0;
    vd::heating_load_size = 1;
    set(vd::ton_heating_load, {0.0});
    set(vd::toff_heating_load, {100.0});
    set(vd::q_heating_load, {2.5});
    vd::cooling_load_size = 1;
    set(vd::ton_cooling_load, {100.0});
    set(vd::toff_cooling_load, {200.0});
    set(vd::q_cooling_load, {-2.5});
    vd::iw_in_heat = 1, vd::iw_out_heat = 2;
    vd::toldens_head = 1e-3, vd::toldens_conc = 1e-4, vd::maxitdens = 7, vd::paccel = 0.8;
    vd::vhydrostat = true;
    set(vd::ci_hs, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5});
    vd::linear_expansion = true;
    vd::t_ref = 10.0, vd::beta_temp = 2e-4, vd::smf_ref = 0.0, vd::beta_smf = 0.7;
    // Both viscosity forms: only the coefficients are in the file.
    vd::viscosity_salt_function = true;
    vd::viscosity_function_poly = true;
    vd::viscosity_function_exp = true;
    set(vd::visc_coeff, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
    vd::use_pitzer = true, vd::pitzer_epsi = 1e-6, vd::conc_unit = 2;
    vd::rhomax = 1200.0, vd::cmax = 300.0;
}

// Leaves the species numbers isilica and itemperature to the caller, and needs a mesh of at least
// two elements. The surface lists hold two values each, one per overland zone, so they fit a model
// with nzones_oprop = 2.
void silica_heat_atmosphere() {
    vd::el_por.allocate(vd::ne);
    vd::el_por(2) = 0.35;
    for (auto* a : {&vd::el_kxx, &vd::el_kyy, &vd::el_kzz}) a->allocate(vd::ne);
    vd::el_kzz(1) = 1e-5;
    vd::relax_silica_bc1 = true, vd::init_qz_percent = 90.0, vd::omega = 0.5;
    vd::use_background_temperature = true, vd::background_temperature = 12.0;
    vd::rho_target = 1000.0;
    vd::temperature_profile = true;
    vd::init_temperature.allocate(vd::nn);
    // Set at the last node, so that a profile read too short would be noticed.
    vd::init_temperature(vd::nn) = 25.0;
    vd::k_l = 0.6, vd::c_l = 4180.0, vd::rho_air = 1.2;
    vd::exponential_q = true, vd::heat_q_zero = 3.0, vd::heat_constant = 0.1;
    vd::atmospheric_bc = true;
    set(vd::heat_couple_length, {0.01, 0.02});
    set(vd::albedo_dry, {0.3, 0.25});
    set(vd::albedo_sat, {0.1, 0.15});
    // Air temperature in the sinusoidal form, wind and shortwave in the table form.
    vd::input_type_t_a = false;
    // One entry of the sinusoidal form takes six reals: mean, amplitude, phase, period, start and
    // end. The truncation test below relies on that, looking for a record of 6 x 8 = 48 bytes.
    vd::ntime_t_a = 1;
    set(vd::t_a, {10.0});
    set(vd::amp_t_a, {5.0});
    set(vd::phase_t_a, {0.1});
    set(vd::per_t_a, {365.0});
    set(vd::ton_t_a, {0.0});
    set(vd::toff_t_a, {1e3});
    vd::ntime_rho_a = 0;
    // Allocated with no elements, which is not the same as unallocated: the check asks for an
    // existing array of size 0.
    vd::rho_a.allocate(0), vd::ton_rho_a.allocate(0), vd::toff_rho_a.allocate(0);
    vd::ntime_p_a = 2;
    set(vd::p_a, {101.0, 102.0});
    set(vd::ton_p_a, {0.0, 5.0});
    set(vd::toff_p_a, {5.0, 10.0});
    vd::input_type_v_wind = true;
    vd::ntime_v_wind = 1;
    set(vd::v_wind, {3.0});
    set(vd::ton_v_wind, {0.0});
    set(vd::toff_v_wind, {1e3});
    vd::input_type_jsn = true;
    vd::ntvjsn = 2;
    vd::tvjsn.allocate(2);
    const double t[] = {0.0, 1.0}, v[] = {100.0, 200.0};
    vd::tvjsn(1).init2(2, t, v);
    // Starts one place into t but at the beginning of v, so the second table has the single row
    // 1.0, 100.0. Tables of different length show that each keeps its own size.
    vd::tvjsn(2).init2(1, t + 1, v);
    set(vd::tvjsnmap, {2});
    vd::user_netlong = false;
    vd::ntime_netlong = 1;
    set(vd::netlong, {-50.0});
    set(vd::ton_netlong, {0.0});
    set(vd::toff_netlong, {1e3});
    vd::rw = 0.5, vd::stefan = 5.67e-8;
}

// Every case calls this from its state, also the one with all switches off, so that each file has
// some values other than the initial ones to carry.
void reference_constants() {
    vd::rho = 1000.0, vd::visc = 1.1e-3, vd::grav = 9.81, vd::wcomp = 4.4e-10, vd::mcomp = 1e-8,
    vd::tensn = 0.07;
}

// The failure tests pick their case by position, for instance cases[4] and cases[6]. New cases
// belong at the end, or those indices have to follow.
const Case cases[] = {
    {"everything_off", mesh3, reference_constants,
     [] {
         EXPECT_FALSE(vd::fflux_constrained_head);
         EXPECT_FALSE(vd::hbc1_flag_nn.allocated());
         EXPECT_FALSE(vd::nvnod.allocated());
         // The river and stress arrays exist even without entries.
         EXPECT_TRUE(vd::j_river.allocated());
         EXPECT_EQ(vd::j_river.size(), 0);
         EXPECT_EQ(vd::loaded.size(), vd::nn);
         EXPECT_FALSE(vd::stressrateval.allocated());
         EXPECT_FALSE(vd::cint_et.allocated());
         // Unlike the switched arrays above, this one is there without any observation well.
         EXPECT_TRUE(vd::nn_obsw.allocated());
         EXPECT_FALSE(vd::domineplan);
         EXPECT_EQ(vd::kppor, 0);
         EXPECT_FALSE(vd::head_dens.allocated());
         EXPECT_DOUBLE_EQ(vd::tensn, 0.07);
         EXPECT_EQ(vd::vx.size(), vd::ne);
     }},
    {"boundary_records_hydromechanical",
     [] {
         mesh3();
         vd::hydromechs = true;
     },
     [] {
         boundary_records();
         reference_constants();
     },
     [] {
         EXPECT_TRUE(vd::fflux_constrained_head);
         EXPECT_TRUE(vd::interpolate_constraint);
         EXPECT_EQ(vd::tonhbc1_flag.size(2), 2);
         EXPECT_EQ(vd::hbc1_flag(1, 1), 1);
         // The state sets no flag for the second interval, so it has to read as 0 and not as a
         // copy of the first.
         EXPECT_EQ(vd::hbc1_flag(1, 2), 0);
         EXPECT_DOUBLE_EQ(vd::fflux_constr(1, 1, 2), 12.0);
         EXPECT_EQ(vd::fflux_constr_flag(1, 1, 2), 1);
         EXPECT_DOUBLE_EQ(vd::toff_ffch(2, 2), 8.0);
         EXPECT_EQ(vd::done_ffch.size(), vd::nunk);
         EXPECT_EQ(vd::vnodlst(1, 3), 9);
         EXPECT_DOUBLE_EQ(vd::head_river(2), 2.5);
         EXPECT_EQ(vd::lookup_jssv(4), 3);
         EXPECT_EQ(vd::lookup_jssv(8), 2);
         // 0 stands for a node that no entry names. Node 4 above gives 3 and not 1, since the
         // later entry replaces the earlier one.
         EXPECT_EQ(vd::lookup_jssv(1), 0);
         EXPECT_DOUBLE_EQ(vd::toffssv(3, 1), 6.0);
         EXPECT_EQ(vd::loaded(4), 1);
         EXPECT_EQ(vd::esvfile(2), "stress2.dat");
         EXPECT_EQ(vd::stressrateval.size(), vd::ne);
     }},
    {"evapotranspiration_zones", mesh3,
     [] {
         vd::evapotranspiration = true;
         et_zones();
         reference_constants();
     },
     [] {
         // Not set by the writer. The reader derives it from the interception capacities, which
         // are 0.1 to 0.4 here; the next case expects false for a capacity of 5e-9.
         EXPECT_TRUE(vd::canopy_stor);
         EXPECT_TRUE(vd::etdetailinfo);
         // Pressure-head transpiration limits and water-content evaporation limits of zone 1.
         EXPECT_DOUBLE_EQ(vd::phwp_et(1), -150.0);
         EXPECT_DOUBLE_EQ(vd::thwp_et(1), 0.0);
         EXPECT_DOUBLE_EQ(vd::the1_et(1), 0.3);
         EXPECT_DOUBLE_EQ(vd::phe2_et(1), 0.0);
         EXPECT_DOUBLE_EQ(vd::lai_et(2, 1), 3.5);
         check_et_zones();
         EXPECT_EQ(vd::rdf_func(2).order, 2);
         EXPECT_EQ(vd::edf_func(3).order, 3);
         EXPECT_EQ(vd::rdf_tab(1).n, 2);
         EXPECT_EQ(vd::canopystate.size(), vd::ne);
         EXPECT_EQ(vd::tv_et_files(2), "zones1.tif");
         EXPECT_EQ(vd::raster_retry_timeout, 30);
         EXPECT_TRUE(vd::timevaryinglairaster);
         EXPECT_EQ(vd::tv_lai_et.bands(2), 2);
         EXPECT_EQ(vd::zalai.size(), vd::ne2d);
         // Both elements are groundwater ET elements of zones 2 and 3.
         EXPECT_DOUBLE_EQ(vd::storint_et(1), 0.02);
         EXPECT_DOUBLE_EQ(vd::storint_et(2), 0.03);
         // The unit top face's area is shared by its four nodes and copied up the column.
         EXPECT_EQ(vd::noderainarea.size(), vd::nn);
         for (int n = 1; n <= vd::nn; ++n) EXPECT_DOUBLE_EQ(vd::noderainarea(n), 0.25) << "node " << n;
     }},
    {"evapotranspiration_without_interception", mesh3,
     [] {
         vd::evapotranspiration = true;
         et_zones();
         // Cuts the four zones of et_zones down to the first. Every per-zone array has to follow
         // the count, so an array added to et_zones needs a place in one of the lists below as
         // well.
         vd::nzones_etprop = 1;
         for (auto* a : {&vd::cint_et,
                         &vd::c1_et,
                         &vd::c2_et,
                         &vd::c3_et,
                         &vd::thwp_et,
                         &vd::thfc_et,
                         &vd::tho_et,
                         &vd::than_et,
                         &vd::phwp_et,
                         &vd::phfc_et,
                         &vd::pho_et,
                         &vd::phan_et,
                         &vd::the1_et,
                         &vd::the2_et,
                         &vd::phe1_et,
                         &vd::phe2_et,
                         &vd::surf_evap_percent_pet,
                         &vd::init_sint_et,
                         &vd::lrt_begin,
                         &vd::lrt_harvest,
                         &vd::lrt_period,
                         &vd::lrinit,
                         &vd::lrmax,
                         &vd::lrrate,
                         &vd::rootdepth,
                         &vd::root_depth_et,
                         &vd::evap_depth_et})
             a->resize(1);
         for (auto* a : {&vd::transpiration_sat, &vd::evaporation_sat, &vd::pet_from_cc, &vd::rootgrowth})
             a->resize(1);
         for (auto* a :
              {&vd::nlai_et, &vd::nmcc_et, &vd::nbcc_et, &vd::rootgrowth_case, &vd::nrdtable, &vd::rdf_type})
             a->resize(1);
         vd::rdf_func.resize(1), vd::rdf_tab.resize(1), vd::edf_func.resize(1);
         // The tables get a single zone column, while their row counts stay the capacities that
         // column_mesh sets, 3 and 2.
         for (auto* a : {&vd::lai_et_time, &vd::lai_et}) a->allocate(3, 1);
         for (auto* a : {&vd::mcc_et_time, &vd::mcc_et, &vd::bcc_et_time, &vd::bcc_et}) a->allocate(2, 1);
         vd::rdtablex.allocate(2, 1), vd::rdtabley.allocate(2, 1);
         vd::nlai_et(1) = vd::nmcc_et(1) = 0;
         vd::rdf_tab(1).destroy();
         // Small but not zero: the check expects canopy_stor to be off, so a capacity this small
         // counts as no interception.
         vd::cint_et(1) = 5e-9;
         // Growth case 3: neither a root-depth table nor a fixed depth.
         vd::rootgrowth_case(1) = 3;
         vd::lrmax(1) = -1e10;
         vd::canopyevapinterval = 0.0;
         vd::canopystate.deallocate(), vd::canopystateold.deallocate();
         vd::canopyintervalsz.deallocate(), vd::canopyintervalszold.deallocate();
         set(vd::ipm_et_id_elem, {1, 1});
         // The time and file arrays stay allocated in the writer. With a count of 0 the reader is
         // expected to leave tv_et_times unallocated, so the count alone decides.
         vd::tv_et_npanel = 0;
         vd::timevaryinglairaster = false;
         reference_constants();
     },
     [] {
         EXPECT_FALSE(vd::canopy_stor);
         EXPECT_FALSE(vd::canopystate.allocated());
         EXPECT_FALSE(vd::tv_et_times.allocated());
         EXPECT_FALSE(vd::timevaryinglairaster);
         EXPECT_EQ(vd::zalai.size(), 1);
     }},
    {"observations_hydrographs_and_conductivity_changes",
     [] {
         mesh3();
         vd::isotherm = true;
         vd::channelsexist = true;
         vd::fractures = true;
         vd::nfe = 2;
         vd::nolfe = 1;
         vd::olfnln = 4;
     },
     [] {
         observations_and_k_changes();
         reference_constants();
     },
     [] {
         EXPECT_EQ(vd::watertableobsnames(2), "wt two");
         EXPECT_EQ(vd::iwattab.size(), 2);
         EXPECT_EQ(vd::jobs(1, 3), 9);
         EXPECT_EQ(vd::nn_obsw(2), 0);
         EXPECT_EQ(vd::obs_well_name(2), "well B");
         EXPECT_EQ(interpolatedobspoint::nobs, 1);
         EXPECT_EQ(interpolatedobspoint::points(1).element, 2);
         EXPECT_EQ(outputfiletimeaverage::navg, 1);
         EXPECT_DOUBLE_EQ(vd::tiso(2), 8.0);
         EXPECT_EQ(vd::label_hyd(1), "outlet");
         EXPECT_EQ(vd::hydlist(2, 1), 12);
         EXPECT_EQ(vd::a_chan_flux.size(), vd::nunk);
         // Each overland element has olfnln = 4 nodes, which gives 4 x 4 = 16 matrix entries.
         EXPECT_EQ(vd::amatholf.size(2), 16);
         EXPECT_DOUBLE_EQ(vd::znew(1, 2), 1.75);
         EXPECT_EQ(vd::hbc1_elev_nn(2), 12);
         EXPECT_DOUBLE_EQ(vd::perm_k(3), 3e-9);
         EXPECT_DOUBLE_EQ(vd::perm_k_init(3, 1), 1e-4);
         EXPECT_EQ(vd::perm_flag(1, 1), 1);
         // One entry for each of the nfe = 2 fracture elements that before announces.
         EXPECT_EQ(vd::permafrost_frac_element.size(), 2);
         EXPECT_FALSE(vd::goperm_por);
         EXPECT_DOUBLE_EQ(vd::perm_dstar, 5e-11);
         EXPECT_DOUBLE_EQ(vd::soilfrost_kzz_init(1), 3.0);
         EXPECT_DOUBLE_EQ(vd::tvk_ton(1, 2), 10.0);
         EXPECT_EQ(vd::tvk_elist(2, 1), 2);
         EXPECT_DOUBLE_EQ(vd::tvk_kx(1, 2, 2), 7.0);
         EXPECT_DOUBLE_EQ(vd::tvk_kz(2, 1, 1), 8.0);
         EXPECT_DOUBLE_EQ(vd::kred_toff(1, 2), 20.0);
         // Not part of the written state: the reader starts the factor at 1, meaning no reduction
         // yet.
         EXPECT_DOUBLE_EQ(vd::kred_factor(1, 1), 1.0);
         // An ASSERT, since the next line indexes the first entry and must not run on an empty
         // array.
         ASSERT_EQ(vd::tvktempraster.size(), 1);
         EXPECT_EQ(vd::tvktempraster(1).table.files(2), "t1.tif");
         EXPECT_DOUBLE_EQ(vd::snow_depth_old, 0.125);
         EXPECT_FALSE(vd::domineplan);
     }},
    {"freezing_named_species_heat_pump_and_density",
     [] {
         column_mesh(3);
         vd::dual_continuum = true;
         vd::nndual = 12;
         // Has to come after column_mesh, which sets nunk to nn alone. The second continuum adds
         // its 12 nodes to the 12 of the porous medium.
         vd::nunk = 24;
         vd::density = true;
         vd::nsptot = 2;
     },
     [] {
         freezing_species_pump_density();
         reference_constants();
     },
     [] {
         EXPECT_EQ(vd::nodal_ice_sat.size(), vd::nn);
         EXPECT_EQ(vd::atm_temp_raster_fnames(2), "air1.tif");
         ASSERT_EQ(vd::atm_temp_timeseries.size(2), 4);
         // The test provides no raster files, so reading the sections must not need them. The
         // entries hold the fill value.
         EXPECT_DOUBLE_EQ(vd::atm_temp_timeseries(2, 4), -9999.0);
         EXPECT_EQ(vd::maxits_int, 20);
         EXPECT_DOUBLE_EQ(vd::ctrans_freeze, 0.25);
         EXPECT_EQ(vd::nodal_ice_sat_dual.size(), 12);
         EXPECT_EQ(vd::isalt, 3);
         EXPECT_EQ(vd::irelconc, 1);
         EXPECT_TRUE(vd::relax_salt_bc1);
         EXPECT_DOUBLE_EQ(vd::tcop_heat_cop(2), 4.0);
         EXPECT_EQ(vd::tcop_cool_t.size(), 0);
         EXPECT_DOUBLE_EQ(vd::q_cooling_load(1), -2.5);
         EXPECT_EQ(vd::iw_out_heat, 2);
         EXPECT_DOUBLE_EQ(vd::ci_hs(8), 3.5);
         EXPECT_DOUBLE_EQ(vd::beta_smf, 0.7);
         EXPECT_DOUBLE_EQ(vd::visc_coeff(7), 7.0);
         EXPECT_DOUBLE_EQ(vd::visc_expn, 0.0);
         EXPECT_DOUBLE_EQ(vd::rhomax, 1200.0);
         EXPECT_EQ(vd::head_dens.size(), 24);
         // One value for each of the 24 unknowns and 2 species, against one per unknown for the
         // heads above.
         EXPECT_EQ(vd::conc_dens.size(), 48);
         EXPECT_EQ(vd::viscf.size(), 24);
         // irelconc is set, so the nodal density arrays are left to the fluid properties.
         EXPECT_FALSE(vd::rhof_old.allocated());
     }},
    {"silica_heat_and_atmospheric_inputs",
     [] {
         mesh3();
         vd::overland_flow = true;
         vd::olf_scheme = 1;
         // The number of values per surface property: heat_couple_length, albedo_dry and
         // albedo_sat hold two each.
         vd::nzones_oprop = 2;
         vd::timesteps2file = true;
     },
     [] {
         vd::isilica = 1;
         vd::itemperature = 2;
         silica_heat_atmosphere();
         reference_constants();
     },
     [] {
         EXPECT_DOUBLE_EQ(vd::el_por(2), 0.35);
         EXPECT_DOUBLE_EQ(vd::el_kzz(1), 1e-5);
         EXPECT_DOUBLE_EQ(vd::background_temperature, 12.0);
         // Follows from the silica species and is set on reading; everything_off expects 0 here.
         EXPECT_EQ(vd::kppor, 1);
         EXPECT_EQ(vd::kpchangek, 1);
         EXPECT_DOUBLE_EQ(vd::init_temperature(vd::nn), 25.0);
         EXPECT_DOUBLE_EQ(vd::c_l, 4180.0);
         EXPECT_DOUBLE_EQ(vd::heat_constant, 0.1);
         EXPECT_DOUBLE_EQ(vd::heat_couple_length(2), 0.02);
         EXPECT_DOUBLE_EQ(vd::albedo_sat(2), 0.15);
         EXPECT_DOUBLE_EQ(vd::per_t_a(1), 365.0);
         // Wind comes in table form, which has no amplitude, so the sinusoidal arrays must not
         // appear for it.
         EXPECT_FALSE(vd::amp_v_wind.allocated());
         EXPECT_TRUE(vd::rho_a.allocated());
         EXPECT_EQ(vd::rho_a.size(), 0);
         EXPECT_DOUBLE_EQ(vd::toff_p_a(2), 10.0);
         ASSERT_EQ(vd::tvjsn.size(), 2);
         EXPECT_EQ(vd::tvjsn(1).tsize(), 2);
         EXPECT_DOUBLE_EQ(vd::tvjsn(1).value(2), 200.0);
         EXPECT_EQ(vd::tvjsnmap(1), 2);
         EXPECT_DOUBLE_EQ(vd::netlong(1), -50.0);
         EXPECT_DOUBLE_EQ(vd::stefan, 5.67e-8);
         // With timesteps2file on, reading the sections also opens the time step file: a unit is
         // assigned and the file is there.
         EXPECT_NE(vd::idtime, 0);
         EXPECT_TRUE(fs::exists("ao.dt"));
     }},
    {"heat_without_overland_table_freezing_density_by_functions",
     [] {
         mesh3();
         vd::density = true;
         vd::nsptot = 1;
     },
     [] {
         vd::itemperature = 1;
         // The energy balance switch is on, but without overland flow no atmospheric record exists.
         vd::atmospheric_bc = true;
         vd::freezing_thawing = true;
         vd::ntime_atm_temp = 2;
         set(vd::ton_atm_temp, {0.0, 10.0});
         set(vd::atm_temp, {-5.0, 5.0});
         // Together with density, constant viscosity keeps the nodal array viscf from being
         // allocated, although the other viscosity switches are on as well.
         vd::const_visc = true;
         vd::viscosity_salt_function = true;
         vd::viscosity_function_exp = true;
         vd::visc_expn = 0.25;
         reference_constants();
     },
     [] {
         EXPECT_TRUE(vd::atmospheric_bc);
         EXPECT_FALSE(vd::albedo_dry.allocated());
         EXPECT_FALSE(vd::t_a.allocated());
         EXPECT_DOUBLE_EQ(vd::atm_temp(1), -5.0);
         EXPECT_FALSE(vd::atm_temp_timeseries.allocated());
         EXPECT_FALSE(vd::nodal_ice_sat_dual.allocated());
         EXPECT_DOUBLE_EQ(vd::visc_expn, 0.25);
         EXPECT_FALSE(vd::viscf.allocated());
         // Density from the fluid-property functions: the nodal density arrays are set up here.
         EXPECT_EQ(vd::rhof.size(), vd::nunk);
         EXPECT_EQ(vd::rhof_old.size(), vd::nunk);
         EXPECT_DOUBLE_EQ(vd::tensn, 0.07);
     }},
};

// Has no members of its own, because all state lives in the child processes; TEST_P only needs a
// fixture that carries the parameter.
class Sections5to8 : public ::testing::TestWithParam<Case> {};

// One child builds the state and writes a.gen. A second child, starting without that state, reads
// it, checks it and writes b.gen from what it read. The parent itself only compares the files, so
// its own vr_data is not touched by the case.
TEST_P(Sections5to8, WrittenSectionsReadBackAndWriteTheSameFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    const Case& c = GetParam();
    ChildResult w = run_in_child([&] {
        c.before();
        c.state();
        write_sections("a.gen");
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    // A boundary condition file without conditions, put in place before the sections are read;
    // read_edited does the same.
    testing::writebcfileforprefix("a", testing::BcFile{});
    // The reader runs in a child of its own too, so that it starts from the initial model state;
    // the child's failed expectations are reported on its standard output.
    ChildResult r = run_in_child([&] {
        c.before();
        // An EXPECT, so that the checks of the case still run and report after a misplaced marker.
        EXPECT_EQ(read_sections("a.gen"), marker);
        c.check();
        write_sections("b.gen");
        // Failures recorded in the child do not reach the parent's test result, so the exit status
        // has to carry them. The 3 tells them apart from the 1 of an input error, and _Exit leaves
        // at once without running exit handlers.
        if (::testing::Test::HasFailure()) std::_Exit(3);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    // Catches an item that is read wrongly but that no check looks at. An item left out in both
    // directions would leave the files equal, which is why the checks of each case are needed too.
    EXPECT_EQ(slurp("a.gen"), slurp("b.gen"));
}

INSTANTIATE_TEST_SUITE_P(Combinations, Sections5to8, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Runs the reader on the sections written for case c after edit changed their records.
ChildResult read_edited(const Case& c, const std::function<void(std::vector<std::string>&)>& edit) {
    ChildResult w = run_in_child([&] {
        c.before();
        c.state();
        write_sections("a.gen");
    });
    // An EXPECT, because an ASSERT returns without a value and this function has to return a
    // result.
    EXPECT_TRUE(w.exited && w.status == 0) << w.err;
    std::vector<std::string> recs = testing::read_records("a.gen");
    // A FAIL inside edit leaves only that function. The test is then marked as failed, but the
    // records are still written and the reader still runs on them.
    edit(recs);
    testing::write_records("a.gen", recs);
    testing::writebcfileforprefix("a", testing::BcFile{});
    // The result is handed back unchecked, since the callers expect this run to fail. Only before
    // runs here: the state has to come from the edited file.
    return run_in_child([&] {
        c.before();
        read_sections("a.gen");
    });
}

TEST(Sections5to8Failures, TruncatedRecordStopsNamingTheFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    // The air-temperature series record (the last of 48 bytes, after the stress-load record of
    // the same length) loses its last value.
    ChildResult r = read_edited(cases[6], [](std::vector<std::string>& recs) {
        for (auto s = recs.rbegin(); s != recs.rend(); ++s)
            if (s->size() == 6 * 8) {
                // Drops one real of six, leaving 40 bytes where the reader asks for 48; the
                // expected message names both numbers.
                s->resize(5 * 8);
                return;
            }
        FAIL() << "no series record";
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Short record on unit"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("file 'a.gen'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the record holds 40 bytes, 48 requested"), std::string::npos) << r.err;
}

TEST(Sections5to8Failures, FileEndingInsideASectionStops) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    // Half the records are kept whole, so the file ends between two records, not inside one. Where
    // that falls depends on the case, so only the name of the file is expected in the message.
    ChildResult r =
        read_edited(cases[4], [](std::vector<std::string>& recs) { recs.resize(recs.size() / 2); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a.gen"), std::string::npos) << r.err;
}

// Counts beyond the capacity of their arrays and numbers that would index outside them are
// refused instead of being read past the arrays.
TEST(Sections5to8Failures, CountsAndIndicesOutsideTheirArraysAreInputErrors) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    struct Bad {
        // Position in the table of cases above, counted from 0.
        int c;
        // The record of these i4 items, the nth of that content, gets the items of to.
        std::vector<std::int32_t> from, to;
        // Counts from 0 among records with exactly the bytes of from, so 2 means the third. Any
        // record of the same content that is added earlier in the file shifts it; the expected
        // message then no longer fits, which shows that another record was hit.
        int nth;
        const char* message;
    };
    // Each new value breaks a limit that its case sets: 5 intervals where the table has 2, node 13
    // of 12, zone 5 of 4, 4 well nodes where max_nn_obsw is 3, and 3 panels where the zones have
    // at most 2.
    const Bad bads[] = {
        {1, {2}, {5}, 2, "Intervals of specified-head flag node 1 is 5, outside 0..2"},
        {1, {4}, {13}, 0, "Node of stress variation entry 1 is 13, outside 1..12"},
        {2, {2, 3}, {2, 5}, 0, "ET zone of element 2 is 5, outside 1..4"},
        {4, {3}, {4}, 1, "Nodes of observation well 1 is 4, outside 0..3"},
        {4, {2}, {3}, 12, "Panels of time-dependent conductivity zone 1 is 3, outside 0..2"},
    };
    for (const Bad& b : bads) {
        testing::TempDir dir;
        // The raw bytes of the integers, to be compared with whole records. A single 2 therefore
        // matches only a record of 4 bytes and never one that merely begins with a 2.
        const std::string from(reinterpret_cast<const char*>(b.from.data()), 4 * b.from.size());
        const std::string to(reinterpret_cast<const char*>(b.to.data()), 4 * b.to.size());
        ChildResult r = read_edited(cases[b.c], [&](std::vector<std::string>& recs) {
            // Goes up only when a record matches, because the right side of the condition below is
            // evaluated only then.
            int seen = 0;
            for (auto& s : recs)
                if (s == from && seen++ == b.nth) {
                    s = to;
                    return;
                }
            FAIL() << b.message;
        });
        EXPECT_EQ(r.status, 1) << b.message;
        EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos)
            << b.message << "\n"
            << r.err;
        EXPECT_NE(r.err.find(std::string(b.message) + ", in file a.gen"), std::string::npos) << r.err;
    }
}

}  // namespace

namespace sectionstates {
// The functions above have internal linkage, so this wrapper is what other test files can call.
// The leading ::tnw:: is needed: the names are the same, and an unqualified call would find this
// function again and recurse without end.
void silica_heat_atmosphere() {
    ::tnw::silica_heat_atmosphere();
}
// Like et_zones itself, needs the mesh and the table capacities first, and leaves the
// evapotranspiration switch to the caller.
void evapotranspiration_zones() {
    ::tnw::et_zones();
}
// Fits only the state that evapotranspiration_zones sets. Its failures are recorded in the process
// that calls it, so a caller in a child has to pass them on, as the round-trip test does with its
// exit status.
void check_evapotranspiration_zones() {
    ::tnw::check_et_zones();
}
}  // namespace sectionstates

}  // namespace tnw
