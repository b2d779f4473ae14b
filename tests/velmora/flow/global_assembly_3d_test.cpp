#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "element_fixture.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/tetra_split.h"
#include "velmora/solver/precondmod.h"

namespace {

namespace vd = tnw::vr_data;

namespace ts = tnw::testing;
using ts::Grid;

TEST(GlobalAssembly3d, BlockSplitOverThreads) {
    const struct {
        int e, t;
        std::vector<std::pair<int, int>> blocks;  // (first, count) per thread
    } cases[] = {
        {10, 3, {{1, 4}, {5, 3}, {8, 3}}},
        {9, 3, {{1, 3}, {4, 3}, {7, 3}}},
        {3, 8, {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}}},  // T > E
        {0, 2, {{1, 0}, {1, 0}}},
        {7, 1, {{1, 7}}},
    };
    for (const auto& c : cases) {
        for (int t = 0; t < c.t; ++t) {
            int first = 0, count = 0;
            tnw::thread_block(c.e, c.t, t, first, count);
            EXPECT_EQ(count, c.blocks[t].second) << c.e << " " << c.t << " " << t;
            if (count > 0) {
                EXPECT_EQ(first, c.blocks[t].first) << c.e << " " << c.t << " " << t;
            }
        }
    }
}

// Every node pair of every element (and of the dual partners) in the pattern, diagonal first.
void element_pattern() {
    const int nunk = vd::nunk;
    std::vector<std::set<int>> rows(nunk + 1);
    const bool split = vd::tetra && !vd::tetramesh;
    const int ecount = split ? vd::netet : vd::ne;
    const int n = split ? 4 : vd::nln;
    for (int j = 1; j <= ecount; ++j) {
        for (int a = 1; a <= n; ++a) {
            const int na = split ? vd::intet(a, j) : vd::in(a, j);
            for (int b = 1; b <= n; ++b) {
                const int nb = split ? vd::intet(b, j) : vd::in(b, j);
                rows[na].insert(nb);
                if (vd::dual_continuum) rows[vd::link_pm2d(na)].insert(vd::link_pm2d(nb));
            }
            if (vd::dual_continuum) {
                rows[na].insert(vd::link_pm2d(na));
                rows[vd::link_pm2d(na)].insert(na);
            }
        }
    }
    for (int i = 1; i <= nunk; ++i) rows[i].insert(i);
    int nja = 0;
    for (int i = 1; i <= nunk; ++i) nja += static_cast<int>(rows[i].size());
    vd::nja = nja;
    vd::ia.allocate(nunk + 1);
    vd::ja.allocate(nja);
    vd::iadpiv.allocate(nunk);
    int p = 1;
    for (int i = 1; i <= nunk; ++i) {
        vd::ia(i) = p;
        vd::iadpiv(i) = p;
        vd::ja(p++) = i;
        for (int c : rows[i])
            if (c != i) vd::ja(p++) = c;
    }
    vd::ia(nunk + 1) = p;
    vd::r.allocate(nja);
    vd::gb.allocate(nunk);
}

// A 3 x 2 x 2 block grid, variably saturated, with a dual continuum under every other element and
// no-delay compaction (which the element updates in its critical section).
// The step and the storage and anisotropic conductivity of zone 1 of the fixtures below.
void zone_one_material() {
    vd::delta = 0.5;
    vd::stor(1) = 1e-3;
    vd::kxx(1) = 1.2;
    vd::kyy(1) = 0.8;
    vd::kzz(1) = 0.5;
}

