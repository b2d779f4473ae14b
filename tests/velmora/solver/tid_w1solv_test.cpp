// The threaded solve: the same iterates as the serial package's CGSTAB on the same order and
// factor, bit-for-bit repetition at a thread count (on a team of any size), the team's size, the
// early ends of a solve, and the kernels and workspace it is built from.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/solver/solve_kernels.h"
#include "velmora/solver/team_barrier.h"
#include "velmora/solver/threaded_fixtures.h"

namespace tnw {
namespace {

using testing::Mesh;
using testing::run_in_child;
using testing::Values;
namespace ws = w1solveparallelmod;

struct Outcome {
    std::vector<double> x;
    int iterations = 0, status = 0;
    bool converged = false;
};

class ThreadedSolve : public testing::ThreadedSystem {
  protected:
    Outcome threaded(int limit, double tol, std::vector<double> guess = {}, bool check_initial = false,
                     int print_level = 0) {
        using namespace vr_data;
        Outcome o;
        o.x = guess.empty() ? std::vector<double>(nunk, 0.0) : guess;
        o.iterations = limit;
        ws::tid_w1solv(r, gb, o.iterations, ischek, rstall, tol, check_initial, resdivtol, o.x, north,
                       print_level, o.converged, o.status, ilst);
        return o;
    }
    Outcome serial(int limit, double tol) {
        using namespace vr_data;
        // The threaded factorisation holds the factor in the threaded solve's records alone: the
        // serial package takes its row form (the pivots as factorised, before a threaded solve
        // inverts them).
        if (ws::factor_in_work() && !quenlo12::af.allocated()) ws::work_factor_rows(quenlo12::af);
        Outcome o;
        o.x.assign(nunk, 0.0);
        o.iterations = limit;
        int ierr = 0;
        w1solv(ia, ja, r, gb, 3, north, o.iterations, ischek, rstall, 0.0, tol, 0.0, false, resdivtol, o.x,
               ierr, 0, o.converged, o.status, ilst);
        return o;
    }
    // Largest |b - A x| of the scaled system.
    static double residual(const std::vector<double>& x) {
        using namespace vr_data;
        double m = 0.0;
        for (int i = 1; i <= nunk; ++i) {
            double t = gb(i);
            for (int q = ia(i); q < ia(i + 1); ++q) t -= r(q) * x[ja(q) - 1];
            m = std::max(m, std::abs(t));
        }
        return m;
    }
};

double max_abs(const std::vector<double>& v) {
    double m = 0.0;
    for (double e : v) m = std::max(m, std::abs(e));
    return m;
}

struct SystemCase {
    Mesh mesh;
    Values values;
};

class SameIterates : public ThreadedSolve, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SameIterates, FollowTheSerialPackageIterateByIterate) {
    const SystemCase c = GetParam();
    for (int nb : {1, 2, 4, 8}) {
        SCOPED_TRACE("threads " + std::to_string(nb));
        prepare(c.mesh, c.values, nb);
        if (HasFatalFailure()) return;
        for (int k = 1; k <= 10; ++k) {
            const Outcome s = serial(k, 0.0), t = threaded(k, 0.0);
            ASSERT_EQ(t.iterations, k);
            ASSERT_EQ(t.status, 6);
            const double scale = max_abs(s.x);
            for (int i = 0; i < vr_data::nunk; ++i)
                ASSERT_NEAR(t.x[i], s.x[i], 1e-8 * scale) << "iteration " << k << " unknown " << i + 1;
        }
        const double tol = 1e-10 * max_abs(std::vector<double>(vr_data::gb.begin(), vr_data::gb.end()));
        const Outcome s = serial(500, tol), t = threaded(500, tol);
        EXPECT_EQ(t.status, s.status);
        EXPECT_TRUE(t.converged);
        EXPECT_LE(std::abs(t.iterations - s.iterations), 1);
        EXPECT_LE(residual(t.x), tol);
        for (int i = 0; i < vr_data::nunk; ++i) EXPECT_NEAR(t.x[i], s.x[i], 1e-8 * max_abs(s.x));
    }
}

std::string system_name(const ::testing::TestParamInfo<SystemCase>& i) {
    static const char* const mesh[] = {"Bricks", "Prisms", "DualOverland", "Column"};
    static const char* const values[] = {"Poisson", "Upwind"};
    return std::string(mesh[static_cast<int>(i.param.mesh)]) + values[static_cast<int>(i.param.values)];
}

INSTANTIATE_TEST_SUITE_P(Systems, SameIterates,
                         ::testing::Values(SystemCase{Mesh::bricks, Values::poisson},
                                           SystemCase{Mesh::bricks, Values::upwind},
                                           SystemCase{Mesh::prisms, Values::upwind},
                                           SystemCase{Mesh::dual_overland, Values::poisson},
                                           SystemCase{Mesh::column, Values::upwind}),
                         system_name);

// The listing text a solve appends.
std::string appended(const std::string& before, const std::string& after) {
    return after.substr(before.size());
}

TEST_F(ThreadedSolve, RepeatsBitForBitAtEachThreadCount) {
    if (!testing::in_fresh_process()) return;  // its children start threads
    const std::vector<int> counts = {1, 2, 4, 8};
    // Fresh processes first: a forked child cannot start threads once the parent has run a
    // parallel region.
    for (int nb : counts) {
        auto fresh = run_in_child([&] {
            prepare(Mesh::bricks, Values::upwind, nb);
            const Outcome c = threaded(500, 1e-9);
            std::ofstream out("fresh" + std::to_string(nb) + ".bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(&c.iterations), sizeof(int));
            out.write(reinterpret_cast<const char*>(c.x.data()),
                      static_cast<std::streamsize>(c.x.size() * 8));
        });
        ASSERT_EQ(fresh.status, 0) << fresh.err;
    }
    for (int nb : counts) {
        SCOPED_TRACE("threads " + std::to_string(nb));
        prepare(Mesh::bricks, Values::upwind, nb);
        if (HasFatalFailure()) return;
        const std::string l0 = listing();
        const Outcome a = threaded(500, 1e-9, {}, false, 2);
        const std::string l1 = listing();
        // The workspace of the first solve is reused.
        const Outcome b = threaded(500, 1e-9, {}, false, 2);
        const std::string l2 = listing();
        ASSERT_TRUE(a.converged);
        EXPECT_EQ(a.iterations, b.iterations);
        EXPECT_EQ(std::memcmp(a.x.data(), b.x.data(), a.x.size() * sizeof(double)), 0);
        EXPECT_EQ(appended(l0, l1), appended(l1, l2));
        EXPECT_NE(appended(l0, l1).find("Res Max-norm"), std::string::npos);
        std::ifstream in("fresh" + std::to_string(nb) + ".bin", std::ios::binary);
        int its = 0;
        std::vector<double> x(a.x.size());
        in.read(reinterpret_cast<char*>(&its), sizeof(int));
        in.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * 8));
        EXPECT_EQ(its, a.iterations);
        EXPECT_EQ(std::memcmp(a.x.data(), x.data(), x.size() * sizeof(double)), 0);
    }
}

