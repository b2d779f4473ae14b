// The solve entry of the package: every accelerator on the model problems against a dense direct
// solve, and the ways a solve ends (status codes, restarts, parameter errors, breakdowns).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rt/stop.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw {
namespace {

using testing::Csr;
using testing::run_in_child;
using testing::TempDir;

// Solves small sparse systems and checks the solution, status, iteration count and error code. The
// helper solve runs analysis, scaling, factorisation and w1solv in that order on its own copies,
// so a caller's matrix stays unscaled for the next run. A test starts from the default arguments
// and overrides the few it is about. Tests of bad arguments or broken matrices call w1solv
// directly. It takes no factors as arguments, so a solve relies on the w1fctr call made before it.
struct Settings {
    int iaccel = 3, north = 10, itmax = 500, ischek = 0, redblk = 0, level = 0, iprint = 0, iunit = 6,
        symm = 0;
    double rstall = 0.0, tol = 1e-11, rgmres = 0.0, resdivtol = 1e10;
    bool checkinit = true;
};

// The start values are those of a failed solve, apart from ierr, so a result that was never filled
// in does not look converged.
struct Outcome {
    int ierr = 0, status = 0, iterations = 0;
    bool converged = false;
    std::vector<double> x;
};

// Scaling, analysis and factorisation as the simulator does them, then the solve. With
// symmetric scaling the package returns the solution of D A D y = D b; it is turned back into x.
Outcome solve(Csr m, std::vector<double> b, const Settings& s, std::vector<double> x0 = {}) {
    // The factors have to be taken before w1scal changes the diagonal. They rely on the diagonal
    // being stored first in its row and being positive: a diagonal of 4 gives d = 0.5.
    std::vector<double> d(m.n);
    for (int i = 1; i <= m.n; ++i) d[i - 1] = std::sqrt(1.0 / m.a(m.ia(i)));
    rt::Array<int> lorder(m.n);
    int ierr = 0;
    // The analysis gets only the pattern, so it can run before the scaling. The factorisation
    // reads the values and has to come after it, or the factors would belong to another matrix
    // than the one solved.
    w1anly(m.n, 4 * m.n * m.n, m.ia, m.ja, s.redblk, s.level, lorder, ierr, s.iunit);
    EXPECT_EQ(ierr, 0);
    rt::Array<double> rhs = testing::to_array(b);
    w1scal(m.n, m.nnz(), m.ia, m.ja, s.symm, m.a, rhs, ierr, s.iunit);
    EXPECT_EQ(ierr, 0);
    w1fctr(m.ia, m.ja, m.a, 0, 0.0, ierr, s.iunit);
    EXPECT_EQ(ierr, 0);
    Outcome o;
    o.x = x0.empty() ? std::vector<double>(m.n, 0.0) : x0;
    // This argument goes both ways: the iteration limit goes in and the number of steps taken
    // comes back. The copy keeps s.itmax intact for the next run with the same settings.
    o.iterations = s.itmax;
    w1solv(m.ia, m.ja, m.a, rhs, s.iaccel, s.north, o.iterations, s.ischek, s.rstall, 0.0, s.tol, s.rgmres,
           s.checkinit, s.resdivtol, o.x, o.ierr, s.iprint, o.converged, o.status, s.iunit);
    // Here x = D y, so each entry is multiplied by its own factor. Row scaling changes the
    // equations and not the unknowns, so it needs no such step.
    if (s.symm == 1)
        for (int i = 0; i < m.n; ++i) o.x[i] *= d[i];
    return o;
}

// The symmetric flag is set by hand and must agree with the generator, because it decides how CG
// is scaled and whether its reduced form is run.
struct Problem {
    const char* name;
    Csr m;
    bool symmetric;
};

std::vector<Problem> problems() {
    return {{"5-point", testing::laplacian(6, 5), true},
            {"7-point", testing::laplacian(4, 4, 3), true},
            {"convection-diffusion", testing::convection_diffusion(5, 4, 2, 0.6), false},
            {"heterogeneous", testing::heterogeneous_poisson(4, 3, 3, 3.0), true},
            {"diagonal", testing::diagonal(9), true}};
}

TEST(Solve, EveryAcceleratorMatchesTheDirectSolve) {
    // Indexed by iaccel, so the order has to follow the package's numbering from 0 to 4.
    const char* names[] = {"CG", "ORTHOMIN", "CGS", "CGSTAB", "GMRES"};
    for (const auto& [name, m, symmetric] : problems()) {
        // The right side is built from a known smooth vector, but the reference is the dense
        // solution of that same right side, so both solvers answer the same question.
        auto xt = testing::smooth_solution(m.n);
        auto b = m.times(xt);
        auto xd = testing::dense_solve(m, b);
        for (int iaccel = 0; iaccel <= 4; ++iaccel)
            for (int redblk : {0, 1})
                for (int level : {0, 1}) {
                    // CG needs a symmetric operator: symmetric problems are scaled symmetrically,
                    // and a nonsymmetric one is not reduced (its Schur complement is far from
                    // symmetric).
                    if (iaccel == 0 && !symmetric && redblk == 1) continue;
                    Settings s;
                    // Row scaling divides each row by its own diagonal, which spoils symmetry
                    // wherever diagonals differ. The other accelerators do not need symmetry and
                    // run with row scaling.
                    s.symm = iaccel == 0 && symmetric ? 1 : 0;
                    s.iaccel = iaccel;
                    s.redblk = redblk;
                    s.level = level;
                    // GMRES and ORTHOMIN refuse a north below 1. GMRES gets the longer setting.
                    s.north = iaccel == 4 ? 10 : 5;
                    Outcome o = solve(m, b, s);
                    const auto what = std::string(name) + " " + names[iaccel] + " redblk " +
                                      std::to_string(redblk) + " level " + std::to_string(level);
                    EXPECT_TRUE(o.converged) << what << " status " << o.status;
                    // Status 2 and not 1: the zero start must not count as converged already, so
                    // the solution comes from real steps.
                    EXPECT_EQ(o.status, 2) << what;
                    EXPECT_EQ(o.ierr, 0) << what;
                    EXPECT_GE(o.iterations, 1) << what;
                    // The largest relative error over all unknowns. It divides by the reference,
                    // so no entry of xd may be zero.
                    double err = 0.0;
                    for (int i = 0; i < m.n; ++i)
                        err = std::max(err, std::abs(o.x[i] - xd[i]) / std::abs(xd[i]));
                    // The bound is looser than the solver's 1e-11, since a small residual limits
                    // the error only up to the conditioning of the matrix.
                    EXPECT_LT(err, 1e-8) << what;
                }
    }
}

TEST(Solve, GmresCorrectionsFormedInsideACycleAreAppliedOnce) {
    // Corrections formed at every step (ischek 1) and applied whenever the estimate moves
    // (rstall 0) must not be added to the iterate a second time.
    Csr m = testing::convection_diffusion(6, 5, 1, 0.8);
    auto b = m.times(testing::smooth_solution(m.n));
    auto xd = testing::dense_solve(m, b);
    // The pairs are north and ischek: a check at every step, a check interval that does not divide
    // the cycle, a cycle of one step, and a cycle as long as the 6 x 5 x 1 grid has unknowns,
    // where GMRES in exact arithmetic needs no restart.
    for (auto [north, ischek] : {std::pair{8, 1}, {8, 3}, {1, 0}, {30, 0}}) {
        Settings s;
        s.iaccel = 4;
        s.north = north;
        s.ischek = ischek;
        Outcome o = solve(m, b, s);
        EXPECT_EQ(o.status, 2) << north << " " << ischek;
        for (int i = 0; i < m.n; ++i)
            EXPECT_NEAR(o.x[i], xd[i], 1e-8 * std::abs(xd[i])) << north << " " << ischek;
    }
}

TEST(Solve, InitialResidualAlreadyZero) {
    Csr m = testing::laplacian(4, 3);
    // With a zero right side and a zero start the residual is exactly zero, so the initial check
    // ends the run before the first step.
    std::vector<double> b(m.n, 0.0);
    Settings s;
    s.checkinit = true;
    Outcome o = solve(m, b, s);
    EXPECT_TRUE(o.converged);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.iterations, 0);
    // Without the initial check one step runs: the guarded accelerators keep x and converge, the
    // others divide zero by zero.
    const int expect[] = {14, 2, 14, 2, 14};
    for (int iaccel = 0; iaccel <= 4; ++iaccel) {
        s.checkinit = false;
        s.iaccel = iaccel;
        o = solve(m, b, s);
        // Status 14 is the non-finite residual left by 0/0. Status 2 means that the step was
        // guarded and the zero residual met the tolerance.
        EXPECT_EQ(o.status, expect[iaccel]) << iaccel;
        EXPECT_EQ(o.iterations, 1) << iaccel;
        EXPECT_EQ(o.converged, expect[iaccel] == 2) << iaccel;
        // The -1 is the warning code for a solve that did not converge. It is set for a breakdown
        // to NaN as well as for reaching the iteration limit.
        EXPECT_EQ(o.ierr, expect[iaccel] == 2 ? 0 : -1) << iaccel;
        if (expect[iaccel] == 2) {
            for (int i = 0; i < m.n; ++i) EXPECT_EQ(o.x[i], 0.0);
        }
    }
}

