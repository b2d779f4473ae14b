// The threaded 3-D assembly pass (global_assembly_3d) over a block mesh of n x n x n cells,
// variably saturated (van Genuchten, Newton form), on 1, 2, 4 and 8 threads in the same run.
//
// Run:  bench_assembly [n] [rounds]      (default n = 100: 10^6 cells; rounds = 3)
//
// Reports per thread count the minimum and median time of one pass, the time per element and the
// parallel efficiency t1 / (T tT) from the minima, and the heap allocations counted inside the
// passes after the first (which builds the table of matrix positions). Targets: efficiency at least
// 70 % on 8 threads, 0 allocations. Two states of the same mesh: a water table half-way up, and
// unsaturated throughout. The rounds alternate the thread counts, so that a change of the machine's
// load touches every count alike; the load average is printed before and after.
//
// Each round also times the machine's own figure for the same split: the element routine alone,
// every thread calling it a quarter as often as its block holds elements, all over the same window
// of 2000 elements in the middle of the mesh, whose data stay in the core's caches, with nothing
// scattered and nothing written that another thread reads. That
// loop has nothing to lose on more threads but what the machine takes (a virtual processor sharing
// its physical core with other work, a lower clock when all are busy), so its efficiency bounds
// what the pass can reach on this machine at that moment, and the pass's efficiency over it is the
// part the pass itself loses. It is a ceiling only while the pass stays under it: where the pass's
// efficiency exceeds it (a host whose caches, summed over the cores, hold a thread's share of the
// mesh but not the whole, so that the pass speeds up beyond the thread count while the cached
// loop cannot), the host gives no ceiling and the table says so instead of a figure over 100 %.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <omp.h>

#include "velmora/model/vr_data/procedures.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"

#include "block_box.h"
#include "counting_new.h"
#include "element_reference.h"

using bench::g_allocations;

namespace {

namespace vd = tnw::vr_data;

using bench::element_reference;

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

// Times the pass on 1, 2, 4 and 8 threads in alternating rounds and prints the table.
void measure(const char* state, int rounds) {
    const int threads[] = {1, 2, 4, 8};
    std::vector<std::vector<double>> times(4), reference(4);
    long allocations = 0;
    std::printf("\n%s\nload average before: %.2f\n", state, bench_box::load_average());
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < 4; ++t) {
            vd::numthread = threads[t];
            vd::r.fill(0.0);
            vd::gb.fill(0.0);
            const long a0 = g_allocations.load();
            const auto t0 = std::chrono::steady_clock::now();
            tnw::global_assembly_3d();
            const auto t1 = std::chrono::steady_clock::now();
            allocations += g_allocations.load() - a0;
            times[t].push_back(std::chrono::duration<double>(t1 - t0).count());
        }
        for (int t = 0; t < 4; ++t) reference[t].push_back(element_reference(threads[t]));
    }
    std::printf("load average after:  %.2f\n", bench_box::load_average());
    std::printf("threads   min (s)   median (s)   ns/element   efficiency t1/(T tT)   element alone: "
                "min (s)   efficiency   pass / element alone\n");
    const double t1 = minimum(times[0]), r1 = minimum(reference[0]);
    double e8 = 0.0, r8 = 0.0;
    for (int t = 0; t < 4; ++t) {
        auto v = times[t];
        std::sort(v.begin(), v.end());
        const double mn = v.front(), med = v[v.size() / 2];
        const double eff = t1 / (threads[t] * mn), rmn = minimum(reference[t]), reff = r1 / (threads[t] * rmn);
        std::printf("%7d %9.4f %12.4f %12.1f %14.1f %% %23.4f %10.1f %% %14.1f %%\n", threads[t], mn, med,
                    1e9 * mn / vd::ne, 100.0 * eff, rmn, 100.0 * reff, 100.0 * eff / reff);
        e8 = eff;
        r8 = reff;
    }
    std::printf("8 threads: efficiency %.1f %% (target 70 %%: %s); the element routine alone reaches %.1f %% on "
                "this machine now\n",
                100.0 * e8, e8 >= 0.7 ? "met" : "missed", 100.0 * r8);
    if (e8 > r8)
        std::printf("no ceiling on this host: the pass scales better than the element routine alone on cached "
                    "data (%.1f %% of it), so that loop bounds nothing here\n",
                    100.0 * e8 / r8);
    std::printf("heap allocations inside the passes: %ld (target 0)\n", allocations);
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    bench_box::variably_saturated_box(n, n);
    std::printf("global_assembly_3d: %d x %d x %d blocks = %d elements, %d unknowns, %d matrix entries\n", n, n, n,
                vd::ne, vd::nunk, vd::nja);
    vd::numthread = 1;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    tnw::global_assembly_3d();  // builds the position table
    // With the water table half-way, the saturated unknowns of the lower half cost less in the
    // nonlinear terms than the unsaturated ones above; the pass evaluates those terms once per
    // unknown in chunks that the threads share out, while the elements keep the contiguous block
    // split. The same mesh unsaturated throughout shows the pass without that difference.
    measure("water table half-way up", rounds);
    for (int i = 1; i <= vd::nn; ++i) {
        vd::hnew(i) = -1.0 - 0.01 * ((i * 7919) % 13);
        vd::hold(i) = vd::hnew(i) + 0.02;
    }
    measure("unsaturated throughout", rounds);
    return 0;
}