void threaded_model(bool saturated, bool tetra = false) {
    ts::block_grid(Grid{3, 2, 2, 1.0, 1.5, 0.8}, {}, 0.3f);
    vd::tetra = tetra;
    if (tetra) tnw::tetrae();
    const int nn = vd::nn;
    vd::dual_continuum = true;
    vd::nndual = nn;
    vd::nunk = 2 * nn;
    ts::element_model(1, 2 * nn);
    vd::saturated = saturated;
    zone_one_material();
    vd::iprop_dual.allocate(vd::ne);
    for (int e = 1; e <= vd::ne; ++e) vd::iprop_dual(e) = e % 2;
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    ts::sized(vd::vol_fracd, 1, 0.2);
    ts::sized(vd::flexch, 1, 0.5);
    ts::sized(vd::kkint, 1, 2.0);
    ts::sized(vd::dprops_int_unsat_type, 1, 3);
    ts::sized(vd::aentryint, 1, 0.0);
    ts::sized(vd::swrint, 1, 0.05);
    ts::sized(vd::swrminint, 1, 0.95);
    ts::sized(vd::alphaint, 1, 2.0);
    ts::sized(vd::betaint, 1, 1.4);
    ts::sized(vd::gammaint, 1, 1.0 - 1.0 / 1.4);
    ts::sized(vd::expnint, 1, 1.0);
    ts::sized(vd::pore_connectint, 1, 0.5);
    ts::sized(vd::unsat_functypeint, 1, 0);
    ts::sized(vd::krwminint, 1, 1e-9);
    vd::link_pm2d.allocate(nn);
    vd::link_d2pm.allocate(nn);
    for (int k = 1; k <= nn; ++k) {
        vd::link_pm2d(k) = nn + k;
        vd::link_d2pm(k) = k;
        vd::hnew(k) = saturated ? 3.0 - 0.11 * k : -0.33 - 0.037 * k;
        vd::hold(k) = vd::hnew(k) + 0.08;
        vd::hnew(nn + k) = vd::hnew(k) + (k % 2 ? 0.21 : -0.17);
        vd::hold(nn + k) = vd::hnew(nn + k);
    }
    vd::nodelay_compaction = true;
    ts::sized(vd::ibedfrac, 1, 0.3);
    ts::sized(vd::sske, 1, 2e-3);
    ts::sized(vd::sskv, 1, 9e-3);
    vd::preconhead.allocate(2 * nn);
    for (int k = 1; k <= 2 * nn; ++k) vd::preconhead(k) = vd::hnew(k) + (k % 2 ? 0.1 : -0.1);
    ts::sized(vd::compdt, 2 * nn, 0.0);
    ts::sized(vd::compdt2, 2 * nn, 0.0);
    element_pattern();
}

struct Result {
    std::vector<double> r, gb, qbc, flow_pos, water, elem, flex, compdt;
    double totmacc_pm = 0, totmacc_dual = 0, fmass = 0;
};

Result assemble(int threads, bool balance) {
    vd::numthread = threads;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    vd::compdt.fill(0.0);
    vd::compdt2.fill(0.0);
    vd::totmacc_pm = vd::totmacc_dual = vd::fmass_init = 0.0;
    vd::steady_state = false;
    vd::first_timestep = true;
    vd::do_mass_balance = balance;
    vd::do_n_flow_check = true;
    ts::sized(vd::qbc_head, vd::nunk, 0.0);
    ts::sized(vd::n_flow_pos, vd::nunk, 0.0);
    ts::sized(vd::volwatercontentpm, vd::nn, 0.0);
    ts::sized(vd::volwatercontentdual, vd::nndual, 0.0);
    ts::sized(vd::nodal_3d_volume, vd::nn, 2.0);
    ts::sized(vd::vwaterpmelem, vd::ne, 0.0);
    ts::sized(vd::flexch_flux, vd::nndual, 0.0);
    ts::sized<std::uint8_t>(vd::ic, vd::nunk, 0);
    for (int i = 1; i <= vd::nunk; i += 5) vd::ic(i) = 1;
    vd::processing_3d = 1;
    tnw::global_assembly_3d();
    vd::processing_3d = 3;
    tnw::global_assembly_3d();
    vd::processing_3d = 1;
    vd::do_mass_balance = false;
    Result out;
    out.r.assign(vd::r.data(), vd::r.data() + vd::r.size());
    out.gb.assign(vd::gb.data(), vd::gb.data() + vd::gb.size());
    out.qbc.assign(vd::qbc_head.data(), vd::qbc_head.data() + vd::nunk);
    out.flow_pos.assign(vd::n_flow_pos.data(), vd::n_flow_pos.data() + vd::nunk);
    out.water.assign(vd::volwatercontentpm.data(), vd::volwatercontentpm.data() + vd::nn);
    out.elem.assign(vd::vwaterpmelem.data(), vd::vwaterpmelem.data() + vd::ne);
    out.flex.assign(vd::flexch_flux.data(), vd::flexch_flux.data() + vd::nndual);
    out.compdt.assign(vd::compdt.data(), vd::compdt.data() + vd::nunk);
    out.totmacc_pm = vd::totmacc_pm;
    out.totmacc_dual = vd::totmacc_dual;
    out.fmass = vd::fmass_init;
    return out;
}

