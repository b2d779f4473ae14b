// The parallel ordering: colouring, level-order renumbering and the per-thread layout of the
// threaded solve checked against one set of invariants on every test mesh and thread count; the
// retries with fewer subdomains; the parallelization summary.
#include "velmora/solver/level_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/childprocess.h"
#include "velmora/solver/thread_layout.h"
#include "velmora/solver/threaded_fixtures.h"

namespace tnw {
namespace {

using testing::Mesh;
using testing::run_in_child;

// Model number of the unknown in local row lc of thread c.
int local_unknown(int c, int lc) {
    using namespace vr_data;
    using namespace quenlo12;
    if (lc >= istart1(c) && lc <= iend1(c)) return tid_iblata(lc, c);
    for (int L = 1; L <= 2 && numthread > 1; ++L)
        if (lc >= to_lc_s(L, c) && lc <= to_lc_e(L, c)) return iblata(fr_gb_s(L, c) + lc - to_lc_s(L, c));
    return 0;
}

// Everything the threaded solve relies on, for the layout of the last ordering.
void expect_layout(int nb, const GroupList& g, const rt::Array<int>& color, int npl) {
    using namespace vr_data;
    using namespace quenlo12;
    SCOPED_TRACE("threads " + std::to_string(nb));
    // Colours 1..nb, each unknown once in the colouring order, subdomain after subdomain; every
    // subdomain but the last holds at least block_node unknowns (colours close after whole
    // columns only).
    std::vector<int> seen(nunk + 1, 0), size(nb + 1, 0);
    int last = 1;
    for (int p = 1; p <= nunk; ++p) {
        const int u = g.temporder(p), c = std::abs(color(u));
        ASSERT_GE(c, last);
        ASSERT_LE(c, nb);
        last = c;
        ++seen[u];
        ++size[c];
    }
    for (int u = 1; u <= nunk; ++u) ASSERT_EQ(seen[u], 1) << u;
    for (int c = 1; c < nb; ++c) EXPECT_GE(size[c], block_node) << c;
    // Whole columns of the layered mesh with their domain partners.
    for (int u = npl + 1; u <= nn; ++u)
        EXPECT_EQ(std::abs(color(u)), std::abs(color((u - 1) % npl + 1))) << u;
    for (int u = 1; u <= nn; ++u) {
        if (dual_continuum) {
            EXPECT_EQ(std::abs(color(link_pm2d(u))), std::abs(color(u)));
        }
        if (overland_flow && link_pm2olf(u) != 0) {
            EXPECT_EQ(std::abs(color(link_pm2olf(u))), std::abs(color(u)));
        }
    }
    // lorder a permutation; the group ranges tile 1..nunk in list order.
    std::vector<int> placed(nunk + 1, 0);
    for (int p = 1; p <= nunk; ++p) ++placed[lorder(p)];
    for (int u = 1; u <= nunk; ++u) ASSERT_EQ(placed[u], 1) << u;
    ASSERT_GE(g.count, nb);
    EXPECT_EQ(g.group_start(1), 1);
    for (int e = 1; e < g.count; ++e) EXPECT_EQ(g.group_start(e + 1), g.group_end(e) + 1) << e;
    EXPECT_EQ(g.group_end(g.count), nunk);
    // Inside a group the unknowns follow their model numbers when there are several threads; one
    // subdomain keeps the colouring order.
    for (int e = 1; e <= g.count; ++e)
        for (int p = g.group_start(e) + 1; p <= g.group_end(e); ++p)
            if (nb > 1) {
                ASSERT_LT(lorder(p - 1), lorder(p)) << "group " << e << " position " << p;
            }
    if (nb == 1) {
        for (int p = 1; p <= nunk; ++p) ASSERT_EQ(lorder(p), g.temporder(p)) << p;
    }
    // Each row owned by exactly one thread, the threads' rows consecutive in the new order.
    int owned = 0;
    for (int c = 1; c <= nb; ++c) {
        owned += iend1(c) - istart1(c) + 1;
        EXPECT_EQ(gb_array_start_pt(c + 1) - gb_array_start_pt(c), iend1(c) - istart1(c) + 1);
    }
    EXPECT_EQ(owned, nunk);
    EXPECT_EQ(gb_array_start_pt(nb + 1), nunk + 1);
    // Every column of a per-thread factor row and level-0 row is an own row or lands in a copy
    // range, naming the unknown the global pattern names; every value position lies in the row
    // of the model numbering and holds that column.
    for (int c = 1; c <= nb; ++c) {
        const int g0 = gb_array_start_pt(c);
        for (int k = g0; k < gb_array_start_pt(c + 1); ++k) {
            const int lr = istart1(c) + k - g0;
            ASSERT_EQ(tid_iblata(lr, c), iblata(k));
            ASSERT_EQ(tid_iaf(lr + 1, c) - tid_iaf(lr, c), iaf(k + 1) - iaf(k));
            for (int p = tid_iaf(lr, c); p < tid_iaf(lr + 1, c); ++p) {
                const int gp = p - tid_iaf(istart1(c), c) + iaf(g0);
                ASSERT_EQ(local_unknown(c, tid_factor_column(c, p)), iblata(jaf(gp)))
                    << "thread " << c << " row " << lr;
            }
            const int o = iblata(k);
            for (int h = tid_iaf_level0(lr, c); h < tid_iaf_level0(lr + 1, c); ++h) {
                const w1solveparallelmod::Positions pos = tid_matrix_positions(c);
                const int q = pos.at(h, pos.base(lr));
                ASSERT_GE(q, ia(o));
                ASSERT_LT(q, ia(o + 1));
                ASSERT_EQ(ja(q),
                          local_unknown(c, tid_local_column(c, level0_columns()(h - 1 + iaf_level0(g0)))))
                    << "thread " << c << " row " << lr;
            }
            // The level-0 row holds every matrix entry of the unknown.
            EXPECT_EQ(tid_iaf_level0(lr + 1, c) - tid_iaf_level0(lr, c), ia(o + 1) - ia(o));
        }
    }
}

class Ordering : public testing::SolverState {};

TEST_F(Ordering, LayoutsOfEveryMeshAndThreadCountHoldTogether) {
    for (Mesh m : {Mesh::bricks, Mesh::prisms, Mesh::dual_overland})
        for (int nb : {1, 2, 4, 8}) {
            reset();
            testing::make_mesh(m);
            GroupList g;
            rt::Array<int> color;
            testing::build_ordering(nb, g, color);
            expect_layout(nb, g, color, vr_data::nn / vr_data::nz);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

// The place of every matrix entry of a factor row, as an offset in its model row where every
// row has at most 256 entries and as the place itself where one has more: a star whose centre
// couples to every other unknown, its rows (diagonal first) taken in the natural order.
TEST_F(Ordering, MatrixPositionsGiveEveryEntrysPlaceInBytesOrInFull) {
    using namespace vr_data;
    using namespace quenlo12;
    for (const int n : {256, 257}) {
        SCOPED_TRACE("unknowns " + std::to_string(n));
        nunk = n;
        nja = n + 2 * (n - 1);
        ia.allocate(n + 1);
        ja.allocate(nja);
        iaf.allocate(n + 1);
        jaf.allocate(nja);
        for (auto* a : {&iblata, &iatorb}) a->allocate(n);
        int p = 1;
        for (int i = 1; i <= n; ++i) {
            ia(i) = iaf(i) = p;
            iblata(i) = iatorb(i) = i;
            ja(p) = i;
            if (i == 1) {
                // The centre's row: its couplings in falling order, its factor row in rising order.
                for (int j = n; j >= 2; --j) ja(p + n - j + 1) = j;
                for (int j = 1; j <= n; ++j) jaf(p + j - 1) = j;
                p += n;
            } else {
                ja(p + 1) = 1;
                jaf(p) = 1;
                jaf(p + 1) = i;
                p += 2;
            }
        }
        ia(n + 1) = iaf(n + 1) = p;
        total_nja = nja;
        for (auto* a : {&istart1, &gb_array_start_pt}) a->allocate(2);
        istart1(1) = gb_array_start_pt(1) = 1;
        gb_array_start_pt(2) = n + 1;
        w2_mca_iaf_jaf_level0(n, nja, ia, ja);
        EXPECT_EQ(mc_off.allocated(), n <= 256);
        const w1solveparallelmod::Positions pos = tid_matrix_positions(1);
        for (int k = 1; k <= n; ++k)
            for (int h = iaf_level0(k); h < iaf_level0(k + 1); ++h) {
                const int q = pos.at(h, pos.base(k));
                ASSERT_GE(q, ia(k));
                ASSERT_LT(q, ia(k + 1));
                ASSERT_EQ(ja(q), level0_columns()(h)) << "row " << k;
            }
    }
}

TEST_F(Ordering, TwoSlabsLayTheirBordersOutForTheTwoLevelSweeps) {
    // 24 x 4 x 3 bricks in two subdomains: segment 1 holds the interior of 1 and its border,
    // segment 2 the interior of 2 and then its border, appended as deferred.
    testing::make_mesh(Mesh::bricks);
    GroupList g;
    rt::Array<int> color;
    testing::build_ordering(2, g, color);
    ASSERT_EQ(g.count, 4);
    const std::vector<std::tuple<int, int, int>> want = {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}};
    for (int e = 1; e <= 4; ++e)
        EXPECT_EQ(std::make_tuple(g.color_order(e), g.level_order(e), g.bdtype_order(e)), want[e - 1]) << e;
    EXPECT_EQ(g.num_color_level1.vec(), (std::vector<int>{1, 3, 5}));
    using namespace vr_data;
    const int n1 = g.group_end(1) - g.group_start(1) + 1, m = g.group_end(2) - g.group_start(2) + 1;
    const int n2 = g.group_end(3) - g.group_start(3) + 1, p = g.group_end(4) - g.group_start(4) + 1;
    ASSERT_GT(m * n1 * n2 * p, 0);
    // Thread 1: level 1 = interior and border, then side 2's border as its level-2 copy.
    EXPECT_EQ(std::make_tuple(tid_start(1, 1), tid_end(1, 1), tid_start(2, 1), tid_end(2, 1)),
              std::make_tuple(1, n1 + m, 1, 0));
    EXPECT_EQ(std::make_tuple(fr_lc_s(1, 1), fr_lc_e(1, 1)), std::make_tuple(n1 + 1, n1 + m));
    EXPECT_EQ(std::make_tuple(to_lc_s(2, 1), to_lc_e(2, 1)), std::make_tuple(n1 + m + 1, n1 + m + p));
    // Thread 2: side 1's border first, its interior at level 1, its border at level 2.
    EXPECT_EQ(std::make_tuple(to_lc_s(1, 2), to_lc_e(1, 2)), std::make_tuple(1, m));
    EXPECT_EQ(std::make_tuple(tid_start(1, 2), tid_end(1, 2)), std::make_tuple(m + 1, m + n2));
    EXPECT_EQ(std::make_tuple(tid_start(2, 2), tid_end(2, 2)), std::make_tuple(m + n2 + 1, m + n2 + p));
    EXPECT_EQ(tid_array_size(1), n1 + m + p);
    EXPECT_EQ(tid_array_size(2), m + n2 + p);
    EXPECT_EQ(quenlo12::istart1.vec(), (std::vector<int>{1, m + 1}));
    EXPECT_EQ(quenlo12::iend1.vec(), (std::vector<int>{n1 + m, m + n2 + p}));
    EXPECT_EQ(maxlevel, 2);
}

TEST_F(Ordering, SummaryAndLevelOfFillLinesFollowASuccessfulAttempt) {
    // One thread: the local row count is nunk + 1, shown with the margin of 10.
    testing::make_mesh(Mesh::bricks);
    vr_data::level = 1;
    GroupList g;
    rt::Array<int> color;
    testing::build_ordering(1, g, color);
    const std::string text = listing();
    const std::string nnz = std::to_string(vr_data::ia(vr_data::nunk + 1) - 1);
    auto line = [](const char* label, long v) {
        std::string s = std::to_string(v);
        return std::string(" ") + label + std::string(10 - s.size(), ' ') + s + "\n";
    };
    const std::string block = std::string("\n Parallelization Summary:\n") +
                              line("Number unknowns                     = ", 288) +
                              line("Max number unknowns / thread        = ", 299) +
                              line("Number nonzeros                     = ", std::stol(nnz)) +
                              line("Max number nonzeros / thread        = ", std::stol(nnz)) +
                              line("Number precon nonzeros              = ", quenlo12::mnfill) +
                              line("Max number precon nonzeros / thread = ", quenlo12::mnfill) +
                              line("Total fill for ILU factorization    = ", quenlo12::mnfill) +
                              line("ILU level of fill                   = ", 1);
    EXPECT_NE(text.find(block), std::string::npos) << text;
    EXPECT_GT(quenlo12::mnfill, std::stoi(nnz));
    // The one-thread factor pattern is the global one.
    for (int k = 1; k <= vr_data::nunk + 1; ++k) ASSERT_EQ(quenlo12::tid_iaf(k, 1), quenlo12::iaf(k));
}

TEST_F(Ordering, FourSubdomainsFailingRetryWithTwo) {
    // 6 x 2 x 2 bricks: with four subdomains of six unknowns a subdomain touches both of its
    // neighbours and more than two sets meet; two subdomains split cleanly at x = 3.5.
    auto r = run_in_child([&] {
        testing::brick_grid(6, 2, 2);
        vr_data::nblock = vr_data::numthread = 4;
        vr_data::solvertype = 2;
        precondmod::setup_iaja();
        if (vr_data::nblock != 2 || vr_data::numthread != 2 || !quenlo12::tid_layout_built) std::exit(3);
        rt::flush(listing_unit);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string all = r.out + r.err;
    const auto first = all.find(
        "CHECK_NODE_COLOR_LEVEL_BDTYPE_PRIVATE::Domain decomposition partitioning failed to "
        "color all unknowns, subdomains=4.");
    const auto second = all.find(
        "Domain decomposition partitioning failed for 4 subdomains but was successful for 2 subdomains.");
    EXPECT_NE(first, std::string::npos) << all;
    EXPECT_NE(second, std::string::npos) << all;
    EXPECT_LT(first, second);
    const std::string text = listing();
    EXPECT_EQ(text.find(" Parallelization Summary:"), text.rfind(" Parallelization Summary:"));
    EXPECT_NE(text.find(" Parallelization Summary:"), std::string::npos);
}

TEST_F(Ordering, EveryCountFailingEndsTheRun) {
    // A fracture over the top sheet whose unknowns the sweeps never reach (the colouring does not
    // take them as partners): every attempt leaves them uncoloured.
    auto r = run_in_child([&] {
        using namespace vr_data;
        testing::brick_grid(6, 2, 2);
        frac_scheme = 1;
        nfe = 1;
        inf.allocate(4, 1);
        link_pm2frac.allocate(nn);
        const int top[4] = {13, 14, 20, 19};
        for (int a = 1; a <= 4; ++a) {
            inf(a, 1) = top[a - 1];
            link_pm2frac(top[a - 1]) = nn + a;
        }
        nunk = nn + 4;
        nja = 27 * nunk;
        nblock = numthread = 4;
        precondmod::setup_iaja();
    });
    EXPECT_EQ(r.status, 1);
    const std::string all = r.out + r.err;
    for (const char* text :
         {"w2BLOCKEL_coloring::Domain decomposition partitioning failed to color all unknowns, subdomains=4.",
          "w2BLOCKEL_coloring::Domain decomposition partitioning failed to color all unknowns, subdomains=2.",
          "Domain decomposition partitioning failed for all even numbers of subdomains between 2 and 4."})
        EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
}

TEST_F(Ordering, OneBlockOrADropToleranceTakesTheSerialAnalysis) {
    for (auto [nblock, drtype] : {std::pair{1, 0}, {4, 2}}) {
        reset();
        testing::make_mesh(Mesh::bricks);
        // Room for the fill the drop tolerance keeps.
        vr_data::nja = vr_data::nunk * vr_data::nunk;
        vr_data::nblock = vr_data::numthread = nblock;
        vr_data::solvertype = nblock > 1 ? 2 : 1;
        vr_data::drtype = drtype;
        vr_data::thresh = 1e-3;
        precondmod::setup_iaja();
        EXPECT_FALSE(quenlo12::tid_layout_built);
        EXPECT_EQ(vr_data::numthread, nblock);
        EXPECT_EQ(listing().find("Parallelization Summary"), std::string::npos);
        // The solve then takes the serial package, whatever solvertype says.
        testing::fill_values(testing::Values::poisson);
        bool small = true;
        precondmod::iluc(small);
        ASSERT_FALSE(small);
        rt::Array<double> x(vr_data::nunk);
        int iterations = 200, status = 0;
        bool converged = false;
        w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-10, 0.0, 0.0, false, x, 0, converged, status);
        EXPECT_TRUE(converged);
        EXPECT_EQ(status, 2);
    }
}

TEST_F(Ordering, ReorderingDumpWritesFourFilesAndEndsTheRun) {
    auto r = run_in_child([&] {
        testing::make_mesh(Mesh::bricks);
        GroupList g;
        rt::Array<int> color;
        testing::build_ordering(2, g, color);
        write_tid_matrix_info(2);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Writing reordering to file and terminating..."), std::string::npos) << r.out;
    std::ifstream mc("00-MATRIX_MC_Reorder.dat");
    std::string first, second;
    std::getline(mc, first);
    std::getline(mc, second);
    EXPECT_EQ(first, "variables=\"TID\",\"row\",\"column\"");
    EXPECT_EQ(second, "zone t=\"TID_1\"");
    for (const char* f :
         {"00-MATRIX_TID_Reorder.dat", "00-MC_Reordering_Results.dat", "00-TID_Reordering_Results.dat"})
        EXPECT_TRUE(std::ifstream(f).good()) << f;
}

TEST_F(Ordering, BorderSetsBeyondTheWorkingDataFailTheAttempt) {
    // Unknown 1 in subdomain 1 of two touches 2; a second set of size 2 cannot differ from {1, 2}
    // with two subdomains, so the room for border types is exercised directly.
    LevelData d(2);
    d.bdtype(1, 2) = 2;
    d.local_color(1) = 1;
    d.local_color(2) = 2;
    d.bdcolorsall(1, 2, 1, 1) = 1;
    d.bdcolorsall(1, 2, 1, 2) = 3;
    d.bdcolorsall(1, 2, 2, 1) = 1;
    d.bdcolorsall(1, 2, 2, 2) = 4;
    EXPECT_TRUE(update_bdtype(1, 2, d));
    d.bdcolorsall(1, 2, 2, 2) = 2;
    EXPECT_FALSE(update_bdtype(1, 2, d));
    EXPECT_EQ(d.bdtype(1, 2), 2);
}

}  // namespace
}  // namespace tnw
