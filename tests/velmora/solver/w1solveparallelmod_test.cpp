// The solve entry of the run: tolerance, run totals, the step cut after a failed solve and the
// package errors that end the run.
#include "velmora/solver/w1solveparallelmod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rt/stop.h"
#include "support/childprocess.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/solver/mesh_fixtures.h"
#include "velmora/solver/precondmod.h"

namespace tnw {
namespace {

using testing::run_in_child;

class SolveEntry : public testing::SolverState {
  protected:
    void SetUp() override {
        SolverState::SetUp();
        testing::brick_row(3);
        precondmod::setup_iaja();
        testing::fill_mmatrix();
    }
    // The assembled system before scaling, as a matrix of the test fixtures.
    testing::Csr current() const {
        using namespace vr_data;
        testing::CsrBuilder b(nunk);
        for (int i = 1; i <= nunk; ++i)
            for (int q = ia(i); q < ia(i + 1); ++q) b.add(i, ja(q), r(q));
        return b.build();
    }
};

TEST_F(SolveEntry, SolvesTheAssembledSystemAndKeepsTheRunTotals) {
    using namespace vr_data;
    auto m = current();
    std::vector<double> b(gb.begin(), gb.end());
    auto xd = testing::dense_solve(m, b);
    bool small = true;
    precondmod::iluc(small);
    ASSERT_FALSE(small);
    rt::Array<double> x(nunk);
    int iterations = 100, status = -1;
    bool converged = false;
    solver_iteration = 7;
    w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-12, 0.0, 0.0, true, x, 0, converged, status);
    EXPECT_TRUE(converged);
    EXPECT_EQ(status, 2);
    EXPECT_GT(iterations, 0);
    EXPECT_EQ(solver_iteration, 7 + iterations);
    EXPECT_GE(wctime_solver, 0.0);
    EXPECT_EQ(reduce_delta, 0);
    for (int i = 1; i <= nunk; ++i) EXPECT_NEAR(x(i), xd[i - 1], 1e-10);
}

TEST_F(SolveEntry, SymmetricScalingGivesTheUnscaledSolution) {
    // The rows differ in length, so D is not a multiple of the identity: a solution left scaled,
    // or a guess not scaled into y, shows. CG (0) and CGSTAB (3), each from a zero and a nonzero guess.
    using namespace vr_data;
    const auto m = current();
    const std::vector<double> b0(gb.begin(), gb.end());
    const auto xd = testing::dense_solve(m, b0);
    const auto r0 = r;
    symm = 1;
    for (int accel : {0, 3}) {
        for (double guess : {0.0, 1.0}) {
            r = r0;
            for (int i = 1; i <= nunk; ++i) gb(i) = b0[i - 1];
            iaccel = accel;
            bool small = true;
            precondmod::iluc(small);
            ASSERT_FALSE(small);
            rt::Array<double> x(nunk);
            for (int i = 1; i <= nunk; ++i) x(i) = guess * xd[i - 1];
            int iterations = 200, status = 0;
            bool converged = false;
            w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-13, 0.0, 0.0, true, x, 0, converged,
                                                status);
            EXPECT_TRUE(converged) << accel;
            // A guess that is the solution is taken as converged at once only if it was scaled.
            if (guess == 1.0) {
                EXPECT_EQ(status, 1) << accel;
            }
            for (int i = 1; i <= nunk; ++i) EXPECT_NEAR(x(i), xd[i - 1], 1e-9) << accel << " " << i;
        }
    }
}

TEST_F(SolveEntry, SymmetricScalingMeetsTheToleranceOfTheRowScaledSystem) {
    // Two rows held at a head by a huge diagonal: their scaled right-hand sides h / D dwarf every
    // other row's. The relative tolerance still bounds every row's error, and the result is the
    // solution that row scaling gives. CG and CGSTAB.
    using namespace vr_data;
    for (int held : {1, nunk}) {
        r(ia(held)) = 1.0e30;
        gb(held) = 1.0e30 * (held == 1 ? 20.0 : 10.0);
    }
    const auto m = current();
    const std::vector<double> b0(gb.begin(), gb.end());
    const auto xd = testing::dense_solve(m, b0);
    const auto r0 = r;
    for (int scaling : {0, 1}) {
        for (int accel : {0, 3}) {
            r = r0;
            for (int i = 1; i <= nunk; ++i) gb(i) = b0[i - 1];
            symm = scaling;
            iaccel = accel;
            bool small = true;
            precondmod::iluc(small);
            ASSERT_FALSE(small);
            rt::Array<double> x(nunk);
            int iterations = 200, status = 0;
            bool converged = false;
            w1solveparallelmod::w1solv_parallel(iterations, 0.0, 0.0, 1e-12, 0.0, true, x, 0, converged,
                                                status);
            EXPECT_TRUE(converged);
            for (int i = 1; i <= nunk; ++i)
                EXPECT_NEAR(x(i), xd[i - 1], 1e-9 * 20.0)
                    << "symm " << scaling << " accel " << accel << " " << i;
        }
    }
}

