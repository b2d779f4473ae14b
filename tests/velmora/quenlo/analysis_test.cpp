// Red-black split and level-of-fill analysis of the incomplete factors.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "rt/units.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/listing_fixture.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw {
namespace {

using testing::Csr;
using testing::Listing;
using Pattern = std::vector<std::set<int>>;
// Larger than the fill levels used here, so a comparison with the level limit also rules out
// missing entries.
constexpr int none = INT_MAX / 4;

// nja is the capacity offered for the factor. 0 means the size of ja, which leaves no room for
// fill, so callers that expect fill pass a larger value.
int analyse(const Csr& m, int redblk, int level, int nja = 0) {
    rt::Array<int> lorder(m.n);
    // Starts at a value no test expects, so an ierr left unset cannot pass for success.
    int ierr = -9;
    w1anly(m.n, nja > 0 ? nja : static_cast<int>(m.ja.size()), m.ia, m.ja, redblk, level, lorder, ierr, 6);
    return ierr;
}

// The analysed factor pattern, one set of black columns per black row; checks that every row
// is sorted and that idiagf points at its diagonal.
Pattern factor_pattern() {
    using namespace quenlo12;
    Pattern p(static_cast<std::size_t>(mnblak));
    for (int k = 1; k <= mnblak; ++k) {
        for (int q = iaf(k); q < iaf(k + 1); ++q) {
            // The strict comparison also catches a repeated column, which the set would silently
            // merge.
            if (q > iaf(k)) {
                EXPECT_LT(jaf(q - 1), jaf(q)) << "row " << k;
            }
            p[k - 1].insert(jaf(q));
        }
        EXPECT_EQ(jaf(idiagf(k)), k);
    }
    return p;
}

// Level-of-fill pattern by the dense rule lev(i,j) = min over k < i, k < j of
// lev(i,k) + lev(k,j) + 1, starting from the given levels (none = no entry).
Pattern reference_levels(std::vector<std::vector<int>> lev, int level) {
    // Rows are finished from top to bottom, so row k is final when row i > k uses it. On a 5 x 4
    // grid, (2,1) and (1,6) at level 0 give (2,6) level 1; (3,2) and (2,6) then give (3,6) level
    // 2.
    const int n = static_cast<int>(lev.size());
    Pattern p(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) {
            // Column k of row i is final here, because only smaller k can still lower it.
            if (lev[i][k] > level) continue;
            for (int j = k + 1; j < n; ++j)
                if (lev[k][j] <= level) lev[i][j] = std::min(lev[i][j], lev[i][k] + lev[k][j] + 1);
        }
        for (int j = 0; j < n; ++j) {
            if (lev[i][j] > level)
                lev[i][j] = none;
            else
                p[i].insert(j + 1);
        }
    }
    return p;
}

// Initial levels of the black system: 0 for matrix entries between black equations, 1 for the
// entries created by eliminating the red equations.
std::vector<std::vector<int>> black_levels(const Csr& m) {
    using namespace quenlo12;
    // The numbering comes from the last analysis, so analyse must have run on this same matrix
    // with the red-black split.
    const int nb = mnblak;
    std::vector<std::vector<int>> lev(nb, std::vector<int>(nb, none));
    for (int k = 1; k <= nb; ++k) {
        const int i = iblata(k);
        for (int p = m.ia(i); p < m.ia(i + 1); ++p) {
            const int j = m.ja(p);
            // iatorb holds the black number as a positive value and the red number as a negative
            // one.
            if (iatorb(j) > 0) {
                lev[k - 1][iatorb(j) - 1] = 0;
                continue;
            }
            // The red diagonal comes first in its row and is skipped. The other columns must be
            // black, since a negative iatorb would give an invalid index below.
            for (int q = m.ia(j) + 1; q < m.ia(j + 1); ++q) {
                int& l = lev[k - 1][iatorb(m.ja(q)) - 1];
                // The minimum keeps a matrix entry at 0 when elimination reaches the same
                // position.
                l = std::min(l, 1);
            }
        }
    }
    return lev;
}

