// Kept element geometry: passes and whole runs give the same systems, heads and balances to the bit
// with it kept as computed (distorted blocks, prisms, tetrahedra, fracture and overland planes); a
// coordinate change is seen once the version is bumped, and every writer of the coordinates bumps it.
#include "velmora/flow/kept_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "flow2d_fixture.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/domainsbox.h"
#include "support/flowcase.h"
#include "support/freshprocess.h"
#include "support/tempdir.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/tetra_split.h"
#include "velmora/update/timevaryingtopography.h"
#include "velmora/update/updatefixture.h"
#include "velmora/update/uplift_data.h"

namespace tnw {
namespace {

namespace ts = testing;
namespace vd = vr_data;

enum class Mesh { blocks_general, blocks_regular, prisms, split_tetrahedra, native_tetrahedra };

// Every node pair of every element in the pattern, diagonal first.
void element_pattern() {
    const int nunk = vd::nunk;
    std::vector<std::set<int>> rows(nunk + 1);
    const bool split = vd::tetra && !vd::tetramesh;
    const int ecount = vd::tetra ? vd::netet : vd::ne;
    const int n = vd::tetra ? 4 : vd::nln;
    for (int j = 1; j <= ecount; ++j)
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                rows[split ? vd::intet(a, j) : vd::in(a, j)].insert(split ? vd::intet(b, j) : vd::in(b, j));
    int nja = 0;
    for (int i = 1; i <= nunk; ++i) {
        rows[i].insert(i);
        nja += static_cast<int>(rows[i].size());
    }
    vd::nja = nja;
    vd::ia.allocate(nunk + 1);
    vd::ja.allocate(nja);
    vd::iadpiv.allocate(nunk);
    int p = 1;
    for (int i = 1; i <= nunk; ++i) {
        vd::ia(i) = vd::iadpiv(i) = p;
        vd::ja(p++) = i;
        for (int c : rows[i])
            if (c != i) vd::ja(p++) = c;
    }
    vd::ia(nunk + 1) = p;
    vd::r.allocate(nja);
    vd::gb.allocate(nunk);
}

// A 3 x 2 x 2 grid with every node moved its own way (no two elements alike), variably
// saturated, anisotropic, with storage.
void distorted_model(Mesh m) {
    const ts::Grid g{3, 2, 2, 1.0, 1.5, 0.8};
    if (m == Mesh::prisms)
        ts::prism_grid(g, {}, 0.3f);
    else
        ts::block_grid(g, {}, 0.3f);
    vd::kgrid = m == Mesh::blocks_general ? 0 : 1;
    for (int k = 1; k <= vd::nn; ++k) {
        vd::x(k) += 0.13 * std::sin(1.7 * k);
        vd::y(k) += 0.11 * std::cos(1.3 * k);
        vd::z(k) += 0.07 * std::sin(2.9 * k);
    }
    if (m == Mesh::split_tetrahedra || m == Mesh::native_tetrahedra) {
        vd::tetra = true;
        tetrae();
    }
    if (m == Mesh::native_tetrahedra) {
        // The split's tetrahedra as a mesh of their own, in the edge form.
        vd::ne = vd::netet;
        vd::nln = 4;
        vd::blockel = false;
        vd::in.allocate(4, vd::ne);
        for (int e = 1; e <= vd::ne; ++e)
            for (int k = 1; k <= 4; ++k) vd::in(k, e) = vd::intet(k, e);
        vd::intet.deallocate();
        vd::tetramesh = true;
        vd::gal_mode = false;
        ts::set_zones_and_porosity({}, 0.3f);
    }
    vd::nunk = vd::nn;
    ts::element_model(1, vd::nn);
    vd::saturated = false;
    vd::delta = 0.5;
    vd::stor(1) = 1e-3;
    vd::kxx(1) = 1.2;
    vd::kyy(1) = 0.8;
    vd::kzz(1) = 0.5;
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    for (int k = 1; k <= vd::nn; ++k) {
        vd::hnew(k) = -0.33 - 0.037 * k;
        vd::hold(k) = vd::hnew(k) + 0.08;
    }
    element_pattern();
}

// The matrix and right-hand side of one Newton pass, then the balance sums of a balance pass.
std::vector<double> assemble(bool keep) {
    vd::keep_element_geometry = keep;
    vd::numthread = 1;
    vd::steady_state = false;
    vd::do_mass_balance = false;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    global_assembly_3d();
    std::vector<double> out(vd::r.data(), vd::r.data() + vd::r.size());
    out.insert(out.end(), vd::gb.data(), vd::gb.data() + vd::gb.size());
    vd::do_mass_balance = true;
    ts::sized(vd::qbc_head, vd::nunk, 0.0);
    ts::sized(vd::volwatercontentpm, vd::nn, 0.0);
    ts::sized(vd::nodal_3d_volume, vd::nn, 2.0);
    ts::sized(vd::vwaterpmelem, vd::ne, 0.0);
    ts::sized<std::uint8_t>(vd::ic, vd::nunk, 0);
    for (int i = 1; i <= vd::nunk; i += 5) vd::ic(i) = 1;
    vd::totmacc_pm = 0.0;
    global_assembly_3d();
    vd::do_mass_balance = false;
    vd::ic.fill(0);
    out.insert(out.end(), vd::qbc_head.data(), vd::qbc_head.data() + vd::nunk);
    out.insert(out.end(), vd::volwatercontentpm.data(), vd::volwatercontentpm.data() + vd::nn);
    out.push_back(vd::totmacc_pm);
    return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(KeptGeometry, PassReadsTheKeptGeometryUntilTheCoordinatesMove) {
    const struct {
        const char* name;
        Mesh mesh;
    } cases[] = {{"general blocks", Mesh::blocks_general},
                 {"regular blocks", Mesh::blocks_regular},
                 {"prisms", Mesh::prisms},
                 {"split tetrahedra", Mesh::split_tetrahedra},
                 {"native tetrahedra, edge form", Mesh::native_tetrahedra}};
    ts::TempDir dir;  // the split writes its mesh file
    const double budget = kept_geometry_budget;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        distorted_model(c.mesh);
        const std::vector<double> computed = assemble(false);
        EXPECT_FALSE(kept_3d.ready);
        // Beyond the budget the elements compute their geometry, whatever the switch says.
        kept_geometry_budget = 1.0;
        EXPECT_TRUE(same_bits(assemble(true), computed));
        EXPECT_FALSE(kept_3d.ready);
        kept_geometry_budget = 1000.0;
        const std::vector<double> kept = assemble(true);
        ASSERT_TRUE(kept_3d.ready);
        EXPECT_TRUE(same_bits(kept, computed));
        // A second pass reads the same values without computing them again.
        const std::uint64_t version = kept_3d.version;
        EXPECT_TRUE(same_bits(assemble(true), computed));
        EXPECT_EQ(kept_3d.version, version);

        // A node moved and said so: the kept geometry is computed again and is the moved mesh's.
        const int moved = ts::element_nodes(3).nodes(2);
        vd::x(moved) += 0.09;
        vd::z(moved) -= 0.05;
        vd::coordinates_moved();
        // An element called outside a pass (the balances, the interpreter) before the next pass
        // computes its geometry: the kept values are stale.
        const ts::ElementCall stale = ts::run_element(3);
        const std::vector<double> after = assemble(true);
        EXPECT_NE(kept_3d.version, version);
        EXPECT_FALSE(same_bits(after, computed));
        EXPECT_TRUE(same_bits(after, assemble(false)));
        const ts::ElementCall fresh = ts::run_element(3);
        EXPECT_EQ(std::memcmp(stale.a.v, fresh.a.v, sizeof stale.a.v), 0);
        EXPECT_EQ(std::memcmp(stale.b.v, fresh.b.v, sizeof stale.b.v), 0);

        // A node moved without a word: the pass keeps to the geometry it holds.
        (void)assemble(true);
        vd::x(moved) -= 0.15;
        EXPECT_TRUE(same_bits(assemble(true), after));
        EXPECT_FALSE(same_bits(assemble(false), after));
        vd::keep_element_geometry = false;
    }
    kept_geometry_budget = budget;
}

// The planar elements' kept record gives back every output of freldim: triangles and
// quadrilaterals, sloping and twisted, in the element's plane (fractures) and projected (overland),
// with and without variable density.
TEST(KeptGeometry, PlanarRecordsGiveBackTheComputedGeometry) {
    ts::flow2d_model(
        {{0, 0, 0}, {1.2, 0.1, 0.3}, {1.1, 0.9, 0.5}, {-0.1, 1.0, 0.1}, {2.0, 0.2, -0.4}, {2.3, 1.1, 0.2}});
    const int ne2 = 3;
    const int quads[ne2][4] = {{1, 2, 3, 4}, {2, 5, 6, 3}, {1, 5, 3, 0}};  // the last a triangle
    for (auto* in : {&vd::inf, &vd::inolf}) {
        in->allocate(4, ne2);
        for (int m = 1; m <= ne2; ++m)
            for (int k = 1; k <= 4; ++k) (*in)(k, m) = quads[m - 1][k - 1];
    }
    vd::nfe = vd::nolfe = ne2;
    vd::tetramesh = false;
    for (auto* a : {&vd::x1_, &vd::x2_, &vd::x3_}) a->allocate(ne2);
    for (int m = 1; m <= ne2; ++m) vd::x1_(m) = 0.1 * m, vd::x2_(m) = 0.7 + m, vd::x3_(m) = -0.4 * m;
    vd::keep_element_geometry = true;
    for (bool density : {false, true})
        for (bool overland : {false, true}) {
            SCOPED_TRACE(std::string(density ? "density, " : "") + (overland ? "overland" : "fracture"));
            vd::density = density;
            vd::coordinates_moved();
            keep_geometry_2d(overland);
            for (int m = 1; m <= ne2; ++m) {
                const int n = quads[m - 1][3] == 0 ? 3 : 4;
                IVec8 nodes;
                for (int k = 1; k <= n; ++k) nodes(k) = quads[m - 1][k - 1];
                double o[2][9] = {};  // xl, yl, area, angle, d1, d2, d3, f, g
                Vec8 bx[2], by[2];
                for (int w = 0; w < 2; ++w) {
                    bx[w].fill(0.0);
                    by[w].fill(0.0);
                    double* v = o[w];
                    if (w == 0)
                        freldim(n, nodes, v[0], v[1], v[2], bx[w], by[w], v[3], v[4], v[5], v[6], m, v[7],
                                v[8], overland);
                    else
                        freldim_kept(kept_geometry_2d(m, overland), n, v[0], v[1], v[2], bx[w], by[w], v[3],
                                     v[4], v[5], v[6], m, v[7], v[8], overland);
                }
                EXPECT_EQ(std::memcmp(o[0], o[1], sizeof o[0]), 0) << "element " << m;
                EXPECT_EQ(std::memcmp(bx[0].v, bx[1].v, sizeof bx[0].v), 0) << "element " << m;
                EXPECT_EQ(std::memcmp(by[0].v, by[1].v, sizeof by[0].v), 0) << "element " << m;
                EXPECT_NE(o[0][2], 0.0);
            }
        }
    vd::keep_element_geometry = false;
    vd::density = false;
    keep_geometry_2d(false);
    keep_geometry_2d(true);
}

// Moves every node of the model being written its own way, the elevations with it.
void distort_nodes() {
    for (int k = 1; k <= vd::nn; ++k) {
        vd::x(k) += 0.08 * std::sin(1.7 * k);
        vd::y(k) += 0.06 * std::cos(1.3 * k);
        vd::z(k) += 0.04 * std::sin(2.9 * k);
        if (vd::elev.allocated() && vd::elev.size() >= vd::nn) vd::elev(k) = vd::z(k);
    }
}

// The lines of a text file but its time of writing.
std::string file_lines_but_date(const std::string& name) {
    std::ifstream in(name);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("Date_Created") == std::string::npos) out += line + "\n";
    return out;
}

// Runs the case in the working folder in a child, through the time loop, with the geometry kept
// or not; returns the final heads, the balance passes' sums and the fluid balance file.
struct RunResult {
    std::vector<double> values;
    std::string balance;
    bool kept_3d = false, kept_planes = false;
};

RunResult run_case(bool keep) {
    RunResult r;
    r.values = ts::run_time_loop(keep, [] {
        std::vector<double> v(vd::hnew.data(), vd::hnew.data() + vd::nunk);
        v.insert(v.end(), vd::qbc_head.data(), vd::qbc_head.data() + vd::nunk);
        for (double q : {vd::totmacc_pm, vd::totmacc_dual, vd::totmacc_frac, vd::totmacc_olf, vd::stor_olf,
                         vd::q_infilt, vd::q_exfilt, vd::q_in_f, vd::q_ex_f, vd::q_in_well, vd::q_ex_well})
            v.push_back(q);
        v.push_back(kept_3d.ready ? 1.0 : 0.0);
        v.push_back(kept_fracture.ready || kept_overland.ready ? 1.0 : 0.0);
        return v;
    });
    if (r.values.size() >= 2) {
        r.kept_planes = r.values.back() != 0.0;
        r.values.pop_back();
        r.kept_3d = r.values.back() != 0.0;
        r.values.pop_back();
    }
    r.balance = file_lines_but_date("ao.water_balance.dat");
    return r;
}

ts::CaseModel distorted_column(ts::ColumnCells cells) {
    ts::column_model({{3.0, 3, 1.0e-4, 1.0e-3}, {2.0, 2, 1.0e-5, 1.0e-4}}, 0.0, 0, cells);
    distort_nodes();
    ts::even_steps(3, 50.0);
    ts::CaseModel m;
    m.nodesets = {{"bottom", ts::sheet_nodes(1)}, {"top", ts::sheet_nodes(ts::sheet_count())}};
    m.conditions = {ts::held_condition("low", 1, "bottom", 1.0), ts::held_condition("high", 1, "top", 6.0)};
    return m;
}

TEST(KeptGeometry, RunsGiveTheSameHeadsAndBalancesBitForBit) {
    if (!ts::in_fresh_process()) return;  // its children start threads
    const struct {
        const char* name;
        std::function<ts::CaseModel()> build;
        bool planes;
    } cases[] = {
        {"blocks under a fracture and an overland plane",
         [] {
             ts::stirred_every_domain_box(2.5, 5, 2, 1.0, {2.0});
             distort_nodes();
             return ts::CaseModel{};
         },
         true},
        {"prisms", [] { return distorted_column(ts::ColumnCells::prisms); }, false},
        {"tetrahedra", [] { return distorted_column(ts::ColumnCells::tetrahedra); }, false},
    };
    kept_geometry_budget = 1000.0;  // the tetrahedra's too
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ts::TempDir dir;
        ts::write_case(c.build);
        const RunResult computed = run_case(false), kept = run_case(true);
        EXPECT_FALSE(computed.kept_3d);
        EXPECT_TRUE(kept.kept_3d);
        EXPECT_EQ(kept.kept_planes, c.planes);
        ASSERT_FALSE(computed.values.empty());
        ASSERT_EQ(kept.values.size(), computed.values.size());
        EXPECT_TRUE(same_bits(kept.values, computed.values));
        EXPECT_FALSE(computed.balance.empty());
        EXPECT_EQ(kept.balance, computed.balance);
    }
}

