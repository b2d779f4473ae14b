// One mixing-cell step on a box of 100 x 100 x 100 cells with 10 fractions, steady flow downward
// from rain conditions on the top cells to outflow conditions on the bottom ones (every cell
// meets at most 2 conditions), sub-step method 2 with every cell in the class of 4 sub-steps;
// beside it a pass that reads each active cell's neighbour volumes and the neighbours'
// fractions once per sub-step, over the same box in rounds alternating with the step. The step
// runs with 20 and with 40 conditions, each box built once for its rounds.
//
// Run:  bench_mixing_cell
//
// Each benchmark reports cells per second and heap allocations per call. After the runs a table
// gives, over the rounds, the minimum and median of the step's time over the pass's time
// (target: 3, with 20 and with 40 conditions alike).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rounds.h"
#include "support/hmcsetupwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/mixing_cell/hmc_mod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace ifmm = tnw::interface_flow_model_mod;
using bench_rounds::measure;

constexpr int kN = 100, kFrac = 10;
constexpr double kQ = 1.0, kDt = 1.0, kStorage = 0.3;

int cell(int i, int j, int k) {
    return 1 + i + kN * (j + kN * k);
}

// The box with nbc conditions: half of them rain on the top sheet, half outflow at the bottom.
struct Box {
    tnw::testing::TempDir dir;
    tnw::hmc_mod::hydraulicmixingcell h;
    int nbc = 0;
    int substeps = 0;

    explicit Box(int count) : nbc(count) {
        const int n = kN * kN * kN;
        vd::nn = n;
        vd::nunk = n;
        ifmm::model = ifmm::model_components{};
        ifmm::model.initmodel(1);
        auto& d = ifmm::model.domains(1);
        d.init("porous medium", "pm", 1, 1, n, n, 0, nbc);
        ifmm::model.setdomainmapping(1, 1);
        for (int u = 1; u <= n; ++u) d.setunknown(u, u);
        for (int k = 0; k < kN; ++k)
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    int u = cell(i, j, k);
                    if (i > 0) d.setneighbor(u, cell(i - 1, j, k));
                    if (i + 1 < kN) d.setneighbor(u, cell(i + 1, j, k));
                    if (j > 0) d.setneighbor(u, cell(i, j - 1, k));
                    if (j + 1 < kN) d.setneighbor(u, cell(i, j + 1, k));
                    if (k > 0) d.setneighbor(u, cell(i, j, k - 1));
                    if (k + 1 < kN) d.setneighbor(u, cell(i, j, k + 1));
                }
        d.shrinktofit();
        // Water moves down (k falling) by kQ through every cell; the rain conditions that fall are
        // those with a fraction of their own.
        const int half = nbc / 2;
        for (int k = 0; k < kN; ++k)
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    int u = cell(i, j, k);
                    if (k + 1 < kN)
                        d.updateneighborflux(u, cell(i, j, k + 1), kQ);
                    else
                        d.setbcflux(u, 1 + (i + j) % (kFrac - 1), kQ);
                    if (k > 0)
                        d.updateneighborflux(u, cell(i, j, k - 1), -kQ);
                    else
                        d.setbcflux(u, half + 1 + (i + j) % half, -kQ);
                    d.updatestorage(u, kStorage, 0.0, kDt);
                }
        double mn, mx, sum;
        d.updatebalance(mn, mx, sum);
        conditions(nbc);
        ifmm::model.settimecomponents(kDt, kDt);

        tnw::testing::HmcSetup s;
        s.nn = n;
        s.nnodes = n;
        s.nbcs = nbc;
        s.fractions.push_back({"Z1_initial", 1, false});
        for (int f = 2; f <= kFrac; ++f) s.fractions.push_back({"Z1_b" + std::to_string(f - 1), 1, false});
        tnw::testing::HmcSetup::Zone z;
        z.name = "Z1";
        for (int u = 1; u <= n; ++u) z.cells.push_back(u);
        s.zones = {z};
        s.substep_method = 2;
        s.class_limit = 1000;
        s.rel_error_volume = 1e-6;
        tnw::testing::write_hmc_setup("bencho.hmc", tnw::testing::hmc_setup_records(s));
        tnw::newfileunitmod::freeunitall();
        h.initialise_hmc("bench", 0);
    }
    static void conditions(int nbc) {
        tnw::rt::Array<std::string> names(nbc);
        tnw::rt::Array<int> types(nbc), doms(nbc);
        for (int k = 1; k <= nbc; ++k) {
            names(k) = "b" + std::to_string(k);
            types(k) = 11;
            doms(k) = 1;
        }
        ifmm::model.bc.initbc(nbc, names, types, doms);
    }
    void step() {
        vd::cur_time += kDt;  // every call is a new step
        h.hmc_main(2);
        substeps = 0;
        for (int u = 1; u <= h.nnodes; ++u) substeps += h.loop_num_arr(u) + 1;
    }
};

// The reference: each active cell's neighbour volumes and neighbour fractions, read once per
// sub-step of the step just taken.
double reference_pass(const tnw::hmc_mod::hydraulicmixingcell& h) {
    const auto& d = ifmm::model.domains(1);
    double acc = 0.0;
    for (int u = 1; u <= h.nnodes; ++u)
        for (int s = 0; s <= h.loop_num_arr(u); ++s)
            for (int j = 1; j <= d.getnumneighbors(u); ++j) {
                int w = d.getneighbor(u, j);
                double v = h.Vin_adj(u, j);
                for (int l = 1; l <= kFrac; ++l) acc += h.frac(w, l) * v;
            }
    return acc;
}

// One box at a time (the interface model is global): built when a benchmark asks for another
// number of conditions than the box in hand has.
std::unique_ptr<Box> box;
Box& box_with(int nbc) {
    if (!box || box->nbc != nbc) {
        box.reset();
        box = std::make_unique<Box>(nbc);
    }
    return *box;
}

void step(benchmark::State& state, int nbc) {
    Box& b = box_with(nbc);
    measure(state, kN * kN * kN, [&] { b.step(); });
    state.counters["substeps"] = b.substeps;
}
void pass(benchmark::State& state, int nbc) {
    Box& b = box_with(nbc);
    if (b.substeps == 0) b.step();
    measure(state, kN * kN * kN, [&] { benchmark::DoNotOptimize(reference_pass(b.h)); });
}

}  // namespace

int main(int argc, char** argv) {
    // The rounds of each box alternate the step and the pass over the same box, so that both see
    // the same state of the machine.
    const int rounds = 5;
    for (int nbc : {20, 40}) {
        const std::string n = std::to_string(nbc);
        for (int round = 0; round < rounds; ++round) {
            benchmark::RegisterBenchmark(("hmc_main_" + n + "_conditions").c_str(),
                                         [nbc](benchmark::State& s) { step(s, nbc); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
            benchmark::RegisterBenchmark(("neighbour_pass_" + n + "_conditions").c_str(),
                                         [nbc](benchmark::State& s) { pass(s, nbc); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
    }
    benchmark::Initialize(&argc, argv);
    bench_rounds::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    box.reset();
    std::printf("\nRatios over %d rounds (step / neighbour pass over the same box, per cell sub-step)\n",
                rounds);
    bench_rounds::ratio_verdict("hmc_main, 20 conditions", "hmc_main_20_conditions",
                                "neighbour_pass_20_conditions", 3.0);
    bench_rounds::ratio_verdict("hmc_main, 40 conditions", "hmc_main_40_conditions",
                                "neighbour_pass_40_conditions", 3.0);
    benchmark::Shutdown();
    return 0;
}