TEST(RedBlack, ChainInNaturalOrderMakesEveryOtherEquationRed) {
    Csr m = testing::laplacian(5, 1);
    ASSERT_EQ(analyse(m, 1, 0), 0);
    using namespace quenlo12;
    EXPECT_EQ(mnred, 3);
    EXPECT_EQ(mnblak, 2);
    // Equation 1 becomes red and makes 2 black, then 3 becomes red and makes 4 black; 5 is the
    // third red, hence -3.
    EXPECT_EQ(iatorb.vec(), (std::vector<int>{-1, 1, -2, 2, -3}));
    EXPECT_EQ(iblata.vec(), (std::vector<int>{2, 4}));
    EXPECT_EQ(iredta.vec(), (std::vector<int>{1, 3, 5}));
    // Stage 2 is analysed but not yet factored; w1fctr raises it to 3 on success.
    EXPECT_EQ(mstage, 2);
}

TEST(RedBlack, OrderingVectorDecidesTheVisitingOrder) {
    Csr m = testing::laplacian(5, 1);
    // Lists equations in visiting order: 2 turns red first and makes 1 and 3 black, then 4 turns
    // red and makes 5 black.
    rt::Array<int> lorder{2, 4, 1, 3, 5};
    int ierr = 0;
    w1anly(5, m.nnz(), m.ia, m.ja, 1, 0, lorder, ierr, 6);
    ASSERT_EQ(ierr, 0);
    using namespace quenlo12;
    EXPECT_EQ(iatorb.vec(), (std::vector<int>{1, -1, 2, -2, 3}));
    EXPECT_EQ(iblata.vec(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(iredta.vec(), (std::vector<int>{2, 4}));
}

// With no couplings at all, every equation stays black even though the split is requested. A
// single isolated row among coupled ones is an error instead, as the next test shows.
TEST(RedBlack, DiagonalMatrixIsNotSplit) {
    Csr m = testing::diagonal(4);
    ASSERT_EQ(analyse(m, 1, 0), 0);
    EXPECT_EQ(quenlo12::mnred, 0);
    EXPECT_EQ(quenlo12::iblata.vec(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(quenlo12::mnfill, 4);
}

TEST(RedBlack, AnEquationWithoutConnectionsIsAnError) {
    Listing out;
    testing::CsrBuilder b(3);
    b.add(1, 1, 2.0);
    b.add(1, 3, -1.0);
    b.add(3, 1, -1.0);
    b.add(3, 3, 2.0);
    // Row 2 gets only its diagonal. Row 1 fills positions 1 and 2, so row 2 spans 3 to 4 in the
    // message.
    b.add(2, 2, 1.0);
    Csr m = b.build();
    rt::Array<int> lorder(3);
    int ierr = 0;
    w1anly(3, m.nnz(), m.ia, m.ja, 1, 0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 7);
    EXPECT_EQ(quenlo12::mstage, 0);
    EXPECT_EQ(out.text(),
              "W0RBPT: Cell found with no connections.\n"
              "W0RBPT: Row number irow=       2 ia(irow),ia(irow+1)=       3       4\n");
}

TEST(LevelOfFill, LevelZeroHasTheMatrixPattern) {
    Csr m = testing::laplacian(4, 3);
    ASSERT_EQ(analyse(m, 0, 0), 0);
    Pattern expect(static_cast<std::size_t>(m.n));
    for (int i = 1; i <= m.n; ++i)
        for (int p = m.ia(i); p < m.ia(i + 1); ++p) expect[i - 1].insert(m.ja(p));
    // Without the split, black numbers equal equation numbers, so the two patterns compare
    // directly.
    EXPECT_EQ(factor_pattern(), expect);
    EXPECT_EQ(quenlo12::mnfill, m.nnz());
}

TEST(LevelOfFill, HigherLevelsFillAsTheLevelRuleSays) {
    for (auto [nx, ny, nz] : {std::tuple{5, 4, 1}, {3, 3, 3}}) {
        Csr m = testing::laplacian(nx, ny, nz);
        std::vector<std::vector<int>> lev0(m.n, std::vector<int>(m.n, none));
        for (int i = 1; i <= m.n; ++i)
            for (int p = m.ia(i); p < m.ia(i + 1); ++p) lev0[i - 1][m.ja(p) - 1] = 0;
        int prev = m.nnz();
        for (int level : {1, 2, 3, 8}) {
            // A full factor has n * n entries, so this capacity cannot be what limits the fill.
            ASSERT_EQ(analyse(m, 0, level, 4 * m.n * m.n), 0);
            EXPECT_EQ(factor_pattern(), reference_levels(lev0, level))
                << nx << "x" << ny << "x" << nz << " " << level;
            // The grids must still gain fill at the last step. On the 5 x 4 grid, (5,6) is reached
            // only through 4, 3, 2 and 1, so it has level 4 and appears between limits 3 and 8.
            EXPECT_GT(quenlo12::mnfill, prev);
            prev = quenlo12::mnfill;
        }
    }
}

TEST(LevelOfFill, RedBlackSystemKeepsEliminationEntriesFromLevelOne) {
    Csr m = testing::laplacian(5, 4);
    for (int level : {0, 1, 2}) {
        ASSERT_EQ(analyse(m, 1, level, 4 * m.n * m.n), 0);
        // Must follow analyse, whose red-black numbering it reads.
        auto lev = black_levels(m);
        // Level 0 keeps only the black-black matrix entries (none on a 5-point grid but the pivots).
        EXPECT_EQ(factor_pattern(), reference_levels(lev, level)) << level;
    }
    // The loop ended at level 2, so level 0 is analysed again before its row lengths are checked.
    ASSERT_EQ(analyse(m, 1, 0), 0);
    for (int k = 1; k <= quenlo12::mnblak; ++k) EXPECT_EQ(quenlo12::iaf(k + 1) - quenlo12::iaf(k), 1);
}

TEST(LevelOfFill, FillBeyondTheCapacityIsRefused) {
    Listing out;
    Csr m = testing::laplacian(5, 5);
    rt::Array<int> lorder(m.n);
    int ierr = 0;
    // The capacity is exactly the matrix pattern: enough for level 0, but not for the fill of
    // level 2.
    w1anly(m.n, m.nnz(), m.ia, m.ja, 0, 2, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 2);
    EXPECT_EQ(quenlo12::mstage, 0);
    EXPECT_EQ(out.text(), "W0LEVA: Need more integer work space (IWORK)\n");
}

TEST(Analysis, ParameterChecks) {
    Listing out;
    Csr m = testing::laplacian(3, 1);
    rt::Array<int> lorder(3);
    int ierr = 0;
    w0anfc(3, m.nnz(), m.ia, m.ja, &m.a, 2, 0, 0, 0, 0.0, 0.0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    w0anfc(3, m.nnz(), m.ia, m.ja, &m.a, 0, -1, 0, 0, 0.0, 0.0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    w0anfc(3, m.nnz(), m.ia, m.ja, &m.a, 0, 0, 0, 1, 0.0, -1.0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    w0anfc(3, m.nnz(), m.ia, m.ja, &m.a, 0, 0, 0, 0, -0.5, 0.0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    w1anfc(3, m.nnz(), m.ia, m.ja, m.a, 0, 0, 9, 0.0, 0.0, lorder, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    // ierr is already 8 after the first call, so these messages, in call order, show that each
    // call reported its own error.
    EXPECT_EQ(out.text(),
              "W0ANFC: Parameter error.  redblk,level,drtype =  2 0 0\n"
              "W0ANFC: Parameter error.  redblk,level,drtype =  0-1 0\n"
              "W0ANFC: Drop tolerance threshold too small.  thresh =        -1.0000000000\n"
              "W0ANFC: mindia must be GE 0.  mindia =       -0.5000\n"
              "W1ANFC: drtype must be GE 1 or LE 8.  drtype =   9\n");
}

TEST(Analysis, ShellSortOrdersAscending) {
    // The repeated 2 checks that equal values both survive the sort.
    std::vector<int> v{9, 3, 7, 1, 8, 2, 2, 6, 0, 5, 4};
    w0shel(static_cast<int>(v.size()), v.data(), 6);
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace tnw
