// Set-up and solve of the serial solver package on 3-D model problems, side by side in one
// process with PETSc's BiCGSTAB (ILU(0) and ILU(1)) and Eigen's BiCGSTAB (diagonal
// preconditioner), against the memory-traffic bound of an iteration.
//
// Run:  bench_solver [--benchmark_filter=100k]   (names end in 100k or 1M, the unknown count)
//
// Every method solves the row-scaled system D^-1 A x = D^-1 b that the simulator solves, from a
// zero guess, and stops at the same true relative residual ||b - A x||_2 / ||b||_2 = 1e-8: PETSc
// (right preconditioning, unpreconditioned norm) and Eigen test that 2-norm themselves; the
// package keeps its own test (the max-norm of the residual), with the tolerance set, in a
// calibration solve outside the timings, to the max-norm the package's residual has at the first
// iteration whose 2-norm reaches 1e-8. The true residual is recomputed after every solve and
// printed.
//
// Times are processor seconds of the solving thread (every method runs on one thread), so that
// other work on the machine does not enter the ratios. The methods run in alternating rounds
// (five at 10^5 unknowns, three at 10^6), each round starting with a triad on arrays far larger
// than the caches that measures the single-thread streaming bandwidth; the table gives minimum
// and median over the rounds.
//
// Memory-traffic bound of one BiCGSTAB iteration: the bytes it must move over the best measured
// bandwidth. Two matrix products (values, column indices and row starts), two preconditioner
// solves (L and U values and indices, row starts and pivots, once per sweep), and each vector
// once per pass of the fused iteration: 19 passes of vector updates and inner products, 2 per
// product and 4 per preconditioner solve, 31 in all.
//
// Targets, as ratios in the same run, per size: the package's time per iteration at most 1.3
// times its bound and below PETSc's ILU(0) iteration on every problem; its set-up plus solve
// below PETSc's ILU(0) set-up plus solve on every problem and below its ILU(1) on at least two
// of the three.
//
// The threaded ILU(0)-CGSTAB runs on 1, 2, 4 and 8 threads on the same problems, ordered by the
// block-grid colouring of the grid, in the rounds of the serial rows, to the same tolerance;
// its rows take wall-clock time (ordering, factorisation, solve) and a hash of the solution's
// bits, by which two builds can be compared bit for bit; the rounds must repeat bit for bit.
// The factorisation is timed on the layout it keeps, a second time after the one that builds
// its blocks (the one-thread row factorises a layout of one subdomain in colouring order; beside
// it, in the same round, the serial factorisation of the natural order is timed, as a one-thread
// run does it, and the targets hold the threads against that and the serial package). The threaded
// iteration's bytes are those of two matrix products, two preconditioner applications of a
// forward and a backward sweep on the split factor and 27 vector passes of its kernels; its
// ceiling in a round is those bytes over the 8-thread triad bandwidth measured just before the
// 8-thread solve, on the same team of threads.
// Targets on 8 threads, from the medians over the rounds: time per iteration at most 1.15 times
// that ceiling; iterations at most 1.1 times the serial package's; factorisation at most 0.25
// of the natural-order serial factorisation; solve no slower than on 4 threads and, at 10^5
// unknowns, faster than the serial package. No verdict on the ceiling where the run's 8-thread triad moves
// less than 4 times its single-thread triad, or where the 8-thread median exceeds 1.5 times its best round:
// the machine was too busy for the figure to mean anything, and the table says so.
//
// --busy starts one busy process per two cores beside the whole measured run (and stops them at
// its end), the threads of a machine that other work shares.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <Eigen/Core>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "busy_load.h"
#include "rt/clock.h"
#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/parallel_ordering.h"
#include "velmora/solver/threaded_factor.h"
#include "velmora/solver/w1solveparallelmod.h"

#ifdef TNW_BENCH_PETSC
#include <petscksp.h>
#endif