// The Laplacian of the 7-point brick stencil with zero heads beyond the outer faces: -1 to every
// neighbour, 6 on the diagonal whatever the row's count of neighbours; the right-hand side that
// of the solution 1 + sin(0.37 n).
void fill_laplacian() {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i) {
        r(ia(i)) = 6.0;
        gb(i) = 6.0 * (1.0 + std::sin(0.37 * i));
        for (int q = ia(i) + 1; q < ia(i + 1); ++q) {
            r(q) = -1.0;
            gb(i) -= 1.0 + std::sin(0.37 * ja(q));
        }
    }
}

// Iterations to a relative stop on a Poisson box: the one-thread run (the serial analysis of the
// model order) against the level order of eight threads, which must need at most a tenth more.
TEST_F(ThreadedSolve, EightThreadOrderingNeedsAtMostATenthMoreIterationsThanOneThread) {
    struct Box {
        int nx, ny, nz;
    };
    // About 10^5 unknowns: the cube and a flat box, whose grid lines run along its short side.
    for (const Box b : {Box{46, 46, 46}, Box{64, 32, 24}}) {
        SCOPED_TRACE("box " + std::to_string(b.nx) + "x" + std::to_string(b.ny) + "x" + std::to_string(b.nz));
        auto solve = [&](int threads) {
            reset();
            testing::brick_grid(b.nx, b.ny, b.nz);
            if (threads == 1) {
                vr_data::nblock = vr_data::numthread = 1;
                vr_data::solvertype = 1;
                vr_data::drtype = 0;
                precondmod::setup_iaja();
            } else {
                GroupList g;
                rt::Array<int> color;
                testing::build_ordering(threads, g, color);
            }
            fill_laplacian();
            bool small = true;
            precondmod::iluc(small);
            EXPECT_FALSE(small);
            const double tol = 1e-8 * max_abs(std::vector<double>(vr_data::gb.begin(), vr_data::gb.end()));
            const Outcome o = threads == 1 ? serial(1000, tol) : threaded(1000, tol);
            EXPECT_TRUE(o.converged);
            EXPECT_LE(residual(o.x), tol);
            return o.iterations;
        };
        const int one = solve(1);
        const int eight = solve(8);
        if (HasFatalFailure()) return;
        EXPECT_LE(eight, 1.1 * one) << "one thread " << one << ", eight " << eight;
    }
}

