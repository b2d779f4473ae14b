// The 3-D transport element (solute; finite elements with the upstream correction, and control
// volumes in an unsaturated model) on one block, prism and tetrahedron, beside the linear
// (saturated) form of the flow element on the same elements.
//
// Run:  bench_transport_element [--benchmark_filter=block]
//
// Counters: elements per second and heap allocations per call. After the runs a table gives the
// microseconds per call of each form and, from rounds that alternate the control-volume element
// and the flow element, the minimum and median of
//   time(transport, control volumes) / time(flow, linear)   target <= 2 for the block
// ("heads ratio": the median of the same with the nodal relative permeabilities formed from the
// heads)
// and the heap allocations per transport call (target 0). The control-volume element reads the
// relative permeabilities at its nodes that the saturation pass kept for the current heads, as in a
// run; "CV heads (us)" times it forming them from the heads instead, and "kr (us)" times that part
// alone (saturation, then relative permeability, one per node).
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
#include "transport_solute.h"
#include "velmora/balance/saturations.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/transport/trans_element_fixture.h"

using bench::g_allocations;

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

enum Kind { kBlock, kPrism, kTet };
const char* kName[3] = {"block", "prism", "tetrahedron"};
enum Form { kFiniteElement, kControlVolume, kFlow, kControlVolumeHeads };
const char* kForm[4] = {"transport FE upstream", "transport CV unsat.", "flow linear",
                        "transport CV unsat. heads"};

// One element of the kind with a van Genuchten zone, flow and a sorbing, decaying solute.
void build(Kind k) {
    const ts::Grid g{1, 1, 1, 1.0, 1.5, 0.8};
    if (k == kBlock) {
        ts::block_grid(g, {}, 0.3f);
    } else if (k == kPrism) {
        ts::prism_grid(g, {}, 0.3f);
    } else {
        const double p[4][3] = {{0, 0, 0}, {1.2, 0.1, 0}, {0.2, 0.9, 0.1}, {0.1, 0.3, 0.8}};
        ts::single_tetrahedron(p);
    }
    ts::element_model();
    bench_solute::sorbing_decaying_solute();
    vd::almax = vd::betmax = vd::gammax = 0.5;
    vd::upstrvel = true;
    vd::vx(1) = vd::vxtet(1) = 0.02;
    vd::vy(1) = vd::vytet(1) = -0.01;
    vd::vz(1) = vd::vztet(1) = 0.005;
    for (int i = 1; i <= vd::nn; ++i) {
        vd::hnew(i) = -0.33 - 0.137 * i;
        vd::hold(i) = vd::hnew(i) + 0.08;
        vd::cnew(i) = 1.0 + 0.1 * i;
        vd::cold(i) = 1.0 + 0.09 * i;
    }
    // The saturation pass of the flow state keeps the nodal relative permeabilities.
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    vd::saturated = false;
    vd::cvolume = true;
    vd::processing_3d = 1;
    tnw::compute_sat();
    vd::satpm(1) = 0.7;
    vd::satpm_old(1) = 0.75;
}

void set_form(Form f) {
    vd::cvolume = f == kControlVolume || f == kControlVolumeHeads;
    vd::saturated = f == kFlow;
    tnw::krw_elem_nod_current = f != kControlVolumeHeads;
}

struct Timing {
    double seconds = 0;
    long allocations = 0;
};