namespace {

using tnw::testing::Csr;
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

constexpr double target_residual = 1e-8;
constexpr int iteration_limit = 5000;
// Vector passes of one fused iteration (see the head of the file).
constexpr int vector_passes = 31;

// Processor time of the calling thread in seconds.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}
double minimum(const std::vector<double>& v) {
    return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}

// Streaming bandwidth, bytes per second: a[i] = b[i] + s c[i] on three arrays of 128 MB, counting
// 24 bytes per element; best of eight passes. On one thread it takes the thread's processor time;
// on eight (static split) the wall-clock time: the bandwidth the threaded iterations share, whose
// ratio to the single-thread best is what an iteration bound by memory can gain on eight threads.
// Each thread count has arrays of its own, first written by the threads that stream them, in the
// split of the passes, as the threaded solve's records are by the threads that take their blocks.
std::vector<double>& bandwidths() {
    static std::vector<double> b;
    return b;
}
std::vector<double>& bandwidths8() {
    static std::vector<double> b;
    return b;
}
double triad(int threads) {
    constexpr long n = 1L << 24;
    struct Arrays {
        std::unique_ptr<double[]> a, b, c;
    };
    static std::map<int, Arrays> by_threads;
    Arrays& arr = by_threads[threads];
    if (!arr.a) {
        arr.a.reset(new double[n]);
        arr.b.reset(new double[n]);
        arr.c.reset(new double[n]);
        double *pa = arr.a.get(), *pb = arr.b.get(), *pc = arr.c.get();
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
        for (long i = 0; i < n; ++i) {
            pa[i] = 0.0;
            pb[i] = 1.0;
            pc[i] = 2.0;
        }
    }
    auto now = [threads] { return threads > 1 ? tnw::rt::wall_time() : thread_seconds(); };
    double best = 0.0;
    for (int pass = 0; pass < 8; ++pass) {
        const double s = 0.5 + 1e-3 * pass;
        double* pa = arr.a.get();
        const double* pb = arr.b.get();
        const double* pc = arr.c.get();
        const double t0 = now();
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
        for (long i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
        const double t = now() - t0;
        benchmark::DoNotOptimize(pa);
        benchmark::ClobberMemory();
        best = std::max(best, 24.0 * static_cast<double>(n) / t);
    }
    return best;
}

// Standard output sent to /dev/null while the package writes its iteration table.
class Quiet {
  public:
    Quiet() {
        tnw::rt::flush(tnw::rt::stdout_unit);
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        tnw::rt::flush(tnw::rt::stdout_unit);
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

  private:
    int saved_ = -1;
};

// One model problem with its row-scaled system, built once and shared by every method.
struct Problem {
    Csr m;       // unscaled, as assembled
    Csr scaled;  // D^-1 A
    std::vector<double> b, bscaled;
    double bnorm = 0.0;  // ||D^-1 b||_2
    EigenMatrix eigen;
    double package_tol = 0.0;  // the package's max-norm tolerance (calibrated)
    int package_iterations = 0;
#ifdef TNW_BENCH_PETSC
    Mat petsc = nullptr;
    Vec petsc_b = nullptr;
#endif
};

std::map<std::string, std::unique_ptr<Problem>>& problems() {
    static std::map<std::string, std::unique_ptr<Problem>> p;
    return p;
}

Csr make(const std::string& kind, int n) {
    if (kind == "poisson") return tnw::testing::laplacian(n, n, n);
    if (kind == "convdiff") return tnw::testing::convection_diffusion(n, n, n, 1.0);
    return tnw::testing::heterogeneous_poisson(n, n, n, 4.0);
}

// ||D^-1 b - D^-1 A x||_2 / ||D^-1 b||_2
double relative_residual(const Problem& p, const double* x) {
    std::vector<double> xv(x, x + p.m.n);
    auto ax = p.scaled.times(xv);
    double r = 0.0;
    for (int i = 0; i < p.m.n; ++i) r += (p.bscaled[i] - ax[i]) * (p.bscaled[i] - ax[i]);
    return std::sqrt(r) / p.bnorm;
}

// The package as the simulator calls it: level-0 analysis, row scaling and ILU(0), then
// CGSTAB. Returns set-up and solve seconds; x receives the solution.
struct PackageRun {
    double setup = 0.0, solve = 0.0, solve_wall = 0.0;
    int iterations = 0, status = 0;
    bool converged = false;
};
PackageRun run_package(const Problem& p, std::vector<double>& x, double tol, int iprint, int iunit) {
    Csr m = p.m;
    tnw::rt::Array<double> b = tnw::testing::to_array(p.b);
    tnw::rt::Array<int> lorder(m.n);
    x.assign(static_cast<std::size_t>(m.n), 0.0);
    PackageRun r;
    int ierr = 0;
    double t0 = thread_seconds();
    tnw::w1anly(m.n, m.nnz(), m.ia, m.ja, 0, 0, lorder, ierr, iunit);
    tnw::w1scal(m.n, m.nnz(), m.ia, m.ja, 0, m.a, b, ierr, iunit);
    tnw::w1fctr(m.ia, m.ja, m.a, 0, 1e-20, ierr, iunit);
    r.setup = thread_seconds() - t0;
    r.iterations = iteration_limit;
    t0 = thread_seconds();
    const double w0 = tnw::rt::wall_time();
    tnw::w1solv(m.ia, m.ja, m.a, b, 3, 5, r.iterations, 0, 0.0, 0.0, tol, 0.0, false, 1e10, x, ierr, iprint,
                r.converged, r.status, iunit);
    r.solve = thread_seconds() - t0;
    r.solve_wall = tnw::rt::wall_time() - w0;
    return r;
}

// Finds the package's tolerance: one solve with the iteration table written to a file gives the
// residual 2-norm and max-norm of every iteration; the tolerance is the max-norm at the first
// iteration whose 2-norm is at most 1e-8 of ||b||_2.
void calibrate(Problem& p) {
    const std::string file = "/tmp/tnw_bench_table_" + std::to_string(getpid()) + ".txt";
    const int unit = 1901;
    {
        Quiet q;
        tnw::rt::open(unit, file, {.status = tnw::rt::OpenStatus::replace});
        // A max-norm of 1e-8 ||b||_2 / sqrt(n) bounds the 2-norm by 1e-8 ||b||_2: the solve
        // runs past the iteration looked for, and not much further.
        std::vector<double> x;
        run_package(p, x, target_residual * p.bnorm / std::sqrt(static_cast<double>(p.m.n)), 2, unit);
        tnw::rt::close(unit);
    }
    std::ifstream in(file);
    std::string line;
    p.package_tol = 0.0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        long k = 0;
        double rmax = 0.0, rnorm = 0.0, dx = 0.0, rel = 0.0;
        if (!(s >> k >> rmax >> rnorm >> dx >> rel) || k < 1) continue;
        if (rnorm <= target_residual * p.bnorm) {
            // The table holds six digits: the tolerance sits just above the printed value.
            p.package_tol = rmax * (1.0 + 1e-5);
            p.package_iterations = static_cast<int>(k);
            break;
        }
    }
    std::remove(file.c_str());
    if (p.package_tol == 0.0) p.package_tol = 1e-300;
}

Problem& problem(const std::string& kind, int n) {
    auto& slot = problems()[kind + std::to_string(n)];
    if (slot) return *slot;
    slot = std::make_unique<Problem>();
    Problem& p = *slot;
    p.m = make(kind, n);
    p.b = p.m.times(tnw::testing::smooth_solution(p.m.n));
    p.scaled = p.m;
    p.bscaled = p.b;
    for (int i = 1; i <= p.m.n; ++i) {
        const double f = 1.0 / p.m.a(p.m.ia(i));
        for (int q = p.m.ia(i); q < p.m.ia(i + 1); ++q) p.scaled.a(q) *= f;
        p.bscaled[i - 1] *= f;
    }
    for (double v : p.bscaled) p.bnorm += v * v;
    p.bnorm = std::sqrt(p.bnorm);
    std::vector<Eigen::Triplet<double, int>> t;
    t.reserve(static_cast<std::size_t>(p.m.nnz()));
    for (int i = 1; i <= p.m.n; ++i)
        for (int q = p.m.ia(i); q < p.m.ia(i + 1); ++q)
            t.emplace_back(i - 1, p.scaled.ja(q) - 1, p.scaled.a(q));
    p.eigen.resize(p.m.n, p.m.n);
    p.eigen.setFromTriplets(t.begin(), t.end());
    p.eigen.makeCompressed();
#ifdef TNW_BENCH_PETSC
    // Rows with their columns ascending, as the AIJ format keeps them.
    MatCreateSeqAIJ(PETSC_COMM_SELF, p.m.n, p.m.n, 0, nullptr, &p.petsc);
    std::vector<PetscInt> nnz(static_cast<std::size_t>(p.m.n));
    for (int i = 1; i <= p.m.n; ++i) nnz[i - 1] = p.m.ia(i + 1) - p.m.ia(i);
    MatSeqAIJSetPreallocation(p.petsc, 0, nnz.data());
    for (int i = 0; i < p.m.n; ++i) {
        const PetscInt row = i;
        for (int q = p.eigen.outerIndexPtr()[i]; q < p.eigen.outerIndexPtr()[i + 1]; ++q) {
            const PetscInt col = p.eigen.innerIndexPtr()[q];
            const PetscScalar v = p.eigen.valuePtr()[q];
            MatSetValues(p.petsc, 1, &row, 1, &col, &v, INSERT_VALUES);
        }
    }
    MatAssemblyBegin(p.petsc, MAT_FINAL_ASSEMBLY);
    MatAssemblyEnd(p.petsc, MAT_FINAL_ASSEMBLY);
    VecCreateSeq(PETSC_COMM_SELF, p.m.n, &p.petsc_b);
    PetscScalar* bv = nullptr;
    VecGetArray(p.petsc_b, &bv);
    std::copy(p.bscaled.begin(), p.bscaled.end(), bv);
    VecRestoreArray(p.petsc_b, &bv);
#endif
    calibrate(p);
    return p;
}

// Samples of one method on one problem, and the bytes of its iteration.
struct Row {
    int unknowns = 0, nonzeros = 0, iterations = 0;
    double residual = 0.0, bytes = 0.0;
    std::vector<double> setup, solve;
    std::vector<double> solve_wall;  // the package: wall-clock solve seconds
    std::vector<double> total() const {
        std::vector<double> t;
        for (std::size_t i = 0; i < setup.size(); ++i) t.push_back(setup[i] + solve[i]);
        return t;
    }
    std::vector<double> per_iteration() const {
        std::vector<double> t;
        for (double s : solve) t.push_back(iterations > 0 ? s / iterations : NAN);
        return t;
    }
};
// key (problem and size) -> method -> row, in the order the methods first ran.
std::map<std::string, std::vector<std::pair<std::string, Row>>>& rows() {
    static std::map<std::string, std::vector<std::pair<std::string, Row>>> r;
    return r;
}
Row& row(const std::string& key, const std::string& method) {
    auto& v = rows()[key];
    for (auto& [m, r] : v)
        if (m == method) return r;
    v.emplace_back(method, Row{});
    return v.back().second;
}

// Bytes one iteration must move with a factor of nl strictly lower and nu strictly upper
// entries (see the head of the file).
double iteration_bytes(const Problem& p, double nl, double nu) {
    const double n = p.m.n, nnz = p.m.nnz();
    const double matrix = nnz * 12.0 + (n + 1) * 4.0;
    const double factor = (nl + nu) * 12.0 + 2.0 * (n + 1) * 4.0 + n * 8.0;
    return 2.0 * matrix + 2.0 * factor + vector_passes * 8.0 * n;
}

void record(benchmark::State& state, const std::string& key, const std::string& method, const Problem& p,
            int iterations, double setup, double solve, double residual, double bytes) {
    Row& r = row(key, method);
    r.unknowns = p.m.n;
    r.nonzeros = p.m.nnz();
    r.iterations = iterations;
    r.residual = residual;
    r.bytes = bytes;
    r.setup.push_back(setup);
    r.solve.push_back(solve);
    state.counters["unknowns"] = p.m.n;
    state.counters["iterations"] = iterations;
    state.counters["setup_s"] = setup;
    state.counters["solve_s"] = solve;
    state.counters["s_per_iter"] = iterations > 0 ? solve / iterations : 0.0;
    state.counters["unknowns_per_s"] = p.m.n / (setup + solve);
    state.counters["rel_residual"] = residual;
}

void bench_triad(benchmark::State& state) {
    double bw = 0.0;
    for (auto _ : state) bw = triad(1);
    bandwidths().push_back(bw);
    state.counters["GB_per_s"] = bw * 1e-9;
    const double bw8 = triad(8);
    bandwidths8().push_back(bw8);
    state.counters["GB_per_s_8_threads"] = bw8 * 1e-9;
}

void bench_package(benchmark::State& state, const std::string& kind, int n, const std::string& key) {
    Problem& p = problem(kind, n);
    for (auto _ : state) {
        std::vector<double> x;
        PackageRun r = run_package(p, x, p.package_tol, 0, 6);
        if (!r.converged) state.SkipWithError("ILU(0)-CGSTAB did not converge");
        using namespace tnw::quenlo12;
        const double nl = ilf(mnblak + 1) - 1, nu = iuf(1) - 1;
        record(state, key, "package ILU(0)", p, r.iterations, r.setup, r.solve,
               relative_residual(p, x.data()), iteration_bytes(p, nl, nu));
        row(key, "package ILU(0)").solve_wall.push_back(r.solve_wall);
    }
}

#ifdef TNW_BENCH_PETSC
void bench_petsc(benchmark::State& state, const std::string& kind, int n, const std::string& key,
                 int levels) {
    Problem& p = problem(kind, n);
    for (auto _ : state) {
        KSP ksp;
        PC pc;
        Vec x;
        VecDuplicate(p.petsc_b, &x);
        VecSet(x, 0.0);
        KSPCreate(PETSC_COMM_SELF, &ksp);
        KSPSetOperators(ksp, p.petsc, p.petsc);
        KSPSetType(ksp, KSPBCGS);
        KSPGetPC(ksp, &pc);
        PCSetType(pc, PCILU);
        PCFactorSetLevels(pc, levels);
        KSPSetPCSide(ksp, PC_RIGHT);
        KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED);
        KSPSetTolerances(ksp, target_residual, 0.0, 1e10, iteration_limit);
        double t0 = thread_seconds();
        KSPSetUp(ksp);
        const double setup = thread_seconds() - t0;
        t0 = thread_seconds();
        KSPSolve(ksp, p.petsc_b, x);
        const double solve = thread_seconds() - t0;
        PetscInt its = 0;
        KSPGetIterationNumber(ksp, &its);
        KSPConvergedReason reason;
        KSPGetConvergedReason(ksp, &reason);
        if (reason <= 0) state.SkipWithError("PETSc BiCGSTAB did not converge");
        Mat f;
        PCFactorGetMatrix(pc, &f);
        MatInfo info;
        MatGetInfo(f, MAT_LOCAL, &info);
        const double off = info.nz_used - p.m.n;
        const PetscScalar* xv = nullptr;
        VecGetArrayRead(x, &xv);
        const double res = relative_residual(p, xv);
        VecRestoreArrayRead(x, &xv);
        record(state, key, "PETSc ILU(" + std::to_string(levels) + ")", p, static_cast<int>(its), setup,
               solve, res, iteration_bytes(p, off / 2, off / 2));
        VecDestroy(&x);
        KSPDestroy(&ksp);
    }
}
#endif

void bench_eigen(benchmark::State& state, const std::string& kind, int n, const std::string& key) {
    Problem& p = problem(kind, n);
    Eigen::setNbThreads(1);
    Eigen::Map<const Eigen::VectorXd> b(p.bscaled.data(), p.m.n);
    for (auto _ : state) {
        Eigen::BiCGSTAB<EigenMatrix, Eigen::DiagonalPreconditioner<double>> solver;
        solver.setTolerance(target_residual);
        solver.setMaxIterations(iteration_limit);
        double t0 = thread_seconds();
        solver.compute(p.eigen);
        const double setup = thread_seconds() - t0;
        t0 = thread_seconds();
        Eigen::VectorXd x = solver.solve(b);
        const double solve = thread_seconds() - t0;
        if (solver.info() != Eigen::Success) state.SkipWithError("Eigen BiCGSTAB did not converge");
        // The diagonal preconditioner stands where the factor is: n values per apply, no indices.
        const double bytes = iteration_bytes(p, 0.0, 0.0) - 2.0 * 2.0 * (p.m.n + 1) * 4.0;
        record(state, key, "Eigen diagonal", p, static_cast<int>(solver.iterations()), setup, solve,
               relative_residual(p, x.data()), bytes);
    }
}

const char* verdict(bool ok);

// The grid the block-grid colouring sweeps: n^3 nodes of a brick mesh, numbered x fastest.
void vr_data_grid(int n) {
    using namespace tnw::vr_data;
    nx = ny = nz = n;
    blockel = true;
    wallnodestartpm = 0;
    wallnodeendpm = -1;
    drtype = 0;
    level = 0;
}

// ---- the threaded solve ----

// Samples of the threaded solve on one problem at one thread count (wall-clock seconds).
struct ThreadedRow {
    int iterations = 0;
    double residual = 0.0, bytes = 0.0;
    std::vector<double> order, factor, solve;
    // One thread: the serial factorisation of the natural order, as a one-thread run factorises.
    std::vector<double> natural_factor;
    std::vector<double> triad8;  // the 8-thread triad bandwidth beside each sample
    std::uint64_t hash = 0;
    bool repeated = true;
};
std::map<std::string, std::map<int, ThreadedRow>>& threaded_rows() {
    static std::map<std::string, std::map<int, ThreadedRow>> r;
    return r;
}

std::uint64_t fnv(const std::vector<double>& v) {
    std::uint64_t h = 1469598103934665603ull;
    const auto* c = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(double); ++i) h = (h ^ c[i]) * 1099511628211ull;
    return h;
}

