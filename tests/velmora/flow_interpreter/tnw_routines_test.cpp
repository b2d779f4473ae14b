// Interface domains, connectivity and the element fluxes of the interpreter, on small columns
// and through element routines that return fixed matrices.
#include "velmora/flow_interpreter/tnw_routines.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "rt/units.h"
#include "support/flowsystem.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/coupling_tables.h"

namespace tnw::tnw_routines {
namespace {

using interface_flow_model_mod::model_components;
using testing::ColumnKind;
namespace vd = vr_data;

void noconditions() {
    bc_data::nbc = 0;
    bc_data::bc_name.allocate(0);
    bc_data::bc_type.allocate(0);
    bc_data::bc_domain.allocate(0);
    bc_data::bc_equation.allocate(0);
}

// Everything off: the porous medium alone, no walls, one thread.
void resetswitches() {
    using namespace vr_data;
    dual_continuum = overland_flow = fractures = channelsexist = wellsexist = tilesexist = false;
    olf_scheme = frac_scheme = chancplscheme = wellcplscheme = tilecplscheme = 0;
    nndual = nnolf = nnfrac = channn = wellnn = tilenn = 0;
    nfe = nolfe = channe = wellne = tilene = 0;
    tetra = tetramesh = false;
    netet = 0;
    usewallleakage = cutoffwallpm = olf_wall = false;
    numwallnodepm = 0;
    wallnodestartpm = 0;
    wallnodeendpm = -1;
    downward_flux_el = false;
    impmat = false;
    saturated = true;
    fluid_pressure = density = false;
    yvert = false;
    numthread = 1;
    pm_s = 1;
    noconditions();
}

class Interp : public ::testing::Test {
  protected:
    void SetUp() override { resetswitches(); }
    void TearDown() override { element_routines = ElementRoutines{}; }
    // A column, its domains built.
    void column(ColumnKind kind, int layers) {
        testing::makecolumn(kind, layers);
        vd::pm_s = 1;
        vd::iprop_dual.allocate(vd::ne);
    }
    // The dual continuum of the two-layer column, unknowns 13..24, in element 1 only.
    static void dualunderfirst() {
        using namespace vr_data;
        dual_continuum = true;
        nndual = 12;
        dual_s = 13;
        nunk = 24;
        link_pm2d.allocate(nn);
        for (int n = 1; n <= nn; ++n) link_pm2d(n) = 12 + n;
        iprop_dual(1) = 1;
        iprop_dual(2) = 0;
    }
    model_components build() {
        model_components m;
        get_model_details_tnw(m);
        return m;
    }
    // Every storage and neighbour flux of the porous medium.
    static std::vector<double> values(const model_components& m) {
        const auto& d = m.domains(1);
        std::vector<double> v;
        for (int u = 1; u <= vd::nn; ++u) {
            v.insert(v.end(), {d.getstorageold(u), d.getstoragenew(u), d.storagechange(d.getnode(u))});
            for (int j = 1; j <= d.getnumneighbors(u); ++j) v.push_back(d.getneighborflux(u, j));
        }
        return v;
    }
    static std::vector<int> row(const tnwdomainmod::tnwdomaintype& d, int u) {
        std::vector<int> r;
        for (int j = 1; j <= d.getnumneighbors(u); ++j) r.push_back(d.getneighbor(u, j));
        return r;
    }
};

TEST_F(Interp, SevenDomainsInLocalOrderAndSkippedSchemes) {
    using namespace vr_data;
    column(ColumnKind::block, 1);
    dual_continuum = overland_flow = fractures = channelsexist = wellsexist = tilesexist = true;
    olf_scheme = frac_scheme = chancplscheme = wellcplscheme = tilecplscheme = 1;
    nndual = nnolf = nnfrac = channn = wellnn = tilenn = 1;
    dual_s = 9, olf_s = 10, frac_s = 11, chanstartnunk = 12, wellstartnunk = 13, tilestartnunk = 14;
    nunk = 14;
    for (auto* a : {&chanin, &wellin, &tilein, &inf, &inolf}) a->allocate(4, 0);
    EXPECT_EQ(count_domains(), 7);
    model_components m = build();
    const int map[8] = {0, 1, 4, 2, 3, 5, 6, 7};
    const char* tags[] = {"pm", "dual", "olf", "frac", "chan", "well", "tile"};
    for (int code = 1; code <= 7; ++code) EXPECT_EQ(m.domainmap(code), map[code]) << code;
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(m.domaintagname(i), tags[i - 1]);
        EXPECT_EQ(m.domains(i).getdomainidloc(), i);
    }
    EXPECT_EQ(m.domains(1).getnumnodes(), 8);
    EXPECT_EQ(m.domains(3).getunknown(1), 10);
    EXPECT_EQ(m.domains(3).getnode(10), 1);
    // A well without unknowns of its own: the tile takes the next index.
    wellcplscheme = 0;
    model_components w = build();
    EXPECT_EQ(w.numdomains, 6);
    EXPECT_EQ(w.domainmap(6), 0);
    EXPECT_EQ(w.domainmap(7), 6);
    EXPECT_EQ(w.domaintagname(6), "tile");
}

// A well on the porous-medium unknowns: no domain of its own, its segment joins the porous
// medium's rows (here nodes 1 and 9, two sheets apart), and its conditions are the porous medium's.
TEST_F(Interp, ALineOnThePorousMediumUnknownsJoinsItsRows) {
    using namespace vr_data;
    column(ColumnKind::block, 2);
    wellsexist = true;
    wellcplscheme = 0;
    wellne = 1;
    wellin.allocate(2, 1);
    wellin(1, 1) = 1, wellin(2, 1) = 9;
    EXPECT_TRUE(sharespm(interface_flow_model_mod::kind_well));
    EXPECT_FALSE(sharespm(interface_flow_model_mod::kind_tile));
    model_components m = build();
    EXPECT_EQ(m.numdomains, 1);
    const std::vector<int> r1 = row(m.domains(1), 1), r9 = row(m.domains(1), 9);
    EXPECT_NE(std::find(r1.begin(), r1.end(), 9), r1.end());
    EXPECT_NE(std::find(r9.begin(), r9.end(), 1), r9.end());
    wellcplscheme = 1;
    EXPECT_FALSE(sharespm(interface_flow_model_mod::kind_well));
    wellsexist = false;
}

TEST_F(Interp, NeighboursOfOneElementAndASharedFace) {
    struct Case {
        ColumnKind kind;
        int elements, perelement;
    };
    // A block, a prism and one tetrahedron of the split column.
    for (const Case c :
         {Case{ColumnKind::block, 1, 7}, Case{ColumnKind::prism, 1, 5}, Case{ColumnKind::tetra, 1, 3}}) {
        column(c.kind, 1);
        vd::ne = c.elements;
        model_components m = build();
        std::set<int> nodes;
        for (int k = 1; k <= vd::nln; ++k) nodes.insert(vd::in(k, 1));
        for (int n : nodes) EXPECT_EQ(m.domains(1).getnumneighbors(n), c.perelement) << "node " << n;
        EXPECT_EQ(m.domains(1).getnumneighborsmax(), c.perelement);
    }
    // Two blocks sharing nodes 5-8: each shared node lists its seven own neighbours and the four
    // above once, in the order first met.
    column(ColumnKind::block, 2);
    model_components m = build();
    EXPECT_EQ(row(m.domains(1), 5), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(m.domains(1).getnumneighbors(1), 7);
    EXPECT_EQ(m.domains(1).getnumexchconnectionsmax(), 0);
}

TEST_F(Interp, InactiveElementsKeepTheirConnectionsDualLessElementsHaveNone) {
    using namespace vr_data;
    column(ColumnKind::block, 2);
    inactive(2) = 1;
    dualunderfirst();
    model_components m = build();
    // The inactive element may be switched on later: its connections are there from the start.
    EXPECT_EQ(m.domains(1).getnumneighbors(9), 7);
    EXPECT_EQ(m.domains(2).getnumneighbors(link_pm2d(9)), 0);
    EXPECT_EQ(m.domains(2).getnumneighbors(link_pm2d(5)), 7);
    // Each node of element 1 has its dual partner as exchange connection, both ways.
    EXPECT_EQ(m.domains(1).getnumexchconnections(1), 1);
    EXPECT_EQ(m.domains(1).getexchconnection(1, 1), 13);
    EXPECT_EQ(m.domains(2).getexchconnection(13, 1), 1);
    EXPECT_EQ(m.domains(1).getnumexchconnections(9), 0);
}

TEST_F(Interp, SplitTetrahedraBelongToTheirBlock) {
    using namespace vr_data;
    column(ColumnKind::block, 2);
    tetra = true;
    netet = 12;
    intet.allocate(4, 12);
    // Tetrahedra 1-6 in element 1, 7-12 in element 2 (four corner nodes of each block).
    for (int t = 1; t <= 12; ++t) {
        const int e = (t - 1) / 6 + 1;
        for (int k = 1; k <= 4; ++k) intet(k, t) = in(k + ((t - 1) % 2) * 4, e);
    }
    dualunderfirst();
    model_components m = build();
    // Tetrahedron 7 carries element 2's missing dual zone: the top nodes have no dual neighbours.
    EXPECT_EQ(m.domains(2).getnumneighbors(link_pm2d(9)), 0);
    EXPECT_EQ(m.domains(2).getnumneighbors(link_pm2d(1)), 3);
    EXPECT_EQ(m.domains(1).getnumneighbors(9), 3);
}

TEST_F(Interp, WallDuplicatesWithAndWithoutLeakage) {
    using namespace vr_data;
    column(ColumnKind::block, 2);
    // Node 5 has a duplicate, unknown 13, on element 2's side.
    cutoffwallpm = true;
    linkpmwallnode.allocate(nn, 2);
    linkpmwallnode(5, 1) = 5;
    linkpmwallnode(5, 2) = 13;
    linkpmwallelem.allocate(ne);
    linkpmwallelem(1) = 1;
    linkpmwallelem(2) = 2;
    numwallnodepm = 1;
    wallnodestartpm = wallnodeendpm = 13;
    linkwallnodepm.allocate(1);
    linkwallnodepm(1) = 5;
    nunk = 13;
    for (bool leakage : {false, true}) {
        usewallleakage = leakage;
        model_components m = build();
        const auto& pm = m.domains(1);
        EXPECT_EQ(pm.getnumnodes(), 13);
        EXPECT_EQ(pm.getunknown(13), 13);
        std::vector<int> dup{6, 7, 8, 9, 10, 11, 12};
        std::vector<int> five{1, 2, 3, 4, 6, 7, 8};
        if (leakage) {
            dup.push_back(5);
            five.push_back(13);
        }
        EXPECT_EQ(row(pm, 13), dup) << leakage;
        EXPECT_EQ(row(pm, 5), five) << leakage;
    }
}

// Overland quadrilaterals link their diagonals; a wall node needs a wall side.
TEST_F(Interp, OverlandQuadrilateralAndWallSide) {
    using namespace vr_data;
    column(ColumnKind::block, 1);
    overland_flow = true;
    olf_scheme = 1;
    nnolf = 4;
    olf_s = 9;
    nunk = 12;
    link_pm2olf.allocate(nn);
    for (int j = 1; j <= 4; ++j) link_pm2olf(4 + j) = 8 + j;
    nolfe = 1;
    inolf.allocate(4, 1);
    for (int j = 1; j <= 4; ++j) inolf(j, 1) = 4 + j;
    iolf_3d_elem_map.allocate(1);
    iolf_3d_elem_map(1) = 1;
    model_components m = build();
    const auto& olf = m.domains(2);
    EXPECT_EQ(row(olf, 9), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(olf.getexchconnection(9, 1), 5);
    EXPECT_EQ(m.domains(1).getexchconnection(5, 1), 9);
    olf_wall = true;
    is_wallnode.allocate(nunk);
    is_wallnode(10) = 1;
    wallelemid.allocate(1);
    wallelemid(1) = 0;
    EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "Overland element 1 has no wall side for wall node 6");
    olf_wall = false;
}

// ---- fluxes through fixed element matrices ----

struct Fixed1d {
    static inline double heads[2] = {10.0, 4.0};
    static inline double old[2] = {0.5, 0.5};
    static void element(int, int (&nodes)[8], int (&unk)[8], double (&h)[8], double (&ho)[8],
                        double (&a)[8][8], double (&)[8], double (&d)[8], bool, int (&)[2], double (&)[2],
                        double (&)[8], double (&)[8], double (&)[8][2], bool, int (&)[2], double (&)[2],
                        double (&)[8], double (&)[8], double (&)[8][2], double& length, double (&g)[8],
                        double (&hh)[8]) {
        for (int k = 0; k < 2; ++k) {
            nodes[k] = k + 1;
            unk[k] = k + 1;
            h[k] = hh[k] = heads[k];
            ho[k] = old[k];
            d[k] = 0.0;
            g[k] = 0.0;
        }
        a[0][1] = a[1][0] = -0.5;
        length = 10.0;
    }
};

model_components onedomain(int code, int nodes, int nunk) {
    model_components m;
    m.initmodel(1);
    m.setdomainmapping(1, code);
    m.domains(1).init("d", "d", code, 1, nodes, nunk, 1, 0);
    for (int i = 1; i <= nodes; ++i) m.domains(1).setunknown(i, i);
    return m;
}

TEST_F(Interp, LineElementPairAndChannelStorage) {
    using namespace vr_data;
    element_routines.element_1d = &Fixed1d::element;
    wellsexist = true;
    wellne = 1;
    processing_1d = 6;
    delta = 1.0;
    model_components m = onedomain(6, 2, 2);
    auto& d = m.domains(1);
    d.setneighbor(1, 2);
    d.setneighbor(2, 1);
    get_flux_1d(1, m);
    EXPECT_EQ(d.getneighborflux(1, 1), -3.0);
    EXPECT_EQ(d.getneighborflux(2, 1), 3.0);
    EXPECT_FALSE(do_mass_balance);
    Fixed1d::heads[0] = 4.0;
    d.clearneighborflux();
    get_flux_1d(1, m);
    EXPECT_EQ(d.getneighborflux(1, 1), 0.0);
    EXPECT_EQ(d.getneighborflux(2, 1), 0.0);
    Fixed1d::heads[0] = 10.0;
    // A rectangular channel of width 2: 0.5 x 10 x (2 x 0.5) at the node from this element.
    channelsexist = true;
    channe = 1;
    processing_1d = 5;
    chanzonenum.allocate(1);
    chanzonenum(1) = 1;
    chantype.allocate(1);
    chantype(1) = 1;
    chanwidth.allocate(1);
    chanwidth(1) = 2.0;
    model_components c = onedomain(5, 2, 2);
    get_flux_1d(1, c);
    EXPECT_EQ(c.domains(1).getstorageold(1), 5.0);
    channelsexist = wellsexist = false;
}

// A 3-D element whose matrix couples local nodes 1 and 5 (A = -2) and 1 and 2 (A = -1), with
// storage rate 1 and storage 1 at every node and a dual exchange coefficient of 1.
struct Fixed3d {
    static void element(int, const IVec8&, Mat8& a, Vec8&, Vec8& stor, Vec8& vol, double&, Vec8&, Vec8& dualc,
                        Vec8&, const IVec8&, Mat8x2&, const IVec8&, Vec8& wallc, Vec8&, Mat8x2&) {
        a.fill(0.0);
        a(1, 5) = a(5, 1) = -2.0;
        a(1, 2) = a(2, 1) = -1.0;
        stor.fill(1.0);
        vol.fill(1.0);
        dualc.fill(1.0);
        wallc.fill(0.0);
    }
};

class Interp3d : public Interp {
  protected:
    void SetUp() override {
        Interp::SetUp();
        column(ColumnKind::block, 1);
        testing::fillsystem(true);
        coupling_tables();
        element_routines.element_3d = &Fixed3d::element;
        vd::hnew.fill(3.0);
        vd::delta = 1.0;
        vd::processing_3d = 1;
    }
};

TEST_F(Interp3d, DownwardFluxAlongTheVerticalEdge) {
    using namespace vr_data;
    downward_flux_el = true;
    downward_flux_els.allocate(ne);
    down_flux_el.allocate(ne);
    // Node 5 lies above node 1.
    for (bool yv : {false, true}) {
        if (yv) {
            for (int n = 1; n <= nn; ++n) std::swap(y(n), z(n));
        }
        yvert = yv;
        for (double upper : {5.0, 1.0}) {
            model_components m = build();
            hnew.fill(3.0);
            hnew(5) = upper;
            get_flux_3d(1, m);
            // (3 - 5) x (-2) = 4 downwards; with the heads reversed the element loses 4.
            EXPECT_EQ(down_flux_el(1), upper > 3.0 ? 4.0 : -4.0) << "yvert " << yv;
        }
    }
    yvert = false;
    downward_flux_el = false;
}

TEST_F(Interp3d, DualFractionScalesTheMatrixAndStorageNotTheExchange) {
    using namespace vr_data;
    dual_continuum = true;
    nndual = nn;
    dual_s = nn + 1;
    nunk = 2 * nn;
    link_pm2d.allocate(nn);
    for (int n = 1; n <= nn; ++n) link_pm2d(n) = nn + n;
    iprop_dual(1) = 1;
    vol_fracd.allocate(1);
    vol_fracd(1) = 0.25;
    testing::fillsystem(true);
    hnew.fill(3.0);
    hnew(2) = 7.0;
    hnew(nn + 1) = 4.0;
    model_components m = build();
    get_flux_3d(1, m);
    processing_3d = 3;
    get_flux_3d(2, m);
    const auto& pm = m.domains(1);
    const auto& dual = m.domains(2);
    EXPECT_DOUBLE_EQ(pm.storagechange(1), 0.75);
    EXPECT_DOUBLE_EQ(dual.storagechange(1), 0.25);
    EXPECT_DOUBLE_EQ(pm.getstoragenew(1), 0.75);
    // Node 2 above node 1 by 4 through A = -1: 0.75 x 4 into node 1 in the porous medium.
    EXPECT_DOUBLE_EQ(pm.getneighborflux(1, 1), 3.0);
    // Dual node 1 above dual node 2 by 1: 0.25 x 1 into node 2.
    EXPECT_DOUBLE_EQ(dual.getneighborflux(nn + 2, 1), 0.25);
    // Exchange (4 - 3) x 1 into the porous-medium node, unscaled.
    EXPECT_DOUBLE_EQ(pm.getexchflux(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(dual.getexchflux(nn + 1, 1), -1.0);
    processing_3d = 1;
    dual_continuum = false;
}

// A pass sets the rows it reaches and zeroes those it no longer reaches: the upper block switched
// off after a pass leaves what a model built with it off gives (its top nodes all 0).
TEST_F(Interp3d, APassSetsItsRowsAndZeroesThoseNoElementReaches) {
    using namespace vr_data;
    column(ColumnKind::block, 2);
    testing::fillsystem(true);
    coupling_tables();
    hnew.fill(3.0);
    hnew(5) = 6.0;
    hnew(9) = 5.0;
    model_components m = build();
    m.shrinktofit();
    get_flux_3d(1, m);
    inactive(2) = 1;
    get_flux_3d(1, m);
    model_components fresh = build();
    fresh.shrinktofit();
    get_flux_3d(1, fresh);
    EXPECT_EQ(values(m), values(fresh));
    for (int u = 9; u <= 12; ++u) EXPECT_EQ(m.domains(1).getstoragenew(u), 0.0) << u;
    EXPECT_EQ(m.domains(1).getneighborflux(9, 1), 0.0);
    EXPECT_NE(m.domains(1).getstoragenew(5), 0.0);
    inactive(2) = 0;
}

// Symmetric coupling of every node pair and storage terms that differ from element to element;
// with held_back, the first element's thread pauses before returning.
struct Varying3d {
    static inline bool held_back = false;
    static void element(int iel, const IVec8&, Mat8& a, Vec8&, Vec8& stor, Vec8& vol, double&, Vec8&, Vec8&,
                        Vec8&, const IVec8&, Mat8x2&, const IVec8&, Vec8& wallc, Vec8&, Mat8x2&) {
        if (held_back && iel == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) a(i, j) = i == j ? 0.0 : -(1.0 + 0.01 * iel * (i + j));
        for (int k = 1; k <= 8; ++k) {
            stor(k) = 0.1 * iel + 0.01 * k;
            vol(k) = 1.0 + 0.2 * iel;
        }
        wallc.fill(0.0);
    }
};

// The driver's progress lines: a first pass, a later one, and a later one under a predefined flow.
TEST_F(Interp3d, ProgressLinesOfTheDriver) {
    namespace fsi = flow_solution_interpreter_mod;
    testing::TempDir dir;
    interface_flow_model_mod::model = model_components{};
    fsi::flow_solution_interpreter_iter = 1;
    vd::gopredefinedflow = false;
    vd::ilst = newfileunitmod::getunit();
    rt::open(vd::ilst, "run.lst");
    auto pass = [] {
        ::testing::internal::CaptureStdout();
        fsi::flow_solution_interpreter_main();
        rt::flush(rt::stdout_unit);
        return ::testing::internal::GetCapturedStdout();
    };
    const std::string details = " ...Getting model details\n";
    const std::string head = "\n Getting model details through interface\n";
    const std::string fluxes =
        " ...Getting model fluxes\n"
        " ... ...Getting porous media fluxes 3D\n"
        " ... ...Getting BC fluxes acting in porous media\n"
        " ... ...Processing storage changes in porous media\n"
        " ...Checking fluid mass balance errors\n"
        " Porous medium domain\n";
    const std::string first = pass();
    EXPECT_EQ(first.substr(0, head.size() + details.size() + fluxes.size()), head + details + fluxes);
    EXPECT_NE(first.find(" Full Model\n Sum error: "), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 28), " Invoking model interpreter\n");
    EXPECT_TRUE(interface_flow_model_mod::model.domains(1).neighbors.packed());
    EXPECT_FALSE(fsi::flow_solution_interpreter_active);
    const std::string later = pass();
    EXPECT_EQ(later.substr(0, head.size() + fluxes.size()), head + fluxes);
    vd::gopredefinedflow = true;
    vd::sim_time = 7.0;
    EXPECT_EQ(pass(), " Invoking model interpreter\n");
    EXPECT_EQ(interface_flow_model_mod::model.time, 7.0);
    EXPECT_EQ(fsi::flow_solution_interpreter_iter, 4);
    vd::gopredefinedflow = false;
    rt::close(vd::ilst);
}

// A threaded extraction adds in a fixed order: on the tetrahedra of a column (every node's row
// takes the terms of up to six elements) the split runs more than one thread, repeated runs give
// the same storages and fluxes bit for bit, a region granted fewer threads than asked for gives
// them too, and they are those of one thread within round-off.
TEST_F(Interp, ThreadedExtractionRepeatsAndMatchesOneThread) {
    using namespace vr_data;
    column(ColumnKind::tetra, 60);
    testing::fillsystem(true);
    coupling_tables();
    element_routines.element_3d = &Varying3d::element;
    processing_3d = 1;
    delta = 1.0;
    EXPECT_GT(assembly_positions::chunk_split(assembly_positions::positions_3d(), 8).threads, 1);
    auto run = [&](int threads, bool granted_one) {
        numthread = threads;
        model_components m = build();
        m.shrinktofit();
        // The first packed pass finds the pairs' places, a later one adds at them; each sets the
        // domain's rows anew.
        std::vector<double> first;
        for (int pass = 1; pass <= 2; ++pass) {
            if (granted_one) {
                const int levels = omp_get_max_active_levels();
                omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
                {
#pragma omp single
                    get_flux_3d(1, m);
                }
                omp_set_max_active_levels(levels);
            } else {
                get_flux_3d(1, m);
            }
            if (pass == 1) first = values(m);
        }
        EXPECT_EQ(values(m), first) << threads << " threads, the later pass";
        return m;
    };
    const std::vector<double> one = values(run(1, false));
    const std::vector<double> many = values(run(8, false));
    ASSERT_EQ(many.size(), one.size());
    bool differs = false;
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_NEAR(many[i], one[i], 1e-12 * std::max(1.0, std::abs(one[i]))) << "value " << i;
        differs = differs || many[i] != one[i];
    }
    for (int repeat = 1; repeat <= 3; ++repeat) EXPECT_EQ(values(run(8, false)), many) << "repeat " << repeat;
    EXPECT_EQ(values(run(8, true)), many) << "granted fewer";
    // The chunks after the first wait for it wherever they share its rows.
    Varying3d::held_back = true;
    EXPECT_EQ(values(run(8, false)), many) << "first chunk held back";
    Varying3d::held_back = false;
    // The threads' order of additions is not that of one thread, or the fixture shows nothing.
    EXPECT_TRUE(differs);
    numthread = 1;
}

}  // namespace
}  // namespace tnw::tnw_routines
