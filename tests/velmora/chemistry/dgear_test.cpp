// The stiff integrator against closed forms and Robertson's problem, its invalid-input and
// minimum-step statuses, the LU kernels and the exact notices.
#include "velmora/chemistry/dgear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"

namespace tnw {
namespace {

// Incremented by decay and pair_f alone; a test that relies on it must reset it first, as the
// invalid-input test does for each case.
int calls = 0;

void decay(int, const double* y, double* f, int) {
    ++calls;
    f[0] = -y[0];
}
// A fast component driven by a slow one: y1 settles at the rate 1e4 while y0 decays at the rate 1,
// so the system is stiff. From y = (1, 0) the solution is y0 = exp(-x) and y1 = (exp(-x) -
// exp(-1e4 x)) / (1e4 - 1).
void pair_f(int, const double* y, double* f, int) {
    ++calls;
    f[0] = -y[0];
    f[1] = y[0] - 1.0e4 * y[1];
}
// Column-major, p[column * n + row]: p[1] is df1/dy0 = 1 and p[2] is df0/dy1 = 0. Swapping the two
// would hand the integrator the transpose.
void pair_j(int, const double*, double* p, int) {
    p[0] = -1.0;
    p[1] = 1.0;
    p[2] = 0.0;
    p[3] = -1.0e4;
}
// f[1] is taken from the other two rates, so it must be set last; the rates then sum to zero and
// y0 + y1 + y2 stays at its starting total of 1.
void robertson_f(int, const double* y, double* f, int) {
    f[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
    f[2] = 3.0e7 * y[1] * y[1];
    f[1] = -f[0] - f[2];
}
// Column-major like pair_j, so each statement line fills one row of the matrix. Every column sums
// to zero, matching the conserved total in robertson_f.
void robertson_j(int, const double* y, double* p, int) {
    p[0] = -0.04, p[3] = 1.0e4 * y[2], p[6] = 1.0e4 * y[1];
    p[1] = 0.04, p[4] = -1.0e4 * y[2] - 6.0e7 * y[1], p[7] = -1.0e4 * y[1];
    p[2] = 0.0, p[5] = 6.0e7 * y[1], p[8] = 0.0;
}
void growth_f(int, const double* y, double* f, int) {
    f[0] = 1.0e12 * y[0];
}
void growth_j(int, const double*, double* p, int) {
    p[0] = 1.0e12;
}

// ier starts at -1 so that a status of 0 can only come from the integrator.
struct GearRun {
    int ier = -1;
    double x = 0.0;
    std::vector<double> y;
};

// Integrates from x = 0 to xend in a single first call (index 1), h being the first step to try.
// The work array is sized for the given meth and miter, so both must be valid here.
GearRun integrate(int n, GearFcn f, GearJac j, std::vector<double> y0, double xend, double tol, int meth,
                  int miter, double h = 1.0e-8) {
    std::vector<double> wk(dgear_work_size(n, meth, miter));
    std::vector<int> iwk(n);
    GearRun r;
    r.y = std::move(y0);
    int index = 1;
    dgear(n, f, j, r.x, h, r.y.data(), xend, tol, meth, miter, index, iwk.data(), wk.data(), r.ier, 0);
    return r;
}

TEST(Dgear, ClosedFormsWithTheErrorFallingWithTol) {
    struct Case {
        const char* what;
        int meth, miter;
    };
    const Case cases[] = {{"Adams, functional", 1, 0},
                          {"BDF, analytic Jacobian", 2, 1},
                          {"BDF, difference quotients", 2, 2},
                          {"BDF, diagonal", 2, 3}};
    const double e1 = std::exp(-1.0);
    // About 3.68e-5 at x = 1, since the exp(-1e4) term underflows to zero.
    const double e2 = (std::exp(-1.0) - std::exp(-1.0e4)) / (1.0e4 - 1.0);
    for (const Case& c : cases) {
        double last = 1.0;
        for (double tol : {1.0e-4, 1.0e-6, 1.0e-8}) {
            double err;
            if (c.meth == 1) {
                const GearRun r = integrate(1, decay, nullptr, {1.0}, 1.0, tol, 1, 0);
                ASSERT_EQ(r.ier, 0) << c.what;
                EXPECT_EQ(r.x, 1.0);
                err = std::fabs(r.y[0] - e1);
            } else {
                const GearRun r = integrate(2, pair_f, pair_j, {1.0, 0.0}, 1.0, tol, 2, c.miter);
                ASSERT_EQ(r.ier, 0) << c.what;
                EXPECT_EQ(r.x, 1.0);
                // The second component is compared relatively: it is so small that an absolute
                // error would pass the loosest bound, 500 * 1e-4 = 0.05, even if y1 were wrong
                // altogether.
                err = std::max(std::fabs(r.y[0] - e1), std::fabs(r.y[1] - e2) / e2);
            }
            EXPECT_LT(err, 500.0 * tol) << c.what << " tol " << tol;
            // The tolerances run from loose to tight, so each error must be strictly below the one
            // before; the starting value of 1 makes the first comparison easy.
            EXPECT_LT(err, last) << c.what << " tol " << tol;
            last = err;
        }
    }
}

TEST(Dgear, RobertsonAtForty) {
    for (int miter : {1, 2}) {
        const GearRun r =
            integrate(3, robertson_f, robertson_j, {1.0, 0.0, 0.0}, 40.0, 1.0e-8, 2, miter, 1.0e-6);
        ASSERT_EQ(r.ier, 0);
        // The middle species is near 1e-5, hence the check on ratios rather than differences.
        const double want[3] = {0.71582707, 9.1855348e-6, 0.28416375};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.y[i] / want[i], 1.0, 1.0e-5) << "miter " << miter << " y" << i;
    }
}

TEST(Dgear, InvalidInputReturns135WithoutCallingTheCallbacks) {
    struct Case {
        const char* what;
        int n, meth, miter, index;
        double h, tol;
    };
    const Case cases[] = {
        {"n 0", 0, 2, 0, 1, 1e-3, 1e-6},
        {"tol 0", 1, 2, 0, 1, 1e-3, 0.0},
        {"h away from xend", 1, 2, 0, 1, -1e-3, 1e-6},
        {"meth 3", 1, 3, 0, 1, 1e-3, 1e-6},
        {"miter 4", 1, 2, 4, 1, 1e-3, 1e-6},
        {"miter -3", 1, 2, -3, 1, 1e-3, 1e-6},
        {"index 4", 1, 2, 0, 4, 1e-3, 1e-6},
    };
    for (const Case& c : cases) {
        calls = 0;
        // Fixed sizes, because the rows with invalid n, meth or miter give no meaningful size to
        // ask for.
        std::vector<double> wk(64);
        std::vector<int> iwk(2);
        double x = 0.0, h = c.h, y[1] = {1.0};
        int index = c.index, ier = 0;
        // What dgear changes in the child's memory does not reach the parent, so the status and
        // the call count are printed there and compared as text.
        testing::ChildResult out = testing::run_in_child([&] {
            dgear(c.n, decay, nullptr, x, h, y, 1.0, c.tol, c.meth, c.miter, index, iwk.data(), wk.data(),
                  ier, 0);
            rt::write_line(rt::stdout_unit, "ier " + std::to_string(ier) + " calls " + std::to_string(calls));
        });
        EXPECT_EQ(out.out, " !!! TERMINAL ERROR          (IER = 135) FROM ROUTINE DGEAR \nier 135 calls 0\n")
            << c.what;
    }
}

TEST(Dgear, ErrorTestFailingAtTheMinimumStepCutsTenTimesThenStops) {
    // The first step is the minimum step and the growth is far too fast for any of the cuts.
    testing::ChildResult out = testing::run_in_child([] {
        // The first step of 1 spans the whole interval. Ten cuts by a factor of ten bring it to
        // 1e-10, where the growth over one step, 1e12 * 1e-10 = 100, is still far too fast; no
        // step is accepted and x stays 0.
        const GearRun r = integrate(1, growth_f, growth_j, {1.0}, 1.0, 1.0e-6, 2, 1, 1.0);
        rt::write_line(rt::stdout_unit, "ier " + std::to_string(r.ier) + " cuts " +
                                            std::to_string(gear.ncut) + " x " + std::to_string(r.x));
        EXPECT_NEAR(gear.hmin, 1.0e-10, 1.0e-22);
    });
    EXPECT_EQ(out.out,
              " !!! TERMINAL ERROR          (IER = 132) FROM ROUTINE DGEAR \nier 132 cuts 10 x 0.000000\n");
    EXPECT_EQ(out.status, 0);
}

TEST(Dgear, NoticesByStatusAndPrintLevel) {
    testing::ChildResult out = testing::run_in_child([] {
        // The expected text has no line for 66 and 67: they are silent even at the starting level
        // of 4.
        for (int s : {66, 67, 33, 129, 1000, 7}) {
            int ier = s;
            uertst(ier, "DGEAR ");
        }
        // The call with UERSET swaps the print level and hands the previous one back through its
        // argument. At level 1 the statuses 33 and 1000 below print nothing, while 130 still does.
        int lvl = 1;  // level 1: terminal notices only
        uertst(lvl, "UERSET");
        rt::write_line(rt::stdout_unit, "previous " + std::to_string(lvl));
        for (int s : {33, 1000, 130}) {
            int ier = s;
            uertst(ier, "LEQT1B");
        }
        // This call prints nothing itself; its name is put before the routine in the next notice
        // and then dropped, so only the first of the two LUDATF notices carries it.
        int page = -40;
        uertst(page, "NIT1  ");
        int ier = 131;
        uertst(ier, "LUDATF");
        ier = 131;
        uertst(ier, "LUDATF");
    });
    EXPECT_EQ(out.out,
              " !!! WARNING ERROR           (IER =  33) FROM ROUTINE DGEAR \n"
              " !!! TERMINAL ERROR          (IER = 129) FROM ROUTINE DGEAR \n"
              " !!! UNDEFINED ERROR         (IER =  1000) FROM ROUTINE DGEAR \n"
              " !!! UNDEFINED ERROR         (IER =     7) FROM ROUTINE DGEAR \n"
              "previous 4\n"
              " !!! TERMINAL ERROR          (IER = 130) FROM ROUTINE LEQT1B\n"
              " !!! TERMINAL ERROR          (IER = 131) FROM ROUTINE NIT1  =LUDATF\n"
              " !!! TERMINAL ERROR          (IER = 131) FROM ROUTINE LUDATF\n");
}

TEST(Dgear, DenseAndBandFactorisationsSolveAndFlagAZeroRow) {
    // 3 by 3 tridiagonal, column-major.
    const std::vector<double> a0 = {4, 1, 0, 2, 5, 1, 0, 3, 6};
    const std::vector<double> want = {1.0, -2.0, 3.0};
    std::vector<double> b(3);
    for (int i = 0; i < 3; ++i) {
        b[i] = 0.0;
        // The right-hand side is built from the wanted solution and comes to (0, 0, 16).
        for (int j = 0; j < 3; ++j) b[i] += a0[j * 3 + i] * want[j];
    }
    std::vector<double> a = a0, x = b, scale(3);
    int ipiv[3], ier = -1;
    ludatf(a.data(), 3, ipiv, scale.data(), ier);
    ASSERT_EQ(ier, 0);
    luelmf(a.data(), 3, ipiv, x.data());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], want[i], 1e-13);
    // The factorisation overwrites the matrix and the solve overwrites the right-hand side, so
    // both are restored before the band routine runs.
    a = a0, x = b;
    // Job 0 only factorises and needs no right-hand side; job 1 then solves with the factors left
    // in a and ipiv, so the order matters.
    leqt1b(a.data(), 3, 1, 1, 0, ipiv, nullptr, ier);
    ASSERT_EQ(ier, 0);
    leqt1b(a.data(), 3, 1, 1, 1, ipiv, x.data(), ier);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], want[i], 1e-13);

    testing::ChildResult out = testing::run_in_child([] {
        // Column-major again: the rows are (1, 2) and (0, 0).
        std::vector<double> z = {1, 0, 2, 0}, s(2);
        int p[2], e = 0;
        ludatf(z.data(), 2, p, s.data(), e);
        rt::write_line(rt::stdout_unit, "ier " + std::to_string(e));
    });
    EXPECT_EQ(out.out, " !!! TERMINAL ERROR          (IER = 129) FROM ROUTINE LUDATF\nier 129\n");
}

