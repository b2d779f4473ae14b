// The reaction modules over many nodes of the batch systems: the kinetic module on S -> P of
// first order and the equilibrium chemistry on the complex A + B = AB.
//
// Run:  bench_chemistry [--benchmark_filter=nit1]
//
// Counters: nodes per second and heap allocations per node after the first call (target 0).
// After the runs a table gives, for the equilibrium chemistry, the minimum and median over rounds
// of
//   time(newt on one node) / time(the residual and Jacobian evaluations it made)   target <= 2
// with the evaluations counted during the solve and then timed alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "counting_new.h"
#include "velmora/chemistry/chemistry.h"
#include "velmora/chemistry/chemistry_fixture.h"
#include "velmora/chemistry/newt.h"
#include "velmora/chemistry/nit1.h"
#include "velmora/model/vr_data/vr_data.h"

using bench::g_allocations;
namespace vd = tnw::vr_data;

namespace {

constexpr int kNodes = 100000;

// The node arrays of a one-node system widened to n nodes, every node a copy of node 1.
void widen(int n) {
    const int nm = vd::nspeciesmob;
    auto spread = [&](tnw::rt::Array<double>& a, int per) {
        std::vector<double> one(a.begin(), a.end());
        a.allocate(static_cast<std::int64_t>(per) * n);
        for (int s = 0; s < per; ++s)
            for (int k = 1; k <= n; ++k) a(static_cast<std::int64_t>(s) * n + k) = one[static_cast<std::size_t>(s)];
    };
    spread(vd::cnew, nm);
    spread(vd::cold, nm);
    if (vd::cexch.allocated()) spread(vd::cexch, nm);
    if (vd::chemc.allocated()) spread(vd::chemc, vd::ncspec + 1);
    vd::icc.allocate(n), vd::icc.fill(0);
    vd::nodal_3d_volume_voids.allocate(n), vd::nodal_3d_volume_voids.fill(1.0);
    vd::nn = vd::nunk = n;
}

void kinetic_system(int n) {
    tnw::testing::batch(2, 1);
    vd::vmax(1) = 0.2;
    vd::yieldinit(1, 1) = -1.0, vd::yieldinit(1, 2) = 1.0;
    vd::cold(1) = 1.0;
    vd::tol = 1.0e-8, vd::hdt = 1.0e-3, vd::hdtmax = 1.0e-2;
    widen(n);
}

void equilibrium_system(int n) {
    tnw::testing::two_component_system(1.0, false);
    vd::cnew(1) = 0.3, vd::cnew(2) = 0.2;
    vd::chemc(1) = 0.3, vd::chemc(2) = 0.2, vd::chemc(3) = 0.01;
    vd::first_timestep = false;
    vd::dt = 1.0;
    widen(n);
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_Nit1(benchmark::State& st) {
    kinetic_system(kNodes);
    double t = 0.5, dt = 0.5;
    tnw::nit1(t, dt);  // the first call sizes the work storage
    long allocs = 0, nodes = 0;
    for (auto _ : st) {
        const long a0 = g_allocations.load();
        tnw::nit1(t, dt);
        allocs += g_allocations.load() - a0;
        nodes += kNodes;
        benchmark::DoNotOptimize(vd::cnew(1));
    }
    st.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    st.counters["allocs/node"] = static_cast<double>(allocs) / static_cast<double>(std::max(nodes, 1L));
}

void BM_Chemistry(benchmark::State& st) {
    equilibrium_system(kNodes);
    tnw::chemistry();
    long allocs = 0, nodes = 0;
    for (auto _ : st) {
        const long a0 = g_allocations.load();
        tnw::chemistry();
        allocs += g_allocations.load() - a0;
        nodes += kNodes;
        benchmark::DoNotOptimize(vd::cnew(3));
    }
    st.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    st.counters["allocs/node"] = static_cast<double>(allocs) / static_cast<double>(std::max(nodes, 1L));
}

BENCHMARK(BM_Nit1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chemistry)->Unit(benchmark::kMillisecond);

long f_calls = 0, j_calls = 0;
void counted_funcv(int n, const double* x, double* f) {
    ++f_calls;
    tnw::funcv(n, x, f);
}
void counted_fdjac(int n, const double* x, double* j) {
    ++j_calls;
    tnw::fdjac(n, x, j);
}

// One round: the node solved repeatedly from its start point, then its evaluations alone.
double solve_ratio() {
    constexpr int kRepeat = 20000;
    equilibrium_system(1);
    for (int k = 1; k <= vd::nckomp; ++k) vd::ckomp(k) = k == 1 ? 0.3 : 0.2;
    for (int e = 1; e <= vd::ncequa; ++e) {
        for (int j = 1; j <= vd::ncspec; ++j) vd::tempareac(e, j) = vd::areac(e, j);
        vd::temprconst(e) = 2.302585092994046 * vd::rconst0(e);
    }
    const double start[3] = {0.24, 0.16, 0.008};
    double x[3];
    bool check = false;
    int its = 0;
    f_calls = j_calls = 0;
    const double t0 = thread_seconds();
    for (int r = 0; r < kRepeat; ++r) {
        std::copy(start, start + 3, x);
        tnw::newt_system(counted_funcv, counted_fdjac, x, 3, check, 100, 1e-12, 1e-14, its);
        benchmark::DoNotOptimize(x[2]);
    }
    const double solve = thread_seconds() - t0;
    std::vector<double> f(3), jac(9);
    const double t1 = thread_seconds();
    for (long k = 0; k < f_calls; ++k) {
        tnw::funcv(3, start, f.data());
        benchmark::DoNotOptimize(f[0]);
    }
    for (long k = 0; k < j_calls; ++k) {
        tnw::fdjac(3, start, jac.data());
        benchmark::DoNotOptimize(jac[0]);
    }
    const double evals = thread_seconds() - t1;
    return solve / evals;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::vector<double> ratios;
    for (int r = 0; r < 7; ++r) ratios.push_back(solve_ratio());
    std::sort(ratios.begin(), ratios.end());
    std::printf("newt on one node / its residual and Jacobian evaluations: min %.3f median %.3f\n", ratios.front(),
                ratios[ratios.size() / 2]);
    std::printf("target: ratio <= 2, 0 allocations per node\n");
    benchmark::Shutdown();
    return 0;
}