// The global pattern as the simulator stores it: each row sorted, then its diagonal and its first
// entry exchanged.
void load_global_system(const Problem& p) {
    using namespace tnw::vr_data;
    const Csr& m = p.m;
    nunk = nn = m.n;
    nja = m.nnz();
    ia.allocate(nunk + 1);
    ja.allocate(nja);
    r.allocate(nja);
    gb.allocate(nunk);
    lorder.allocate(nunk);
    std::vector<std::pair<int, double>> rowv;
    for (int i = 1; i <= nunk; ++i) {
        rowv.clear();
        for (int q = m.ia(i); q < m.ia(i + 1); ++q) rowv.emplace_back(m.ja(q), m.a(q));
        std::sort(rowv.begin(), rowv.end());
        for (std::size_t k = 0; k < rowv.size(); ++k)
            if (rowv[k].first == i) std::swap(rowv[0], rowv[k]);
        ia(i) = m.ia(i);
        for (std::size_t k = 0; k < rowv.size(); ++k) {
            ja(m.ia(i) + static_cast<int>(k)) = rowv[k].first;
            r(m.ia(i) + static_cast<int>(k)) = rowv[k].second;
        }
        gb(i) = p.b[static_cast<std::size_t>(i - 1)];
    }
    ia(nunk + 1) = m.ia(nunk + 1);
}