TEST_F(ThreadedSolve, SameBitsOnATeamOfAnySize) {
    // The blocks' tasks go to whichever threads the team has: a team smaller than the layout's
    // thread count, down to one thread, repeats the solve of the full team bit for bit.
    struct Restore {
        ~Restore() { ws::team_limit = 0; }
    } restore;
    for (int nb : {4, 8}) {
        SCOPED_TRACE("blocks " + std::to_string(nb));
        prepare(Mesh::bricks, Values::upwind, nb);
        if (HasFatalFailure()) return;
        ws::team_limit = nb;
        const Outcome full = threaded(500, 1e-9);
        ASSERT_TRUE(full.converged);
        for (int team : {1, 3, nb - 1, 0}) {
            SCOPED_TRACE("team " + std::to_string(team));
            ws::team_limit = team;
            const Outcome o = threaded(500, 1e-9);
            EXPECT_EQ(o.iterations, full.iterations);
            EXPECT_EQ(std::memcmp(o.x.data(), full.x.data(), full.x.size() * sizeof(double)), 0);
        }
    }
}

TEST(TeamSize, CountsRunnableThreadsAndTakesAtLeastHalfTheTeam) {
    // Spinning threads of this process are runnable whether or not they hold a processor.
    // (Counted once each has started: a thread may sleep while it starts.)
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> spinners;
    for (int i = 0; i < 3; ++i)
        spinners.emplace_back([&] {
            started.fetch_add(1);
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    while (started.load() < 3) std::this_thread::yield();
    const int own = ws::own_runnable_threads(), all = ws::runnable_threads();
    const int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const int one = ws::team_size(1), eight = ws::team_size(8), many = ws::team_size(4 * cpus);
    stop = true;
    for (auto& t : spinners) t.join();
    EXPECT_GE(own, 4);
    EXPECT_GE(all, 4);
    EXPECT_EQ(one, 1);
    EXPECT_GE(eight, 4);
    EXPECT_LE(eight, 8);
    // More threads than the machine has processors: half of them.
    EXPECT_EQ(many, 2 * cpus);
}

TEST(TeamSize, KeepsAProcessorToSpareBesideOtherWork) {
    // A whole team where nothing else runs; beside other work only with a processor to spare.
    struct Fit {
        int threads, cpus, running;
        bool fits;
    };
    for (const Fit& c :
         {Fit{8, 15, 1, true}, Fit{15, 15, 1, true}, Fit{16, 15, 1, false}, Fit{8, 15, 7, true},
          Fit{8, 15, 8, false}, Fit{4, 15, 8, true}, Fit{4, 15, 11, true}, Fit{4, 15, 12, false}})
        EXPECT_EQ(ws::team_fits(c.threads, c.cpus, c.running), c.fits)
            << c.threads << " threads, " << c.cpus << " processors, " << c.running << " running";
    // Else the processors free of the other work less the spare one, between half and all.
    struct Beside {
        int threads, cpus, others, team;
    };
    for (const Beside& c :
         {Beside{8, 15, 0, 8}, Beside{8, 15, 6, 8}, Beside{8, 15, 7, 7}, Beside{8, 15, 9, 5},
          Beside{8, 15, 20, 4}, Beside{7, 15, 20, 4}, Beside{4, 15, 7, 4}, Beside{8, 15, -3, 8}})
        EXPECT_EQ(ws::team_beside(c.threads, c.cpus, c.others), c.team)
            << c.threads << " threads, " << c.cpus << " processors, " << c.others << " others";
}

TEST_F(ThreadedSolve, EndsEarlyAsItsStatusSays) {
    prepare(Mesh::bricks, Values::poisson, 2);
    ASSERT_FALSE(HasFatalFailure());
    const int n = vr_data::nunk;
    const std::vector<double> guess(n, 0.5);
    {
        // The guess meets the tolerance: status 1, no iteration, the guess kept; the table header
        // and row 0 are still written.
        const std::string before = listing();
        const Outcome o = threaded(50, 1e30, guess, true, 2);
        EXPECT_EQ(std::make_tuple(o.status, o.iterations, o.converged), std::make_tuple(1, 0, true));
        EXPECT_EQ(o.x, guess);
        const std::string text = appended(before, listing());
        EXPECT_EQ(text.substr(0, 72),
                  "\n     Iteration  Res Max-norm    Res 2-norm   DX Max-norm       Rel Res\n");
        EXPECT_EQ(text.substr(72, 16), "             0  ");
    }
    {
        // Iteration limit 0.
        const Outcome o = threaded(0, 1e-10, guess);
        EXPECT_EQ(std::make_tuple(o.status, o.iterations, o.converged), std::make_tuple(6, 0, false));
        EXPECT_EQ(o.x, guess);
    }
    {
        // Growth beyond resdivtol times the initial residual: the caller's vector keeps the guess.
        vr_data::resdivtol = 1e-6;
        const Outcome o = threaded(50, 1e-10, guess);
        EXPECT_EQ(std::make_tuple(o.status, o.iterations, o.converged), std::make_tuple(16, 1, false));
        EXPECT_EQ(o.x, guess);
        vr_data::resdivtol = 1e10;
    }
    {
        // A non-finite initial residual.
        const double keep = vr_data::gb(3);
        vr_data::gb(3) = NAN;
        const Outcome o = threaded(50, 1e-10, guess);
        EXPECT_EQ(std::make_tuple(o.status, o.iterations, o.converged), std::make_tuple(14, 0, false));
        EXPECT_EQ(o.x, guess);
        vr_data::gb(3) = keep;
    }
}

TEST_F(ThreadedSolve, ZeroRightHandSideGivesTheZeroSolutionAtOnce) {
    // Against a purely relative tolerance (and none at all) a zero right-hand side is met at once
    // from any guess: the zero solution, no iteration, on the serial package with every
    // accelerator, on the threaded solve and through the solve entry on both.
    using namespace vr_data;
    for (int nb : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(nb));
        prepare(Mesh::bricks, Values::upwind, nb);
        ASSERT_FALSE(HasFatalFailure());
        gb.fill(0.0);
        const std::vector<double> guess(nunk, 0.5);
        for (int accel = 0; accel <= 4; ++accel) {
            SCOPED_TRACE("accelerator " + std::to_string(accel));
            iaccel = accel;
            rt::Array<double> x(nunk);
            x.fill(0.5);
            int iterations = 50, status = 0;
            bool converged = false;
            reduce_delta = 0;
            const int before = solver_iteration;
            w1solveparallelmod::w1solv_parallel(iterations, 0.0, 0.0, 1e-8, 0.0, false, x, 0, converged,
                                                status);
            EXPECT_EQ(std::make_tuple(status, iterations, converged), std::make_tuple(1, 0, true));
            EXPECT_EQ(solver_iteration, before);
            EXPECT_EQ(reduce_delta, 0);
            for (int i = 1; i <= nunk; ++i) ASSERT_EQ(x(i), 0.0) << "unknown " << i;
        }
        iaccel = 3;
        if (nb > 1) {
            const Outcome o = threaded(50, 0.0, guess);
            EXPECT_EQ(std::make_tuple(o.status, o.iterations, o.converged), std::make_tuple(1, 0, true));
            EXPECT_EQ(max_abs(o.x), 0.0);
        }
        // One row that is not zero (or not a number) is a system to solve.
        gb(nunk / 2) = NAN;
        const Outcome o = threaded(50, 0.0, guess);
        EXPECT_EQ(o.status, 14);
    }
}

TEST_F(ThreadedSolve, RestartsAfterStallsUpToTheLimit) {
    prepare(Mesh::bricks, Values::upwind, 2);
    ASSERT_FALSE(HasFatalFailure());
    // A window of one with a threshold of 1 flags a stall at the second iteration of every
    // cycle: two restarts, then the limit. (In this process: a child forked after a parallel
    // region cannot start threads.)
    vr_data::ischek = 1;
    vr_data::rstall = 1.0;
    vr_data::north = 2;
    rt::flush(rt::stdout_unit);
    ::testing::internal::CaptureStdout();
    const Outcome stalled = threaded(100, 0.0, {}, false, 1);
    rt::flush(rt::stdout_unit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::make_tuple(stalled.status, stalled.iterations, stalled.converged),
              std::make_tuple(0, 6, false));
    const std::string want =
        "W0SOLV: Restart, stall detected.  Restart #  1 Iteration #    2\n"
        "W0SOLV: Restart, stall detected.  Restart #  2 Iteration #    4\n"
        "W0SOLV: Maximum restarts ( 2) reached.\n";
    EXPECT_EQ(out.substr(0, want.size()), want) << out;
    // Without a stall window no restart happens.
    vr_data::ischek = 0;
    vr_data::rstall = 1.0;
    const Outcome o = threaded(500, 1e-9);
    EXPECT_EQ(o.status, 2);
}

TEST_F(ThreadedSolve, SolveEntryTakesTheThreadedPathWhenALayoutExists) {
    // The threads' records of earlier solves go, with the factor they held.
    for (auto& w : ws::work) w.destroy();
    ws::work = decltype(ws::work){};
    ws::work_factor = ws::work_factor_layout = -1;
    prepare(Mesh::dual_overland, Values::upwind, 4);
    ASSERT_FALSE(HasFatalFailure());
    using namespace vr_data;
    const Outcome s = serial(500, 1e-9);
    rt::Array<double> x(nunk);
    int iterations = 500, status = 0;
    bool converged = false;
    w1solveparallelmod::w1solv_parallel(iterations, 0.0, 1e-9, 0.0, 0.0, false, x, 0, converged, status);
    EXPECT_TRUE(converged);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(solver_iteration, iterations);
    EXPECT_LE(std::abs(iterations - s.iterations), 1);
    EXPECT_EQ(static_cast<int>(ws::work.size()), 4);
}

TEST_F(ThreadedSolve, SymmetricScalingGivesTheUnscaledSolution) {
    // The threaded path of the solve entry on D A D y = D b returns x = D y; rows of different
    // length give factors that differ from row to row. From a zero guess and from the solution.
    for (int nb : {1, 2, 4}) {
        SCOPED_TRACE("threads " + std::to_string(nb));
        prepare(Mesh::bricks, Values::poisson, nb);
        ASSERT_FALSE(HasFatalFailure());
        using namespace vr_data;
        testing::fill_values(Values::poisson);
        const rt::Array<double> a0 = r, b0 = gb;
        symm = 1;
        std::vector<double> x_first;
        for (bool from_solution : {false, true}) {
            r = a0;
            gb = b0;
            bool small = true;
            precondmod::iluc(small);
            ASSERT_FALSE(small);
            rt::Array<double> x(nunk);
            if (from_solution)
                for (int i = 1; i <= nunk; ++i) x(i) = x_first[i - 1];
            int iterations = 500, status = 0;
            bool converged = false;
            ws::w1solv_parallel(iterations, 0.0, 1e-12, 0.0, 0.0, true, x, 0, converged, status);
            EXPECT_TRUE(converged);
            if (from_solution) {
                EXPECT_EQ(status, 1);
            }
            double worst = 0.0, bmax = 0.0;
            for (int i = 1; i <= nunk; ++i) {
                double t = b0(i);
                for (int q = ia(i); q < ia(i + 1); ++q) t -= a0(q) * x(ja(q));
                worst = std::max(worst, std::abs(t));
                bmax = std::max(bmax, std::abs(b0(i)));
            }
            EXPECT_LT(worst, 1e-9 * bmax) << (from_solution ? "from the solution" : "from zero");
            x_first.assign(x.begin(), x.end());
        }
        symm = 0;
    }
}

TEST(SolveKernels, EmptyRangesFetchesAndSweepEnds) {
    using ws::one;
    // Factor of two rows: row 1 without lower entries, row 2 with one (col 1, value 0.5); pivots
    // 2 and 4, no upper entries but row 1's (col 2, value 1).
    rt::Array<int> rs{1, 3, 5}, col{1, 2, 1, 2}, dg{1, 4};
    rt::Array<double> f{2.0, 1.0, 0.5, 4.0};
    rt::Array<double> p{0.0, 0.0}, r{1.0, 3.0}, v{0.0, 0.0}, x{0.0, 0.0, 7.0}, y{0.0, 0.0, 0.0};
    ws::scalar_vect_forward_solv_selectcopy(1, 2, one(p), one(r), one(v), 1.0, 0.0, one(rs), one(col),
                                            one(dg), one(f), one(x), 2, 2, one(y), 3);
    EXPECT_EQ(x.vec(), (std::vector<double>{1.0, 2.5, 7.0}));
    EXPECT_EQ(y(3), 2.5);
    // Backward: row 2 divides by its pivot only, row 1 subtracts its upper entry first; rows are
    // published from y_end downwards; the leading fetch still runs for an empty row range.
    ws::selectcopy_backward_solv_selectcopy(3, 3, 3, 1, 2, one(rs), one(col), one(dg), one(f), one(x), 1, 2,
                                            one(y), 2);
    EXPECT_EQ(x.vec(), (std::vector<double>{(1.0 - 0.625) / 2.0, 0.625, 2.5}));
    EXPECT_EQ(y.vec(), (std::vector<double>{0.1875, 0.625, 2.5}));
    double dot = 7.0;
    ws::selectcopy_mat_vect_ddot(one(y), 1, 1, 3, 2, 1, one(f), one(x), one(v), one(rs), one(col), one(r),
                                 dot);
    EXPECT_EQ(dot, 0.0);
    EXPECT_EQ(x(3), 0.1875);
    EXPECT_EQ(ws::tiddmax1(2, 1, one(r)), 0.0);
    // Gather then scatter through a permutation restores the values.
    rt::Array<int> perm{3, 1, 2};
    rt::Array<double> src{10.0, 20.0, 30.0}, mid(3), back(3);
    ws::selectcopy_order_trans(one(src), 1, 3, one(mid), 1, one(perm), 1);
    ws::selectcopy_order_trans(one(mid), 1, 3, one(back), 1, one(perm), 2);
    EXPECT_EQ(back.vec(), src.vec());
    EXPECT_EQ(mid.vec(), (std::vector<double>{30.0, 10.0, 20.0}));
}

TEST(SolveKernels, SplitFactorSweepsAsTheCombinedRows) {
    using ws::one;
    // Five factor rows stored L, pivot, U with far and neighbouring columns; the sweeps start at
    // row 2, so row 1 is read from the vector as another sweep left it. The split layout must
    // give what the combined rows give (only the rounding of the reordered terms differs) and
    // publish the same rows to the same positions.
    rt::Array<int> rs{1, 3, 6, 9, 12, 14};
    rt::Array<int> col{1, 3, 1, 2, 4, 2, 3, 5, 1, 4, 5, 3, 5};
    rt::Array<int> dg{1, 4, 7, 10, 13};
    rt::Array<double> f{4.0, 0.5, 0.25, 5.0, -1.5, 0.75, 6.0, 0.3, -0.2, 7.0, 0.6, 0.4, 8.0};
    const int n = 5;
    rt::Array<int> lrow(n + 1), urow(n + 1), lcol(13), ucol(13);
    rt::Array<double> lval(13), uval(13), dinv(n);
    ws::split_factor_pattern(1, n, one(rs), one(col), one(dg), one(lrow), one(lcol), one(urow), one(ucol));
    ws::chop_mcaf_split(1, n, one(rs), one(dg), one(f), one(rs), 1, 1, one(lrow), one(urow), one(lval),
                        one(uval), one(dinv));
    const std::vector<double> r0{1.0, -2.0, 3.0, 0.5, 2.5}, v0{0.3, 0.1, -0.4, 0.2, 0.7};
    rt::Array<double> p1(n), p2(n), r(n), v(n), x1(n), x2(n), y1(4), y2(4);
    for (int i = 1; i <= n; ++i) {
        p1(i) = p2(i) = 0.1 * i;
        r(i) = r0[i - 1];
        v(i) = v0[i - 1];
        x1(i) = x2(i) = i == 1 ? 0.9 : 0.0;
    }
    for (int i = 1; i <= 4; ++i) y1(i) = y2(i) = 0.0;
    ws::scalar_vect_forward_solv_selectcopy(2, n, one(p1), one(r), one(v), 0.5, 0.25, one(rs), one(col),
                                            one(dg), one(f), one(x1), 3, 4, one(y1), 2);
    ws::split_forward_p(1, 0, 1, 2, n, one(p2), one(r), one(v), 0.5, 0.25, one(lrow), one(lcol), one(lval),
                        one(x2), 3, 4, one(y2), 2);
    for (int i = 1; i <= n; ++i) {
        EXPECT_NEAR(x2(i), x1(i), 1e-14 * std::abs(x1(i))) << "forward row " << i;
        EXPECT_EQ(p2(i), p1(i)) << i;
    }
    EXPECT_NEAR(y2(2), y1(2), 1e-14 * std::abs(y1(2)));
    EXPECT_NEAR(y2(3), y1(3), 1e-14 * std::abs(y1(3)));
    ws::selectcopy_backward_solv_selectcopy(1, 0, 1, 2, n, one(rs), one(col), one(dg), one(f), one(x1), 2, 3,
                                            one(y1), 4);
    ws::split_backward(1, 0, 1, 2, n, one(urow), one(ucol), one(uval), one(dinv), one(x2), 2, 3, one(y2), 4);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x2(i), x1(i), 1e-14 * std::abs(x1(i))) << "backward row " << i;
    EXPECT_NEAR(y2(4), y1(4), 1e-14 * std::abs(y1(4)));
    EXPECT_NEAR(y2(3), y1(3), 1e-14 * std::abs(y1(3)));
}

