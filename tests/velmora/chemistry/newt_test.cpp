// The Newton solver on classic test systems, its start, iteration-limit and step-cap rules, the
// quadratic fallback of the line search, its warnings and the zero-row stop of the LU.
#include "velmora/chemistry/newt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"

namespace tnw {
namespace {

int fcalls = 0, jcalls = 0;

void rosenbrock(int, const double* x, double* f) {
    ++fcalls;
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
}
void rosenbrock_j(int, const double* x, double* j) {
    ++jcalls;
    j[0] = -20.0 * x[0], j[1] = -1.0, j[2] = 10.0, j[3] = 0.0;
}
void powell(int, const double* x, double* f) {
    f[0] = 1.0e4 * x[0] * x[1] - 1.0;
    f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
}
void powell_j(int, const double* x, double* j) {
    j[0] = 1.0e4 * x[1], j[1] = -std::exp(-x[0]), j[2] = 1.0e4 * x[0], j[3] = -std::exp(-x[1]);
}
// x - b, with b set by the test.
double b0 = 0.0, b1 = 0.0;
void linear(int, const double* x, double* f) {
    ++fcalls;
    f[0] = 2.0 * x[0] + x[1] - b0;
    f[1] = x[0] - x[1] - b1;
}
void linear_j(int, const double*, double* j) {
    ++jcalls;
    j[0] = 2.0, j[1] = 1.0, j[2] = 1.0, j[3] = -1.0;
}
void shifted(int, const double* x, double* f) {
    f[0] = x[0] - b0;
    f[1] = x[1] - b1;
}
void identity_j(int, const double*, double* j) {
    j[0] = 1.0, j[1] = 0.0, j[2] = 0.0, j[3] = 1.0;
}
void zero_row_j(int, const double*, double* j) {
    j[0] = 1.0, j[1] = 0.0, j[2] = 3.0, j[3] = 0.0;
}
// F = 2x along the line from 0: the merit function is exactly 2 lambda^2.
void exact_quadratic(int, const double* x, double* f) {
    ++fcalls;
    f[0] = 2.0 * x[0];
}

TEST(Newt, SolvesClassicSystems) {
    struct Case {
        const char* what;
        NewtFunc f;
        NewtJac j;
        double x0[2], root[2], rtol;
    };
    const Case cases[] = {
        {"Rosenbrock", rosenbrock, rosenbrock_j, {-1.2, 1.0}, {1.0, 1.0}, 1e-8},
        {"Powell badly scaled",
         powell,
         powell_j,
         {0.0, 1.0},
         {1.098159329699759e-5, 9.106146739866650},
         1e-6},
    };
    for (const Case& c : cases) {
        double x[2] = {c.x0[0], c.x0[1]};
        bool check = true;
        int its = -1;
        newt_system(c.f, c.j, x, 2, check, 200, 1e-12, 1e-14, its);
        EXPECT_FALSE(check) << c.what;
        EXPECT_GT(its, 0) << c.what;
        EXPECT_LT(its, 200) << c.what;
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(x[i] / c.root[i], 1.0, c.rtol) << c.what;
    }
}

TEST(Newt, LinearSystemInOneIterationAndTheStartTest) {
    b0 = 3.0, b1 = 0.0;  // root (1, 1)
    double x[2] = {0.5, 0.2};
    bool check = true;
    int its = -1;
    fcalls = jcalls = 0;
    newt_system(linear, linear_j, x, 2, check, 20, 1e-10, 1e-12, its);
    EXPECT_EQ(its, 1);
    EXPECT_EQ(jcalls, 1);
    EXPECT_EQ(fcalls, 2);  // the start point and the full step
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);

