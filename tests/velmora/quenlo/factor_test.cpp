// Numeric incomplete-LU factors (level of fill and drop tolerance) and the two kernels of every
// accelerator step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "rt/units.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/listing_fixture.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"

namespace tnw {
namespace {

using testing::Csr;
using testing::Listing;
using Dense = std::vector<std::vector<double>>;

// The factors as one dense matrix on the black numbering: L below the diagonal, U on and above.
Dense factors() {
    using namespace quenlo12;
    Dense f(mnblak, std::vector<double>(mnblak, 0.0));
    for (int k = 1; k <= mnblak; ++k)
        for (int q = iaf(k); q < iaf(k + 1); ++q) f[k - 1][jaf(q) - 1] = af(q);
    return f;
}

// Reference incomplete LU of the black system: the red equations eliminated through their
// diagonals inside the analysed pattern, then Gaussian elimination restricted to it.
Dense reference_ilu(const Csr& m) {
    using namespace quenlo12;
    const int nb = mnblak;
    std::vector<std::vector<bool>> in(nb, std::vector<bool>(nb, false));
    for (int k = 1; k <= nb; ++k)
        for (int q = iaf(k); q < iaf(k + 1); ++q) in[k - 1][jaf(q) - 1] = true;
    Dense s(nb, std::vector<double>(nb, 0.0));
    for (int k = 1; k <= nb; ++k) {
        const int i = iblata(k);
        for (int p = m.ia(i); p < m.ia(i + 1); ++p) {
            const int j = m.ja(p);
            if (iatorb(j) > 0) {
                s[k - 1][iatorb(j) - 1] += m.a(p);
                continue;
            }
            for (int q = m.ia(j) + 1; q < m.ia(j + 1); ++q) {
                const int c = iatorb(m.ja(q)) - 1;
                if (in[k - 1][c]) s[k - 1][c] -= m.a(q) * m.a(p) / m.a(m.ia(j));
            }
        }
    }
    for (int i = 0; i < nb; ++i)
        for (int k = 0; k < i; ++k) {
            if (!in[i][k]) continue;
            s[i][k] /= s[k][k];
            for (int j = k + 1; j < nb; ++j)
                if (in[i][j] && in[k][j]) s[i][j] -= s[i][k] * s[k][j];
        }
    return s;
}

void expect_near(const Dense& a, const Dense& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << i + 1 << "," << j + 1;
}

// The factors reproduce the matrix exactly: the preconditioner solve returns the solution.
void expect_exact_solve(const Csr& m) {
    auto x = testing::smooth_solution(m.n);
    auto b = m.times(x);
    std::vector<double> z(b.size());
    using namespace quenlo12;
    w0lu(m.n, m.nnz(), iaf, jaf, idiagf, af, b.data(), z.data(), 0);
    for (int i = 0; i < m.n; ++i) EXPECT_NEAR(z[i], x[i], 1e-12);
}

int analyse_and_factor(const Csr& m, int redblk, int level, int imilu = 0, double mindia = 0.0) {
    rt::Array<int> lorder(m.n);
    int ierr = 0;
    w1anly(m.n, 4 * m.n * m.n, m.ia, m.ja, redblk, level, lorder, ierr, 6);
    if (ierr != 0) return 100 + ierr;
    w1fctr(m.ia, m.ja, m.a, imilu, mindia, ierr, 6);
    // The factor is written into the sweep layout alone; the checks read it in row form.
    using namespace quenlo12;
    if (ierr <= 0) quenlo_sweep::row_values(mnblak, iaf, idiagf, af);
    return ierr;
}

TEST(NumericFactor, MatchesEliminationRestrictedToThePattern) {
    for (auto m :
         {testing::convection_diffusion(4, 3, 1, 0.7), testing::heterogeneous_poisson(3, 3, 2, 2.0)}) {
        for (int redblk : {0, 1})
            for (int level : {0, 1, 3}) {
                ASSERT_EQ(analyse_and_factor(m, redblk, level), 0);
                EXPECT_EQ(quenlo12::mstage, 3);
                expect_near(factors(), reference_ilu(m), 1e-12);
            }
    }
}

TEST(NumericFactor, CompleteFillGivesTheExactSolve) {
    Csr m = testing::convection_diffusion(4, 4, 1, 1.5);
    ASSERT_EQ(analyse_and_factor(m, 0, 50), 0);
    expect_exact_solve(m);
}

TEST(NumericFactor, ModifiedRuleMovesDroppedFillOntoTheDiagonal) {
    // Row sums are kept by the modified rule: the factors of a zero-row-sum operator plus a
    // unit diagonal reproduce L U e = A e for the constant vector e.
    Csr m = testing::laplacian(4, 4);
    ASSERT_EQ(analyse_and_factor(m, 0, 0, 1), 0);
    std::vector<double> e(m.n, 1.0), z(m.n);
    auto ae = m.times(e);
    using namespace quenlo12;
    w0lu(m.n, m.nnz(), iaf, jaf, idiagf, af, ae.data(), z.data(), 0);
    for (double v : z) EXPECT_NEAR(v, 1.0, 1e-12);
    // On a pattern that is the complete factor nothing is dropped: both rules agree.
    ASSERT_EQ(analyse_and_factor(m, 0, 50, 1), 0);
    Dense milu = factors();
    ASSERT_EQ(analyse_and_factor(m, 0, 50, 0), 0);
    expect_near(milu, factors(), 1e-13);
}

TEST(NumericFactor, PivotChecks) {
    Listing out;
    // A zero pivot is fatal even with mindia 0.
    Csr zero = testing::from_dense({{0.0, 1.0}, {1.0, 2.0}});
    rt::Array<int> lorder(2);
    int ierr = 0;
    w1anly(2, 4, zero.ia, zero.ja, 0, 0, lorder, ierr, out.unit);
    w1fctr(zero.ia, zero.ja, zero.a, 0, 0.0, ierr, out.unit);
    EXPECT_EQ(ierr, 10);
    EXPECT_EQ(quenlo12::mstage, 2);
    // A pivot below half the machine epsilon of its row only warns.
    Csr tiny = testing::from_dense({{1e-17, 1.0}, {1.0, 2.0}});
    w1fctr(tiny.ia, tiny.ja, tiny.a, 0, 0.0, ierr, out.unit);
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(quenlo12::mstage, 3);
    // ... unless mindia asks for more.
    w1fctr(tiny.ia, tiny.ja, tiny.a, 0, 1e-10, ierr, out.unit);
    EXPECT_EQ(ierr, 10);
    // A red equation with a zero diagonal stops before any black pivot is looked at.
    Csr red = testing::laplacian(3, 1);
    red.a(red.ia(1)) = 0.0;
    w1anly(3, red.nnz(), red.ia, red.ja, 1, 0, lorder, ierr, out.unit);
    w1fctr(red.ia, red.ja, red.a, 0, 0.0, ierr, out.unit);
    EXPECT_EQ(ierr, 10);
    EXPECT_EQ(out.text(),
              "W0NFAC: Diagonal less than machine relative epsilon at row        1\n"
              "W0NFAC: Diagonal less than machine relative epsilon at row        1\n"
              "W0NFAC: Zero diagonal at row,index        2       4\n"
              "W0NFAC: (irow =        1 )  column,index       1       1\n"
              "W0NFAC: Error at kcol =        1  (iblcc=      -1 )\n");
}

TEST(NumericFactor, ParameterAndStageChecks) {
    Listing out;
    Csr m = testing::laplacian(3, 1);
    int ierr = 0;
    quenlo12::mstage = 0;
    w1fctr(m.ia, m.ja, m.a, 0, 0.0, ierr, out.unit);
    EXPECT_EQ(ierr, 12);
    rt::Array<int> lorder(3);
    w1anly(3, m.nnz(), m.ia, m.ja, 0, 0, lorder, ierr, out.unit);
    w1fctr(m.ia, m.ja, m.a, 2, 0.0, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    w1fctr(m.ia, m.ja, m.a, 0, -1.0, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    EXPECT_EQ(out.text(),
              "W1FCTR: Matrix is only at stage        0\n"
              "W1FCTR: imilu Must be 0 or 1.  imilu = 2\n"
              "W1FCTR: mindia must be GE 0.  mindia =       -1.0000\n");
}

// Three equations where each drop rule decides differently: eliminating row 1 creates a fill of
// size 5 in row 2 (column 3) and one of size 0.25 in row 3 (column 2). The thresholds each rule
// compares with are c2 x thresh and c3 x thresh:
//   row maxima 2, 10, 20; matrix diagonals 2, 5, 20; pivot of row 2 after elimination 2.5.
const Dense drop_case = {{2.0, 0.5, 1.0}, {10.0, 5.0, 0.0}, {1.0, 0.0, 20.0}};
struct DropRule {
    int drtype;
    double c2, c3;
};
constexpr DropRule drop_rules[] = {
    {1, 10.0, 20.0},    // largest |a| of row k
    {2, 5.0, 20.0},     // matrix diagonal of row k
    {3, 20.0, 5.0},     // matrix diagonal of row m
    {4, 200.0, 200.0},  // row maxima of k and m
    {5, 5.0, 20.0},     // diagonal of k before the first elimination step
    {6, 5.0, 20.0},     // current diagonal of row k
    {7, 20.0, 2.5},     // final pivot of m < k, matrix diagonal of m > k
    {8, 100.0, 50.0},   // current diagonal of k times that of m
};

int drop_factor(const Csr& m, int drtype, double thresh, int imilu = 0, double mindia = 0.0, int iunit = 6) {
    rt::Array<int> lorder(m.n);
    int ierr = 0;
    w1anfc(m.n, 20, m.ia, m.ja, m.a, 0, imilu, drtype, mindia, thresh, lorder, ierr, iunit);
    return ierr;
}

TEST(DropTolerance, EachRuleKeepsTheFillItsThresholdAllows) {
    Csr m = testing::from_dense(drop_case);
    for (const auto& r : drop_rules) {
        for (double t : {0.9 * 5.0 / r.c2, 1.1 * 5.0 / r.c2, 0.9 * 0.25 / r.c3, 1.1 * 0.25 / r.c3}) {
            ASSERT_EQ(drop_factor(m, r.drtype, t), 0) << r.drtype;
            const bool keep2 = 5.0 > r.c2 * t, keep3 = 0.25 > r.c3 * t;
            EXPECT_EQ(quenlo12::mnfill, 7 + keep2 + keep3) << "drtype " << r.drtype << " thresh " << t;
            Dense f = factors();
            EXPECT_EQ(f[1][2] != 0.0, keep2) << r.drtype << " " << t;
            EXPECT_EQ(f[2][1] != 0.0, keep3) << r.drtype << " " << t;
            EXPECT_DOUBLE_EQ(f[1][1], 2.5);
            EXPECT_EQ(quenlo12::mstage, 3);
        }
    }
}

TEST(DropTolerance, ZeroThresholdIsTheCompleteFactorAndLargeKeepsOnlyTheMatrix) {
    Csr m = testing::convection_diffusion(4, 3, 1, 0.5);
    rt::Array<int> lorder(m.n);
    int ierr = 0;
    w1anfc(m.n, m.n * m.n, m.ia, m.ja, m.a, 0, 0, 2, 0.0, 0.0, lorder, ierr, 6);
    ASSERT_EQ(ierr, 0);
    expect_exact_solve(m);
    using namespace quenlo12;
    w1anfc(m.n, m.n * m.n, m.ia, m.ja, m.a, 1, 0, 2, 0.0, 1e30, lorder, ierr, 6);
    ASSERT_EQ(ierr, 0);
    // Red-black: only the matrix entries between black equations and the entries of the red
    // elimination remain; those are never dropped.
    std::size_t expected = 0;
    for (int k = 1; k <= mnblak; ++k) {
        std::set<int> cols;
        const int i = iblata(k);
        for (int p = m.ia(i); p < m.ia(i + 1); ++p) {
            const int j = m.ja(p);
            if (iatorb(j) > 0)
                cols.insert(iatorb(j));
            else
                for (int q = m.ia(j) + 1; q < m.ia(j + 1); ++q) cols.insert(iatorb(m.ja(q)));
        }
        expected += cols.size();
    }
    EXPECT_EQ(static_cast<std::size_t>(mnfill), expected);
    expect_near(factors(), reference_ilu(m), 1e-12);
}

TEST(DropTolerance, ModifiedRuleAddsEveryDroppedFillToTheDiagonal) {
    Csr m = testing::from_dense(drop_case);
    ASSERT_EQ(drop_factor(m, 2, 1e3, 1), 0);
    Dense f = factors();
    EXPECT_DOUBLE_EQ(f[1][1], 2.5 + 5.0);
    EXPECT_DOUBLE_EQ(f[2][2], 19.5 + 0.25);
    EXPECT_EQ(quenlo12::mnfill, 7);
}

TEST(DropTolerance, PivotAndCapacityFaults) {
    Listing out;
    Csr m = testing::from_dense({{1.0, 1.0}, {1.0, 1.0}});
    EXPECT_EQ(drop_factor(m, 2, 0.0, 0, 1e-20, out.unit), 10);
    EXPECT_EQ(quenlo12::mstage, 0);
    // mindia 0 never refuses a pivot.
    EXPECT_EQ(drop_factor(m, 2, 0.0, 0, 0.0, out.unit), 0);
    Csr lap = testing::laplacian(4, 4);
    rt::Array<int> lorder(lap.n);
    int ierr = 0;
    w1anfc(lap.n, lap.nnz(), lap.ia, lap.ja, lap.a, 0, 0, 2, 0.0, 0.0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 2);
    EXPECT_EQ(out.text(),
              "W0DROP: Diagonal too small on row        2\n"
              "W0DROP: Need more integer work space (IWORK)\n");
}

TEST(Kernels, PivotOnlyFactorDividesByThePivots) {
    Csr m = testing::diagonal(4);
    ASSERT_EQ(analyse_and_factor(m, 0, 0), 0);
    std::vector<double> r{2.0, 2.0, 6.0, -8.0}, z(4);
    using namespace quenlo12;
    w0lu(4, 4, iaf, jaf, idiagf, af, r.data(), z.data(), 0);
    const double expect[] = {2.0, 1.0, 2.0, -2.0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(z[i], expect[i]);
    EXPECT_EQ(r, (std::vector<double>{2.0, 2.0, 6.0, -8.0}));
}

TEST(Kernels, ReducedProductIsTheSchurComplementOfTheBlackEquations) {
    Csr m = testing::convection_diffusion(3, 3, 1, 0.4);
    using namespace quenlo12;
    for (int redblk : {0, 1}) {
        ASSERT_EQ(analyse_and_factor(m, redblk, 0), 0);
        const int nb = mnblak;
        std::vector<double> v(nb), w(nb), xfull(m.n, 0.0);
        for (int k = 0; k < nb; ++k) v[k] = 1.0 + 0.5 * k;
        int nred = -1;
        w0matv(m.n, nb, nred, m.nnz(), m.ia, m.ja, m.a, iblata, iredta, v.data(), w.data(), xfull.data(), 0);
        EXPECT_EQ(nred, m.n - nb);
        // The full product with the red unknowns chosen to satisfy their own equations (b = 0).
        std::vector<double> x(m.n, 0.0);
        for (int k = 1; k <= nb; ++k) x[iblata(k) - 1] = v[k - 1];
        for (int k = 1; k <= nred; ++k) {
            const int i = iredta(k);
            double s = 0.0;
            for (int p = m.ia(i) + 1; p < m.ia(i + 1); ++p) s += m.a(p) * x[m.ja(p) - 1];
            x[i - 1] = -s / m.a(m.ia(i));
        }
        auto ax = m.times(x);
        for (int k = 1; k <= nb; ++k) EXPECT_NEAR(w[k - 1], ax[iblata(k) - 1], 1e-13) << redblk;
        if (redblk == 0) {
            EXPECT_EQ(nred, 0);
        }
    }
}

TEST(WorkArrays, GrowOnlyAndKeepTheirContents) {
    using namespace quenlo12;
    // From none, as at the first solve of a run (earlier solves of the program grew them).
    for (auto* a : {&w0solv_rtoler, &w0solv_sol, &w0solv_oldsol, &w0solv_adx, &w0solv_res, &w0solv_oldres,
                    &w0solv_aqaq, &w0solv_xblack, &w0solv_xold, &w0solv_pq})
        a->deallocate();
    for (auto* a : {&w0solv_vq, &w0solv_aq, &w0solv_ph, &w0solv_phfac}) a->deallocate();
    w0solvallocate(4, 10, 8, 3, 5);
    EXPECT_EQ(w0solv_sol.size(), 8);
    EXPECT_EQ(w0solv_oldres.size(), 6);
    EXPECT_EQ(w0solv_ph.size(1), 3);
    EXPECT_FALSE(w0solv_aq.allocated());
    w0solv_sol(3) = 7.0;
    w0solv_vq(2, 2) = 5.0;
    const double* before = w0solv_sol.data();
    w0solvallocate(4, 5, 4, 2, 1);
    EXPECT_EQ(w0solv_sol.data(), before);
    EXPECT_EQ(w0solv_sol(3), 7.0);
    EXPECT_EQ(w0solv_vq(2, 2), 5.0);
    w0solvallocate(0, 10, 9, 1, 0);
    EXPECT_EQ(w0solv_sol.size(), 12);  // grown by half of its size
    EXPECT_EQ(w0solv_sol(3), 7.0);
    EXPECT_EQ(w0solv_sol(12), 0.0);
    EXPECT_TRUE(w0solv_aq.allocated());
}

}  // namespace
}  // namespace tnw