TEST_F(SolveEntry, RelativeToleranceFollowsTheLargestRightHandSide) {
    using namespace vr_data;
    bool small = false;
    precondmod::iluc(small);
    double bmax = 0.0;
    for (double v : gb) bmax = std::max(bmax, std::abs(v));
    // From a zero guess the initial residual is gb itself.
    struct Case {
        double restol, rel;
        int status;
    };
    for (auto c :
         {Case{1e-12, 1.0, 1}, {1e-12, 0.999, 2}, {bmax, 0.0, 1}, {bmax, -1.0, 1}, {0.999 * bmax, 0.0, 2}}) {
        rt::Array<double> x(nunk);
        int iterations = 100, status = 0;
        bool converged = false;
        w1solveparallelmod::w1solv_parallel(iterations, 0.0, c.restol, c.rel, 0.0, true, x, 0, converged,
                                            status);
        EXPECT_EQ(status, c.status) << c.restol << " " << c.rel;
        EXPECT_TRUE(converged);
        EXPECT_EQ(iterations == 0, c.status == 1);
    }
}

TEST_F(SolveEntry, FailedSolveAsksForASmallerStep) {
    using namespace vr_data;
    bool small = false;
    precondmod::iluc(small);
    rt::Array<double> x(nunk);
    int iterations = 1, status = 0;
    bool converged = true;
    w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-14, 0.0, 0.0, false, x, 0, converged, status);
    EXPECT_FALSE(converged);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(iterations, 1);
    EXPECT_EQ(solver_iteration, 1);
    EXPECT_EQ(reduce_delta, -1);
    // reduce_delta is never reset by a later good solve.
    iterations = 100;
    x.fill(0.0);
    w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-10, 0.0, 0.0, false, x, 0, converged, status);
    EXPECT_TRUE(converged);
    EXPECT_EQ(reduce_delta, -1);
}

TEST_F(SolveEntry, GmresBreakdownCutsTheStepWithoutEndingTheRun) {
    using namespace vr_data;
    // Factors of the identity applied to a singular operator with a null vector of ones.
    for (int i = 1; i <= nunk; ++i) {
        r(ia(i)) = 1.0;
        for (int q = ia(i) + 1; q < ia(i + 1); ++q) r(q) = 0.0;
        gb(i) = 1.0;
    }
    int ierr = 0;
    w1fctr(ia, ja, r, 0, 0.0, ierr, ilst);
    ASSERT_EQ(ierr, 0);
    for (int i = 1; i <= nunk; ++i) {
        const int len = ia(i + 1) - ia(i);
        r(ia(i)) = len - 1;
        for (int q = ia(i) + 1; q < ia(i + 1); ++q) r(q) = -1.0;
    }
    iaccel = 4;
    auto out = run_in_child([] {
        rt::Array<double> x(nunk);
        int iterations = 50, status = 0;
        bool converged = true;
        w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-10, 0.0, 0.0, false, x, 0, converged, status);
        EXPECT_FALSE(converged);
        EXPECT_EQ(iterations, 1);
        EXPECT_EQ(reduce_delta, -1);
        EXPECT_EQ(ierror, 16);
        if (::testing::Test::HasFailure()) rt::stop(3);
    });
    EXPECT_EQ(out.status, 0) << out.out;
    EXPECT_EQ(out.out,
              "W0GMRS: Error in DHEQR QR decomposition routine. #     1\n"
              "  Error 16:Error detected in matrix values.\n");
}

TEST_F(SolveEntry, MalformedRowsAndParameterErrorsEndTheRun) {
    struct Case {
        int iaccel, north;
        bool swap_row;
        const char* text;
    };
    const Case cases[] = {
        {3, 5, true, "  Error  7:Error detected in the sparsity pattern."},
        {4, 0, false, "  Error  8:Parameter has invalid value."},
    };
    for (const auto& c : cases) {
        auto out = run_in_child([&] {
            using namespace vr_data;
            bool small = false;
            precondmod::iluc(small);
            iaccel = c.iaccel;
            north = c.north;
            if (c.swap_row) std::swap(ja(ia(2)), ja(ia(2) + 1));
            rt::Array<double> x(nunk);
            int iterations = 50, status = 0;
            bool converged = true;
            w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-10, 0.0, 0.0, false, x, 0, converged,
                                                status);
        });
        EXPECT_EQ(out.status, 1) << c.text;
        EXPECT_NE(out.err.find("*** FATAL ERROR, HALTING EXECUTION ***\n"), std::string::npos);
        EXPECT_NE(out.err.find(std::string(c.text) + "\n"), std::string::npos) << out.err;
    }
}

}  // namespace
}  // namespace tnw