    // A start point whose largest residual is below 0.01 tolf returns at once, untouched.
    double y[2] = {1.0, 1.0 + 0.9e-12};
    check = true;
    fcalls = jcalls = 0;
    newt_system(linear, linear_j, y, 2, check, 20, 1e-10, 1e-12, its);
    EXPECT_EQ(its, 0);
    EXPECT_FALSE(check);
    EXPECT_EQ(jcalls, 0);
    EXPECT_EQ(y[1], 1.0 + 0.9e-12);
}

TEST(Newt, IterationLimitStepCapAndWarnings) {
    testing::ChildResult out = testing::run_in_child([] {
        // maxits 0: one evaluation, the notice, x unchanged.
        b0 = 3.0, b1 = 0.0;
        double x[2] = {0.5, 0.2};
        bool check = true;
        int its = -1;
        fcalls = jcalls = 0;
        newt_system(linear, linear_j, x, 2, check, 0, 1e-10, 1e-12, its);
        rt::write_line(rt::stdout_unit, "its " + std::to_string(its) + " f " + std::to_string(fcalls) +
                                            " j " + std::to_string(jcalls) + " x " + std::to_string(x[0]));
        // A Newton step of length 100 from the origin is cut to max(|x|, n) = 2.
        b0 = 100.0, b1 = 0.0;
        double z[2] = {0.0, 0.0};
        newt_system(shifted, identity_j, z, 2, check, 1, 1e-10, 1e-12, its);
        rt::write_line(rt::stdout_unit, "capped " + std::to_string(z[0]) + " " + std::to_string(z[1]) +
                                            " its " + std::to_string(its));
        // Residuals and a step beyond 1e100.
        b0 = 1.0e101, b1 = 0.0;
        double w[2] = {0.0, 0.0};
        newt_system(shifted, identity_j, w, 2, check, 1, 1e-10, 1e-12, its);
    });
    EXPECT_EQ(out.out,
              "  MAXITS exceeded in newt\n"
              "its 0 f 1 j 0 x 0.500000\n"
              "  MAXITS exceeded in newt\n"
              "capped 2.000000 0.000000 its 1\n"
              "  WARNING NEWT: hello overflow\n"
              " WARNING NEWT : overflow p(i) in lnsrch\n"
              "  MAXITS exceeded in newt\n");
}

TEST(Newt, LineSearchFallsBackToTheQuadraticModel) {
    // f(lambda) = 2 lambda^2 exactly with slope 0: the cubic model's a is 0, and the quadratic
    // fallback keeps the fractions finite until lambda drops below its minimum.
    const double xold[1] = {0.0}, g[1] = {0.0};
    double p[1] = {1.0}, x[1] = {7.0}, fvec[1] = {0.0}, f = 0.0;
    bool check = false;
    fcalls = 0;
    lnsrch(exact_quadratic, 1, xold, 0.0, g, p, x, f, 10.0, check, 1.0e-3, fvec);
    EXPECT_TRUE(check);
    EXPECT_EQ(fcalls, 5);  // 1, 0.1, 0.01, 0.001 and 1e-4, below the minimum fraction
    EXPECT_EQ(x[0], 0.0);
    EXPECT_FALSE(std::isnan(f));
}

// F = x - 1 inside |x| < 2, not a number outside.
void nan_outside(int, const double* x, double* f) {
    ++fcalls;
    f[0] = std::fabs(x[0]) < 2.0 ? x[0] - 1.0 : std::nan("");
}

TEST(Newt, LineSearchCutsAStepWhoseResidualIsNotANumber) {
    // The full step lands where F is NaN: the search cuts by the factor 0.1 and accepts 0.1 p
    // instead of looping on a NaN fraction.
    const double xold[1] = {0.0}, g[1] = {-1.0};
    double p[1] = {10.0}, x[1] = {0.0}, fvec[1] = {0.0}, f = 0.0;
    bool check = true;
    fcalls = 0;
    alarm(20);  // a search that never ends fails here, not at the runner's time limit
    lnsrch(nan_outside, 1, xold, 0.5, g, p, x, f, 100.0, check, 1.0e-7, fvec);
    alarm(0);
    EXPECT_FALSE(check);
    EXPECT_EQ(fcalls, 2);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(f, 0.0);
}

TEST(Newt, RestoredPointIsJudgedByItsOwnResiduals) {
    // F = x - 0.5 with a Jacobian far too small: the step is capped at 1, the first trial gives no
    // decrease and the second (lambda 0.5, F = 0 there) lies below the smallest fraction 0.6, so the
    // start point is restored. Its own residual (-0.5) fails tolf: a local minimum, no convergence.
    auto f = [](int, const double* x, double* r) { r[0] = x[0] - 0.5; };
    auto j = [](int, const double*, double* a) { a[0] = 1.0e-4; };
    double x[1] = {0.0};
    bool check = false;
    int its = -1;
    newt_system(f, j, x, 1, check, 5, 0.1, 0.6, its);
    EXPECT_TRUE(check);
    EXPECT_EQ(its, 1);
    EXPECT_EQ(x[0], 0.0);
}

TEST(NewtDeathTest, ZeroJacobianRowStops) {
    testing::ChildResult out = testing::run_in_child([] {
        b0 = 1.0, b1 = 1.0;
        double x[2] = {0.0, 0.0};
        bool check = false;
        int its = 0;
        newt_system(shifted, zero_row_j, x, 2, check, 5, 1e-10, 1e-12, its);
    });
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.err.find("Singular matrix in LU decomposition at row 2\n"), std::string::npos) << out.err;
}

TEST(Newt, PivotsOnTheLaterRowOnATieAndReplacesAZeroPivot) {
    // Rows of equal scaled merit: the later row becomes the pivot.
    std::vector<double> a = {1.0, 2.0, 1.0, 1.0};  // rows (1, 1) and (2, 1)
    int indx[2];
    double d = 0.0;
    ludcmp(a.data(), 2, indx, d);
    EXPECT_EQ(indx[0], 2);
    EXPECT_EQ(d, -1.0);
    double b[2] = {2.0, 3.0};  // at (1, 1)
    lubksb(a.data(), 2, indx, b);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 1.0, 1e-15);
    // A singular matrix without a zero row: the zero pivot becomes 1e-80.
    std::vector<double> s = {1.0, 2.0, 2.0, 4.0};
    ludcmp(s.data(), 2, indx, d);
    EXPECT_EQ(s[3], 1.0e-80);
}

}  // namespace
}  // namespace tnw

