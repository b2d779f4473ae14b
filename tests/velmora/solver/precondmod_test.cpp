// The global sparse pattern, its matrix lookup and the preconditioner set-up before each solve.
#include "velmora/solver/precondmod.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "rt/stop.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"
#include "velmora/solver/mesh_fixtures.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw {
namespace {

using testing::run_in_child;
using Pairs = std::set<std::pair<int, int>>;

Pairs stored_pairs() {
    using namespace vr_data;
    Pairs p;
    for (int i = 1; i <= nunk; ++i)
        for (int q = ia(i); q < ia(i + 1); ++q) p.insert({i, ja(q)});
    return p;
}

void expect_pattern_invariants() {
    using namespace vr_data;
    auto p = stored_pairs();
    EXPECT_EQ(static_cast<int>(p.size()), ia(nunk + 1) - 1) << "a column stored twice";
    for (int i = 1; i <= nunk; ++i) {
        EXPECT_EQ(ja(ia(i)), i);
        EXPECT_EQ(iadpiv(i), ia(i));
    }
    for (auto [i, j] : p) EXPECT_TRUE(p.count({j, i})) << i << "," << j;
    for (int q = ia(nunk + 1); q <= nja; ++q) EXPECT_EQ(ja(q), 0);
}

class Pattern : public testing::SolverState {};

TEST_F(Pattern, OneBrickCouplesEveryNodePairOrItsEdgesOnly) {
    testing::brick_row(1);
    precondmod::setup_iaja();
    expect_pattern_invariants();
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(vr_data::ia(i + 1) - vr_data::ia(i), 8);
    EXPECT_EQ(quenlo12::mstage, 2);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(vr_data::lorder(i), 0);

    reset();
    testing::brick_row(1);
    vr_data::finite_diff = true;
    precondmod::setup_iaja();
    expect_pattern_invariants();
    auto p = stored_pairs();
    EXPECT_EQ(p.size(), 32u);
    // Node 1 is local node 1: its edge neighbours are local nodes 2, 4 and 5.
    for (int j : {1, 2, 3, 5}) EXPECT_TRUE(p.count({1, j}));
    for (int j : {4, 6, 7, 8}) EXPECT_FALSE(p.count({1, j}));
}

TEST_F(Pattern, SharedPairsAreStoredOnce) {
    testing::brick_row(2);
    precondmod::setup_iaja();
    expect_pattern_invariants();
    EXPECT_EQ(vr_data::ia(13) - 1, 2 * 64 - 16);
}

// Three bricks numbered out of order, a cut-off wall between the second and the third: the wall's
// nodes take unknowns of their own on the third brick's side. Every row holds exactly the pairs
// of the elements that hold its unknown, each once.
TEST_F(Pattern, RowsHoldThePairsOfTheirElementsUnknownByUnknown) {
    testing::brick_row(3);
    using namespace vr_data;
    for (int e = 1; e <= 3; ++e)
        for (int a = 1; a <= 8; ++a) in(a, e) = (in(a, e) - 1) * 5 % 16 + 1;
    cutoffwallpm = true;
    linkpmwallnode.allocate(16, 2);
    int twin = 16;
    for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k) {
            const int n = ((3 + (j - 1) * 4 + (k - 1) * 8) - 1) * 5 % 16 + 1;
            linkpmwallnode(n, 1) = n;
            linkpmwallnode(n, 2) = ++twin;
        }
    linkpmwallelem = rt::Array<int>{1, 1, 2};
    nunk = 20;
    nja = 400;
    precondmod::setup_iaja();
    expect_pattern_invariants();
    Pairs expected;
    for (int e = 1; e <= 3; ++e)
        for (int a = 1; a <= 8; ++a)
            for (int b = 1; b <= 8; ++b) {
                auto u = [e](int l) {
                    const int n = in(l, e);
                    return linkpmwallnode(n, 1) > 0 ? linkpmwallnode(n, linkpmwallelem(e)) : n;
                };
                expected.insert({u(a), u(b)});
            }
    EXPECT_EQ(stored_pairs(), expected);
    EXPECT_EQ(ia(nunk + 1) - 1, static_cast<int>(expected.size()));
}