// Bytes one threaded iteration must move (see the head of the file): per application the L and
// U values and columns once, the reciprocal pivots and the two row-start arrays.
double threaded_iteration_bytes(const Problem& p) {
    using namespace tnw::quenlo12;
    const double n = p.m.n, nnz = p.m.nnz(), offdiag = iaf(mnblak + 1) - 1 - n;
    const double matrix = nnz * 12.0 + (n + 1) * 4.0;
    const double factor = offdiag * 12.0 + n * 8.0 + 2.0 * n * 4.0;
    return 2.0 * matrix + 2.0 * factor + 27.0 * 8.0 * n;
}

void bench_threaded(benchmark::State& state, const std::string& kind, int n, const std::string& key,
                    int threads) {
    using namespace tnw::vr_data;
    Problem& p = problem(kind, n);
    static int unit = 0;
    if (unit == 0) {
        unit = 1902;
        tnw::rt::open(unit, "/dev/null", {.status = tnw::rt::OpenStatus::old});
    }
    for (auto _ : state) {
        load_global_system(p);
        vr_data_grid(n);
        ilst = unit;
        nblock = numthread = threads;
        solvertype = 2;
        block_node = nunk / threads;
        remain_node = nunk % threads;
        double t0 = tnw::rt::wall_time();
        tnw::allocate_attempt_layout(threads);
        tnw::GroupList g;
        tnw::rt::Array<int> color(nunk);
        bool failed = true;
        tnw::w1anly_multicolor_private(threads, color, g, failed);
        const double order = tnw::rt::wall_time() - t0;
        if (failed || ierror != 0 || numthread != threads) {
            state.SkipWithError("the parallel ordering failed");
            return;
        }
        int ierr = 0;
        tnw::w1scal(nunk, nja, ia, ja, 0, r, gb, ierr, unit);
        // The first factorisation of a layout builds the threads' blocks (set-up, with the
        // ordering); the second is the one every later Newton iteration pays.
        auto factorise = [&] {
            if (threads > 1) {
                tnw::w1solveparallelmod::tid_w1fctr(ia, ja, r, 0, 1e-20, ierr, unit);
            } else {
                tnw::w1fctr(ia, ja, r, 0, 1e-20, ierr, unit);
            }
        };
        t0 = tnw::rt::wall_time();
        factorise();
        const double first_factor = tnw::rt::wall_time() - t0;
        t0 = tnw::rt::wall_time();
        factorise();
        const double factor = tnw::rt::wall_time() - t0;
        if (ierr > 0) {
            state.SkipWithError("the factorisation failed");
            return;
        }
        std::vector<double> x(static_cast<std::size_t>(nunk), 0.0);
        int its = iteration_limit, status = 0;
        bool converged = false;
        // The ceiling of the 8-thread solve: the triad on the same team of threads, just before.
        double team_triad = bandwidths8().empty() ? NAN : bandwidths8().back();
        if (threads == 8) {
            team_triad = triad(8);
            bandwidths8().push_back(team_triad);
        }
        t0 = tnw::rt::wall_time();
        tnw::w1solveparallelmod::tid_w1solv(r, gb, its, 0, 0.0, p.package_tol, false, 1e10, x, 5, 0,
                                            converged, status, unit);
        const double solve = tnw::rt::wall_time() - t0;
        if (!converged) state.SkipWithError("threaded ILU(0)-CGSTAB did not converge");
        ThreadedRow& tr = threaded_rows()[key][threads];
        const std::uint64_t h = fnv(x);
        if (tr.order.empty()) {
            tr.hash = h;
        } else if (h != tr.hash || its != tr.iterations) {
            tr.repeated = false;
        }
        tr.iterations = its;
        tr.residual = relative_residual(p, x.data());
        tr.bytes = threaded_iteration_bytes(p);
        tr.order.push_back(order + first_factor);
        tr.factor.push_back(factor);
        tr.triad8.push_back(team_triad);
        tr.solve.push_back(solve);
        if (threads == 1) {
            // A one-thread run takes the serial analysis of the natural order, not a layout of
            // one subdomain in colouring order (whose rows lie far apart in memory): that is the
            // factorisation the threaded one is held against.
            load_global_system(p);
            lorder.fill(0);
            tnw::w1anly(nunk, nja, ia, ja, 0, 0, lorder, ierr, unit);
            tnw::w1scal(nunk, nja, ia, ja, 0, r, gb, ierr, unit);
            tnw::w1fctr(ia, ja, r, 0, 1e-20, ierr, unit);
            t0 = tnw::rt::wall_time();
            tnw::w1fctr(ia, ja, r, 0, 1e-20, ierr, unit);
            tr.natural_factor.push_back(tnw::rt::wall_time() - t0);
            if (ierr > 0) state.SkipWithError("the natural-order factorisation failed");
        }
        state.counters["threads"] = threads;
        state.counters["iterations"] = its;
        state.counters["solve_s"] = solve;
        state.counters["s_per_iter"] = its > 0 ? solve / its : 0.0;
        state.counters["unknowns_per_s"] = p.m.n / solve;
    }
}

