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
// loop cannot), the host gives no ceiling and the table says so instead of a figure over 100 %,
// at that thread count and in the verdict.
//
// Each round times the pass twice per thread count, in turn: with the element geometry computed
// from the coordinates in every element call, as before it was kept, and with it kept from the
// first pass (the run's own setting); the table gives both and their ratio, and the bytes the
// kept geometry holds per element and per unknown. The element routine alone reads the kept
// geometry. BENCH_KGRID=0 measures the box as a general grid (edge lengths from distances).
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "block_box.h"
#include "counting_new.h"
#include "element_reference.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

using bench::g_allocations;

namespace {

namespace vd = tnw::vr_data;

using bench::element_reference;

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One pass on the given thread count, with the geometry kept or computed; seconds. On one thread
// the pass runs on the calling thread, and cpu takes its processor time (which leaves out the
// time other work on a shared machine takes the core away).
double pass_seconds(int threads, bool keep, long& allocations, double* cpu = nullptr) {
    vd::numthread = threads;
    vd::keep_element_geometry = keep;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    const long a0 = g_allocations.load();
    const double c0 = thread_cpu();
    const auto t0 = std::chrono::steady_clock::now();
    tnw::global_assembly_3d();
    const auto t1 = std::chrono::steady_clock::now();
    if (cpu != nullptr) *cpu = thread_cpu() - c0;
    allocations += g_allocations.load() - a0;
    return std::chrono::duration<double>(t1 - t0).count();
}

// Times the pass on 1, 2, 4 and 8 threads in alternating rounds and prints the table.
void measure(const char* state, int rounds) {
    const int threads[] = {1, 2, 4, 8};
    // [0] geometry computed in every call, [1] kept.
    std::vector<std::vector<double>> times[2] = {std::vector<std::vector<double>>(4),
                                                 std::vector<std::vector<double>>(4)};
    std::vector<std::vector<double>> reference(4);
    std::vector<double> cpu_one[2];  // processor time of the one-thread passes
    long allocations = 0;
    // The kept geometry in place (the first pass after a change computes it, outside the count).
    vd::keep_element_geometry = true;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    tnw::global_assembly_3d();
    std::printf("\n%s\nload average before: %.2f\n", state, bench_box::load_average());
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 2; ++k) {
                const int kind = (round + t) % 2 == 0 ? k : 1 - k;  // either kind first in turn
                long ignored = 0;
                // Turning the keeping off lets the kept values go: an untimed pass puts them back.
                if (kind == 1 && !tnw::kept_3d.ready) pass_seconds(threads[t], true, ignored);
                double cpu = 0.0;
                times[kind][t].push_back(pass_seconds(
                    threads[t], kind == 1, kind == 1 ? allocations : ignored, t == 0 ? &cpu : nullptr));
                if (t == 0) cpu_one[kind].push_back(cpu);
            }
        long ignored = 0;
        if (!tnw::kept_3d.ready) pass_seconds(1, true, ignored);
        for (int t = 0; t < 4; ++t) reference[t].push_back(element_reference(threads[t]));
    }
    std::printf("load average after:  %.2f\n", bench_box::load_average());
    std::printf("kept geometry: %.0f bytes per element, %.1f bytes per unknown\n",
                tnw::kept_3d.bytes_per_element(), tnw::kept_3d.bytes_per_element() * vd::ne / vd::nunk);
    const double r1 = minimum(reference[0]);
    double e8[2] = {}, r8 = 0.0;
    for (int k = 0; k < 2; ++k) {
        std::printf("geometry %s:\n", k == 0 ? "computed in every call (as before)" : "kept");
        std::printf(
            "threads   min (s)   median (s)   ns/element   efficiency t1/(T tT)   element alone: "
            "min (s)   efficiency   pass / element alone\n");
        const double t1 = minimum(times[k][0]);
        for (int t = 0; t < 4; ++t) {
            auto v = times[k][t];
            std::sort(v.begin(), v.end());
            const double mn = v.front(), med = v[v.size() / 2];
            const double eff = t1 / (threads[t] * mn), rmn = minimum(reference[t]),
                         reff = r1 / (threads[t] * rmn);
            char ceiling[32];
            if (eff > reff)
                std::snprintf(ceiling, sizeof ceiling, "%16s", "no ceiling");
            else
                std::snprintf(ceiling, sizeof ceiling, "%14.1f %%", 100.0 * eff / reff);
            std::printf("%7d %9.4f %12.4f %12.1f %14.1f %% %23.4f %10.1f %% %s\n", threads[t], mn, med,
                        1e9 * mn / vd::ne, 100.0 * eff, rmn, 100.0 * reff, ceiling);
            e8[k] = eff;
            r8 = reff;
        }
    }
    std::printf("kept / computed, minimum times:");
    for (int t = 0; t < 4; ++t)
        std::printf("  %d: %.3f", threads[t], minimum(times[1][t]) / minimum(times[0][t]));
    std::printf("\n");
    // Round by round: the processors' speed moves between rounds, the two passes of a round share it.
    std::vector<double> cpu_ratio;
    for (std::size_t i = 0; i < cpu_one[0].size(); ++i) cpu_ratio.push_back(cpu_one[1][i] / cpu_one[0][i]);
    std::sort(cpu_ratio.begin(), cpu_ratio.end());
    std::printf(
        "one thread, processor time: computed %.4f s, kept %.4f s (minima); kept / computed %.3f (median "
        "of the rounds, %.3f to %.3f)\n",
        minimum(cpu_one[0]), minimum(cpu_one[1]), cpu_ratio[cpu_ratio.size() / 2], cpu_ratio.front(),
        cpu_ratio.back());
    const double e = e8[1];
    std::printf("8 threads: efficiency %.1f %% (target 70 %%: %s)\n", 100.0 * e, e >= 0.7 ? "met" : "missed");
    if (e > r8)
        std::printf(
            "no ceiling on this host: the pass scales better than the element routine alone on cached "
            "data (%.1f %% against %.1f %%), so that loop bounds nothing here\n",
            100.0 * e, 100.0 * r8);
    else
        std::printf("the element routine alone reaches %.1f %% on this machine now: the pass %.1f %% of it\n",
                    100.0 * r8, 100.0 * e / r8);
    std::printf("heap allocations inside the passes with the geometry kept: %ld (target 0)\n", allocations);
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    bench_box::variably_saturated_box(n, n);
    if (const char* k = std::getenv("BENCH_KGRID")) vd::kgrid = std::atoi(k);
    std::printf("global_assembly_3d: %d x %d x %d blocks = %d elements, %d unknowns, %d matrix entries\n", n,
                n, n, vd::ne, vd::nunk, vd::nja);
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
