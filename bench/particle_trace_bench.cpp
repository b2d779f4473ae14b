// The particle tracing pass (traceparticleelemvelocity) of 10^4 particles through a box of n x n x n
// unit blocks (default n = 100: 10^6 cells) in uniform flow oblique to the mesh, on 1 and 4 threads
// in alternating rounds, and the step's result files (10 output times) after it.
//
// Run:  bench_particle_trace [n] [rounds] [particles] [run threads]     (defaults 100, 3, 10000, 8)
//
// The result files are made on the run's threads (the run control file's count) when it has more
// than the tracing pass's 4 and the machine has processors free for them.
//
// Each round also times the in-element routine alone (traceinelement) on the same split: every
// thread traces copies of particles that start in one window of 64 elements, whose data stay in
// the core's caches, with nothing written that another thread reads. Its efficiency on 4 threads
// is the machine's ceiling at that moment; the target is a pass efficiency of at least 0.85 of it,
// and result files written in at most the time of one tracing pass.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <vector>

#include "block_box.h"
#include "velmora/particle/particlemesh.h"
#include "velmora/particle/traceparticleelemvelocity.h"
#include "velmora/particle/writeparticletrace.h"

namespace {

namespace vd = tnw::vr_data;
namespace tp = tnw::trace_particle;
using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

std::vector<std::vector<double>> g_starts;
std::vector<int> g_elements;

void fresh_particles() {
    tnw::testing::makeparticles(g_starts, g_elements);
}

// The pass on the given number of threads: the loop asks for 4; with no active level allowed it
// runs on one. (An enclosing region of one thread would not do: a team of one is not an active
// level, so the loop inside it would still get its 4 threads.)
double pass(int threads) {
    fresh_particles();
    tp::allexited = false;
    const int levels = omp_get_max_active_levels();
    if (threads == 1) omp_set_max_active_levels(0);
    const auto t0 = clock_type::now();
    tnw::traceparticleelemvelocity();
    const double t = seconds(t0);
    omp_set_max_active_levels(levels);
    return t;
}

// The in-element routine alone: each thread traces its share of copies of the window's particles.
double element_reference(int threads, int calls, int n) {
    // Sixteen start points in the element at the middle of the box (the search runs on one thread).
    std::vector<tp::particle> proto(16);
    for (std::size_t k = 0; k < proto.size(); ++k) {
        auto& p = proto[k];
        p.npoints = 1;
        p.time.allocate(1), p.time(1) = 0.0;
        p.xyz.allocate(1, 3);
        const double f = (k + 0.5) / proto.size(), m = n / 2;
        p.xyz(1, 1) = m + 0.05 + 0.9 * f, p.xyz(1, 2) = m + 0.2 + 0.5 * f, p.xyz(1, 3) = m + 0.5;
        p.element.allocate(1),
            p.element(1) = tnw::elementsearchmod::findelement3d(p.xyz(1, 1), p.xyz(1, 2), p.xyz(1, 3));
        p.face.allocate(1), p.face(1) = 0;
        p.status.allocate(1), p.status(1) = tp::status_moving;
    }
    const auto t0 = clock_type::now();
#pragma omp parallel num_threads(threads)
    {
        std::vector<tp::particle> mine = proto;
        tnw::TraceResult r;
        const int share = calls / omp_get_num_threads();
        for (int i = 0; i < share; ++i) tnw::traceinelement(mine[i % mine.size()], 1e30, r);
    }
    return seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int np = argc > 3 ? std::atoi(argv[3]) : 10000;
    const double c = std::cos(std::numbers::pi / 6.0), s = std::sin(std::numbers::pi / 6.0);
    tnw::testing::makebox(false, n, n, n, 1.0, 1.0, 1.0, {0.1 * c, 0.1 * s, 0.01}, 0.25f);
    tnw::testing::settracing(100000, 1e30, 10);
    vd::numthread = argc > 4 ? std::atoi(argv[4]) : 8;
    for (int k = 1; k <= vd::nn; ++k)
        if (vd::x(k) >= n || vd::y(k) >= n || vd::z(k) >= n) tp::tr.sink(k) = true, tp::tr.sinkbc(k) = 1;
    vd::steady_state = false, vd::cur_time = 0.0, vd::delta = 1e30;
    tp::tracelogging = false;
    std::srand(7);
    for (int i = 0; i < np; ++i) {
        const double x = 0.5 + (n - 1.0) * std::rand() / RAND_MAX,
                     y = 0.5 + (n - 1.0) * std::rand() / RAND_MAX,
                     z = 0.5 + (n - 1.0) * std::rand() / RAND_MAX;
        g_starts.push_back({x, y, z});
        g_elements.push_back(tnw::elementsearchmod::findelement3d(x, y, z));
    }
    // Result files of 10 output times in a scratch folder.
    const auto dir = std::filesystem::temp_directory_path() / "bench_particle_trace";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    vd::prefix = "b.";
    tp::tr.nparticles = np, tp::tr.nwrite = np, tp::tr.writetraces = true;
    tp::tr.noutputtimes = 10;
    tp::tr.outputtimes.allocate(10);
    std::printf("box %d^3, %d particles, run threads %d; load average before: %.2f\n", n, np, vd::numthread,
                bench_box::load_average());
    std::printf("%6s %12s %12s %12s %12s %12s\n", "round", "pass 1 (s)", "pass 4 (s)", "elem 1 (s)",
                "elem 4 (s)", "files (s)");
    double best[4] = {1e30, 1e30, 1e30, 1e30}, files = 1e30, first = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const double p1 = pass(1), p4 = pass(4);
        const double e1 = element_reference(1, 400000, n), e4 = element_reference(4, 400000, n);
        // The paths of the last pass, written at 10 output times spread over its time span.
        double tmax = 0.0;
        for (int i = 1; i <= np; ++i) tmax = std::max(tmax, tp::ptc(i).time(tp::ptc(i).npoints));
        for (int k = 1; k <= 10; ++k) tp::tr.outputtimes(k) = tmax * k / 10.0;
        vd::steady_state = true;
        tp::tr.outputindex = 1;
        const auto t0 = clock_type::now();
        tnw::writeparticletrace();
        const double f = seconds(t0);
        vd::steady_state = false;
        std::printf("%6d %12.4f %12.4f %12.4f %12.4f %12.4f\n", round + 1, p1, p4, e1, e4, f);
        best[0] = std::min(best[0], p1), best[1] = std::min(best[1], p4);
        best[2] = std::min(best[2], e1), best[3] = std::min(best[3], e4);
        files = std::min(files, f);
        if (round == 0) first = f;
    }
    const double pass_eff = best[0] / (4.0 * best[1]), elem_eff = best[2] / (4.0 * best[3]);
    std::printf("efficiency on 4 threads: pass %.3f, element routine %.3f, ratio %.3f (target >= 0.85)\n",
                pass_eff, elem_eff, pass_eff / elem_eff);
    std::printf("result files %.4f s against a pass of %.4f s (target: not longer)\n", files, best[1]);
    // Later rounds find the files of the round before and take over the memory they free; a run
    // writes its steady step's files once, as the first round does.
    std::printf("result files of the first round, into an empty folder: %.4f s\n", first);
    std::printf("load average after: %.2f\n", bench_box::load_average());
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