TEST_F(Pattern, DiagonalAndSmallestColumnTradePlaces) {
    // Local node 1 of the brick is unknown 5; its edge neighbours (local 2, 4, 5) are 2, 3, 7.
    testing::brick_row(1);
    const int numbering[8] = {5, 2, 1, 3, 7, 4, 6, 8};
    for (int a = 1; a <= 8; ++a) vr_data::in(a, 1) = numbering[a - 1];
    vr_data::finite_diff = true;
    precondmod::setup_iaja();
    using namespace vr_data;
    std::vector<int> row5(&ja(ia(5)), &ja(ia(5)) + (ia(6) - ia(5)));
    EXPECT_EQ(row5, (std::vector<int>{5, 3, 2, 7}));
    EXPECT_EQ(iadpiv(5), ia(5));
}

TEST_F(Pattern, MatrixLookupFindsEveryEntryAndNothingElse) {
    testing::brick_row(3);
    vr_data::finite_diff = true;
    precondmod::setup_iaja();
    using namespace vr_data;
    auto p = stored_pairs();
    for (int i = 1; i <= nunk; ++i) {
        EXPECT_EQ(precondmod::getmatrixindex(i, i), ia(i));
        for (int j = 1; j <= nunk; ++j) {
            const int k = precondmod::getmatrixindex(i, j);
            if (p.count({i, j})) {
                ASSERT_GE(k, ia(i));
                ASSERT_LT(k, ia(i + 1));
                EXPECT_EQ(ja(k), j);
            } else {
                EXPECT_EQ(k, 0) << i << "," << j;
            }
        }
    }
}

TEST_F(Pattern, DomainLinksAddTheirCouplingsBothWays) {
    testing::brick_row(1);
    using namespace vr_data;
    // Overland element on the top face (unknowns 9..12), a dual continuum (13..20) and one
    // channel segment along the bottom edge 1-2 (21, 22).
    overland_flow = true;
    olf_scheme = 1;
    nolfe = 1;
    inolf.allocate(4, 1);
    for (int a = 1; a <= 4; ++a) inolf(a, 1) = 4 + a;
    link_pm2olf.allocate(8);
    for (int n = 5; n <= 8; ++n) link_pm2olf(n) = 4 + n;
    iolf_3d_elem_map = rt::Array<int>{1};
    dual_continuum = true;
    iprop_dual = rt::Array<int>{1};
    link_pm2d.allocate(8);
    for (int n = 1; n <= 8; ++n) link_pm2d(n) = 12 + n;
    chancplscheme = 1;
    channe = 1;
    chanin.allocate(2, 1);
    chanin(1, 1) = 1;
    chanin(2, 1) = 2;
    pmchanlink.allocate(8);
    pmchanlink(1) = 21;
    pmchanlink(2) = 22;
    nunk = 22;
    nja = 400;
    precondmod::setup_iaja();
    expect_pattern_invariants();
    auto p = stored_pairs();
    EXPECT_EQ(p.size(), 64u + 64u + 16u + 16u + 8u + 8u + 8u);
    EXPECT_TRUE(p.count({9, 5}));  // overland with the node below
    EXPECT_FALSE(p.count({9, 1}));
    EXPECT_TRUE(p.count({9, 17}));  // overland with the dual unknown of its node
    EXPECT_TRUE(p.count({13, 1}));  // dual with its own node only
    EXPECT_FALSE(p.count({13, 2}));
    EXPECT_TRUE(p.count({13, 20}));  // dual among themselves
    EXPECT_TRUE(p.count({21, 22}));
    EXPECT_TRUE(p.count({22, 2}));
    EXPECT_FALSE(p.count({21, 2}));
}

TEST_F(Pattern, FracturesWithoutTheirOwnUnknownsCoupleMatrixNodesOnlyWithTheStencil) {
    auto with_fracture = [this](bool fd, int scheme) {
        reset();
        testing::brick_row(1);
        using namespace vr_data;
        finite_diff = fd;
        frac_scheme = scheme;
        nfe = 1;
        inf.allocate(4, 1);
        const int nodes[4] = {1, 2, 7, 8};
        for (int a = 1; a <= 4; ++a) inf(a, 1) = nodes[a - 1];
        // Fracture unknowns 9..12 for the nodes of the fracture element.
        link_pm2frac.allocate(8);
        for (int a = 1; a <= 4; ++a) link_pm2frac(nodes[a - 1]) = 8 + a;
        if (scheme == 1) nunk = 12;
        nja = 200;
        precondmod::setup_iaja();
        expect_pattern_invariants();
        return stored_pairs();
    };
    auto p = with_fracture(true, 0);
    EXPECT_EQ(p.size(), 32u + 4u);
    EXPECT_TRUE(p.count({1, 8}));
    EXPECT_TRUE(p.count({7, 2}));
    EXPECT_EQ(with_fracture(false, 0).size(), 64u);
    p = with_fracture(false, 1);
    EXPECT_EQ(p.size(), 64u + 16u + 8u);
    EXPECT_TRUE(p.count({11, 7}));
    EXPECT_FALSE(p.count({11, 1}));
}