// Median over the rounds of a(i) / b(i).
double median_ratio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) r.push_back(a[i] / b[i]);
    return median(r);
}

void print_threaded_table(double bw, double bw8) {
    if (threaded_rows().empty()) return;
    std::printf(
        "\nthreaded ILU(0)-CGSTAB, wall-clock ms, minimum / median over the rounds; set-up = ordering and "
        "the first factorisation of the layout\n\n");
    std::printf("%-18s %3s %5s %9s %9s %17s %17s %15s %9s %9s %8s %17s\n", "problem", "thr", "iter",
                "residual", "set-up", "factor", "solve", "per iteration", "speed-up", "it/ceil", "repeat",
                "solution hash");
    const double triad_ratio = bw8 / bw;
    for (const auto& [key, byt] : threaded_rows()) {
        const Row* serial = nullptr;
        for (const auto& [method, r] : rows()[key])
            if (method == "package ILU(0)") serial = &r;
        const double serial_solve = serial ? minimum(serial->solve_wall) : NAN;
        for (const auto& [t, r] : byt) {
            std::vector<double> pi, ceil;
            for (std::size_t i = 0; i < r.solve.size(); ++i) {
                pi.push_back(r.solve[i] / std::max(r.iterations, 1));
                ceil.push_back(pi.back() / (r.bytes / r.triad8[i]));
            }
            std::printf(
                "%-18s %3d %5d %9.2e %9.1f %8.1f/%8.1f %8.1f/%8.1f %7.3f/%7.3f %9.2f %9.3f %8s %016llx\n",
                key.c_str(), t, r.iterations, r.residual, 1e3 * minimum(r.order), 1e3 * minimum(r.factor),
                1e3 * median(r.factor), 1e3 * minimum(r.solve), 1e3 * median(r.solve), 1e3 * minimum(pi),
                1e3 * median(pi), serial_solve / minimum(r.solve), median(ceil), r.repeated ? "yes" : "NO",
                static_cast<unsigned long long>(r.hash));
        }
        auto at = [&](int t) -> const ThreadedRow* {
            auto it = byt.find(t);
            return it == byt.end() ? nullptr : &it->second;
        };
        const ThreadedRow *r1 = at(1), *r4 = at(4), *r8 = at(8);
        if (!r8) continue;
        std::vector<double> ceil;
        for (std::size_t i = 0; i < r8->solve.size(); ++i)
            ceil.push_back(r8->solve[i] / std::max(r8->iterations, 1) / (r8->bytes / r8->triad8[i]));
        const double c = median(ceil);
        const bool spread = median(r8->solve) > 1.5 * minimum(r8->solve);
        if (triad_ratio < 4.0 || spread) {
            std::printf(
                "%s: 8-thread iteration / 8-thread triad ceiling %.3f: no verdict (%s)\n", key.c_str(), c,
                triad_ratio < 4.0 ? "the run's 8-thread triad is below 4 times its single-thread triad"
                                  : "the 8-thread median exceeds 1.5 times its best round");
        } else {
            std::printf("%s: 8-thread iteration / 8-thread triad ceiling %.3f (target <= 1.15): %s\n",
                        key.c_str(), c, verdict(c <= 1.15));
        }
        if (serial) {
            const double it = static_cast<double>(r8->iterations) / std::max(serial->iterations, 1);
            std::printf("%s: 8-thread iterations %d / serial %d = %.3f (target <= 1.1): %s\n", key.c_str(),
                        r8->iterations, serial->iterations, it, verdict(it <= 1.1));
        }
        if (r1) {
            const double f = median_ratio(r8->factor, r1->natural_factor);
            std::printf(
                "%s: 8-thread factorisation / one-thread (natural order, %.1f ms) %.3f (target <= 0.25): "
                "%s\n",
                key.c_str(), 1e3 * median(r1->natural_factor), f, verdict(f <= 0.25));
        }
        if (r4) {
            const double q = median(r8->solve) / median(r4->solve);
            std::printf("%s: 8-thread solve / 4-thread %.3f (target <= 1): %s\n", key.c_str(), q,
                        verdict(q <= 1.0));
        }
        if (serial && r8->iterations > 0 && key.find("100k") != std::string::npos) {
            // One thread runs the serial package on the natural order.
            const double q = median(r8->solve) / median(serial->solve_wall);
            std::printf("%s: 8-thread solve / one-thread (the serial package) %.3f (target < 1): %s\n",
                        key.c_str(), q, verdict(q < 1.0));
        }
        std::printf("%s: rounds bit for bit: %s\n", key.c_str(), r8->repeated ? "yes" : "no");
    }
}