// Entries agree to 1e-12 of the largest entry of their row (atomic sums add in any order).
void expect_same_rows(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (int i = 1; i <= vd::nunk; ++i) {
        double big = 0.0;
        for (int p = vd::ia(i); p < vd::ia(i + 1); ++p) big = std::max(big, std::abs(a[p - 1]));
        for (int p = vd::ia(i); p < vd::ia(i + 1); ++p)
            EXPECT_NEAR(a[p - 1], b[p - 1], 1e-12 * big + 1e-300) << "row " << i << " position " << p;
    }
}
void expect_same(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    double big = 0.0;
    for (double v : a) big = std::max(big, std::abs(v));
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-12 * big + 1e-300) << i;
}

TEST(GlobalAssembly3d, SameSystemAndBalancesOnEveryThreadCount) {
    for (bool sat : {false, true}) {
        for (bool tet : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (sat ? "saturated" : "unsaturated") << (tet ? ", tetrahedra" : ""));
            threaded_model(sat, tet);
            const Result one = assemble(1, false);
            const Result bal1 = assemble(1, true);
            double big = 0.0;
            for (double v : one.r) big = std::max(big, std::abs(v));
            ASSERT_GT(big, 0.0);
            for (int t : {2, 4, 8}) {
                SCOPED_TRACE(t);
                const Result m = assemble(t, false);
                expect_same_rows(one.r, m.r);
                expect_same(one.gb, m.gb);
                expect_same(one.compdt, m.compdt);
                const Result b = assemble(t, true);
                expect_same(bal1.qbc, b.qbc);
                expect_same(bal1.flow_pos, b.flow_pos);
                expect_same(bal1.water, b.water);
                expect_same(bal1.elem, b.elem);
                expect_same(bal1.flex, b.flex);
                EXPECT_NEAR(bal1.totmacc_pm, b.totmacc_pm, 1e-12 * std::abs(bal1.totmacc_pm));
                EXPECT_NEAR(bal1.totmacc_dual, b.totmacc_dual, 1e-12 * std::abs(bal1.totmacc_dual));
                EXPECT_NEAR(bal1.fmass, b.fmass, 1e-12 * std::abs(bal1.fmass));
            }
        }
    }
}