TEST_F(Pattern, BuildFailuresEndTheRun) {
    struct Case {
        int nja, nunk, node;
        const char* message;
    };
    const Case cases[] = {
        {63, 8, 0, "Sparse matrix construction failed, NNZ exceeded: 63"},
        {100, 9, 0, "Symmetric factorization: empty row detected for unknown 9."},
        {100, 8, 99,
         "Sparse matrix construction failed, unknown out of range: row 99, column 99, number of unknowns 8."},
    };
    for (const auto& c : cases) {
        auto r = run_in_child([&] {
            testing::brick_row(1);
            vr_data::nja = c.nja;
            vr_data::nunk = c.nunk;
            if (c.node) vr_data::in(1, 1) = c.node;
            precondmod::setup_iaja();
        });
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find("*** FATAL ERROR, HALTING EXECUTION ***"), std::string::npos);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Exactly nja distinct pairs fit.
    testing::brick_row(1);
    vr_data::nja = 64;
    precondmod::setup_iaja();
    EXPECT_EQ(vr_data::ia(9), 65);
}

TEST_F(Pattern, DropToleranceRunsTakeTheSerialAnalysisWhateverTheThreads) {
    testing::brick_row(2);
    using namespace vr_data;
    nblock = numthread = 4;
    solvertype = 2;
    drtype = 2;
    precondmod::setup_iaja();
    EXPECT_EQ(quenlo12::mstage, 2);
    EXPECT_EQ(quenlo12::mnblak, nunk);
    EXPECT_EQ(nblock, 4);
    EXPECT_EQ(numthread, 4);
    EXPECT_EQ(solvertype, 2);
}

class Preconditioner : public testing::SolverState {
  protected:
    // Two bricks: 12 unknowns with the full element coupling, values that make an M-matrix.
    void SetUp() override {
        SolverState::SetUp();
        testing::brick_row(2);
        vr_data::nja = 200;
        precondmod::setup_iaja();
        testing::fill_mmatrix();
    }
};

