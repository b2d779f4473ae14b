// Transport equations of fracture and overland elements (control volumes, upstream weighting,
// unsaturated flow) beside the flow element in its linear form (the conductance matrix, no
// Newton terms) on the same elements: one wet sloping overland quadrilateral with rills and
// obstructions and one unsaturated fracture triangle with the pseudo-soil relation.
//
// Run:  bench_transport_element_2d
//
// Each benchmark reports elements per second and heap allocations per call (counted by the global
// allocation operators of this program). The four run in alternating rounds; after the runs a
// table gives, over the rounds, the minimum and median of
//   time(transport overland element) / time(flow overland element, linear form)   target <= 2
//   time(transport fracture element) / time(flow fracture element, linear form)   target <= 2
#include <cstdio>

#include "element_2d_models.h"
#include "rounds.h"
#include "velmora/flow/element_2d_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/element_2d_trans_fixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Element2d;
using tnw::testing::Transport2d;

// Transport switches and element properties shared by both elements: control volumes, upstream
// weighting, dispersion, retardation and decay, twc 1/2.
void transport_switches() {
    vd::cvolume = vd::upstrvel = true;
    vd::twc = 0.5;
    vd::delta = 10.0;
    vd::diffrac(1) = 1e-9;
    vd::alfrac(1) = vd::alolf(1) = 0.5;
    vd::atfrac(1) = vd::atolf(1) = 0.05;
    vd::vflong(1) = vd::volong(1) = 1e-3;
    vd::vflat(1) = vd::volat(1) = 2e-4;
    vd::rfrac(1, 1) = vd::rolf(1, 1) = 1.5;
    vd::clambda_f(1, 1) = vd::clambda_o(1, 1) = 1e-4;
    for (int k = 1; k <= vd::nn; ++k) {
        vd::cnew(k) = 1.0 + 0.1 * k;
        vd::cold(k) = 1.0 + 0.05 * k;
    }
}

void overland_model() {
    tnw::testing::transport2d_model(bench_models::overland_nodes);
    bench_models::overland_state();
    transport_switches();
}

void fracture_model() {
    tnw::testing::transport2d_model(bench_models::fracture_nodes);
    bench_models::fracture_state();
    vd::satfrac(1) = 0.8;
    transport_switches();
}

// The flow element's linear form: the balance-pass conductance matrix (no Newton Jacobian), kept
// from returning early.
void flow_linear(Element2d& el) {
    vd::do_mass_balance = vd::hydrograph = true;
    el.run();
    vd::do_mass_balance = vd::hydrograph = false;
}

void overland_transport(benchmark::State& state) {
    overland_model();
    Transport2d el{1, 2, 3, 4};
    bench_rounds::measure(state, 1, [&] {
        el.run();
        benchmark::DoNotOptimize(el.a);
    });
}

void overland_flow(benchmark::State& state) {
    overland_model();
    Element2d el{1, 2, 3, 4};
    bench_rounds::measure(state, 1, [&] {
        flow_linear(el);
        benchmark::DoNotOptimize(el.A);
    });
}

void fracture_transport(benchmark::State& state) {
    fracture_model();
    Transport2d el{1, 2, 3};
    bench_rounds::measure(state, 1, [&] {
        el.run();
        benchmark::DoNotOptimize(el.a);
    });
}

void fracture_flow(benchmark::State& state) {
    fracture_model();
    Element2d el{1, 2, 3};
    bench_rounds::measure(state, 1, [&] {
        flow_linear(el);
        benchmark::DoNotOptimize(el.A);
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("overland_quadrilateral_transport", overland_transport);
        benchmark::RegisterBenchmark("overland_quadrilateral_flow_linear", overland_flow);
        benchmark::RegisterBenchmark("fracture_triangle_transport", fracture_transport);
        benchmark::RegisterBenchmark("fracture_triangle_flow_linear", fracture_flow);
    }
    benchmark::Initialize(&argc, argv);
    bench_rounds::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios over %zu rounds\n",
                bench_rounds::per_call["overland_quadrilateral_transport"].size());
    bench_rounds::ratio_verdict("overland transport element / flow element (linear)",
                                "overland_quadrilateral_transport", "overland_quadrilateral_flow_linear",
                                2.0);
    bench_rounds::ratio_verdict("fracture transport element / flow element (linear)",
                                "fracture_triangle_transport", "fracture_triangle_flow_linear", 2.0);
    benchmark::Shutdown();
    return 0;
}