// A row into which only the elements of one thread's block add (its porous-medium node and the
// node's dual partner both lie in that block's elements only) sums the same terms in the same order
// as on one thread, to the bit, whichever way it is added; the rows shared between blocks agree to
// the rounding of atomic sums (the test above). The blocks of 2, 4 and 8 threads share rows here.
TEST(GlobalAssembly3d, RowsOfOneBlockGiveTheBitsOfOneThread) {
    for (bool sat : {false, true}) {
        SCOPED_TRACE(sat ? "saturated" : "unsaturated");
        threaded_model(sat);
        const Result one = assemble(1, false);
        const int nn = vd::nn;
        for (int t : {2, 4, 8}) {
            SCOPED_TRACE(t);
            // The block of every node: -1 before the first element, -2 once two blocks hold it.
            std::vector<int> block(static_cast<std::size_t>(nn) + 1, -1);
            for (int b = 0; b < t; ++b) {
                int first = 0, count = 0;
                tnw::thread_block(vd::ne, t, b, first, count);
                for (int e = first; e < first + count; ++e)
                    for (int k = 1; k <= 8; ++k) {
                        int& owner = block[static_cast<std::size_t>(vd::in(k, e))];
                        owner = owner == -1 || owner == b ? b : -2;
                    }
            }
            const Result m = assemble(t, false);
            int own = 0, shared = 0;
            for (int node = 1; node <= nn; ++node) {
                if (block[static_cast<std::size_t>(node)] < 0) {
                    ++shared;
                    continue;
                }
                ++own;
                for (int row : {node, vd::link_pm2d(node)}) {
                    EXPECT_EQ(one.gb[row - 1], m.gb[row - 1]) << "row " << row;
                    for (int p = vd::ia(row); p < vd::ia(row + 1); ++p)
                        EXPECT_EQ(one.r[p - 1], m.r[p - 1]) << "row " << row << " position " << p;
                }
            }
            EXPECT_GT(own, 0);
            EXPECT_GT(shared, 0);
        }
    }
}

// A column of 4 x 3 x 40 blocks, variably saturated and upstream-weighted, with one inactive
// element and three unknowns after the porous medium's that no element holds (their rows hold
// their diagonals only).
void column_model() {
    ts::block_grid(Grid{4, 3, 40, 1.0, 1.5, 0.8}, {}, 0.3f);
    vd::tetra = false;
    vd::dual_continuum = vd::usewallleakage = vd::impmat = false;
    vd::nunk = vd::nn + 3;
    ts::element_model(1, vd::nunk);
    vd::saturated = false;
    vd::upstream = true;
    zone_one_material();
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    vd::inactive(100) = 1;
    for (int k = 1; k <= vd::nunk; ++k) {
        vd::hnew(k) = 1.0 - 0.1 * vd::z(std::min(k, vd::nn)) + 0.05 * std::sin(0.7 * k);
        vd::hold(k) = vd::hnew(k) + 0.02;
    }
    vd::steady_state = false;
    vd::first_timestep = false;
    vd::nodelay_compaction = vd::do_n_flow_check = false;
    element_pattern();
}

// The porous-medium Newton pass that clears the matrix rows itself as it reaches them (after
// clear_matrix_around_3d_pass, as set_matrix_flow runs it) leaves, over whatever the matrix held,
// to the bit the matrix of the pass into a cleared matrix: on every thread count (rows across two
// chunks are cleared by the chunk that runs first), and when the thread count changes between the
// set-up and the pass. Where another pass adds into the matrix too, it clears nothing.
TEST(GlobalAssembly3d, PassClearingItsRowsGivesTheMatrixOfACleared) {
    const int numthread = vd::numthread;
    column_model();
    vd::r.allocate(vd::nja + 5);  // values past the last row as well
    auto pass = [](int threads, int setup_threads) {
        vd::gb.fill(0.0);
        if (setup_threads > 0) {
            vd::r.fill(1.0e10);
            vd::numthread = setup_threads;
            EXPECT_TRUE(tnw::clear_matrix_around_3d_pass());
        } else {
            vd::r.fill(0.0);
        }
        vd::numthread = threads;
        vd::processing_3d = 1;
        vd::do_mass_balance = false;
        tnw::global_assembly_3d();
        return std::vector<double>(vd::r.data(), vd::r.data() + vd::r.size());
    };
    for (int t : {1, 2, 3, 8}) {
        SCOPED_TRACE(t);
        const std::vector<double> cleared = pass(t, 0);
        for (int s : {t, t == 1 ? 8 : 1}) {
            const std::vector<double> own = pass(t, s);
            for (std::size_t p = 0; p < own.size(); ++p)
                ASSERT_EQ(std::memcmp(&own[p], &cleared[p], sizeof(double)), 0)
                    << "set-up on " << s << " threads, position " << p + 1 << ": " << own[p] << " "
                    << cleared[p];
        }
    }
    vd::dual_continuum = true;
    vd::r.fill(1.0e10);
    EXPECT_FALSE(tnw::clear_matrix_around_3d_pass());
    EXPECT_EQ(vd::r(1), 1.0e10);
    vd::dual_continuum = false;
    vd::numthread = numthread;
}

