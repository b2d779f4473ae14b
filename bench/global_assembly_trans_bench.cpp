// The threaded 3-D transport assembly pass (global_assembly_trans) of one solute over a block mesh
// of n x n x n cells, control volumes in an unsaturated model, on 1 and 8 threads in alternating
// rounds, beside the transport element routine alone on cached data.
//
// Run:  bench_global_assembly_trans [n] [rounds]      (default n = 100: 10^6 cells; rounds = 3)
//
// The element alone: every thread calls the element a quarter as often as its block of the pass
// holds elements, all over the same window of 2000 elements in the middle of the mesh, whose data
// stay in the core's caches, with nothing scattered. Its efficiency t1 / (8 t8) is what the machine
// gives at that moment; the pass's efficiency over it is the part the pass itself loses (target
// at least 0.85). Heap allocations are counted inside the passes after the first (target 0). The
// load average is printed before and after. As in a run, the elements read the nodal relative
// permeabilities that the saturation pass kept.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "block_box.h"
#include "counting_new.h"
#include "element_reference.h"
#include "transport_solute.h"
#include "velmora/balance/saturations.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_element_trans.h"
#include "velmora/transport/global_assembly_trans.h"

using bench::g_allocations;

namespace {

namespace vd = tnw::vr_data;

// A sorbing, decaying, dispersing solute over the box, unsaturated throughout: control volumes with
// central pair weights, a time weighting of 1/2, a velocity and saturation in every element.
void solute_over_the_box() {
    bench_solute::sorbing_decaying_solute();
    vd::cvolume = true;
    vd::saturated = false;
    for (int e = 1; e <= vd::ne; ++e) {
        vd::vx(e) = 0.02 + 1e-4 * (e % 7);
        vd::vy(e) = -0.01;
        vd::vz(e) = 0.005 - 1e-4 * (e % 5);
        vd::satpm(e) = 0.7 + 0.01 * (e % 3);
        vd::satpm_old(e) = vd::satpm(e) + 0.02;
    }
    // Unsaturated throughout.
    vd::hold.allocate(vd::nunk);
    for (int i = 1; i <= vd::nn; ++i) {
        vd::hnew(i) = -1.0 - 0.01 * ((i * 7919) % 13);
        vd::hold(i) = vd::hnew(i) + 0.02;
        vd::cnew(i) = 1.0 + 1e-3 * ((i * 7919) % 101);
        vd::cold(i) = vd::cnew(i) - 1e-4 * (i % 11);
    }
    // The saturation pass of the flow state, which keeps the elements' nodal relative
    // permeabilities; the element saturations stay those set above.
    vd::processing_3d = 1;
    const std::vector<double> sat(vd::satpm.begin(), vd::satpm.end());
    tnw::compute_sat();
    std::copy(sat.begin(), sat.end(), vd::satpm.begin());
    for (auto* a : {&vd::peccnt, &vd::pecelem, &vd::courcnt, &vd::courelem}) {
        a->allocate(3, 1);
        a->fill(0);
    }
    for (auto* a : {&vd::pecmax, &vd::courmax}) {
        a->allocate(3, 1);
        a->fill(0.0);
    }
    vd::processing_3d = 1;
    vd::do_mass_balance = false;
    vd::first_timestep = false;
}

// The transport element routine of the pass.
struct TransportElement {
    tnw::IVec8 partner;
    tnw::Mat8 a;
    tnw::Mat8x2 x, xa;
    tnw::Vec8 b, g, xd;
    double sc = 0.0, pe[3] = {}, cr[3] = {};
    vd::transportelemparams rec;
    void operator()(int j, const tnw::IVec8& node, const tnw::IVec8& unk) {
        tnw::assembly_element_trans(1, j, 8, unk, a, b, sc, pe, cr, g, j, node, partner, x, xa, xd, 1.0, rec);
    }
};

// Seconds of the transport element alone over the pass's split on the given thread count.
double element_reference(int threads) {
    return bench::element_window<TransportElement>(threads);
}

double pass(int threads) {
    vd::numthread = threads;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    const auto t0 = std::chrono::steady_clock::now();
    tnw::global_assembly_trans(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    bench_box::variably_saturated_box(n, n);
    vd::numthread = 1;
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
    tnw::global_assembly_3d();  // builds the table of matrix positions that the transport pass reads
    solute_over_the_box();
    std::printf("global_assembly_trans: %d x %d x %d blocks = %d elements, %d unknowns, %d matrix entries\n",
                n, n, n, vd::ne, vd::nunk, vd::nja);
    pass(1);  // first pass
    const int threads[2] = {1, 8};
    std::vector<double> times[2], reference[2];
    long allocations = 0;
    std::printf("load average before: %.2f\n", bench_box::load_average());
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < 2; ++t) {
            const long a0 = g_allocations.load();
            const double seconds = pass(threads[t]);
            allocations += g_allocations.load() - a0;
            times[t].push_back(seconds);
        }
        for (int t = 0; t < 2; ++t) reference[t].push_back(element_reference(threads[t]));
    }
    std::printf("load average after:  %.2f\n", bench_box::load_average());
    std::printf(
        "threads   min (s)   median (s)   ns/element   efficiency t1/(T tT)   element alone: min (s)   "
        "efficiency\n");
    const double t1 = minimum(times[0]), r1 = minimum(reference[0]);
    double eff = 0.0, reff = 0.0;
    for (int t = 0; t < 2; ++t) {
        const double mn = minimum(times[t]), rmn = minimum(reference[t]);
        eff = t1 / (threads[t] * mn);
        reff = r1 / (threads[t] * rmn);
        std::printf("%7d %9.4f %12.4f %12.1f %19.1f %% %24.4f %10.1f %%\n", threads[t], mn, median(times[t]),
                    1e9 * mn / vd::ne, 100.0 * eff, rmn, 100.0 * reff);
    }
    std::printf(
        "8 threads: pass efficiency %.1f %%, element alone %.1f %%, ratio %.2f (target >= 0.85: %s)\n",
        100.0 * eff, 100.0 * reff, eff / reff, eff / reff >= 0.85 ? "met" : "missed");
    std::printf("heap allocations inside the passes after the first: %ld (target 0)\n", allocations);
    return 0;
}