void register_all() {
    for (auto [n, label, rounds] : {std::tuple{46, "100k", 5}, {100, "1M", 3}}) {
        for (const char* kind : {"poisson", "convdiff", "heterogeneous"}) {
            const std::string k = kind, suffix = std::string(kind) + "/" + label, key = k + " " + label;
            auto reg = [](const std::string& name, auto f) {
                benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond)->Iterations(1);
            };
            for (int round = 0; round < rounds; ++round) {
                reg("triad/" + suffix, bench_triad);
                reg("package_ILU0_CGSTAB/" + suffix,
                    [k, n = n, key](benchmark::State& s) { bench_package(s, k, n, key); });
                for (int t : {1, 2, 4, 8})
                    reg("threaded_ILU0_CGSTAB/" + suffix + "/" + std::to_string(t),
                        [k, n = n, key, t](benchmark::State& s) { bench_threaded(s, k, n, key, t); });
#ifdef TNW_BENCH_PETSC
                reg("petsc_BiCGSTAB_ILU0/" + suffix,
                    [k, n = n, key](benchmark::State& s) { bench_petsc(s, k, n, key, 0); });
                reg("petsc_BiCGSTAB_ILU1/" + suffix,
                    [k, n = n, key](benchmark::State& s) { bench_petsc(s, k, n, key, 1); });
#endif
                // Eigen's diagonal preconditioner needs many more iterations: one round at 10^6.
                if (round == 0 || n < 100)
                    reg("eigen_BiCGSTAB_Diagonal/" + suffix,
                        [k, n = n, key](benchmark::State& s) { bench_eigen(s, k, n, key); });
            }
        }
    }
}