// Which thread takes which chunk changes no bit: with the chunks handed out in orders drawn from
// a seed (phase by phase) instead of the threads' own shares, the Newton pass clearing its own
// rows gives the same matrix and right-hand side, and the balance pass the same nodal sums and
// totals, as in the shares' order, on 3 and 8 threads (the column splits into many chunks a
// thread).
TEST(GlobalAssembly3d, ChunksTakenInAnyOrderGiveTheSameBits) {
    using tnw::assembly_positions::ChunkBoard;
    const int numthread = vd::numthread;
    column_model();
    vd::first_timestep = true;
    ts::sized(vd::qbc_head, vd::nunk, 0.0);
    ts::sized(vd::volwatercontentpm, vd::nn, 0.0);
    ts::sized(vd::nodal_3d_volume, vd::nn, 2.0);
    ts::sized(vd::vwaterpmelem, vd::ne, 0.0);
    ts::sized<std::uint8_t>(vd::ic, vd::nunk, 0);
    for (int i = 1; i <= vd::nunk; i += 3) vd::ic(i) = 1;
    auto bits = [](const double* v, std::size_t n) {
        std::vector<std::uint64_t> out(n);
        std::memcpy(out.data(), v, n * sizeof(double));
        return out;
    };
    auto passes = [&](int threads) {
        vd::numthread = threads;
        vd::r.fill(1.0e10);
        vd::gb.fill(0.0);
        EXPECT_TRUE(tnw::clear_matrix_around_3d_pass());
        vd::processing_3d = 1;
        vd::do_mass_balance = false;
        tnw::global_assembly_3d();
        std::vector<std::vector<std::uint64_t>> out = {bits(vd::r.data(), vd::r.size()),
                                                       bits(vd::gb.data(), vd::gb.size())};
        vd::qbc_head.fill(0.0);
        vd::volwatercontentpm.fill(0.0);
        vd::vwaterpmelem.fill(0.0);
        vd::totmacc_pm = vd::fmass_init = 0.0;
        vd::do_mass_balance = true;
        tnw::global_assembly_3d();
        vd::do_mass_balance = false;
        out.push_back(bits(vd::qbc_head.data(), vd::qbc_head.size()));
        out.push_back(bits(vd::volwatercontentpm.data(), vd::volwatercontentpm.size()));
        out.push_back(bits(vd::vwaterpmelem.data(), vd::vwaterpmelem.size()));
        const double totals[2] = {vd::totmacc_pm, vd::fmass_init};
        out.push_back(bits(totals, 2));
        return out;
    };
    const char* names[] = {"matrix",      "right-hand side", "first-type fluxes",
                           "nodal water", "element water",   "totals"};
    for (int t : {3, 8}) {
        SCOPED_TRACE(t);
        EXPECT_GE(tnw::assembly_positions::board_split(tnw::assembly_positions::positions_3d(), t).threads,
                  2 * t);
        const auto shares = passes(t);
        for (unsigned seed : {1u, 2u, 7u}) {
            ChunkBoard::set_test_order(seed);
            const auto drawn = passes(t);
            ChunkBoard::set_test_order(0);
            for (std::size_t i = 0; i < shares.size(); ++i)
                EXPECT_TRUE(drawn[i] == shares[i]) << names[i] << ", order " << seed;
        }
    }
    vd::numthread = numthread;
}