TEST(SolveKernels, ShortColumnsGiveThePlainFormsBits) {
    using ws::one;
    // Rows far enough apart that some columns lie beyond two bytes of their row, with and
    // without the neighbouring column; the sweeps and products run on whole and partial row
    // ranges (as the level sweeps do), so the far columns must be picked up mid-way.
    const int n = 70000;
    rt::Array<int> rs(n + 1), dg(n);
    std::vector<int> cols;
    std::vector<double> vals;
    for (int i = 1; i <= n; ++i) {
        rs(i) = static_cast<int>(cols.size()) + 1;
        auto add = [&](int c) {
            cols.push_back(c);
            vals.push_back(c == i ? 4.0 + (i % 5) : 0.01 * ((i * 7 + c) % 13) - 0.06);
        };
        if (i > 40000 && i % 3 == 0) add(i - 40000);
        if (i > 200) add(i - 200);
        if (i > 1 && i % 4 != 0) add(i - 1);
        dg(i) = static_cast<int>(cols.size()) + 1;
        add(i);
        if (i < n && i % 5 != 0) add(i + 1);
        if (i + 200 <= n) add(i + 200);
        if (i + 33000 <= n && i % 2 == 0) add(i + 33000);
    }
    rs(n + 1) = static_cast<int>(cols.size()) + 1;
    const int m = static_cast<int>(cols.size());
    rt::Array<int> col(m), lrow(n + 1), urow(n + 1), lcol(m), ucol(m);
    rt::Array<double> f(m), lval(m), uval(m), dinv(n);
    for (int k = 1; k <= m; ++k) {
        col(k) = cols[k - 1];
        f(k) = vals[k - 1];
    }
    ws::split_factor_pattern(1, n, one(rs), one(col), one(dg), one(lrow), one(lcol), one(urow), one(ucol));
    ws::chop_mcaf_split(1, n, one(rs), one(dg), one(f), one(rs), 1, 1, one(lrow), one(urow), one(lval),
                        one(uval), one(dinv));
    struct Short {
        ws::ShortColumns c;
        ws::Columns view(const rt::Array<int>& start) const {
            return {.start = one(start),
                    .len = one(c.len),
                    .off = one(c.off),
                    .far = one(c.far),
                    .far_start = one(c.far_start)};
        }
    } ls, us, as;
    ls.c.build(1, n, false, one(lrow), one(lcol), n + 1, m);
    us.c.build(1, n, true, one(urow), one(ucol), n + 1, m);
    as.c.build(1, n, false, one(rs), one(col), n + 1, m);
    ASSERT_TRUE(ls.c.usable && us.c.usable && as.c.usable);
    EXPECT_GT(ws::count_far_columns(1, n, true, one(urow), one(ucol)), 0);
    EXPECT_GT(ws::count_far_columns(1, n, false, one(lrow), one(lcol)), 0);
    const ws::Columns lp{.start = one(lrow), .col = one(lcol)}, up{.start = one(urow), .col = one(ucol)},
        ap{.start = one(rs), .col = one(col)};
    auto same = [](const rt::Array<double>& a, const rt::Array<double>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0) << what;
    };
    auto filled = [](int size, double scale) {
        rt::Array<double> a(size);
        for (int i = 1; i <= size; ++i) a(i) = scale * std::sin(0.37 * i);
        return a;
    };
    const rt::Array<double> r = filled(n, 1.0), v = filled(n, 0.3);
    // Whole range, then rows 1 .. 50000 and 50001 .. n as two runs (forward) and n .. 45001 then
    // 45000 .. 1 (backward).
    for (auto [lo1, hi1, lo2, hi2] : {std::array{1, n, 1, 0}, std::array{1, 50000, 50001, n}}) {
        rt::Array<double> p1 = filled(n, 0.1), p2 = p1, s1(n), s2(n), x1(n), x2(n), y1(n), y2(n);
        for (auto [a, b] : {std::pair{lo1, hi1}, {lo2, hi2}}) {
            ws::split_forward_p(1, 0, 1, a, b, one(p1), one(r), one(v), 0.7, 0.2, lp, one(lval), one(x1), a,
                                b, one(y1), a);
            ws::split_forward_p(1, 0, 1, a, b, one(p2), one(r), one(v), 0.7, 0.2, ls.view(lrow), one(lval),
                                one(x2), a, b, one(y2), a);
        }
        same(x1, x2, "forward p");
        same(p1, p2, "p");
        same(y1, y2, "forward p published");
        const int cut = hi2 >= lo2 ? 45000 : 0;
        for (auto [a, b] : {std::pair{cut + 1, n}, {1, cut}}) {
            ws::split_backward(1, 0, 1, a, b, up, one(uval), one(dinv), one(x1), a, b, one(y1), b);
            ws::split_backward(1, 0, 1, a, b, us.view(urow), one(uval), one(dinv), one(x2), a, b, one(y2), b);
        }
        same(x1, x2, "backward");
        same(y1, y2, "backward published");
        ws::split_forward_s(1, 0, 1, lo1, hi1, one(s1), one(r), one(v), 0.4, lp, one(lval), one(x1), 1, 0,
                            one(y1), 1);
        ws::split_forward_s(1, 0, 1, lo1, hi1, one(s2), one(r), one(v), 0.4, ls.view(lrow), one(lval),
                            one(x2), 1, 0, one(y2), 1);
        same(x1, x2, "forward s");
        same(s1, s2, "s");
        rt::Array<double> o1(n), o2(n);
        double d1 = 0.0, d2 = 0.0, e1 = 0.0, e2 = 0.0;
        // The second product reads its values in place, through positions into a reversed copy.
        const int entries = f.size();
        rt::Array<double> placed(entries);
        rt::Array<int> pos(entries);
        for (int k = 1; k <= entries; ++k) {
            pos(k) = entries + 1 - k;
            placed(pos(k)) = f(k);
        }
        ws::selectcopy_mat_vect_ddot(one(y1), 1, 0, 1, lo2 <= hi2 ? lo2 : 1, n, one(f), nullptr, one(x1),
                                     one(o1), ap, one(r), d1);
        ws::selectcopy_mat_vect_ddot(one(y1), 1, 0, 1, lo2 <= hi2 ? lo2 : 1, n, one(placed), one(pos),
                                     one(x1), one(o2), as.view(rs), one(r), d2);
        same(o1, o2, "product");
        EXPECT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0);
        ws::selectcopy_mat_vect_ddot2(one(y1), 1, 0, 1, 1, n, one(f), nullptr, one(x1), one(o1), ap, one(r),
                                      d1, e1);
        ws::selectcopy_mat_vect_ddot2(one(y1), 1, 0, 1, 1, n, one(placed), one(pos), one(x1), one(o2),
                                      as.view(rs), one(r), d2, e2);
        same(o1, o2, "second product");
        EXPECT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0);
        EXPECT_EQ(std::memcmp(&e1, &e2, sizeof e1), 0);
    }
    // A row of more than 255 entries does not fit the short form: the thread keeps the plain one.
    rt::Array<int> wide_start{1, 2, 302, 303};
    EXPECT_TRUE(ws::short_columns_fit(1, 1, false, one(wide_start)));
    EXPECT_FALSE(ws::short_columns_fit(1, 3, false, one(wide_start)));
    ws::ShortColumns wide;
    rt::Array<int> wide_col(302);
    for (int k = 1; k <= 302; ++k) wide_col(k) = 1;
    wide.build(1, 3, false, one(wide_start), one(wide_col), 4, 302);
    EXPECT_FALSE(wide.usable);
}