// One column of one cell whose top nodes follow a prescribed elevation (1 at t = 0, 3 at t = 10).
void moving_top() {
    ts::update_mesh(1, 1, 1, 1.0);
    vd::zmod = true;
    vd::num_zmod_nodes = 4;
    vd::nintzmod = {1, 1, 1, 1};
    vd::tonzmod.allocate(4, 1);
    vd::toffzmod.allocate(4, 1);
    vd::znew.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::tonzmod(k, 1) = 0.0, vd::toffzmod(k, 1) = 10.0, vd::znew(k, 1) = 3.0;
}

// A column of three cells whose top sheet follows a table (4 at t = 0, 6 at t = 10), the layers
// below evened out.
void tabled_top() {
    ts::update_mesh(1, 1, 3, 1.0);
    vd::gotvtopo = true;
    vd::ntvtopo = 1;
    vd::pmtopondstr = {13};
    vd::tvtopotonindx = {1, 3};
    vd::tvtopoton = {0.0, 10.0};
    vd::tvtopoval.allocate(2, 4);
    for (int c = 1; c <= 4; ++c) vd::tvtopoval(1, c) = 4.0, vd::tvtopoval(2, c) = 6.0;
    vd::gotvtopoevenvertlyr = true;
    vd::gotvtopofixvertlyr = false;
    vd::tvtopominlyrthick = 0.1;
    vd::z_old = vd::z;
    vd::elev_old = vd::z;
    vd::nodal_depth.deallocate();
    vd::iprop_ref.deallocate();
    vd::elemzcorig.deallocate();
    vd::tvtopoelemmap.deallocate();
}