// Six consecutive tetrahedra of a split block share its inactive flag: an inactive first block
// leaves the rows of the nodes only it holds empty.
TEST(GlobalAssembly3d, SplitTetrahedraShareTheirBlocksInactiveFlag) {
    threaded_model(false, true);
    vd::inactive(1) = 1;
    assemble(2, false);
    const int corner = vd::in(1, 1);  // held by block 1 only
    for (int p = vd::ia(corner); p < vd::ia(corner + 1); ++p) EXPECT_EQ(vd::r(p), 0.0);
    EXPECT_EQ(vd::gb(corner), 0.0);
    const int shared = vd::in(2, 1);  // also in block 2
    EXPECT_NE(vd::r(vd::iadpiv(shared)), 0.0);
}

// A saturated column of two 1 x 1 x 5 blocks with the linear head h = z / 10 and first-type
// nodes at the top and the bottom: the balance pass returns the column's flux K A dh/dz = 0.1 out
// of the top nodes and into the bottom ones.
TEST(GlobalAssembly3d, FirstTypeFluxOfASaturatedColumn) {
    ts::block_grid(Grid{1, 1, 2, 1.0, 1.0, 5.0});
    vd::tetra = false;
    vd::dual_continuum = false;
    vd::nunk = vd::nn;
    ts::element_model(1);
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    vd::steady_state = true;
    vd::nodelay_compaction = false;
    vd::do_n_flow_check = false;
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = vd::z(k) / 10.0;
    element_pattern();
    ts::sized(vd::qbc_head, vd::nn, 0.0);
    ts::sized(vd::volwatercontentpm, vd::nn, 0.0);
    ts::sized(vd::nodal_3d_volume, vd::nn, 1.0);
    ts::sized(vd::vwaterpmelem, vd::ne, 0.0);
    for (int k = 1; k <= vd::nn; ++k) vd::ic(k) = vd::z(k) == 0.0 || vd::z(k) == 10.0 ? 1 : 0;
    vd::do_mass_balance = true;
    vd::numthread = 2;
    tnw::global_assembly_3d();
    vd::do_mass_balance = false;
    double top = 0.0, bottom = 0.0, middle = 0.0;
    for (int k = 1; k <= vd::nn; ++k) {
        if (vd::z(k) == 10.0)
            top += vd::qbc_head(k);
        else if (vd::z(k) == 0.0)
            bottom += vd::qbc_head(k);
        else
            middle += vd::qbc_head(k);
    }
    EXPECT_NEAR(top, 0.1, 1e-12);
    EXPECT_NEAR(bottom, -0.1, 1e-12);
    EXPECT_EQ(middle, 0.0);
}

// A pass keeps one element working state for all its elements: each element gives, to the bit,
// what a call with a fresh state gives, whichever elements came before it (here in reverse order
// and on both passes, in the Newton and the balance mode).
TEST(GlobalAssembly3d, AKeptElementStateGivesWhatAFreshOneGives) {
    struct Out {
        tnw::Mat8 a;
        tnw::Vec8 b, stor, vol, diag, dualc, dualq, wallc, wallq;
        tnw::Mat8x2 dualdq, walldq;
        double vdt = 0.0;
        bool operator==(const Out& o) const {
            auto same = [](const auto& x, const auto& y) { return std::memcmp(x.v, y.v, sizeof(x.v)) == 0; };
            return same(a, o.a) && same(b, o.b) && same(stor, o.stor) && same(vol, o.vol) &&
                   same(diag, o.diag) && same(dualc, o.dualc) && same(dualq, o.dualq) &&
                   same(dualdq, o.dualdq) && std::memcmp(&vdt, &o.vdt, sizeof(vdt)) == 0;
        }
    };
    for (bool sat : {false, true})
        for (bool tet : {false, true})
            for (bool balance : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << (sat ? "saturated" : "unsaturated") << (tet ? ", tetrahedra" : "")
                             << (balance ? ", balance" : ""));
                threaded_model(sat, tet);
                vd::do_mass_balance = balance;
                ts::sized<std::uint8_t>(vd::ic, vd::nunk, 1);
                const int n = tnw::assembly_positions::nodes_3d();
                int compared = 0;
                for (int pass : {1, 3}) {
                    vd::processing_3d = pass;
                    tnw::Element3dState kept;
                    for (int j = tnw::assembly_positions::count_3d(); j >= 1; --j) {
                        int iel = 0;
                        tnw::IVec8 node, unk, partner;
                        if (!tnw::assembly_positions::gather_3d(j, n, iel, node, unk, partner)) continue;
                        Out f, k;
                        tnw::assembly_element_3d(j, unk, f.a, f.b, f.stor, f.vol, f.vdt, f.diag, f.dualc,
                                                 f.dualq, partner, f.dualdq, node, f.wallc, f.wallq,
                                                 f.walldq);
                        tnw::assembly_element_3d_kept(kept, j, unk, k.a, k.b, k.stor, k.vol, k.vdt, k.diag,
                                                      k.dualc, k.dualq, partner, k.dualdq, node, k.wallc,
                                                      k.wallq, k.walldq);
                        EXPECT_TRUE(f == k) << "pass " << pass << " element " << j;
                        ++compared;
                    }
                }
                EXPECT_GT(compared, 2);
                vd::processing_3d = 1;
                vd::do_mass_balance = false;
            }
}