TEST(SolveKernels, DotTakesTheLeadingRemainderThenGroupsOfSeven) {
    using ws::one;
    // 1e16 first and -1e16 eighth: in groups of seven after the leading term the small terms
    // between are absorbed in a different way than in plain order.
    for (int n : {1, 6, 7, 8, 15}) {
        rt::Array<double> a(n), b(n);
        for (int i = 1; i <= n; ++i) {
            a(i) = i == 1 ? 1e16 : (i == 8 ? -1e16 : 1.0);
            b(i) = 1.0;
        }
        double want = 0.0;
        const int lead = n % 7;
        int i = 1;
        for (; i <= lead; ++i) want += a(i);
        for (; i <= n; i += 7)
            want = want + a(i) + a(i + 1) + a(i + 2) + a(i + 3) + a(i + 4) + a(i + 5) + a(i + 6);
        double dot = -1.0;
        ws::ddot_p2_tid2(1, n, one(a), one(b), dot);
        EXPECT_EQ(dot, want) << n;
    }
}

TEST(SolveWorkspace, GrowsAndReplacesItsRecords) {
    ws::tid_w1solvdeallocate();
    ws::tid_w1solvallocate(0, 0);
    EXPECT_TRUE(ws::work.allocated());
    EXPECT_EQ(ws::work.size(), 0);
    EXPECT_EQ(ws::oldres.size(), 1);
    ws::tid_w1solvdeallocate();
    ws::tid_w1solvallocate(2, 3);
    ws::work(1).init(10);
    const double* before = ws::work(1).sol.data();
    ws::work(1).init(10);
    EXPECT_EQ(ws::work(1).sol.data(), before);
    ws::work(1).init(12);
    EXPECT_EQ(ws::work(1).sol.size(), 15);
    EXPECT_EQ(ws::work(1).lrow.size(), 17);
    ws::tid_w1solvallocate(4, 3);
    EXPECT_EQ(ws::work.size(), 4);
    EXPECT_FALSE(ws::work(1).sol.allocated());
    int first = 0, last = 0;
    const int want[3][2] = {{1, 4}, {5, 7}, {8, 10}};
    for (int part = 0; part < 3; ++part) {
        ws::compute_parallel_workload(10, 3, part, first, last);
        EXPECT_EQ(first, want[part][0]);
        EXPECT_EQ(last, want[part][1]);
    }
}

}  // namespace
}  // namespace tnw
