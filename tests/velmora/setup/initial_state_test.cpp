// The steps of the initial-state builder on a 2 x 2 x 2 block: node flags, coupling tables,
// elevations and output counters, initial heads from each source, seepage activity and the
// saturations of a saturated model, temperature, silica and heat capacity, the uniform head, and
// the link and influence-coefficient arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "meshfixture.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/initialize_arrays.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/coupling_tables.h"
#include "velmora/setup/initial_heads.h"
#include "velmora/setup/initial_saturations.h"
#include "velmora/setup/initial_thermal_state.h"
#include "velmora/setup/node_flags.h"
#include "velmora/setup/transport_link_arrays.h"
#include "velmora/setup/uniform_head_state.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace bd = bc_data;
using testing::grid_node;

// Two elements in each direction give 3 x 3 x 3 = 27 nodes and 8 elements. Nodes run along x
// first, then y, then z, so node 1 + i + 3j + 9k sits at (i, j, k): 5 is the middle of the bottom
// sheet, 14 the centre of the block and 27 the far top corner. The expected node numbers in the
// tests below depend on this layout.
const testing::Grid grid{2, 2, 2, 1.0, 1.0, 1.0};

// The block with nunk = nn + extra unknowns, every element active, nspecies species.
void block(int extra = 0, int nspecies = 1) {
    // What the set-up reads or decides on, as before a model is read.
    for (bool* p : {&vd::apply_cnoise,
                    &vd::channelsexist,
                    &vd::density,
                    &vd::do_primary_variable_switching,
                    &vd::dobdlinktrans,
                    &vd::dual_continuum,
                    &vd::existbc_fluxnodaloutlet,
                    &vd::existbc_seepage,
                    &vd::existbc_seepagenode,
                    &vd::finite_diff,
                    &vd::fluid_pressure,
                    &vd::fractures,
                    &vd::hydhead,
                    &vd::impmat,
                    &vd::initial_density_equilibrium,
                    &vd::initial_press_from_head,
                    &vd::initial_psi_from_head,
                    &vd::initial_silica_equilibrium,
                    &vd::krestar,
                    &vd::kxterms,
                    &vd::olf_wall,
                    &vd::overland_flow,
                    &vd::saturated,
                    &vd::temperature_profile,
                    &vd::tetra,
                    &vd::tetramesh,
                    &vd::tilesexist,
                    &vd::transport,
                    &vd::use_background_temperature,
                    &vd::wellsexist,
                    &vd::writeinflcoeff,
                    &vd::yvert})
        *p = false;
    // These three start true, unlike the switches above. A test that needs varying material has to
    // clear constant_material after calling block(), because a value set earlier is overwritten
    // here.
    for (bool* p : {&vd::all_activenodes, &vd::constant_material, &vd::constant_rhoc_b}) *p = true;
    for (double* p :
         {&vd::background_temperature, &vd::c_l, &vd::cmax, &vd::conversion, &vd::ds_max, &vd::gamdens,
          &vd::grav, &vd::init_qz_percent, &vd::init_surf_area, &vd::init_surf_areaf, &vd::inithead,
          &vd::min_depth, &vd::rho, &vd::rho_target, &vd::sim_time})
        *p = 0.0;
    // With the matching start indices set to 0 below, an end of -1 makes each unknown range empty,
    // so a loop from start to end does nothing until a test gives the domain its own unknowns.
    for (int* p : {&vd::chanendnunk, &vd::dual_e, &vd::frac_e, &vd::olf_e, &vd::tileendnunk,
                   &vd::wallnodeendpm, &vd::wellendnunk})
        *p = -1;
    // The model data is global and outlives each test, so counters, schemes and species positions
    // left by an earlier test are cleared here. This has to come before block_grid, since nn and
    // ne are in the list and would otherwise be wiped after the grid had set them.
    for (int* p : {&vd::chancplscheme,
                   &vd::chanstartnunk,
                   &vd::chanvelext,
                   &vd::dual_s,
                   &vd::frac_s,
                   &vd::frac_scheme,
                   &vd::fracnln,
                   &vd::ilst,
                   &vd::ipbccsv,
                   &vd::ipchangeap,
                   &vd::ipchangek,
                   &vd::ipchangep,
                   &vd::ipcompaction,
                   &vd::ipcond,
                   &vd::ipdarcy,
                   &vd::ipdarcyd,
                   &vd::ipdens,
                   &vd::ipdepth2gwt,
                   &vd::ipdepthc,
                   &vd::ipdeptho,
                   &vd::ipet,
                   &vd::ipexchec,
                   &vd::ipexchef,
                   &vd::ipexcheo,
                   &vd::ipexchet,
                   &vd::ipexchew,
                   &vd::ipflowolf,
                   &vd::ipfrictiono,
                   &vd::ipfvel,
                   &vd::iphead,
                   &vd::ipheadc,
                   &vd::ipheadd,
                   &vd::ipheadf,
                   &vd::ipheado,
                   &vd::ipheadt,
                   &vd::ipheadw,
                   &vd::iphmc,
                   &vd::ipicesat,
                   &vd::ipinflcoeffpm,
                   &vd::ipkrw_elem,
                   &vd::ipmaxdepthc,
                   &vd::ipmaxdeptho,
                   &vd::ipmineface,
                   &vd::ipnewt,
                   &vd::ipnewtcum,
                   &vd::ipovel,
                   &vd::ipperm,
                   &vd::ipphead,
                   &vd::ippheadd,
                   &vd::ippheadf,
                   &vd::ippheadt,
                   &vd::ippheadw,
                   &vd::ippor,
                   &vd::iprainsnow,
                   &vd::ipreac,
                   &vd::ipsat,
                   &vd::ipsatd,
                   &vd::ipsatf,
                   &vd::ipsw_elem,
                   &vd::iptemppm,
                   &vd::iptopo,
                   &vd::iptrav,
                   &vd::iptvk,
                   &vd::iptvpor,
                   &vd::iptvstor,
                   &vd::ipvel,
                   &vd::ipveld,
                   &vd::ipvwaterolf,
                   &vd::ipvwaterpm,
                   &vd::ipvwc,
                   &vd::ipvwcd,
                   &vd::ipwage,
                   &vd::ipwall,
                   &vd::ipwallk,
                   &vd::ipz,
                   &vd::ipzonepm,
                   &vd::irelconc,
                   &vd::isilica,
                   &vd::ismfraction,
                   &vd::itemperature,
                   &vd::nbdlink,
                   &vd::ne,
                   &vd::netet,
                   &vd::nfe,
                   &vd::nlnj,
                   &vd::nn,
                   &vd::nolfe,
                   &vd::nspeciesmob,
                   &vd::nsptot,
                   &vd::nunk,
                   &vd::nzones_prop,
                   &vd::olf_s,
                   &vd::olf_scheme,
                   &vd::pm_e,
                   &vd::pm_s,
                   &vd::re_ipconc,
                   &vd::re_iphead,
                   &vd::restart_sim,
                   &vd::status,
                   &vd::tilecplscheme,
                   &vd::tilestartnunk,
                   &vd::tilevelext,
                   &vd::wallnodestartpm,
                   &vd::wellcplscheme,
                   &vd::wellne,
                   &vd::wellstartnunk,
                   &vd::wellvelext})
        *p = 0;
    vd::processing_3d = 1;
    vd::nln = 8;
    // Links built by an earlier test would otherwise still be present when the next one counts its
    // own.
    vd::bdlink.deallocate();
    testing::block_grid(grid);
    // The porous medium takes unknowns 1 to 27 and the extra ones follow from 28 on. The arrays
    // below are sized from nunk, so it must be final before they are allocated.
    vd::nunk = vd::nn + extra;
    vd::pm_s = 1, vd::pm_e = vd::nn;
    for (rt::Array<std::uint8_t>* a : {&vd::fracnode, &vd::wellnode, &vd::inactnode}) a->allocate(vd::nunk);
    vd::inactive.allocate(vd::ne);
    vd::elev.allocate(vd::nn);
    vd::hold.allocate(vd::nunk);
    vd::hnew.allocate(vd::nunk);
    vd::nsptot = vd::nspeciesmob = nspecies;
    // Concentrations lie species after species: unknown i of species s is at (s - 1) * nunk + i.
    // With block(2, 2), nunk is 29 and the second species starts at entry 30.
    vd::cold.allocate(static_cast<std::int64_t>(vd::nunk) * nspecies);
    vd::cnew.allocate(static_cast<std::int64_t>(vd::nunk) * nspecies);
    // A start above the end is an empty range, so there are no wall nodes unless a test sets both
    // values again.
    vd::wallnodestartpm = 1, vd::wallnodeendpm = 0;
    vd::frac_scheme = vd::wellcplscheme = 0;
}

