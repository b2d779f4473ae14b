// Set-up and solve of the serial solver package on 3-D model problems, side by side with Eigen's
// BiCGSTAB (with IncompleteLUT and with the diagonal preconditioner) on the same matrix.
//
// Run:  bench_solver [--benchmark_filter=100k]   (names end in 100k or 1M, the unknown count)
//
// Phase times are processor seconds of the solving thread (all three methods are serial), so that
// other work on the machine does not enter the ratios; the smallest over the repetitions counts.
//
// Every run solves the row-scaled system D^-1 A x = D^-1 b that the simulator solves, from a zero
// guess, to a residual of 1e-8 relative to the right-hand side: the package tests the max-norm,
// Eigen the 2-norm. Counters: unknowns, nonzeros, iterations, set-up and solve seconds, seconds per
// iteration, unknowns solved per second and the max-norm of the final true residual relative to the
// right-hand side. After the runs a table gives the two ratios the package is judged by:
//   setup+solve(ILU(0)-CGSTAB) / setup+solve(Eigen BiCGSTAB + IncompleteLUT)   target < 1
//   time per iteration(ILU(0)-CGSTAB) / time per iteration(Eigen BiCGSTAB + diagonal)   target <= 2.2
#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace {

using tnw::testing::Csr;
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

constexpr double relative_tolerance = 1e-8;
constexpr int iteration_limit = 5000;

// Processor time of the calling thread in seconds.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One model problem with its row-scaled system, built once and shared by the three methods.
struct Problem {
    Csr m;            // unscaled, as assembled
    Csr scaled;       // D^-1 A
    std::vector<double> b, bscaled;
    EigenMatrix eigen;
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
    std::vector<Eigen::Triplet<double, int>> t;
    t.reserve(static_cast<std::size_t>(p.m.nnz()));
    for (int i = 1; i <= p.m.n; ++i)
        for (int q = p.m.ia(i); q < p.m.ia(i + 1); ++q) t.emplace_back(i - 1, p.scaled.ja(q) - 1, p.scaled.a(q));
    p.eigen.resize(p.m.n, p.m.n);
    p.eigen.setFromTriplets(t.begin(), t.end());
    p.eigen.makeCompressed();
    return p;
}

// Max-norm of b - A x relative to the max-norm of b, on the scaled system.
double relative_residual(const Problem& p, const double* x) {
    std::vector<double> xv(x, x + p.m.n);
    auto ax = p.scaled.times(xv);
    double r = 0.0, bm = 0.0;
    for (int i = 0; i < p.m.n; ++i) {
        r = std::max(r, std::abs(p.bscaled[i] - ax[i]));
        bm = std::max(bm, std::abs(p.bscaled[i]));
    }
    return r / bm;
}

struct Result {
    int unknowns = 0, nonzeros = 0, iterations = 0;
    double setup = 0.0, solve = 0.0;
    double per_iteration() const { return iterations > 0 ? solve / iterations : 0.0; }
};
std::map<std::string, std::map<std::string, Result>>& results() {
    static std::map<std::string, std::map<std::string, Result>> r;
    return r;
}

void report(benchmark::State& state, const std::string& key, const std::string& method, const Result& r,
            double residual) {
    state.counters["unknowns"] = r.unknowns;
    state.counters["nonzeros"] = r.nonzeros;
    state.counters["iterations"] = r.iterations;
    state.counters["setup_s"] = r.setup;
    state.counters["solve_s"] = r.solve;
    state.counters["s_per_iter"] = r.per_iteration();
    state.counters["unknowns_per_s"] = r.unknowns / (r.setup + r.solve);
    state.counters["rel_residual"] = residual;
    // A method registered for several rounds keeps its best set-up and solve times.
    Result& best = results()[key][method];
    if (best.iterations == 0) {
        best = r;
    } else {
        best.setup = std::min(best.setup, r.setup);
        best.solve = std::min(best.solve, r.solve);
    }
}

// The package as the simulator calls it: analysis, row scaling and ILU(0), then CGSTAB.
void package_ilu0_cgstab(benchmark::State& state, const std::string& kind, int n) {
    Problem& p = problem(kind, n);
    Result r;
    r.setup = r.solve = 1e30;
    double residual = 0.0;
    for (auto _ : state) {
        Csr m = p.m;
        tnw::rt::Array<double> b = tnw::testing::to_array(p.b);
        tnw::rt::Array<int> lorder(m.n);
        std::vector<double> x(static_cast<std::size_t>(m.n), 0.0);
        int ierr = 0;
        double t0 = thread_seconds();
        tnw::w1anly(m.n, m.nnz(), m.ia, m.ja, 0, 0, lorder, ierr, 6);
        tnw::w1scal(m.n, m.nnz(), m.ia, m.ja, 0, m.a, b, ierr, 6);
        tnw::w1fctr(m.ia, m.ja, m.a, 0, 1e-20, ierr, 6);
        r.setup = std::min(r.setup, thread_seconds() - t0);
        double bmax = 0.0;
        for (double v : b) bmax = std::max(bmax, std::abs(v));
        int itmax = iteration_limit, status = 0;
        bool converged = false;
        t0 = thread_seconds();
        tnw::w1solv(m.ia, m.ja, m.a, b, 3, 5, itmax, 0, 0.0, 0.0, relative_tolerance * bmax, 0.0, false, 1e10, x,
                    ierr, 0, converged, status, 6);
        r.solve = std::min(r.solve, thread_seconds() - t0);
        r.iterations = itmax;
        if (!converged) state.SkipWithError("ILU(0)-CGSTAB did not converge");
        residual = relative_residual(p, x.data());
    }
    r.unknowns = p.m.n;
    r.nonzeros = p.m.nnz();
    report(state, kind + std::to_string(n), "ILU0-CGSTAB", r, residual);
}