TEST(Dgear, CoefficientsOfBothMethods) {
    double el[13], tq[4];
    dgrcs(2, 5, el, tq);
    // The coefficients of (1 + x)(2 + x)...(5 + x), which are 120, 274, 225, 85, 15 and 1, each
    // divided by 274 so that the second entry is 1. Order q fills q + 1 entries.
    const double bdf5[6] = {60.0 / 137, 1.0, 225.0 / 274, 85.0 / 274, 15.0 / 274, 1.0 / 274};
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(el[j], bdf5[j], 1e-15);
    EXPECT_DOUBLE_EQ(tq[1], 13.7);
    EXPECT_DOUBLE_EQ(tq[3], 0.5 * 13.7 / 7);
    dgrcs(1, 4, el, tq);
    // From the integral of (1 + x)(2 + x)(3 + x) / 6, starting at x = -1: the constant is 1 -
    // 11/12 + 1/3 - 1/24 = 3/8.
    const double adams4[5] = {3.0 / 8, 1.0, 11.0 / 12, 1.0 / 3, 1.0 / 24};
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(el[j], adams4[j], 1e-15);
    EXPECT_DOUBLE_EQ(tq[0], 1.0);
    EXPECT_DOUBLE_EQ(tq[1], 37.89);
}

}  // namespace
}  // namespace tnw