// An overland block olf_s.. of one unknown per listed porous-medium node.
void overland_block(int first, const std::vector<int>& pm_nodes, int scheme) {
    vd::overland_flow = true;
    vd::olf_scheme = scheme;
    vd::nnolf = static_cast<int>(pm_nodes.size());
    vd::olf_s = first, vd::olf_e = first + vd::nnolf - 1;
    // The two tables use different numbering. link_olf2pm is indexed by the position within the
    // overland block, while link_pm2olf returns a number in the whole unknown range. With first =
    // 28 and nodes {19, 20}, link_olf2pm(2) is 20 and link_pm2olf(20) is 29. block() must have run
    // before, because nn sizes the first table.
    vd::link_pm2olf.allocate(vd::nn);
    vd::link_olf2pm.allocate(vd::nnolf);
    for (int k = 1; k <= vd::nnolf; ++k) {
        vd::link_olf2pm(k) = pm_nodes[k - 1];
        vd::link_pm2olf(pm_nodes[k - 1]) = first + k - 1;
    }
}

// The order matters. Seeding the matrix leaves out nodes already flagged as fracture nodes, so the
// marking steps come first, and set_all_activenodes sums up what mark_inactive_nodes has found.
void run_flags() {
    mark_fracture_nodes();
    mark_well_nodes();
    mark_overland_nodes();
    seed_impermeable_matrix();
    mark_inactive_nodes();
    set_all_activenodes();
}

// Lists the flagged indices in ascending order, counting from 1 as the model arrays do, so the
// expected lists in the tests must be sorted as well.
std::vector<int> marked(const rt::Array<std::uint8_t>& a) {
    std::vector<int> v;
    for (int i = 1; i <= static_cast<int>(a.ubound()); ++i)
        if (a(i)) v.push_back(i);
    return v;
}

std::vector<int> marked_int(const rt::Array<int>& a) {
    std::vector<int> v;
    for (int i = 1; i <= static_cast<int>(a.ubound()); ++i)
        if (a(i) != 0) v.push_back(i);
    return v;
}

