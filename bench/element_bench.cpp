// Newton-form 3-D element (block, prism, tetrahedron; van Genuchten, upstream weighting) against
// the same element's nodal constitutive calls alone: saturation at the old head and the relation
// at the current and at the perturbed head, three calls per node, as the element makes them.
//
// Run:  bench_element [--benchmark_filter=block]
//
// Counters: local nodes, elements per second (or constitutive sets per second) and heap
// allocations per call. After the runs a table gives, from rounds that alternate the element and
// its constitutive calls, the minimum and median of
//   time(element) / time(its constitutive calls)   target <= 1.5 for the block
// and the heap allocations per element call (target 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "counting_new.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

using bench::g_allocations;

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

enum Kind { kBlock, kPrism, kTet };
const char* kName[3] = {"block", "prism", "tetrahedron"};

// One element of the kind in an unsaturated van Genuchten model with upstream weighting.
void build(Kind k) {
    const ts::Grid g{1, 1, 1, 1.0, 1.5, 0.8};
    if (k == kBlock) {
        ts::block_grid(g, {}, 0.3f);
    } else if (k == kPrism) {
        ts::prism_grid(g, {}, 0.3f);
    } else {
        ts::reset_switches();
        vd::nln = 4;
        vd::ne = 1;
        vd::nn = 4;
        vd::tetra = vd::tetramesh = true;
        const double p[4][3] = {{0, 0, 0}, {1.2, 0.1, 0}, {0.2, 0.9, 0.1}, {0.1, 0.3, 0.8}};
        for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(4);
        vd::in.allocate(4, 1);
        for (int i = 1; i <= 4; ++i) {
            vd::x(i) = p[i - 1][0];
            vd::y(i) = p[i - 1][1];
            vd::z(i) = p[i - 1][2];
            vd::in(i, 1) = i;
        }
        ts::set_zones_and_porosity({}, 0.3f);
    }
    ts::element_model();
    vd::saturated = false;
    vd::upstream = true;
    vd::stor(1) = 1e-3;
    vd::delta = 0.5;
    vd::epsilon = 1e-6;
    vd::epsinv = 1e6;
    for (int i = 1; i <= vd::nn; ++i) {
        vd::hnew(i) = -0.33 - 0.137 * i;
        vd::hold(i) = vd::hnew(i) + 0.08;
    }
}

struct Timing {
    double seconds = 0;
    long allocations = 0;
};

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs `calls` element calls.
Timing time_element(long calls) {
    ts::ElementCall c = ts::element_nodes(1);
    const long a0 = g_allocations.load();
    const double t0 = thread_seconds();
    for (long k = 0; k < calls; ++k) {
        tnw::assembly_element_3d(1, c.unk, c.a, c.b, c.storage, c.volume, c.vdt, c.diag, c.dualc, c.dualq,
                                 c.dual, c.dualdq, c.nodes, c.wallc, c.wallq, c.walldq);
        benchmark::DoNotOptimize(c.a.v[0]);
        benchmark::ClobberMemory();
    }
    return {thread_seconds() - t0, g_allocations.load() - a0};
}

// Runs `calls` sets of the element's constitutive calls (3 per node).
Timing time_constitutive(long calls) {
    const ts::ElementCall c = ts::element_nodes(1);
    const int z = 1;
    const double ae = vd::aentry(z), swr = vd::swr(z), swrmin = vd::swrmin(z), al = vd::alpha(z),
                 be = vd::beta(z), ga = vd::gamma(z), ex = vd::expn(z), pc = vd::pore_connect(z),
                 kmin = vd::krwmin(z);
    double h[8], ho[8];
    for (int i = 1; i <= c.n; ++i) {
        h[i - 1] = vd::hnew(c.unk(i));
        ho[i - 1] = vd::hold(c.unk(i));
    }
    const long a0 = g_allocations.load();
    const double t0 = thread_seconds();
    for (long k = 0; k < calls; ++k) {
        for (int i = 0; i < c.n; ++i) {
            double s = 0, kr = 0, sp = 0, krp = 0;
            double so = tnw::saturation(ho[i], ae, swr, swrmin, al, be, ga, 0);
            tnw::unsat_function(h[i], s, kr, ae, swr, swrmin, al, be, ga, ex, pc, 0, kmin);
            tnw::unsat_function(h[i] + vd::epsilon, sp, krp, ae, swr, swrmin, al, be, ga, ex, pc, 0, kmin);
            benchmark::DoNotOptimize(so);
            benchmark::DoNotOptimize(kr);
            benchmark::DoNotOptimize(krp);
        }
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(h[0]);
    }
    return {thread_seconds() - t0, g_allocations.load() - a0};
}

void BM_Element(benchmark::State& st, Kind k) {
    build(k);
    long calls = 0, allocs = 0;
    for (auto _ : st) {
        const Timing t = time_element(1);
        allocs += t.allocations;
        ++calls;
    }
    st.counters["nodes"] = vd::tetra ? 4 : vd::nln;
    st.counters["elements/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    st.counters["allocs/call"] = static_cast<double>(allocs) / static_cast<double>(calls);
}

void BM_Constitutive(benchmark::State& st, Kind k) {
    build(k);
    long calls = 0;
    for (auto _ : st) {
        time_constitutive(1);
        ++calls;
    }
    st.counters["nodes"] = vd::tetra ? 4 : vd::nln;
    st.counters["sets/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}

void print_ratios() {
    std::printf("\n%-12s %6s %14s %14s %12s %12s %12s\n", "element", "nodes", "element (us)", "constit. (us)",
                "ratio min", "ratio median", "allocs/call");
    for (Kind k : {kBlock, kPrism, kTet}) {
        build(k);
        const long calls = 20000;
        std::vector<double> ratios;
        double best_e = 1e30, best_c = 1e30;
        long allocs = 0;
        time_element(calls / 10);  // warm up
        for (int round = 0; round < 15; ++round) {
            const Timing e = time_element(calls), c = time_constitutive(calls);
            ratios.push_back(e.seconds / c.seconds);
            best_e = std::min(best_e, e.seconds);
            best_c = std::min(best_c, c.seconds);
            allocs += e.allocations;
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-12s %6d %14.3f %14.3f %12.3f %12.3f %12.3f\n", kName[k], vd::tetra ? 4 : vd::nln,
                    1e6 * best_e / calls, 1e6 * best_c / calls, ratios.front(), ratios[ratios.size() / 2],
                    static_cast<double>(allocs) / (15.0 * calls));
    }
    std::printf("target: block ratio <= 1.5, 0 allocations per element call\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (Kind k : {kBlock, kPrism, kTet}) {
        benchmark::RegisterBenchmark((std::string("element/") + kName[k]).c_str(), BM_Element, k);
        benchmark::RegisterBenchmark((std::string("constitutive/") + kName[k]).c_str(), BM_Constitutive, k);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratios();
    return 0;
}