TEST(Solve, IterationLimitAndDivergence) {
    Csr m = testing::heterogeneous_poisson(5, 5, 2, 3.0);
    auto b = m.times(testing::smooth_solution(m.n));
    Settings s;
    // One step is too few for this problem, so the limit ends the run before the tolerance is met.
    s.itmax = 1;
    Outcome o = solve(m, b, s);
    EXPECT_EQ(o.status, 6);
    EXPECT_FALSE(o.converged);
    EXPECT_EQ(o.iterations, 1);
    EXPECT_EQ(o.ierr, -1);
    s.itmax = 100;
    // With a divergence tolerance of zero, a residual that is not zero already counts as growth,
    // so the run ends at step 1 although 100 steps are allowed.
    s.resdivtol = 0.0;
    o = solve(m, b, s);
    EXPECT_EQ(o.status, 16);
    EXPECT_EQ(o.iterations, 1);
}

TEST(Solve, StalledRunsRestartUpToTheLimit) {
    TempDir dir;
    auto r = run_in_child([] {
        rt::open(1240, "list.txt", {.status = rt::OpenStatus::replace});
        Csr m = testing::heterogeneous_poisson(8, 8, 4, 4.0);
        auto b = m.times(testing::smooth_solution(m.n));
        Settings s;
        s.iaccel = 2;
        s.north = 2;
        s.ischek = 2;
        s.rstall = 1.0;
        s.tol = 1e-300;  // out of reach: the ratios settle at round-off and the run stalls
        s.iprint = 1;
        s.iunit = 1240;
        Outcome o = solve(m, b, s);
        // Giving up after repeated stalls has no status of its own: the code stays 0, and the
        // summary prints it as unknown.
        EXPECT_EQ(o.status, 0);
        EXPECT_FALSE(o.converged);
        EXPECT_EQ(o.ierr, -1);
        // Below the default limit of 500, so it was the stalls that ended the run and not the
        // iteration count.
        EXPECT_LT(o.iterations, 500);
        // A failed expectation in the child is known only there. Stopping with code 3 turns it
        // into an exit status that the parent can check.
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string& out = r.out;
    // The searched text stops before the iteration number, because the step at which a stall is
    // seen depends on round-off.
    auto p1 = out.find("W0SOLV: Restart, stall detected.  Restart #  1 Iteration #");
    auto p2 = out.find("W0SOLV: Restart, stall detected.  Restart #  2 Iteration #");
    auto p3 = out.find("W0SOLV: Maximum restarts ( 2) reached.\n");
    // These are assertions because npos would make the order comparisons below meaningless.
    ASSERT_NE(p1, std::string::npos) << out;
    ASSERT_NE(p2, std::string::npos) << out;
    ASSERT_NE(p3, std::string::npos) << out;
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    EXPECT_NE(out.find("     Error: Solver terminated with unknown status\n     itr="), std::string::npos);
    EXPECT_NE(out.find("Warning -1:Iterative solve failed to converge.\n"), std::string::npos);
    // The solver's lines go to standard output and to the given unit as well, so both are
    // searched.
    EXPECT_NE(dir.read("list.txt").find("W0SOLV: Maximum restarts ( 2) reached.\n"), std::string::npos);
}

TEST(Solve, IterationTableAndSummary) {
    TempDir dir;
    auto r = run_in_child([] {
        rt::open(1241, "list.txt", {.status = rt::OpenStatus::replace});
        Settings s;
        s.iaccel = 0;
        s.iprint = 2;
        s.iunit = 1241;
        s.tol = 1e-10;
        // Row scaling turns the diagonal matrix into the identity, and the expected first row fits
        // a scaled right side of four ones: maximum 1, 2-norm sqrt(4) = 2. CG then reaches the
        // solution in one step, with a largest change of 1.
        Outcome o = solve(testing::diagonal(4), {1.0, 2.0, 3.0, 4.0}, s);
        EXPECT_EQ(o.status, 2);
    });
    // The row for iteration 0 stops after the two residual norms, because there is no step yet to
    // give a change in x or a relative residual.
    const std::string expect =
        "\n"
        "     Iteration  Res Max-norm    Res 2-norm   DX Max-norm       Rel Res\n"
        "             0   1.00000E+00   2.00000E+00\n"
        "             1   0.00000E+00   0.00000E+00   1.00000E+00   0.00000E+00\n"
        "\n"
        "     Converged: Residual norm satisfies tolerance\n"
        "       Tolerance:      1.00000E-10\n"
        "       Final residual: 0.00000E+00\n"
        "       Rel residual:   0.00000E+00\n"
        "       Iterations:     1\n"
        "       Restarts:       0\n";
    EXPECT_EQ(r.out, expect);
    EXPECT_EQ(dir.read("list.txt"), expect);
}

TEST(Solve, ParameterChecks) {
    TempDir dir;
    auto r = run_in_child([] {
        rt::open(1243, "list.txt", {.status = rt::OpenStatus::replace});
        // The matrix is neither analysed nor factored here: the arguments have to be refused
        // before any factors are needed.
        Csr m = testing::laplacian(3, 1);
        rt::Array<double> b{1.0, 1.0, 1.0};
        std::vector<double> x(3, 0.0);
        auto run = [&](int iaccel, int north, int itmax, int ischek, double rstall, int iprint) {
            // Status 7 and a true flag are start values the call must overwrite, even when it
            // refuses its arguments.
            int ierr = 0, status = 7;
            bool conv = true;
            w1solv(m.ia, m.ja, m.a, b, iaccel, north, itmax, ischek, rstall, 0.0, 1e-8, 0.0, false, 1e10, x,
                   ierr, iprint, conv, status, 1243);
            EXPECT_FALSE(conv);
            EXPECT_EQ(status, 0);
            return ierr;
        };
        // Four arguments are bad at once and each gets its own line, so the check does not stop at
        // the first fault. The code 8 is returned once for all.
        EXPECT_EQ(run(5, 1, 0, 51, 1.01, 0), 8);
        // A print level of -1 still lets the error lines through.
        EXPECT_EQ(run(4, 0, 10, 0, 0.5, -1), 8);
        EXPECT_EQ(run(1, 0, 10, -1, -0.1, -2), 8);  // silent below -1
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(r.status, 0);
    const std::string lines =
        "W1SOLV: iaccel value is invalid. iaccel =        5\n"
        "W1SOLV: itmax must be >=1. itmax = 0\n"
        "W1SOLV: ischek must be >= 0 and <= 50. ischek = 51\n"
        "W1SOLV: rstall must be between  2.22045E-16 and 1.0.rstall =  1.01000E+00\n"
        "W1SOLV: north must be >=1 for Orthomin & GMRES. north = 0\n";
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(dir.read("list.txt"), lines);
}

TEST(Solve, BoundaryParameterValuesAreAccepted) {
    Csr m = testing::laplacian(4, 4);
    auto b = m.times(testing::smooth_solution(m.n));
    const double eps = std::numeric_limits<double>::epsilon();
    // Each rstall lies inside or right on the edge of the accepted range: 1 + eps is the next
    // double above 1, and -0.0 compares equal to zero. A north of 0 is allowed for CGS and CGSTAB.
    for (auto [iaccel, north, rstall] : {std::tuple{2, 0, 0.5}, {3, 0, 1.0 + eps}, {3, 0, -0.0}}) {
        Settings s;
        s.iaccel = iaccel;
        s.north = north;
        s.rstall = rstall;
        Outcome o = solve(m, b, s);
        EXPECT_EQ(o.ierr, 0) << iaccel << " " << rstall;
        EXPECT_EQ(o.status, 2);
    }
}

TEST(Solve, GmresBreakdownIsReturnedAsAnError) {
    TempDir dir;
    auto r = run_in_child([] {
        rt::open(1242, "list.txt", {.status = rt::OpenStatus::replace});
        // The preconditioner of the identity, applied to a singular matrix whose null space holds
        // the first Krylov vector.
        testing::CsrBuilder pb(2);
        pb.add(1, 1, 1.0);
        // The zeros are stored on purpose: they give the identity a full 2 x 2 pattern, which the
        // singular matrix below can share.
        pb.add(1, 2, 0.0);
        pb.add(2, 1, 0.0);
        pb.add(2, 2, 1.0);
        Csr id = pb.build();
        rt::Array<int> lorder(2);
        int ierr = 0;
        w1anly(2, 4, id.ia, id.ja, 0, 0, lorder, ierr, 1242);
        w1fctr(id.ia, id.ja, id.a, 0, 0.0, ierr, 1242);
        Csr sing = id;
        // Each row holds 1 and -1, so the product with (1, 1) is 1 - 1 = 0. The start is zero, so
        // the first Krylov vector is a multiple of b, and the first column of the GMRES
        // least-squares problem vanishes.
        sing.a = rt::Array<double>{1.0, -1.0, 1.0, -1.0};
        rt::Array<double> b{1.0, 1.0};
        std::vector<double> x(2, 0.0);
        int itmax = 20, status = 0;
        bool conv = true;
        w1solv(sing.ia, sing.ja, sing.a, b, 4, 5, itmax, 0, 0.0, 0.0, 1e-8, 0.0, false, 1e10, x, ierr, 0,
               conv, status, 1242);
        EXPECT_EQ(ierr, 16);
        EXPECT_FALSE(conv);
        // The breakdown happens in the first step, and the count comes back through itmax even
        // though the call fails.
        EXPECT_EQ(itmax, 1);
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "W0GMRS: Error in DHEQR QR decomposition routine. #     1\n"
              "  Error 16:Error detected in matrix values.\n");
    // The unit gets only the detailed line. The closing error line goes to standard output alone.
    EXPECT_EQ(dir.read("list.txt"), "W0GMRS: Error in DHEQR QR decomposition routine. #     1\n");
}

TEST(Solve, MalformedRowIsReturnedAsAnError) {
    auto r = run_in_child([] {
        Csr m = testing::laplacian(3, 1);
        rt::Array<int> lorder(3);
        int ierr = 0;
        w1anly(3, m.nnz(), m.ia, m.ja, 0, 0, lorder, ierr, 6);
        w1fctr(m.ia, m.ja, m.a, 0, 0.0, ierr, 6);
        // The swap comes after the analysis and the factorisation, which would otherwise meet the
        // bad row first. Column 2 is then no longer the first entry of row 2.
        std::swap(m.ja(m.ia(2)), m.ja(m.ia(2) + 1));
        rt::Array<double> b{1.0, 1.0, 1.0};
        std::vector<double> x(3, 0.0);
        int itmax = 20, status = 0;
        bool conv = true;
        w1solv(m.ia, m.ja, m.a, b, 3, 0, itmax, 0, 0.0, 0.0, 1e-8, 0.0, true, 1e10, x, ierr, 0, conv, status,
               6);
        EXPECT_EQ(ierr, 7);
        EXPECT_FALSE(conv);
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(r.status, 0);
    // Unit 6 is standard output itself, so the line meant for both places appears twice there.
    EXPECT_EQ(r.out,
              "W0SOLV: ia(i)<ia(i+1)+1 or diagonal not first entry.  row =        2\n"
              "W0SOLV: ia(i)<ia(i+1)+1 or diagonal not first entry.  row =        2\n"
              "  Error  7:Error detected in the sparsity pattern.\n");
}

}  // namespace
}  // namespace tnw
