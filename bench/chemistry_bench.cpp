// The reaction modules over many nodes of the batch systems: the kinetic module on S -> P of
// first order and the equilibrium chemistry on the complex A + B = AB.
//
// Run:  bench_chemistry [--benchmark_filter=nit1]
//
// Counters: nodes per second and heap allocations per node after the first call (target 0).
// After the runs a table gives, for the equilibrium chemistry from the start of the first call
// and of later calls, the median and minimum over rounds of
//   time(newt on one node) / time(the residual and Jacobian evaluations it made)   target <= 2
// with every evaluation the solve makes recorded (its kind and point) during one solve and then
// exactly those timed alone, in the solve's order and at its points, each after the one before.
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
            for (int k = 1; k <= n; ++k)
                a(static_cast<std::int64_t>(s) * n + k) = one[static_cast<std::size_t>(s)];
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

// The evaluations one solve makes, in its order and at its points, recorded by a counting pass.
struct Evaluation {
    bool jacobian;
    double x[3];
};
std::vector<Evaluation> made;
void recording_funcv(int n, const double* x, double* f) {
    made.push_back({false, {x[0], x[1], x[2]}});
    tnw::funcv(n, x, f);
}
void recording_fdjac(int n, const double* x, double* j) {
    made.push_back({true, {x[0], x[1], x[2]}});
    tnw::fdjac(n, x, j);
}

// The node of the equilibrium bench as its solve sees it: totals and reaction tables set.
void one_equilibrium_node() {
    equilibrium_system(1);
    for (int k = 1; k <= vd::nckomp; ++k) vd::ckomp(k) = k == 1 ? 0.3 : 0.2;
    for (int e = 1; e <= vd::ncequa; ++e) {
        for (int j = 1; j <= vd::ncspec; ++j) vd::tempareac(e, j) = vd::areac(e, j);
        vd::temprconst(e) = 2.302585092994046 * vd::rconst0(e);
    }
}

// Nanoseconds of one round: a solve and its evaluations.
struct Round {
    double solve, evaluations;
};

// Every recorded evaluation once, through pointers as the solve calls them, each point chained to
// its predecessor's result (plus a zero made from it): in a solve every point follows from the
// evaluations before it, so an evaluation cannot start before the previous one has ended. A plain
// replay of independent calls lets consecutive evaluations overlap in the processor and times
// them 20-30 % faster than a solve can run them. The chain's own cost (the multiply, the add and
// passing the point through memory) is measured with callbacks that do nothing and taken off.
void do_nothing_f(int, const double* x, double* f) {
    f[2] = x[0];
}
void do_nothing_j(int, const double* x, double* j) {
    j[8] = x[0];
}
template <bool chained>
void replay(tnw::NewtFunc func, tnw::NewtJac dfunc) {
    double f[3] = {0.0, 0.0, 0.0}, jac[9] = {};
    double dep = 0.0;
    for (const Evaluation& e : made) {
        const double y[3] = {e.x[0] + dep, e.x[1] + dep, e.x[2] + dep};
        if (e.jacobian) {
            dfunc(3, y, jac);
            if (chained) dep = jac[8] * 0.0;
        } else {
            func(3, y, f);
            if (chained) dep = f[2] * 0.0;
        }
    }
    benchmark::DoNotOptimize(f[0]);
    benchmark::DoNotOptimize(jac[0]);
}

// One round from the start point: every evaluation of one solve recorded, then the solve timed
// (the entry point the chemistry calls, nothing counted inside) and exactly the recorded
// evaluations timed alone, in the solve's order and at its points. The two alternate in blocks, so
// that a change of the processor's speed during the round reaches both alike.
Round solve_round(const double* start) {
    constexpr int kBlocks = 20, kRepeat = 1000;
    one_equilibrium_node();
    double x[3];
    bool check = false;
    int its = 0;
    made.clear();
    std::copy(start, start + 3, x);
    tnw::newt_system(recording_funcv, recording_fdjac, x, 3, check, vd::maxits, vd::tolf, vd::tolx, its);
    Round round{};
    for (int b = 0; b < kBlocks; ++b) {
        double t = thread_seconds();
        for (int r = 0; r < kRepeat; ++r) {
            std::copy(start, start + 3, x);
            tnw::newt(x, 3, check, vd::maxits, vd::tolf, vd::tolx, its);
            benchmark::DoNotOptimize(x[2]);
        }
        round.solve += thread_seconds() - t;
        static tnw::NewtFunc volatile func = tnw::funcv, nothing_f = do_nothing_f;
        static tnw::NewtJac volatile dfunc = tnw::fdjac, nothing_j = do_nothing_j;
        t = thread_seconds();
        for (int r = 0; r < kRepeat; ++r) replay<true>(func, dfunc);
        round.evaluations += thread_seconds() - t;
        t = thread_seconds();
        for (int r = 0; r < kRepeat; ++r) replay<true>(nothing_f, nothing_j);
        const double chain = thread_seconds() - t;
        t = thread_seconds();
        for (int r = 0; r < kRepeat; ++r) replay<false>(nothing_f, nothing_j);
        round.evaluations -= chain - (thread_seconds() - t);
    }
    round.solve *= 1e9 / (kBlocks * kRepeat), round.evaluations *= 1e9 / (kBlocks * kRepeat);
    return round;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The start of the first call (0.8 of the node's concentrations) and of every later call (0.8
    // of the equilibrium the first call found).
    const double starts[2][3] = {
        {0.24, 0.16, 0.008}, {0.8 * 0.1732050807568877, 0.8 * 0.0732050807568877, 0.8 * 0.1267949192431123}};
    const char* names[2] = {"first call", "later calls"};
    std::printf("\nnewt on one node / its evaluations timed alone, median (min) of 7 rounds\n");
    std::printf("%-12s %5s %5s %9s %9s %15s\n", "start", "f", "J", "solve ns", "evals ns", "ratio");
    for (int s = 0; s < 2; ++s) {
        std::vector<double> solve, evaluations, ratio;
        for (int r = 0; r < 7; ++r) {
            const Round round = solve_round(starts[s]);
            solve.push_back(round.solve), evaluations.push_back(round.evaluations);
            ratio.push_back(round.solve / round.evaluations);
        }
        long fs = 0;
        for (const Evaluation& e : made) fs += e.jacobian ? 0 : 1;
        std::printf("%-12s %5ld %5ld %9.0f %9.0f %7.3f (%5.3f)\n", names[s], fs,
                    static_cast<long>(made.size()) - fs, median(solve), median(evaluations), median(ratio),
                    *std::min_element(ratio.begin(), ratio.end()));
    }
    std::printf("target: ratio <= 2, 0 allocations per node\n");
    benchmark::Shutdown();
    return 0;
}