TEST_F(Preconditioner, FatallySmallPivotIsHandedBackSilently) {
    using namespace vr_data;
    r(ia(1)) = 0.0;
    const double before = wctime_iluc;
    auto out = run_in_child([&] {
        bool small = false;
        precondmod::iluc(small);
        EXPECT_TRUE(small);
        EXPECT_GT(wctime_iluc, before);
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(listing(), "W0NFAC: Diagonal less than machine relative epsilon at row        1\n");
}

TEST_F(Preconditioner, WarningIsPrintedAndTheRunGoesOn) {
    using namespace vr_data;
    for (int q = ia(1) + 1; q < ia(2); ++q) r(q) = 0.0;
    for (int i = 2; i <= nunk; ++i)
        for (int q = ia(i) + 1; q < ia(i + 1); ++q) r(q) = 0.0;
    r(ia(1)) = 1e-17;
    r(ia(1) + 1) = 1.0;
    auto out = run_in_child([] {
        bool small = true;
        precondmod::iluc(small);
        EXPECT_FALSE(small);
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "Warning -2:Small diagonal in the preconditioner.\n");
}

TEST_F(Preconditioner, DropToleranceAnalysesAtEveryCallLevelOfFillOnlyFactorises) {
    using namespace vr_data;
    bool small = true;
    precondmod::iluc(small);
    EXPECT_FALSE(small);
    EXPECT_EQ(quenlo12::mstage, 3);
    EXPECT_EQ(quenlo12::mnfill, ia(nunk + 1) - 1);
    testing::fill_mmatrix();
    drtype = 3;
    thresh = 0.0;
    precondmod::iluc(small);
    EXPECT_FALSE(small);
    EXPECT_EQ(quenlo12::mstage, 3);
    EXPECT_GT(quenlo12::mnfill, ia(nunk + 1) - 1);  // complete factor: fill beyond the pattern
}

// The serial set-up keeps the factor's pattern in the sweep layout alone, without its rows of
// columns (sized by the matrix capacity); every later factorisation and solve runs on it and gives
// what the row form of the pattern gives, bit for bit: plain and modified, on an unsymmetric
// matrix with a red-black split (L and U of several entries in every row).
TEST_F(Preconditioner, SerialFactorAndSolveNeedNoRowFormOfThePattern) {
    using namespace vr_data;
    redblk = 1;
    precondmod::setup_iaja();
    EXPECT_FALSE(quenlo12::jaf.allocated());
    for (const int milu : {0, 1}) {
        imilu = milu;
        testing::fill_mmatrix();
        for (int i = 1; i <= nunk; ++i)
            for (int q = ia(i) + 1; q < ia(i + 1); ++q) r(q) *= 1.0 + 0.01 * (q % 7);
        const rt::Array<double> r0 = r, gb0 = gb;
        struct Result {
            std::vector<double> factor, x;
            int iterations = 0;
        };
        auto solve = [&] {
            Result out;
            bool small = true;
            precondmod::iluc(small);
            EXPECT_FALSE(small);
            rt::Array<double> af;
            if (quenlo_sweep::laid_out(quenlo12::mnblak)) {
                quenlo_sweep::row_values(quenlo12::mnblak, quenlo12::iaf, quenlo12::idiagf, af);
            } else {
                af = quenlo12::af;
            }
            out.factor.assign(af.data(), af.data() + quenlo12::mnfill);
            rt::Array<double> x(nunk);
            x.fill(0.0);
            int iterations = 100, status = 0;
            bool converged = false;
            w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-12, 0.0, 0.0, false, x, 0, converged,
                                                status);
            EXPECT_TRUE(converged);
            out.x.assign(x.data(), x.data() + nunk);
            out.iterations = iterations;
            return out;
        };
        const Result sweep = solve();
        ASSERT_FALSE(quenlo12::jaf.allocated());
        // The same system on the row form: the analysis again (it lays the columns out once
        // more), the sweep layout taken out of use.
        r = r0;
        gb = gb0;
        int ierr = 0;
        w1anly(nunk, nja, ia, ja, redblk, level, lorder, ierr, ilst);
        ASSERT_EQ(ierr, 0);
        quenlo_sweep::release();
        const Result rows = solve();
        ASSERT_TRUE(quenlo12::jaf.allocated());
        ASSERT_EQ(sweep.factor.size(), rows.factor.size());
        EXPECT_EQ(std::memcmp(sweep.factor.data(), rows.factor.data(), rows.factor.size() * sizeof(double)),
                  0)
            << "imilu " << milu;
        EXPECT_EQ(sweep.iterations, rows.iterations);
        EXPECT_EQ(std::memcmp(sweep.x.data(), rows.x.data(), rows.x.size() * sizeof(double)), 0)
            << "imilu " << milu;
        // Back to the run's own set-up for the next round.
        r = r0;
        precondmod::setup_iaja();
    }
}

TEST_F(Preconditioner, PackageErrorsEndTheRunWithTheirText) {
    struct Case {
        int symm, drtype;
        const char* text;
    };
    const Case cases[] = {
        {0, 9, "  Error  8:Parameter has invalid value."},
        // A failed scaling is not hidden by the factorisation that follows it.
        {1, 0, "  Error 16:Error detected in matrix values."},
    };
    for (const auto& c : cases) {
        auto out = run_in_child([&] {
            vr_data::symm = c.symm;
            vr_data::drtype = c.drtype;
            vr_data::r(vr_data::ia(3)) = -1.0;
            bool small = false;
            precondmod::iluc(small);
        });
        EXPECT_EQ(out.status, 1) << c.text;
        EXPECT_NE(out.err.find("*** FATAL ERROR, HALTING EXECUTION ***\n"), std::string::npos);
        EXPECT_NE(out.err.find(std::string(c.text) + "\n"), std::string::npos) << out.err;
    }
}

}  // namespace
}  // namespace tnw
