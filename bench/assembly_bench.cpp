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
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"

#include "block_box.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace vd = tnw::vr_data;

}  // namespace

// Times the pass on 1, 2, 4 and 8 threads in alternating rounds and prints the table.
void measure(const char* state, int rounds) {
    const int threads[] = {1, 2, 4, 8};
    std::vector<std::vector<double>> times(4);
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
    }
    std::printf("load average after:  %.2f\n", bench_box::load_average());
    std::printf("threads   min (s)   median (s)   ns/element   efficiency t1/(T tT)\n");
    double t1 = 0.0;
    for (int t = 0; t < 4; ++t) {
        auto v = times[t];
        std::sort(v.begin(), v.end());
        const double mn = v.front(), med = v[v.size() / 2];
        if (t == 0) t1 = mn;
        std::printf("%7d %9.4f %12.4f %12.1f %14.1f %%\n", threads[t], mn, med, 1e9 * mn / vd::ne,
                    100.0 * t1 / (threads[t] * mn));
    }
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
