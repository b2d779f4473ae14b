// The coupling client's coarsening of one time window of a smooth hydrograph (a rise and a
// recession with a kink every 1000 pairs) of 80,000 and of 2,000,000 pairs at the default
// tolerance.
//
// Run:  bench_coupling_series
//
// Each benchmark reports pairs per second. Target: the same rate for both window sizes (the work
// grows with the pairs, not with their square).
#include <benchmark/benchmark.h>

#include <cmath>

#include "velmora/self_coupler/deque.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"

namespace {

namespace sh = tnw::selfcouplerhelpersmod;

tnw::dequemod::deque window(int n) {
    tnw::dequemod::deque q = tnw::dequemod::makedeque(n);
    for (int k = 1; k <= n; ++k) {
        const double t = 0.1 * k, s = double(k % 1000) / 1000.0;
        q.push_back_tv(t, 5.0 + 4.0 * std::exp(-std::pow(t / (0.02 * n) - 2.0, 2)) + 0.01 * s);
    }
    return q;
}

void coarsening(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const tnw::dequemod::deque q = window(n);
    tnw::rt::Array<double> out;
    out.allocate(n);
    int m = 0;
    for (auto _ : state) {
        sh::coarsentimeseries(q, q.sz(), out, m, 0.01, 0.0);
        benchmark::DoNotOptimize(m);
    }
    state.counters["pairs"] = n;
    state.counters["coarse times"] = m;
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(coarsening)->Arg(80000)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