namespace tnw {
namespace {

// Broyden's tridiagonal function of any size: f_i = (3 - 2 x_i) x_i - x_(i-1) - 2 x_(i+1) + 1.
void broyden(int n, const double* x, double* f) {
    for (int i = 0; i < n; ++i)
        f[i] =
            (3.0 - 2.0 * x[i]) * x[i] - (i > 0 ? x[i - 1] : 0.0) - 2.0 * (i + 1 < n ? x[i + 1] : 0.0) + 1.0;
}
void broyden_j(int n, const double* x, double* j) {
    for (int k = 0; k < n * n; ++k) j[k] = 0.0;
    for (int i = 0; i < n; ++i) {
        j[i * n + i] = 3.0 - 4.0 * x[i];
        if (i > 0) j[(i - 1) * n + i] = -1.0;
        if (i + 1 < n) j[(i + 1) * n + i] = -2.0;
    }
}
// A x - rhs with the matrix and right-hand side set by the test.
std::vector<double> lin_a, lin_rhs;
void affine(int n, const double* x, double* f) {
    for (int i = 0; i < n; ++i) {
        double s = -lin_rhs[static_cast<std::size_t>(i)];
        for (int j = 0; j < n; ++j) s += lin_a[static_cast<std::size_t>(j * n + i)] * x[j];
        f[i] = s;
    }
}
void affine_j(int n, const double*, double* j) {
    std::copy(lin_a.begin(), lin_a.begin() + n * n, j);
}

// The unrolled forms of the small sizes give the general routines' results bit for bit: the
// factors, pivots and parity of the LU, the solution of its solve, and whole Newton solves.
TEST(Newt, SmallSizeFormsMatchTheGeneralRoutinesBitForBit) {
    unsigned seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 65536.0 - 0.5;
    };
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // A whole solve from x0 in every component by both forms; its iteration count.
        auto same_solve = [n](NewtFunc func, NewtJac jac, double x0, int maxits, double tolf, double tolx) {
            std::vector<double> x(static_cast<std::size_t>(n), x0), x2 = x;
            bool c1 = true, c2 = true;
            int its1 = -1, its2 = -2;
            newt_system(func, jac, x.data(), n, c1, maxits, tolf, tolx, its1);
            newt_system_general(func, jac, x2.data(), n, c2, maxits, tolf, tolx, its2);
            EXPECT_EQ(its1, its2);
            EXPECT_EQ(c1, c2);
            EXPECT_EQ(x, x2);
            return its1;
        };
        // Spread entries, then small integers with zeros: ties in the pivot search, zero pivots
        // (singular matrices) and leading zeros of the right-hand side.
        for (int round = 0; round < 60; ++round) {
            std::vector<double> a(static_cast<std::size_t>(n * n)), b(static_cast<std::size_t>(n));
            const bool integers = round >= 20;
            for (double& v : a)
                v = integers ? std::round(4.0 * next()) : next() * std::pow(10.0, 4.0 * next());
            for (int i = 0; i < n; ++i) {  // a row of zeros ends the run
                double row = 0.0;
                for (int j = 0; j < n; ++j) row += std::fabs(a[static_cast<std::size_t>(j * n + i)]);
                if (row == 0.0) a[static_cast<std::size_t>(((i + round) % n) * n + i)] = 1.0;
            }
            for (double& v : b) v = integers ? std::round(2.0 * next()) : next();
            std::vector<double> a2 = a, b2 = b;
            lin_a = a, lin_rhs = b;
            std::vector<int> i1(static_cast<std::size_t>(n)), i2(static_cast<std::size_t>(n));
            double d1 = 0.0, d2 = 0.0;
            ludcmp(a.data(), n, i1.data(), d1);
            ludcmp_general(a2.data(), n, i2.data(), d2);
            lubksb(a.data(), n, i1.data(), b.data());
            lubksb_general(a2.data(), n, i2.data(), b2.data());
            EXPECT_EQ(i1, i2);
            EXPECT_EQ(d1, d2);
            for (std::size_t k = 0; k < a.size(); ++k) ASSERT_EQ(a[k], a2[k]) << "factor " << k;
            for (std::size_t k = 0; k < b.size(); ++k) ASSERT_EQ(b[k], b2[k]) << "solution " << k;
            // The Newton step on the same matrix and right-hand side (from x = 0 the residuals are
            // -b), made regular for the integer rounds by 1/2 on the diagonal (no integer matrix has
            // the eigenvalue -1/2): the row interchanges and leading zeros of the step's solve.
            if (integers)
                for (int i = 0; i < n; ++i) lin_a[static_cast<std::size_t>(i * n + i)] += 0.5;
            same_solve(affine, affine_j, 0.0, 20, 1e-12, 1e-14);
        }
        EXPECT_GT(same_solve(broyden, broyden_j, -1.0, 50, 1e-14, 1e-16), 1);
    }
}

}  // namespace
}  // namespace tnw