// The position table keeps positions as byte offsets from the row's first entry, and falls back
// to whole positions when an element row spreads over more than 255 positions.
TEST(AssemblyPositions, CompactAndWideFormsGiveTheStoredPositions) {
    tnw::assembly_positions::PositionTable t;
    const int near[4] = {12, 0, 11, 265}, far[4] = {12, 0, 11, 266}, none[4] = {0, 0, 0, 0};
    t.reset(2, 4, false);
    EXPECT_TRUE(t.store(1, 1, near));
    EXPECT_TRUE(t.store(2, 8, none));
    EXPECT_FALSE(t.store(2, 3, far));
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(t.at(1, 1, m), near[m - 1]);
        EXPECT_EQ(t.at(2, 8, m), 0);
    }
    t.reset(2, 4, true);
    EXPECT_TRUE(t.store(2, 3, far));
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(t.at(2, 3, m), far[m - 1]);
    EXPECT_EQ(t.at(1, 1, 1), 0);
}

// Element rows with the same offsets keep one copy of them: the positions stay those stored, by
// entry and by row, and the table holds each distinct row once.
TEST(AssemblyPositions, SharedOffsetRowsGiveTheStoredPositions) {
    tnw::assembly_positions::PositionTable t;
    constexpr int e = 3;
    int p[e][8][4] = {};
    for (int j = 1; j <= e; ++j)
        for (int k = 1; k <= 8; ++k)
            for (int m = 1; m <= 4; ++m)
                // Rows 1-4 of every element alike but shifted, row 5 of element 2 its own.
                p[j - 1][k - 1][m - 1] = k <= 4             ? 100 * j + 10 * k + 3 * m
                                         : k == 5 && j == 2 ? 1000 + m * m
                                                            : 0;
    t.reset(e, 4, false);
    for (int j = 1; j <= e; ++j)
        for (int k = 1; k <= 8; ++k) ASSERT_TRUE(t.store(j, k, p[j - 1][k - 1]));
    t.share_offsets();
    EXPECT_EQ(t.offset.size(), 3u * 4u);  // the shifted rows, the row of its own, the empty rows
    for (int j = 1; j <= e; ++j)
        for (int k = 1; k <= 8; ++k) {
            int seen[4] = {};
            t.each(j, k, [&](int m, int q) { seen[m - 1] = q; });
            for (int m = 1; m <= 4; ++m) {
                EXPECT_EQ(t.at(j, k, m), p[j - 1][k - 1][m - 1]) << j << " " << k << " " << m;
                EXPECT_EQ(seen[m - 1], p[j - 1][k - 1][m - 1]);
            }
        }
}

}  // namespace
