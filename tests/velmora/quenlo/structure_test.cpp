// Row arrangement, scaling and the structure check of the solver package.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/units.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/listing_fixture.h"
#include "velmora/quenlo/quenlo1.h"

namespace tnw {
namespace {

using testing::Csr;
using testing::Listing;

// Rows given as (column, value) lists in stored order.
Csr rows(const std::vector<std::vector<std::pair<int, double>>>& r) {
    // Built in two passes: the first counts the entries to size the arrays, the second fills them.
    // Order, duplicates and missing diagonals are kept as given, so the tests can pass faulty
    // patterns.
    Csr m;
    m.n = static_cast<int>(r.size());
    int nnz = 0;
    for (const auto& row : r) nnz += static_cast<int>(row.size());
    m.ia.allocate(m.n + 1);
    m.ja.allocate(nnz);
    m.a.allocate(nnz);
    // Positions count from 1, and each row starts where the one before it ended. Rows of 2, 3 and
    // 2 entries give ia = 1, 3, 6, 8, and an empty row gives two equal starts.
    int pos = 1;
    for (int i = 1; i <= m.n; ++i) {
        m.ia(i) = pos;
        for (auto [c, v] : r[i - 1]) {
            m.ja(pos) = c;
            m.a(pos++) = v;
        }
    }
    // The extra entry marks one past the last position, so the length of the last row can be found
    // like that of the others.
    m.ia(m.n + 1) = pos;
    return m;
}

TEST(RowArrangement, DiagonalTradesPlacesWithTheFirstEntryOnly) {
    Listing out;
    Csr m = rows({{{1, 10.0}, {2, 12.0}}, {{3, 23.0}, {1, 21.0}, {2, 22.0}}, {{2, 32.0}, {3, 33.0}}});
    rt::Array<int> idiag(3);
    // A start value that is not 0 shows that success is stored too.
    int ierr = -5;
    w1rowf(3, m.nnz(), m.ia, m.ja, m.a, idiag, ierr, out.unit);
    EXPECT_EQ(ierr, 0);
    // Row 2 was stored as 3, 1, 2 and becomes 2, 1, 3: column 3 moves to where the diagonal stood,
    // and column 1 stays. The rows are not sorted, and the values have to move with their columns.
    EXPECT_EQ(m.ja.vec(), (std::vector<int>{1, 2, 2, 1, 3, 3, 2}));
    EXPECT_EQ(m.a.vec(), (std::vector<double>{10, 12, 22, 21, 23, 33, 32}));
    // These are the diagonal positions after the exchange, equal to the row starts. Before it the
    // diagonals stood at 1, 5 and 7.
    EXPECT_EQ(idiag.vec(), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(out.text(), "");
}

TEST(RowArrangement, Faults) {
    Listing out;
    rt::Array<int> idiag(3);
    int ierr = 0;
    // A system of one equation is refused, even though its row is well formed.
    Csr one = rows({{{1, 1.0}}});
    w1rowf(1, 1, one.ia, one.ja, one.a, idiag, ierr, out.unit);
    EXPECT_EQ(ierr, 15);
    // The empty row makes ia(2) and ia(3) both 2, and equal starts count as a fault too.
    Csr empty = rows({{{1, 1.0}}, {}, {{3, 1.0}}});
    w1rowf(3, 2, empty.ia, empty.ja, empty.a, idiag, ierr, out.unit);
    EXPECT_EQ(ierr, 7);
    Csr nodiag = rows({{{1, 1.0}}, {{1, 1.0}, {3, 1.0}}, {{3, 1.0}}});
    w1rowf(3, 4, nodiag.ia, nodiag.ja, nodiag.a, idiag, ierr, out.unit);
    EXPECT_EQ(ierr, 7);
    // The three calls share one unit, so their lines add up in call order.
    EXPECT_EQ(out.text(),
              "W1ROWF: NEQ value is invalid. neq =          1\n"
              "W1ROWF: In row        2 ia(i)>ia(i+1) (       2>                   2)\n"
              "W1ROWF: No diagonal found in row        2\n");
}

TEST(Scaling, RowScalingMakesTheDiagonalOneAndKeepsTheSolution) {
    Listing out;
    Csr m = rows({{{1, 4.0}, {2, -2.0}}, {{2, -0.5}, {1, 1.0}}, {{3, 0.0}, {2, 3.0}}});
    rt::Array<double> b{8.0, 1.0, 6.0};
    int ierr = -3;
    w1scal(3, m.nnz(), m.ia, m.ja, 0, m.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 0);
    // Each row is divided by its diagonal: row 1 gives 4/4 = 1, -2/4 = -0.5 and 8/4 = 2. In row 2
    // the diagonal is negative, which row scaling accepts: 1/(-0.5) = -2 for the matrix entry and
    // the right side alike.
    EXPECT_DOUBLE_EQ(m.a(1), 1.0);
    EXPECT_DOUBLE_EQ(m.a(2), -0.5);
    EXPECT_DOUBLE_EQ(m.a(3), 1.0);
    EXPECT_DOUBLE_EQ(m.a(4), -2.0);
    EXPECT_DOUBLE_EQ(b(1), 2.0);
    EXPECT_DOUBLE_EQ(b(2), -2.0);
    // A zero diagonal is shifted by the smallest normal number: a huge but finite factor.
    EXPECT_TRUE(std::isfinite(m.a(6)));
    // This is about 1.35e308, just inside the range of a double. An entry of 4.0 would already
    // overflow.
    EXPECT_DOUBLE_EQ(m.a(6), 3.0 / 2.2250738585072014e-308);
}

TEST(Scaling, SymmetricScalingFormsDAD) {
    Listing out;
    Csr m = rows({{{1, 4.0}, {2, 2.0}}, {{2, 9.0}, {1, 2.0}}});
    rt::Array<double> b{4.0, 9.0};
    int ierr = 0;
    w1scal(2, 4, m.ia, m.ja, 1, m.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(m.a(1), 1.0);
    // The factors are 1/sqrt(4) = 1/2 and 1/sqrt(9) = 1/3, so the off-diagonal becomes 2/(2*3),
    // the same in both rows. The right side takes one factor per row: 4/2 = 2 and 9/3 = 3.
    EXPECT_DOUBLE_EQ(m.a(2), 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(m.a(3), 1.0);
    EXPECT_DOUBLE_EQ(m.a(4), 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(b(1), 2.0);
    EXPECT_DOUBLE_EQ(b(2), 3.0);
}

TEST(Scaling, FaultsAndTheNoScalingSwitch) {
    Listing out;
    Csr m = rows({{{1, 4.0}, {2, 2.0}}, {{2, -9.0}, {1, 2.0}}, {{3, 1.0}}});
    rt::Array<double> b{4.0, 9.0, 1.0};
    int ierr = 99;
    // A symm of -1 switches scaling off: the call returns without storing even a success code,
    // hence the untouched 99.
    w1scal(3, 5, m.ia, m.ja, -1, m.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 99);
    EXPECT_EQ(m.a(1), 4.0);
    w1scal(3, 5, m.ia, m.ja, 2, m.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 8);
    w1scal(1, 5, m.ia, m.ja, 0, m.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 15);
    // Symmetric scaling stops at the negative diagonal of row 2 after scaling row 1.
    w1scal(3, 5, m.ia, m.ja, 1, m.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 16);
    // Only the row factor 1/2 has been applied, so the diagonal is 4/2 = 2 and not yet 1. After
    // this failure the matrix is partly scaled and cannot be used as it stands.
    EXPECT_DOUBLE_EQ(m.a(1), 2.0);
    EXPECT_EQ(m.a(3), -9.0);
    Csr nodiag = rows({{{1, 1.0}}, {{1, 1.0}}});
    w1scal(2, 2, nodiag.ia, nodiag.ja, 0, nodiag.a, b, ierr, out.unit);
    EXPECT_EQ(ierr, 7);
    EXPECT_EQ(out.text(),
              "W1SCAL: SYMM may have value 0 or 1.  symm =  2\n"
              "W1SCAL: NEQ value is invalid. neq =          1\n"
              "W1SCAL: Symmetric matrix must be positive definite.\n"
              "W1SCAL: Negative entry        -9.0000000000 in row        2\n"
              "W1SCAL: No diagonal found in row        2\n");
}

TEST(Scaling, ThreadsGiveTheSerialValuesAndLeaveAFaultToTheSerialPass) {
    Listing out;
    for (int symm : {0, 1}) {
        SCOPED_TRACE("symm " + std::to_string(symm));
        const Csr m = testing::heterogeneous_poisson(7, 6, 5, 3.0);
        Csr serial = m, threaded = m;
        rt::Array<double> bs(m.n), bt(m.n), ss, st;
        // Each row gets its own right side value, so a factor applied to the wrong row would show.
        for (int i = 1; i <= m.n; ++i) bs(i) = bt(i) = 1.0 + 0.01 * i;
        int es = -1, et = -1;
        w1scal(m.n, m.nnz(), serial.ia, serial.ja, symm, serial.a, bs, es, out.unit, &ss, 1);
        w1scal(m.n, m.nnz(), threaded.ia, threaded.ja, symm, threaded.a, bt, et, out.unit, &st, 4);
        EXPECT_EQ(et, es);
        // The comparison is exact and not within a tolerance: splitting the rows among threads
        // must not change the rounding of an entry.
        for (int p = 1; p <= m.nnz(); ++p) ASSERT_EQ(threaded.a(p), serial.a(p)) << "entry " << p;
        for (int i = 1; i <= m.n; ++i) ASSERT_EQ(bt(i), bs(i)) << "row " << i;
        // The lengths are compared first, because the loop indexes both factor arrays up to the
        // serial one's size.
        ASSERT_EQ(st.size(), ss.size());
        for (int i = 1; i <= ss.size(); ++i) ASSERT_EQ(st(i), ss(i)) << "row " << i;
    }
    // A negative diagonal under symmetric scaling and a row without its diagonal: the serial
    // pass's partial scaling, status and lines.
    for (int fault : {0, 1}) {
        SCOPED_TRACE("fault " + std::to_string(fault));
        const Csr m = fault == 0 ? rows({{{1, 4.0}, {2, 2.0}}, {{2, -9.0}, {1, 2.0}}, {{3, 1.0}}})
                                 : rows({{{1, 4.0}, {2, 2.0}}, {{1, 2.0}}, {{3, 1.0}}});
        std::string lines[2];
        std::vector<double> values[2];
        int ierr[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            Csr c = m;
            rt::Array<double> b{4.0, 9.0, 1.0};
            // The listing grows over all runs, so a run's own lines are what follows the text
            // present before it.
            const std::string before = out.text();
            w1scal(3, c.nnz(), c.ia, c.ja, fault == 0 ? 1 : 0, c.a, b, ierr[k], out.unit, nullptr,
                   k == 0 ? 1 : 4);
            lines[k] = out.text().substr(before.size());
            values[k].assign(c.a.begin(), c.a.end());
            // Matrix and right side are joined in one list, so a single comparison covers how far
            // the scaling got before it stopped.
            values[k].insert(values[k].end(), b.begin(), b.end());
        }
        EXPECT_EQ(ierr[1], ierr[0]);
        // The serial result is also held against a fixed code, or two runs that were wrong in the
        // same way would pass.
        EXPECT_EQ(ierr[0], fault == 0 ? 16 : 7);
        EXPECT_EQ(lines[1], lines[0]);
        EXPECT_EQ(values[1], values[0]);
    }
}

TEST(StructureCheck, AcceptsAGoodPatternAndReportsEachFaultKind) {
    Listing out;
    Csr good = rows({{{1, 1.0}, {2, 1.0}}, {{2, 1.0}, {1, 1.0}}});
    // A single 0 stands for having no ordering: the first faulty matrix below draws no line about
    // the ordering vector.
    rt::Array<int> noorder{0};
    int ierr = -1;
    w1chek(2, 4, good.ia, good.ja, noorder, ierr, out.unit);
    EXPECT_EQ(ierr, 0);
    // Row 1 has its diagonal, but second. Row 2 repeats column 2 at position 4 and names column 5
    // of a 3-column matrix at position 5. Row 3 has no diagonal and draws two lines. The check
    // goes on after each fault, so one call lists them all.
    Csr bad = rows({{{2, 1.0}, {1, 1.0}}, {{2, 1.0}, {2, 1.0}, {5, 1.0}}, {{1, 1.0}}});
    w1chek(3, 6, bad.ia, bad.ja, noorder, ierr, out.unit);
    EXPECT_EQ(ierr, 7);
    // The 4 lies beyond the three equations and the 2 comes twice, so equations 1 and 3 are never
    // named. Each of these gets its own line, although the matrix pattern itself is good.
    rt::Array<int> order{2, 2, 4};
    Csr diag3 = rows({{{1, 1.0}}, {{2, 1.0}}, {{3, 1.0}}});
    w1chek(3, 3, diag3.ia, diag3.ja, order, ierr, out.unit);
    EXPECT_EQ(ierr, 7);
    EXPECT_EQ(out.text(),
              "W1CHEK: First element is row is not diagonal. row =        1\n"
              "W1CHEK: ja(       4) =        2 is a duplicate on row        2\n"
              "W1CHEK: ja(       5) =        5 out of range row        2\n"
              "W1CHEK: First element is row is not diagonal. row =        3\n"
              "W1CHEK: No diagonal at all on row        3\n"
              "W1CHEK: Ordering vector element        3 out of range. value is        4\n"
              "W1CHEK: Ordering array contains a duplicate.\n"
              "W1CHEK: Ordering array does not point to every equation.\n");
}

}  // namespace
}  // namespace tnw
