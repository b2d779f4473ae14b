// The water-age update of one step on a 100 x 100 x 100 box of 10^6 unknowns (six neighbours each,
// a steady flow along x, two sub-steps per unknown) with 20 and with 40 boundary conditions, each
// unknown meeting two of them, beside a pass that reads every neighbour flux of the box once.
//
// Run:  bench_water_age
//
// Each benchmark reports unknown sub-steps (or, for the reference pass, unknowns) per second and
// heap allocations per call. They run in alternating rounds; after the runs a table gives, over
// the rounds, the minimum and median of the time per unknown sub-step over the reference pass's
// time per unknown (target 3), for both condition counts, and of the 40-condition time over the
// 20-condition time (target: unchanged).
#include <cstdio>

#include "rounds.h"
#include "support/interfacemodel.h"
#include "support/wateragestate.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

namespace vd = tnw::vr_data;
namespace wa = tnw::trackwateragemod;
namespace ifm = tnw::interface_flow_model_mod;
using bench_rounds::measure;

constexpr int nx = 100;
constexpr int nunk = nx * nx * nx;

int node(int i, int j, int k) {
    return 1 + i + nx * (j + nx * k);
}

// The box with nbc conditions: condition c takes 10^-3 in at the nodes of the y-rows j with
// j % nbc = c - 1 and the next condition takes it out again. Flow 0.4 along x into every node
// from its upstream neighbour, storage 1: ratio 0.4, with coefficient 4 two sub-steps.
void box(int nbc) {
    tnw::testing::InterfaceModel m(nunk, nbc, 1.0, 1.0);
    std::vector<int> all(nunk);
    for (int u = 1; u <= nunk; ++u) all[static_cast<std::size_t>(u - 1)] = u;
    m.domain(1, all);
    m.storageall(1.0);
    for (int k = 0; k < nx; ++k)
        for (int j = 0; j < nx; ++j)
            for (int i = 0; i < nx; ++i) {
                const int u = node(i, j, k);
                if (i > 0) m.neighbor(u, node(i - 1, j, k), 0.4);
                if (j > 0) m.neighbor(u, node(i, j - 1, k), 0.0);
                if (k > 0) m.neighbor(u, node(i, j, k - 1), 0.0);
                const int c = j % nbc + 1;
                m.bc(u, c, 1e-3).bc(u, c % nbc + 1, -1e-3);
            }
    ifm::model.shrinktofit();
    tnw::testing::wateragestate(nunk, 64, 4.0);
    vd::ilst = 0;
}

// Both boxes are built once; the one a benchmark needs is swapped into the interpreted model.
ifm::model_components boxes[2];
int held = 0;  // condition count of the box in the model, 0 before the first
void ensure(int nbc) {
    if (held == nbc) return;
    if (held == 0) {
        box(40);
        std::swap(ifm::model, boxes[1]);
        box(20);
        held = 20;
    }
    if (held == nbc) return;
    std::swap(ifm::model, boxes[held == 20 ? 0 : 1]);  // put the held box back
    std::swap(ifm::model, boxes[nbc == 20 ? 0 : 1]);
    held = nbc;
}

long substeps() {
    long n = 0;
    for (int u = 1; u <= nunk; ++u) n += wa::nsubt(u);
    return n;
}

void update(benchmark::State& state, int nbc) {
    ensure(nbc);
    vd::cur_time = 0.0;
    wa::agestartset = false;
    wa::trackwateragedriver();
    const long items = substeps();
    measure(state, items, [] {
        vd::cur_time += 1.0;  // a new step every call
        wa::trackwateragedriver();
    });
}
void update20(benchmark::State& state) {
    update(state, 20);
}
void update40(benchmark::State& state) {
    update(state, 40);
}

void neighbourpass(benchmark::State& state) {
    ensure(20);
    const auto& D = ifm::model.domains(1);
    measure(state, nunk, [&D] {
        double acc = 0.0;
        for (int j = 1; j <= nunk; ++j) {
            const int u = D.getunknown(j);
            for (int c = 1; c <= D.getnumneighbors(u); ++c)
                acc += D.getneighborflux(u, c) * D.getneighbor(u, c);
        }
        benchmark::DoNotOptimize(acc);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        benchmark::RegisterBenchmark("trackwateragedriver_20bc", update20)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark("neighbour_flux_pass", neighbourpass)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark("trackwateragedriver_40bc", update40)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    bench_rounds::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Two sub-steps per unknown: time per unknown sub-step over the pass's time per unknown is half
    // the ratio of the call times.
    for (auto name : {"trackwateragedriver_20bc", "trackwateragedriver_40bc"})
        for (double& t : bench_rounds::per_call[name]) t *= 0.5;
    std::printf("\nRatios over %d rounds\n", rounds);
    bench_rounds::ratio_verdict("update per unknown sub-step / pass per unknown, 20 conditions",
                                "trackwateragedriver_20bc", "neighbour_flux_pass", 3.0);
    bench_rounds::ratio_verdict("update per unknown sub-step / pass per unknown, 40 conditions",
                                "trackwateragedriver_40bc", "neighbour_flux_pass", 3.0);
    bench_rounds::ratio_line("40 conditions / 20 conditions", "trackwateragedriver_40bc",
                             "trackwateragedriver_20bc", "target: unchanged");
    benchmark::Shutdown();
    return 0;
}