// Each case builds a fresh block, runs the full flag sequence and compares all three flag arrays,
// so a flag set in the wrong array shows up as well as a missing one. The top nodes are listed
// around a quad, not in ascending order: 19, 20, 23, 22.
TEST(NodeFlags, FracturesOverlandWellsAndInactiveParts) {
    const int top[4] = {grid_node(grid, 0, 0, 2), grid_node(grid, 1, 0, 2), grid_node(grid, 1, 1, 2),
                        grid_node(grid, 0, 1, 2)};
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<int> fracnode, wellnode, inactnode;
        bool all_active;
    };
    const std::vector<Case> cases = {
        {"one inactive element: the corner only it touches",
         [] {
             block();
             // Node 27 belongs to element 8 alone. The other nodes of that element are shared with
             // active neighbours and therefore stay active.
             vd::inactive(8) = true;
         },
         {},
         {},
         {27},
         false},
        {"fracture element",
         [] {
             block();
             vd::fractures = true, vd::nfe = 1, vd::fracnln = 4;
             vd::inf.allocate(4, 1);
             // A 0 in the fourth place marks a triangle in a table four nodes wide. It is no node
             // and must not be used as an index into the flags.
             vd::inf(1, 1) = 1, vd::inf(2, 1) = 2, vd::inf(3, 1) = 5, vd::inf(4, 1) = 0;
         },
         {1, 2, 5},
         {},
         {},
         true},
        {"overland nodes sharing the porous-medium unknowns",
         [top] {
             block();
             // With scheme 0 the overland nodes have no unknowns of their own, so the flags are
             // expected at the porous-medium numbers 19, 20, 22 and 23 and not at the 1 to 4 that
             // link_pm2olf holds here.
             overland_block(1, {top[0], top[1], top[2], top[3]}, 0);
             vd::nolfe = 1;
             vd::inolf.allocate(4, 1);
             for (int j = 1; j <= 4; ++j) vd::inolf(j, 1) = top[j - 1];
         },
         {19, 20, 22, 23},
         {},
         {},
         true},
        {"overland unknowns of their own: a triangle first, then a quad whose fourth node only it has",
         [top] {
             block(4);
             // Scheme 1 gives the overland nodes unknowns 28 to 31, which is why the block is
             // built with four extra ones. The flags move there and the porous-medium nodes below
             // stay unflagged.
             overland_block(28, {top[0], top[1], top[2], top[3]}, 1);
             vd::nolfe = 2;
             vd::inolf.allocate(4, 2);
             // The triangle covers 19, 20 and 23, so node 22, unknown 31, is reached through the
             // quad alone. A loop that stopped at the first 0 for the whole table, or kept the
             // triangle's node count for the next element, would miss it.
             vd::inolf(1, 1) = top[0], vd::inolf(2, 1) = top[1], vd::inolf(3, 1) = top[2],
                          vd::inolf(4, 1) = 0;
             for (int j = 1; j <= 4; ++j) vd::inolf(j, 2) = top[j - 1];
             vd::inactive_olfe.allocate(2);
         },
         {28, 29, 30, 31},
         {},
         {},
         true},
        {"overland quad switched off leaves its own node inactive",
         [top] {
             block(4);
             overland_block(28, {top[0], top[1], top[2], top[3]}, 1);
             vd::nolfe = 2;
             vd::inolf.allocate(4, 2);
             vd::inolf(1, 1) = top[0], vd::inolf(2, 1) = top[1], vd::inolf(3, 1) = top[2],
                          vd::inolf(4, 1) = 0;
             for (int j = 1; j <= 4; ++j) vd::inolf(j, 2) = top[j - 1];
             vd::inactive_olfe.allocate(2);
             // Unknowns 28 to 30 stay active through the triangle, while 31 has no other overland
             // element. It still carries its fracnode flag: the kind of a node and its activity
             // are decided separately. Porous-medium node 22 stays active through its own
             // elements.
             vd::inactive_olfe(2) = true;
         },
         {28, 29, 30, 31},
         {},
         {31},
         false},
        {"well element sharing the porous-medium unknowns",
         [] {
             block();
             // Coupling scheme 2 lets the well use the unknowns of nodes 1 and 10, one above the
             // other, so the flags appear at those numbers. The next case has scheme 1 and expects
             // them at the linked unknowns.
             vd::wellsexist = true, vd::wellne = 1, vd::wellcplscheme = 2;
             vd::wellin.allocate(2, 1);
             vd::wellin(1, 1) = 1, vd::wellin(2, 1) = 10;
         },
         {},
         {1, 10},
         {},
         true},
        // The porous-medium nodes under a domain of its own unknowns are matrix nodes: the
        // impermeable-matrix mode holds them.
        {"well element with unknowns of its own",
         [] {
             block(2);
             vd::wellsexist = true, vd::wellne = 1, vd::wellcplscheme = 1;
             vd::wellstartnunk = 28, vd::wellendnunk = 29;
             vd::wellin.allocate(2, 1);
             vd::wellin(1, 1) = 1, vd::wellin(2, 1) = 10;
             vd::pmwelllink.allocate(vd::nn);
             vd::pmwelllink(1) = 28, vd::pmwelllink(10) = 29;
         },
         {},
         {28, 29},
         {},
         true},
        {"fracture element with unknowns of its own",
         [] {
             block(3);
             // As for the well above, scheme 1 moves the flags from nodes 1, 2 and 5 to the
             // unknowns that link_pm2frac gives them, 28 to 30.
             vd::fractures = true, vd::frac_scheme = 1, vd::nfe = 1, vd::fracnln = 3;
             vd::frac_s = 28, vd::frac_e = 30;
             vd::inf.allocate(3, 1);
             vd::inf(1, 1) = 1, vd::inf(2, 1) = 2, vd::inf(3, 1) = 5;
             vd::link_pm2frac.allocate(vd::nn);
             vd::link_pm2frac(1) = 28, vd::link_pm2frac(2) = 29, vd::link_pm2frac(5) = 30;
         },
         {28, 29, 30},
         {},
         {},
         true},
        {"dual continuum with one element without a dual zone",
         [] {
             block(27);
             vd::dual_continuum = true;
             vd::link_pm2d.allocate(vd::nn);
             // Each porous-medium node n has its dual partner at 27 + n. Element 1 is the only one
             // that touches node 1, so once it has no dual zone partner 28 has no element left and
             // becomes inactive; partners of its other nodes are kept by neighbouring elements.
             for (int n = 1; n <= vd::nn; ++n) vd::link_pm2d(n) = vd::nn + n;
             vd::iprop_dual.allocate(vd::ne);
             vd::iprop_dual.fill(1);
             vd::iprop_dual(1) = 0;
         },
         {},
         {},
         {28},
         false},
    };
    for (const Case& c : cases) {
        c.set();
        run_flags();
        EXPECT_EQ(marked(vd::fracnode), c.fracnode) << c.name;
        EXPECT_EQ(marked(vd::wellnode), c.wellnode) << c.name;
        EXPECT_EQ(marked(vd::inactnode), c.inactnode) << c.name;
        EXPECT_EQ(vd::all_activenodes, c.all_active) << c.name;
        // Clears the switches the case has set, so that neither the next case nor a later test
        // that skips block() inherits them.
        testing::reset_switches();
    }
}

TEST(NodeFlags, ImpermeableMatrixSeedsTheMobileSpeciesOfTheMatrixNodes) {
    block(0, 2);
    // block() makes every species mobile, so this has to follow it. With one mobile species out of
    // two, only the first 27 entries of cold may change; entries 28 to 54 belong to the other
    // species.
    vd::nspeciesmob = 1;
    vd::impmat = true;
    vd::cold.fill(5.0);
    vd::fractures = true, vd::nfe = 1, vd::fracnln = 3;
    vd::inf.allocate(3, 1);
    vd::inf(1, 1) = 1, vd::inf(2, 1) = 2, vd::inf(3, 1) = 5;
    run_flags();
    for (int i = 1; i <= vd::nn; ++i) {
        // Nodes 1, 2 and 5 form the fracture triangle and keep 5.0, while the remaining matrix
        // nodes get the small seed 0.001. The check on the second species covers both kinds of
        // node.
        const bool frac = i == 1 || i == 2 || i == 5;
        EXPECT_EQ(vd::cold(i), frac ? 5.0 : 0.001) << i;
        EXPECT_EQ(vd::cold(vd::nunk + i), 5.0) << i;
    }
}