template <class Preconditioner>
void eigen_bicgstab(benchmark::State& state, const std::string& kind, int n, const char* method) {
    Problem& p = problem(kind, n);
    Eigen::setNbThreads(1);
    Eigen::Map<const Eigen::VectorXd> b(p.bscaled.data(), p.m.n);
    Result r;
    r.setup = r.solve = 1e30;
    double residual = 0.0;
    for (auto _ : state) {
        Eigen::BiCGSTAB<EigenMatrix, Preconditioner> solver;
        solver.setTolerance(relative_tolerance);
        solver.setMaxIterations(iteration_limit);
        double t0 = thread_seconds();
        solver.compute(p.eigen);
        r.setup = std::min(r.setup, thread_seconds() - t0);
        t0 = thread_seconds();
        Eigen::VectorXd x = solver.solve(b);
        r.solve = std::min(r.solve, thread_seconds() - t0);
        r.iterations = static_cast<int>(solver.iterations());
        if (solver.info() != Eigen::Success) state.SkipWithError("Eigen BiCGSTAB did not converge");
        residual = relative_residual(p, x.data());
    }
    r.unknowns = p.m.n;
    r.nonzeros = p.m.nnz();
    report(state, kind + std::to_string(n), method, r, residual);
}

void register_all() {
    for (const char* kind : {"poisson", "convdiff", "heterogeneous"}) {
        // The incomplete-LUT set-up takes seconds to minutes and runs once, first. The two
        // methods whose iterations are compared then run in alternating rounds (three at 10^5
        // unknowns, one at 10^6), so that a busy spell of the machine falls on both; each keeps
        // its smallest times (the first run pays for the page faults of fresh work arrays and a
        // busy machine only ever adds).
        for (auto [n, label, rounds] : {std::tuple{46, "100k", 3}, {100, "1M", 1}}) {
            const std::string k = kind, suffix = std::string(kind) + "/" + label;
            const int reps = rounds > 1 ? 4 : 1;
            benchmark::RegisterBenchmark(("eigen_BiCGSTAB_IncompleteLUT/" + suffix).c_str(),
                                         [k, n = n](benchmark::State& s) {
                                             eigen_bicgstab<Eigen::IncompleteLUT<double, int>>(s, k, n, "ILUT");
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            for (int round = 0; round < rounds; ++round) {
                benchmark::RegisterBenchmark(("package_ILU0_CGSTAB/" + suffix).c_str(),
                                             [k, n = n](benchmark::State& s) { package_ilu0_cgstab(s, k, n); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(reps);
                benchmark::RegisterBenchmark(("eigen_BiCGSTAB_Diagonal/" + suffix).c_str(),
                                             [k, n = n](benchmark::State& s) {
                                                 eigen_bicgstab<Eigen::DiagonalPreconditioner<double>>(s, k, n,
                                                                                                       "DIAG");
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(reps);
            }
        }
    }
}

void print_ratios() {
    std::printf("\n%-20s %10s %10s %12s %12s %12s %12s\n", "problem", "unknowns", "nonzeros", "t/t(ILUT)",
                "target<1", "it/it(DIAG)", "target<=2.2");
    for (const auto& [key, byMethod] : results()) {
        auto own = byMethod.find("ILU0-CGSTAB");
        if (own == byMethod.end()) continue;
        const Result& o = own->second;
        auto ilut = byMethod.find("ILUT");
        auto diag = byMethod.find("DIAG");
        const double r1 = ilut != byMethod.end() ? (o.setup + o.solve) / (ilut->second.setup + ilut->second.solve) : NAN;
        const double r2 = diag != byMethod.end() && diag->second.per_iteration() > 0.0
                              ? o.per_iteration() / diag->second.per_iteration()
                              : NAN;
        auto verdict = [](double r, double target, bool strict) {
            if (std::isnan(r)) return "n/a";
            return (strict ? r < target : r <= target) ? "met" : "missed";
        };
        std::printf("%-20s %10d %10d %12.3f %12s %12.3f %12s\n", key.c_str(), o.unknowns, o.nonzeros, r1,
                    verdict(r1, 1.0, true), r2, verdict(r2, 2.2, false));
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratios();
    return 0;
}