TEST(KeptGeometry, EveryWriterOfTheCoordinatesBumpsTheVersion) {
    ts::TempDir dir;
    const struct {
        const char* name;
        std::function<void()> set_up, move;
    } writers[] = {
        {"prescribed surface elevations", moving_top, modify_grid},
        {"time-varying topography", tabled_top, timevaryingtopography},
        {"uplift",
         [&dir] {
             ts::update_mesh(1, 1, 1, 1.0);
             vd::prefix.assign(1, 'm');
             dir.write("mo.uplift_conditions", "1\nrise\nF\nF\n1\n2\n-99999\n0.0 0.1\n10.0 0.5\n");
             upliftread();
             vd::cur_time = 0.0;
         },
         upliftset},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // In a child: the writers reach the set-up's nodal volumes and the conditions' weights.
        const ts::ChildResult r = ts::run_in_child([&w] {
            w.set_up();
            vd::sim_time = 5.0;
            const std::vector<double> z0(vd::z.data(), vd::z.data() + vd::z.size());
            const std::uint64_t v0 = vd::coordinate_version;
            w.move();
            const bool moved = !std::equal(z0.begin(), z0.end(), vd::z.data());
            rt::write_line(rt::stdout_unit, std::string(moved ? "moved" : "still") +
                                                (vd::coordinate_version > v0 ? " bumped" : " not bumped"));
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "moved bumped\n");
    }
}

}  // namespace
}  // namespace tnw