// With finite differences a row of jloop holds a node itself and its neighbours along element
// edges, in ascending order with zeros behind; otherwise it holds every node of the element. Node
// 1 of a brick thus has 1, 2, 4 and 5.
TEST(CouplingTables, RowsAndNodePairsForEachSchemeAndElement) {
    const std::vector<int> block_row1 = {1, 2, 4, 5, 0, 0, 0, 0}, prism_row4 = {1, 4, 5, 6, 0, 0, 0, 0};
    struct Case {
        int nln;
        bool finite_diff, tetra;
        int nlnj, row;
        std::vector<int> jloop_row;
        int pairs;
    };
    // The last column counts each pair once. A brick has 8 * 3 / 2 = 12 edges but 8 * 7 / 2 = 28
    // node pairs, and a prism 6 * 3 / 2 = 9 against 6 * 5 / 2 = 15. A brick treated as tetrahedra
    // has rows of four and 4 * 3 / 2 = 6 pairs. Four-node elements with finite differences leave
    // the table empty, yet nlnj is still 4.
    const Case cases[] = {
        {8, true, false, 4, 1, block_row1, 12},
        {8, false, false, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 28},
        {8, false, true, 4, 8, {1, 2, 3, 4, 0, 0, 0, 0}, 6},
        {6, true, false, 4, 4, prism_row4, 9},
        {6, false, false, 6, 6, {1, 2, 3, 4, 5, 6, 0, 0}, 15},
        {4, false, false, 4, 2, {1, 2, 3, 4, 0, 0, 0, 0}, 6},
        {4, true, false, 4, 1, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The -1 is a value that no case expects, so a call that fails to set nlnj cannot pass on
        // the result of the case before.
        vd::nln = c.nln, vd::finite_diff = c.finite_diff, vd::tetra = c.tetra, vd::nlnj = -1;
        coupling_tables();
        EXPECT_EQ(vd::nlnj, c.nlnj) << c.nln << c.finite_diff << c.tetra;
        std::vector<int> row;
        for (int k = 1; k <= 8; ++k) row.push_back(vd::jloop(c.row, k));
        EXPECT_EQ(row, c.jloop_row) << c.nln << c.finite_diff << c.tetra;
        EXPECT_EQ(element_node_pairs(), c.pairs) << c.nln << c.finite_diff << c.tetra;
    }
    // Without 3-D elements the table is empty and the row length stays.
    vd::nln = 0, vd::nlnj = 5;
    coupling_tables();
    EXPECT_EQ(vd::nlnj, 5);
    EXPECT_EQ(vd::jloop(1, 1), 0);
    // The three direction tables must hold their entries even though there is no 3-D element and
    // jloop is empty.
    EXPECT_EQ(vd::iconxy(1, 1), 3);
    EXPECT_EQ(vd::iconxz(8, 3), 5);
    EXPECT_EQ(vd::iconyz(5, 2), 4);
}

TEST(InitialHeads, ElevationsFromZOrY) {
    block();
    set_elevations();
    EXPECT_EQ(vd::elev(27), 2.0);
    // Node 4 lies at y = 1 and z = 0 and so tells the two sources apart. Node 27 is at 2 in both
    // directions and gives the same elevation either way.
    EXPECT_EQ(vd::elev(4), 0.0);
    vd::yvert = true;
    set_elevations();
    EXPECT_EQ(vd::elev(4), 1.0);
    EXPECT_EQ(vd::elev(27), 2.0);
}

TEST(OutputCounters, StartAtZeroOrAtTheSavedCountersOfARestart) {
    vd::iphead = vd::ipbccsv = vd::ipwage = 9;
    // Saved counters are present, but restart_sim is 1, so they must be ignored and the leftover
    // 9s become 0. The concentration counters are not allocated at this point, and the call has to
    // cope with that without allocating them.
    vd::restart_sim = 1, vd::re_iphead = 7, vd::re_ipconc = 3;
    set_output_counters();
    EXPECT_EQ(vd::iphead, 0);
    EXPECT_EQ(vd::ipwage, 0);
    EXPECT_EQ(vd::ipbccsv, 0);
    EXPECT_FALSE(vd::ipconc.allocated());

    // At 2 the saved counters take effect. The general counters continue from re_iphead, 7, while
    // each entry of ipconc and ipchem continues from re_ipconc, 3.
    vd::restart_sim = 2;
    vd::ipconc.allocate(2);
    vd::ipchem.allocate(3);
    set_output_counters();
    EXPECT_EQ(vd::iphead, 7);
    EXPECT_EQ(vd::ipinflcoeffpm, 7);
    EXPECT_EQ(vd::ipbccsv, 7);
    EXPECT_EQ(vd::ipconc(2), 3);
    EXPECT_EQ(vd::ipchem(3), 3);
}

// Porous medium 1..27 and one or two unknowns of every other block, each paired with a
// porous-medium node; hold(u) = 100 + u, the second overland unknown below its ground.
void all_blocks() {
    // The eight extra unknowns are 28 wall, 29 dual, 30 and 31 overland, 32 fracture, 33 channel,
    // 34 well and 35 tile. Each domain gets its own range and a link back to the porous-medium
    // node that supplies its elevation; a changed range has to be matched in the datum list of the
    // test that follows.
    block(8);
    set_elevations();
    vd::cutoffwallpm = true;
    vd::wallnodestartpm = vd::wallnodeendpm = 28;
    vd::linkwallnodepm = {5};
    vd::dual_continuum = true;
    vd::dual_s = vd::dual_e = 29;
    vd::link_d2pm = {6};
    overland_block(30, {19, 20}, 1);
    vd::fractures = true, vd::frac_scheme = 1;
    vd::frac_s = vd::frac_e = 32;
    vd::link_frac2pm = {7};
    vd::chancplscheme = 1, vd::chanstartnunk = vd::chanendnunk = 33;
    vd::chanpmlink = {8};
    vd::wellcplscheme = 1, vd::wellstartnunk = vd::wellendnunk = 34;
    vd::wellpmlink = {9};
    vd::tilecplscheme = 1, vd::tilestartnunk = vd::tileendnunk = 35;
    vd::tilepmlink = {10};
    vd::min_depth = 0.01;
    for (int u = 1; u <= vd::nunk; ++u) vd::hold(u) = 100.0 + u;
    // Unknown 31 is paired with node 20 at elevation 2, so converting its head of 1 gives -1. An
    // overland depth may not fall below min_depth, and the result is therefore 0.01.
    vd::hold(31) = 1.0;
}

TEST(InitialHeads, EachSourceOfTheInitialHeads) {
    struct Case {
        const char* name;
        bool hydhead, krestar, saturated;
        int restart_sim;
        bool converted, listed;
    };
    // Heads from a flow restart file are converted even for a saturated model, and only then is
    // the listing line written. Heads given through hydhead are converted only for an unsaturated
    // model, because a saturated one solves for the hydraulic head itself. With restart_sim at 2
    // nothing is converted, although hydhead is on.
    const Case cases[] = {
        {"hydraulic heads of an unsaturated model", true, false, false, 0, true, false},
        {"flow restart file", false, true, false, 0, true, true},
        {"flow restart file of a saturated model", false, true, true, 1, true, true},
        {"saturated with hydraulic heads", true, false, true, 0, false, false},
        {"pressure heads as given", false, false, false, 0, false, false},
        {"a restarted run", true, false, false, 2, false, false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        // Each case runs in a child process, so its open unit and changed model data never reach
        // the next case. The temporary directory belongs to the parent, which reads the listing
        // after the child has ended.
        testing::ChildResult r = testing::run_in_child([&c] {
            all_blocks();
            vd::hydhead = c.hydhead, vd::krestar = c.krestar, vd::saturated = c.saturated;
            vd::restart_sim = c.restart_sim;
            vd::ilst = 1200;
            ASSERT_EQ(rt::open(vd::ilst, "run.lst"), 0);
            convert_initial_heads();
            copy_initial_heads();
            // Entry u - 28 is the porous-medium node under unknown u. Unknown 27 becomes 127 - 2 =
            // 125, unknown 28 is measured from node 5 at elevation 0 and stays 128, and unknown 30
            // becomes 130 - 2 = 128. These values are whole numbers, so exact comparison is sound.
            const int datum[] = {5, 6, 19, 20, 7, 8, 9, 10};
            for (int u = 1; u <= vd::nunk; ++u) {
                double expect = u == 31 ? 1.0 : 100.0 + u;
                if (c.converted) {
                    expect -= u <= 27 ? vd::z(u) : vd::z(datum[u - 28]);
                    if (u == 31) expect = 0.01;
                }
                ASSERT_EQ(vd::hold(u), expect) << u;
                ASSERT_EQ(vd::hnew(u), vd::hold(u)) << u;
            }
        });
        ASSERT_TRUE(r.exited && r.status == 0) << c.name << r.err;
        const std::string line =
            " Initial hydraulic heads are converted to pressure heads according to hydhead flag\n";
        EXPECT_EQ(dir.read("run.lst"), c.listed ? line : "") << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(UniformHead, PressuresAndPressureHeadsBelowOneHead) {
    block();
    vd::inithead = 5.0, vd::rho = 1000.0, vd::grav = 9.8, vd::gamdens = 0.025, vd::cmax = 2.0;
    vd::initial_press_from_head = true;
    initial_state_from_uniform_head();
    // The pressure is the head above the node times rho times grav: node 1 at elevation 0 has the
    // full 5 above it, node 27 at elevation 2 only 3.
    EXPECT_DOUBLE_EQ(vd::hold(1), 5.0 * 1000.0 * 9.8);
    EXPECT_DOUBLE_EQ(vd::hold(27), 3.0 * 1000.0 * 9.8);

    // Density now scales the pressure by 1 + gamdens * c / cmax. The concentration equals cmax, so
    // the factor is 1 + 0.025 * 2 / 2 = 1.025.
    vd::density = true, vd::irelconc = 1;
    vd::cold.fill(2.0);
    initial_state_from_uniform_head();
    EXPECT_DOUBLE_EQ(vd::hold(27), 3.0 * (1000.0 * 9.8) * 1.025);

    // The pressure switch and density are still on. The pressure-head switch takes precedence, and
    // the result is the plain difference of head and elevation, 5 - 0 and 5 - 2.
    vd::initial_psi_from_head = true;
    initial_state_from_uniform_head();
    EXPECT_EQ(vd::hold(1), 5.0);
    EXPECT_EQ(vd::hold(27), 3.0);
}

TEST(UniformHead, FluidPressureFromTheUpdatedFluidDensity) {
    testing::ChildResult r = testing::run_in_child([] {
        block();
        vd::inithead = 5.0, vd::rho = 1000.0, vd::grav = 9.8;
        // With fluid_pressure on, the pressure must come from the fluid density that the call
        // computes and not from rho. Using rho would give 29400, about 86 more than expected and
        // far outside the tolerance. The child process lets the test capture the progress text on
        // standard output.
        vd::initial_press_from_head = vd::density = vd::fluid_pressure = vd::const_visc = true;
        vd::rhof.allocate(vd::nunk);
        vd::rhof_old.allocate(vd::nunk);
        vd::affects_fluid_props.allocate(1);
        initial_state_from_uniform_head();
        ASSERT_NEAR(vd::hold(27), 3.0 * 9.8 * 997.075118, 1e-5);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.out, "  \n     Updating fluid properties...\n");
}

// Condition 1 of type `type` over nodes 14 and 27 with panels at times 0, 1, 2 holding the values
// v1 and v2 and the no-data value -999.
void seepage_condition(int type, double v1, double v2) {
    // Replaces the whole boundary-condition set with one condition, so a test can call this again
    // to switch type or values without clearing anything first.
    bd::nbc = 1;
    bd::bc_type = {type};
    bd::bc_domain = {1};
    bd::bc_npanel = {3};
    bd::bc_input_type = {1};
    bd::bc_interpolate = {0};
    bd::bc_uniform_cv_weight = {0};
    bd::bc_scaling_factor = {1.0};
    bd::bc_tvscalefactor.allocate(1);
    bd::bc_scaling_rname = {"none"};
    bd::bc_nodata_val = {-999.0};
    // Times and values are indexed by panel first and condition second. A panel's value holds from
    // its time to the next one: v1 from 0 to 1 and v2 from 1 to 2.
    bd::bc_time.allocate(3, 1);
    bd::bc_val.allocate(3, 1);
    bd::bc_time(1, 1) = 0.0, bd::bc_time(2, 1) = 1.0, bd::bc_time(3, 1) = 2.0;
    bd::bc_val(1, 1) = v1, bd::bc_val(2, 1) = v2, bd::bc_val(3, 1) = 0.0;
    bd::bc_nodelist.allocate(1);
    bd::bc_nodelist(1).size = 2;
    // The size is stored apart from the node list, so both must be changed together.
    bd::bc_nodelist(1).node = {14, 27};
}

TEST(Seepage, InitialActivityOfBothConditionKinds) {
    block();
    set_elevations();
    vd::existbc_seepage = true;
    vd::sim_time = 0.5;
    seepage_condition(4, 1.0, 1.0);
    // A face node becomes active only with a pressure head above zero: 0.1 at node 27 is enough,
    // exactly 0 at node 14 is not.
    vd::hnew(14) = 0.0, vd::hnew(27) = 0.1;
    // Fluxes already there are kept.
    vd::qbc_seepage.allocate(vd::nunk);
    vd::qbc_seepage(3) = 4.5;
    initial_seepage_activity();
    EXPECT_EQ(marked(vd::seepage_nodeactive), std::vector<int>{27});
    EXPECT_EQ(vd::qbc_seepage(3), 4.5);

    // A no-data first panel marks nothing, even when a later panel covers the start time.
    vd::sim_time = 1.5;
    // Time 1.5 lies in the second panel, which still holds the valid value 1.0. The result must be
    // empty, which also shows that the mark on node 27 from the previous call has been cleared.
    bd::bc_val(1, 1) = -999.0;
    initial_seepage_activity();
    EXPECT_TRUE(marked(vd::seepage_nodeactive).empty());

    // Seepage node: a start time on a panel boundary visits both panels, either value can activate.
    vd::existbc_seepagenode = true;
    vd::hydhead = true;
    seepage_condition(16, 3.0, 1.5);
    vd::hnew(14) = 0.0, vd::hnew(27) = 0.0;
    // Hydraulic heads 1 at node 14 and 2 at node 27: only the second panel's 1.5 is exceeded.
    const std::vector<int> none, node27{27};
    // Time 0.5 sees only the value 3, which neither head exceeds. Time 1.5 sees only 1.5, which
    // the head of 2 at node 27 exceeds, while node 14 stays below with 1. Time 1.0 belongs to both
    // panels and gives the same result as 1.5.
    for (double t : {0.5, 1.0, 1.5}) {
        vd::sim_time = t;
        initial_seepagenode_activity();
        EXPECT_EQ(marked(vd::seepagenode_nodeactive), t == 0.5 ? none : node27) << t;
    }
    // The boundary time takes the first panel's value just as well.
    bd::bc_val(1, 1) = 1.5, bd::bc_val(2, 1) = 3.0;
    vd::sim_time = 1.0;
    initial_seepagenode_activity();
    EXPECT_EQ(marked(vd::seepagenode_nodeactive), node27);

    // Pressure-head values: 0 activates a node whose pressure head is positive.
    vd::hydhead = false;
    bd::bc_val(1, 1) = 0.0, bd::bc_val(2, 1) = 0.0;
    // Node 27 still has a pressure head of 0 from above, and the comparison is strict, so it does
    // not become active.
    vd::hnew(14) = 0.2;
    initial_seepagenode_activity();
    EXPECT_EQ(marked(vd::seepagenode_nodeactive), std::vector<int>{14});

    // In the head form hnew is the hydraulic head: a face node starts active where it lies above
    // the node (a positive pressure head), a seepage node where it lies above the value.
    vd::saturated = true;
    vd::hydhead = true;
    vd::sim_time = 0.5;
    // Node 14 is at elevation 1 and its head of 1.1 lies above it; node 27 is at elevation 2 and
    // its 1.9 does not reach it. Had these been read as pressure heads, both nodes would be
    // active.
    vd::hnew(14) = 1.1, vd::hnew(27) = 1.9;
    seepage_condition(4, 1.0, 1.0);
    initial_seepage_activity();
    EXPECT_EQ(marked(vd::seepage_nodeactive), std::vector<int>{14});
    // Against a value of 1.5 the answer turns round: 1.1 at node 14 is too low and 1.9 at node 27
    // is high enough. The elevation must not be added to hnew again, or node 14 would reach 2.1
    // and start active too.
    seepage_condition(16, 1.5, 1.5);
    initial_seepagenode_activity();
    EXPECT_EQ(marked(vd::seepagenode_nodeactive), node27);
    // The switch is global, and tests that do not begin with block() would otherwise start with it
    // on.
    vd::saturated = false;
}

TEST(Saturations, SaturatedModelHoldsOneEverywhereWithoutASaturationRoutine) {
    block();
    vd::saturated = vd::dual_continuum = vd::fractures = true;
    for (rt::Array<double>* a : {&vd::satpm, &vd::satpm_old, &vd::satpm_nod, &vd::satpmd, &vd::satpmd_nod,
                                 &vd::satpmd_old, &vd::satpmd_nod_old, &vd::satfrac}) {
        a->allocate(5);
        // A start value other than 1 makes an array that the call skips show up in the loop below.
        // Both loops must list the same arrays.
        a->fill(0.3);
    }
    // These values differ from what block() sets and have to come through unchanged: the saturated
    // path neither switches the processing mode nor touches the largest saturation change.
    vd::processing_3d = 3, vd::ds_max = 7.0;
    // compute_sat and compute_satf would stop the run here.
    initial_saturations();
    for (rt::Array<double>* a : {&vd::satpm, &vd::satpm_old, &vd::satpm_nod, &vd::satpmd, &vd::satpmd_nod,
                                 &vd::satpmd_old, &vd::satpmd_nod_old, &vd::satfrac})
        for (double v : *a) EXPECT_EQ(v, 1.0);
    EXPECT_EQ(vd::processing_3d, 3);
    EXPECT_EQ(vd::ds_max, 7.0);
}

TEST(InitialThermalState, ProfileBackgroundSilicaAndProgressLines) {
    testing::TempDir dir;
    testing::ChildResult r = testing::run_in_child([] {
        block(2, 2);
        overland_block(28, {19, 20}, 1);
        // Temperature is species 1 and silica species 2. With nunk = 29, temperatures fill entries
        // 1 to 29 of cold and silica starts at 30.
        vd::itemperature = 1, vd::isilica = 2;
        vd::temperature_profile = vd::use_background_temperature = vd::initial_silica_equilibrium = true;
        vd::init_temperature.allocate(vd::nn);
        for (int i = 1; i <= vd::nn; ++i) vd::init_temperature(i) = i;
        vd::background_temperature = 25.0;
        vd::rho = 1000.0;
        vd::ilst = 1200;
        ASSERT_EQ(rt::open(vd::ilst, "run.lst"), 0);
        // The order of the calls matters: the silica concentration depends on the temperature,
        // which must be in place first. The profile is applied to all nodes and their overland
        // partners, then the background value of 25 replaces it in the porous medium alone. The
        // density step is called with its switch off and adds no line to the output.
        initial_temperature();
        initial_density_equilibrium();
        initial_silica_equilibrium();
        for (int i = 1; i <= vd::nn; ++i) ASSERT_EQ(vd::cold(i), 25.0) << i;
        // The overland unknowns keep the profile of their porous-medium nodes.
        ASSERT_EQ(vd::cold(28), 19.0);
        ASSERT_EQ(vd::cold(29), 20.0);
        // Silica at 25 deg C without salts: the quartz solubility.
        for (int i = 1; i <= vd::nn; ++i) ASSERT_NEAR(vd::cold(vd::nunk + i), 1.8252e-4, 5e-9) << i;
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    const std::string lines =
        "  \n     Assigning initial temperature...\n     Calculating initial silica equilibrium...\n";
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(dir.read("run.lst"), lines);
}

TEST(InitialThermalState, SwitchWithoutItsSpeciesIsAnInputError) {
    testing::ChildResult r = testing::run_in_child([] {
        block();
        vd::initial_density_equilibrium = true;
        // A species position of 0 means that the model has no such species. The switch asks for
        // one, so the call ends the process with status 1, which is why it runs in a child.
        vd::itemperature = 1, vd::ismfraction = 0;
        initial_density_equilibrium();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("The initial density equilibrium is on but the model has no salt mass fraction species."),
        std::string::npos)
        << r.err;
}

TEST(InitialThermalState, PorosityQuartzAndFractureAperturesOfTheSilicaSetUp) {
    block();
    vd::isilica = 1;
    for (rt::Array<double>* a :
         {&vd::nodal_por, &vd::nodal_por_old, &vd::init_nodal_por, &vd::qz_fraction, &vd::qz_fraction_old,
          &vd::other_fraction, &vd::nodal_surfarea, &vd::nodal_surfarea_old, &vd::nodal_ap, &vd::nodal_ap_old,
          &vd::init_nodal_ap, &vd::nodal_init_surf_areaf, &vd::nodal_surfareaf, &vd::nodal_surfareaf_old,
          &vd::qz_fractionf})
        a->allocate(vd::nn);
    for (rt::Array<double>* a : {&vd::el_por, &vd::el_kxx, &vd::el_kyy, &vd::el_kzz, &vd::init_el_kxx,
                                 &vd::init_el_kyy, &vd::init_el_kzz})
        a->allocate(vd::ne);
    // Porosities of 0.1 to 0.8 make the average at a node reveal which elements went into it. The
    // conductivities equal the element number, so a wrong entry in the saved initial copy would be
    // noticed.
    for (int e = 1; e <= vd::ne; ++e) vd::el_por(e) = 0.1 * e, vd::el_kxx(e) = e;
    vd::init_qz_percent = 0.6, vd::init_surf_area = 2.0;
    // Three fracture triangles around node 5; node 19 is an overland node flagged in fracnode.
    vd::fractures = true, vd::nfe = 3, vd::fracnln = 3;
    vd::inf.allocate(3, 3);
    // Node 5 is in all three triangles and node 1 only in the first, which separates an averaged
    // aperture from one that is simply copied. The triangles have equal areas.
    const int tri[3][3] = {{5, 1, 2}, {5, 2, 6}, {5, 6, 9}};
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j) vd::inf(j, k) = tri[k - 1][j - 1];
    vd::ap = {1e-3, 2e-3, 3e-3};
    vd::fracnode(19) = true;
    // Set after block(), which turns constant_material on.
    vd::constant_material = false, vd::omega = 0.5, vd::rho = 1000.0;
    silica_setup();

    // Node 5 lies in the four bottom elements.
    EXPECT_NEAR(vd::nodal_por(5), 0.25, 1e-15);
    // The centre node touches all eight elements: (0.1 + ... + 0.8) / 8 = 0.45. Node 5 averages
    // only the first four, which gives 0.25.
    EXPECT_NEAR(vd::nodal_por(14), 0.45, 1e-15);
    for (int i : {1, 5, 14}) {
        EXPECT_NEAR(vd::qz_fraction(i) + vd::other_fraction(i), 1.0 - vd::nodal_por(i), 1e-15) << i;
        EXPECT_EQ(vd::init_nodal_por(i), vd::nodal_por(i));
        EXPECT_EQ(vd::nodal_surfarea_old(i), 2.0);
    }
    // Quartz takes its share of the solid part: 0.6 * (1 - 0.25) = 0.45. The other minerals fill
    // the remaining 0.3, so that with the porosity the fractions add up to 1.
    EXPECT_NEAR(vd::qz_fraction(5), 0.6 * 0.75, 1e-15);
    EXPECT_EQ(vd::init_el_kxx(8), 8.0);
    // The mean of 1, 2 and 3 mm is 2 mm. The fracture surface area then follows as 2 * omega /
    // (rho * aperture) = 2 * 0.5 / (1000 * 0.002) = 0.5.
    EXPECT_NEAR(vd::nodal_ap(5), 2e-3, 1e-18);
    EXPECT_NEAR(vd::nodal_surfareaf(5), 2.0 * 0.5 / (1000.0 * 2e-3), 1e-12);
    EXPECT_NEAR(vd::qz_fractionf(5), 0.75 * 0.6, 1e-15);
    EXPECT_NEAR(vd::nodal_ap(1), 1e-3, 1e-18);
    // Node 19 is flagged in fracnode but no fracture triangle touches it, and node 27 is not
    // flagged at all. Both get the tiny aperture 1e-35, and their surface area and quartz fraction
    // are zero. A flag alone must therefore not lead to an average over zero elements.
    for (int i : {19, 27}) {
        EXPECT_EQ(vd::nodal_ap(i), 1e-35) << i;
        EXPECT_EQ(vd::init_nodal_ap(i), 1e-35) << i;
        EXPECT_EQ(vd::nodal_surfareaf(i), 0.0) << i;
        EXPECT_EQ(vd::qz_fractionf(i), 0.0) << i;
    }
}

TEST(ZoneHeatCapacity, PerZoneOnlyForConstantMaterialWithoutDensity) {
    vd::density = false;
    vd::constant_material = true;
    vd::itemperature = 1, vd::nzones_prop = 1;
    vd::por = {0.5f};
    vd::bdens = {1000.0};
    vd::c_s = {1.0};
    vd::c_l = 2.0, vd::rho = 1.0;
    zone_bulk_heat_capacity();
    EXPECT_TRUE(vd::constant_rhoc_b);
    // The water part is 0.5 * 2 * 1 = 1 and the solid part 1000 * 1 = 1000, together 1001 per unit
    // volume.
    EXPECT_DOUBLE_EQ(vd::rhoc_b(1), 1001.0);
    // With variable density a single value per zone no longer holds, so the call has to turn the
    // flag off itself.
    vd::density = true;
    zone_bulk_heat_capacity();
    EXPECT_FALSE(vd::constant_rhoc_b);
}

TEST(TransportLinkArrays, WallCopyLinksAndInfluenceCoefficientArrays) {
    block(1, 2);
    vd::transport = true;
    vd::wallnodestartpm = vd::wallnodeendpm = 28;
    vd::linkwallnodepm = {5};
    // Every entry holds its own index, so a copied value tells where it came from. Wall unknown 28
    // takes 5 from node 5; for the second species entry 56 takes 33, which is node 5 shifted by
    // nunk = 28.
    for (int k = 1; k <= vd::nunk * 2; ++k) vd::cold(k) = k;
    wall_concentrations();
    EXPECT_EQ(vd::cold(28), 5.0);
    EXPECT_EQ(vd::cold(28 + 28), 28.0 + 5.0);
    for (int k = 1; k <= vd::nunk * 2; ++k) EXPECT_EQ(vd::cnew(k), vd::cold(k));

    // Condition 2 passes on the outflow of condition 1.
    bd::nbc = 2;
    bd::bc_type = {1, 26};
    bd::bc_domain = {1, 1};
    bd::bc_parameters.allocate(20, 2);
    // The second parameter names the outlet condition by number but is stored as a real. 1.7 has
    // to be cut down to 1; rounding it would give 2, the linking condition itself, and the outlet
    // node would be 25 and not 3.
    bd::bc_parameters(2, 2) = 1.7;
    bd::bc_nodelist.allocate(2);
    bd::bc_nodelist(1).size = 1, bd::bc_nodelist(1).node = {3};
    bd::bc_nodelist(2).size = 1, bd::bc_nodelist(2).node = {25};
    vd::bdlinktype.allocate(vd::nunk);
    vd::existbc_fluxnodaloutlet = true;
    boundary_condition_links();
    EXPECT_EQ(vd::nbdlink, 0);  // not passed on to transport
    vd::dobdlinktrans = true;
    boundary_condition_links();
    ASSERT_EQ(vd::nbdlink, 1);
    EXPECT_EQ(vd::bdlink(1).outlet_nunk, 3);
    EXPECT_EQ(vd::bdlink(1).inflow_nunk, 25);
    // Both ends of the link are marked, the outlet node 3 and the node 25 that receives its flow.
    EXPECT_EQ(marked_int(vd::bdlinktype), (std::vector<int>{3, 25}));
    EXPECT_EQ(vd::bc_m_cfbdlink_out.size(), 2);

    // The cross terms alone need no arrays; these are allocated only once writeinflcoeff is on as
    // well.
    vd::kxterms = true;
    influence_coefficient_arrays();
    EXPECT_FALSE(vd::inflcoeffxyvals.allocated());
    vd::writeinflcoeff = true;
    vd::nln = 8, vd::finite_diff = false, vd::tetra = false;
    // The coupling table has to match the element type before the arrays are sized. A full brick
    // has 28 node pairs, and 8 elements times 28 gives the 224 entries expected below.
    coupling_tables();
    influence_coefficient_arrays();
    EXPECT_EQ(vd::inflcoefftotvals.size(), 8 * 28);
    EXPECT_EQ(vd::inflcoeffzxvals.size(), 8 * 28);
    transport_bc_balance_array();
    // One entry for each unknown and species, 28 * 2 = 56.
    EXPECT_EQ(vd::transbcflux.size(), vd::nunk * 2);
}

TEST(TransportLinkArrays, OutletOutsideTheConditionsIsAnInputError) {
    testing::ChildResult r = testing::run_in_child([] {
        block();
        bd::nbc = 1;
        bd::bc_type = {26};
        bd::bc_domain = {1};
        bd::bc_name = {"outlet link"};
        bd::bc_parameters.allocate(20, 1);
        // There is only one condition, so 4 lies outside the valid range 1..1. The call must stop
        // with a message that names the condition before it uses 4 as an index into the condition
        // arrays.
        bd::bc_parameters(2, 1) = 4.0;
        bd::bc_nodelist.allocate(1);
        vd::bdlinktype.allocate(vd::nunk);
        vd::existbc_fluxnodaloutlet = vd::dobdlinktrans = true;
        boundary_condition_links();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Boundary condition 1 (outlet link), Flux nodal from outlet: its outlet condition must be "
                   "one of 1..1, found 4."),
        std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tnw