const char* verdict(bool ok) {
    return ok ? "met" : "missed";
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    double a = 0.0, b = 0.0, c = 0.0;
    in >> a >> b >> c;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

void print_table() {
    std::printf("\nload average at the end (1, 5, 15 minutes): %s\n", load_average().c_str());
    const double bw =
        bandwidths().empty() ? NAN : *std::max_element(bandwidths().begin(), bandwidths().end());
    std::printf("single-thread triad bandwidth: best %.2f GB/s, median %.2f GB/s over %zu rounds\n",
                bw * 1e-9, median(bandwidths()) * 1e-9, bandwidths().size());
    const double bw8 =
        bandwidths8().empty() ? NAN : *std::max_element(bandwidths8().begin(), bandwidths8().end());
    std::printf(
        "8-thread triad bandwidth: best %.2f GB/s, %.2f times the single-thread best (what an iteration "
        "bound by memory gains at most on 8 threads)\n",
        bw8 * 1e-9, bw8 / bw);
    std::printf(
        "times in ms, minimum / median over the rounds; bound = bytes per iteration / best bandwidth\n\n");
    std::printf("%-18s %-15s %5s %9s %15s %17s %15s %8s %9s %8s\n", "problem", "method", "iter", "residual",
                "setup", "solve", "per iteration", "bound", "it/bound", "rounds");
    for (const auto& [key, methods] : rows()) {
        for (const auto& [method, r] : methods) {
            const double bound = r.bytes / bw;
            auto pi = r.per_iteration();
            std::printf("%-18s %-15s %5d %9.2e %7.1f/%7.1f %8.1f/%8.1f %7.3f/%7.3f %8.3f %9.3f %8zu\n",
                        key.c_str(), method.c_str(), r.iterations, r.residual, 1e3 * minimum(r.setup),
                        1e3 * median(r.setup), 1e3 * minimum(r.solve), 1e3 * median(r.solve),
                        1e3 * minimum(pi), 1e3 * median(pi), 1e3 * bound, minimum(pi) / bound,
                        r.setup.size());
        }
    }
    // Targets per size, from the minima.
    std::printf("\n%-18s %14s %16s %16s %16s\n", "problem", "it/bound", "it/PETSc0 it", "t/PETSc0 t",
                "t/PETSc1 t");
    struct Count {
        int problems = 0, bound = 0, it0 = 0, t0 = 0, t1 = 0;
    };
    std::map<std::string, Count> by_size;
    for (const auto& [key, methods] : rows()) {
        const Row *own = nullptr, *p0 = nullptr, *p1 = nullptr;
        for (const auto& [method, r] : methods) {
            if (method == "package ILU(0)") own = &r;
            if (method == "PETSc ILU(0)") p0 = &r;
            if (method == "PETSc ILU(1)") p1 = &r;
        }
        if (!own) continue;
        const double it = minimum(own->per_iteration()), tt = minimum(own->total());
        const double r_bound = it / (own->bytes / bw);
        const double r_it0 = p0 ? it / minimum(p0->per_iteration()) : NAN;
        const double r_t0 = p0 ? tt / minimum(p0->total()) : NAN;
        const double r_t1 = p1 ? tt / minimum(p1->total()) : NAN;
        std::printf("%-18s %7.3f %-6s %9.3f %-6s %9.3f %-6s %9.3f %-6s\n", key.c_str(), r_bound,
                    verdict(r_bound <= 1.3), r_it0, verdict(r_it0 < 1.0), r_t0, verdict(r_t0 < 1.0), r_t1,
                    r_t1 < 1.0 ? "below" : "above");
        Count& c = by_size[key.substr(key.find(' ') + 1)];
        ++c.problems;
        c.bound += r_bound <= 1.3;
        c.it0 += r_it0 < 1.0;
        c.t0 += r_t0 < 1.0;
        c.t1 += r_t1 < 1.0;
    }
    for (const auto& [size, c] : by_size) {
        std::printf(
            "%s: time per iteration <= 1.3 bound on %d of %d: %s; below PETSc ILU(0) iteration on %d of %d: "
            "%s\n",
            size.c_str(), c.bound, c.problems, verdict(c.bound == c.problems), c.it0, c.problems,
            verdict(c.it0 == c.problems));
        std::printf(
            "%s: set-up plus solve below PETSc ILU(0) on %d of %d: %s; below PETSc ILU(1) on %d of %d: %s\n",
            size.c_str(), c.t0, c.problems, verdict(c.t0 == c.problems), c.t1, c.problems,
            verdict(c.t1 >= 2));
    }
    print_threaded_table(bw, bw8);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TNW_BENCH_PETSC
    PetscInitializeNoArguments();
#endif
    const bool busy = bench_busy::take_flag(argc, argv, "--busy");
    std::printf("load average at the start (1, 5, 15 minutes): %s\n", load_average().c_str());
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_busy::BusyLoad load;
    if (busy) std::printf("busy processes beside the run: %d\n", load.start());
    benchmark::RunSpecifiedBenchmarks();
    load.stop();
    benchmark::Shutdown();
    print_table();
    if (busy) std::printf("(measured beside %s)\n", "one busy process per two cores");
#ifdef TNW_BENCH_PETSC
    for (auto& [k, p] : problems()) {
        MatDestroy(&p->petsc);
        VecDestroy(&p->petsc_b);
    }
    PetscFinalize();
#endif
    return 0;
}