double load_average() {
    double a = 0.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &a) != 1) a = 0.0;
        std::fclose(f);
    }
    return a;
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Timing time_form(Form f, long calls) {
    set_form(f);
    const long a0 = g_allocations.load();
    const double t0 = thread_seconds();
    if (f == kFlow) {
        ts::ElementCall c = ts::element_nodes(1);
        for (long k = 0; k < calls; ++k) {
            tnw::assembly_element_3d(1, c.unk, c.a, c.b, c.storage, c.volume, c.vdt, c.diag, c.dualc, c.dualq,
                                     c.dual, c.dualdq, c.nodes, c.wallc, c.wallq, c.walldq);
            benchmark::DoNotOptimize(c.a.v[0]);
            benchmark::ClobberMemory();
        }
    } else {
        ts::TransCall c = ts::trans_nodes(1);
        for (long k = 0; k < calls; ++k) {
            tnw::assembly_element_trans(1, 1, c.n, c.unk, c.a, c.b, c.sc, c.pe, c.cr, c.g, c.e, c.nodes,
                                        c.dual, c.x, c.xa, c.xd, 1.0, c.rec);
            benchmark::DoNotOptimize(c.a.v[0]);
            benchmark::ClobberMemory();
        }
    }
    return {thread_seconds() - t0, g_allocations.load() - a0};
}

// The nodal relative permeabilities of the element's heads, `calls` times.
double time_kr(long calls) {
    const ts::TransCall c = ts::trans_nodes(1);
    double h[8] = {};
    for (int i = 1; i <= c.n; ++i) h[i - 1] = vd::hnew(c.unk(i));
    const double t0 = thread_seconds();
    for (long k = 0; k < calls; ++k) {
        for (int i = 0; i < c.n; ++i) {
            double kr = tnw::kr_from_sw(1, tnw::sw_from_pw(1, h[i]));
            benchmark::DoNotOptimize(kr);
        }
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(h[0]);
    }
    return thread_seconds() - t0;
}

void BM_Element(benchmark::State& st, Kind k, Form f) {
    build(k);
    long calls = 0, allocs = 0;
    for (auto _ : st) {
        allocs += time_form(f, 1).allocations;
        ++calls;
    }
    st.counters["elements/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    st.counters["allocs/call"] = static_cast<double>(allocs) / static_cast<double>(calls);
}

void print_table() {
    std::printf("\n%-12s %12s %12s %14s %12s %12s %12s %12s %12s %12s\n", "element", "FE (us)", "CV (us)",
                "CV heads (us)", "flow (us)", "kr (us)", "ratio min", "ratio median", "allocs/call",
                "heads ratio");
    for (Kind k : {kBlock, kPrism, kTet}) {
        build(k);
        const long calls = 20000;
        std::vector<double> ratios, heads;
        double best[4] = {1e30, 1e30, 1e30, 1e30}, best_kr = 1e30;
        long allocs = 0;
        time_form(kControlVolume, calls / 10);  // warm up
        for (int round = 0; round < 15; ++round) {
            Timing t[4];
            for (Form f : {kFiniteElement, kControlVolume, kFlow, kControlVolumeHeads}) {
                t[f] = time_form(f, calls);
                best[f] = std::min(best[f], t[f].seconds);
            }
            ratios.push_back(t[kControlVolume].seconds / t[kFlow].seconds);
            heads.push_back(t[kControlVolumeHeads].seconds / t[kFlow].seconds);
            best_kr = std::min(best_kr, time_kr(calls));
            allocs += t[kFiniteElement].allocations + t[kControlVolume].allocations;
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(heads.begin(), heads.end());
        std::printf("%-12s %12.3f %12.3f %14.3f %12.3f %12.3f %12.3f %12.3f %12.3f %12.3f\n", kName[k],
                    1e6 * best[0] / calls, 1e6 * best[1] / calls, 1e6 * best[3] / calls,
                    1e6 * best[2] / calls, 1e6 * best_kr / calls, ratios.front(), ratios[ratios.size() / 2],
                    static_cast<double>(allocs) / (30.0 * calls), heads[heads.size() / 2]);
    }
    std::printf("target: control-volume block ratio <= 2, 0 allocations per transport call\n");
    std::printf("load average: %.2f\n", load_average());
}

}  // namespace

int main(int argc, char** argv) {
    for (Kind k : {kBlock, kPrism, kTet})
        for (Form f : {kFiniteElement, kControlVolume, kFlow, kControlVolumeHeads})
            benchmark::RegisterBenchmark((std::string(kForm[f]) + "/" + kName[k]).c_str(), BM_Element, k, f);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
