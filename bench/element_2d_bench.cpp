// Newton-form fracture and overland elements, side by side with the element's own nonlinear
// functions alone, on one wet sloping overland quadrilateral (upstream weighting, rills and
// obstructions) and one unsaturated fracture triangle (pseudo-soil relation, compressive storage).
//
// Run:  bench_element_2d
//
// Each benchmark reports elements per second and heap allocations per call (counted by the global
// allocation operators of this program). The four run in alternating rounds so that a busy spell
// of the machine falls on all of them; after the runs a table gives, over the rounds, the minimum
// and median of
//   time(overland element) / time(compute_nlterms_olf + weighting_krw_olf)   target <= 2
//   time(fracture element) / time(compute_nlterms_frac + weighting_krw_frac)
#include <cstdio>

#include "element_2d_models.h"
#include "rounds.h"
#include "velmora/flow/element_2d_fixture.h"
#include "velmora/flow/flow2d_fixture.h"
#include "velmora/flow/fracture_properties.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using bench_rounds::ratio_line;

// One element per call.
template <class F>
void measure(benchmark::State& state, const char*, F&& call) {
    bench_rounds::measure(state, 1, call);
}
using tnw::testing::Element2d;

void overland_model() {
    tnw::testing::flow2d_model(bench_models::overland_nodes);
    bench_models::overland_state();
}

void fracture_model() {
    tnw::testing::flow2d_model(bench_models::fracture_nodes);
    bench_models::fracture_state();
}

void overland_element(benchmark::State& state) {
    overland_model();
    Element2d el{1, 2, 3, 4};
    measure(state, "overland", [&] {
        el.run();
        benchmark::DoNotOptimize(el.A);
    });
}

void overland_functions(benchmark::State& state) {
    overland_model();
    tnw::Vec8 D{}, DO{}, DP{}, Z{}, VO{}, V{}, C{}, VP{}, CP{};
    tnw::IMat8 U{};
    tnw::Mat8 W{}, X{};
    for (int k = 1; k <= 4; ++k) {
        D(k) = tnw::comp_min_depth(vd::hnew(k));
        DO(k) = tnw::comp_min_depth(vd::hold(k));
        DP(k) = tnw::comp_min_depth(vd::hnew(k) + vd::epsilon);
        Z(k) = vd::elev(k);
    }
    measure(state, "overland functions", [&] {
        tnw::compute_nlterms_olf(1, 1, D, 4, VO, V, C, DO, DP, VP, CP);
        tnw::weighting_krw_olf(1, D, Z, 4, U, W, C, X);
        benchmark::DoNotOptimize(W);
    });
}

void fracture_element(benchmark::State& state) {
    fracture_model();
    Element2d el{1, 2, 3};
    measure(state, "fracture", [&] {
        el.run();
        benchmark::DoNotOptimize(el.A);
    });
}

void fracture_functions(benchmark::State& state) {
    fracture_model();
    tnw::Vec8 H{}, HO{}, HP{}, Z{}, VO{}, V{}, C{}, VP{}, CP{};
    tnw::IMat8 U{};
    tnw::Mat8 W{};
    for (int k = 1; k <= 3; ++k) {
        H(k) = vd::hnew(k);
        HO(k) = vd::hold(k);
        HP(k) = H(k) + vd::epsilon;
        Z(k) = vd::elev(k);
    }
    measure(state, "fracture functions", [&] {
        tnw::compute_nlterms_frac(1, 1, H, 3, VO, V, C, HO, HP, VP, CP);
        tnw::weighting_krw_frac(H, Z, 3, U, W, C);
        benchmark::DoNotOptimize(W);
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("overland_quadrilateral_element", overland_element);
        benchmark::RegisterBenchmark("overland_nonlinear_functions", overland_functions);
        benchmark::RegisterBenchmark("fracture_triangle_element", fracture_element);
        benchmark::RegisterBenchmark("fracture_nonlinear_functions", fracture_functions);
    }
    benchmark::Initialize(&argc, argv);
    bench_rounds::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios over %zu rounds\n",
                bench_rounds::per_call["overland_quadrilateral_element"].size());
    ratio_line("overland element / its nonlinear functions", "overland_quadrilateral_element",
               "overland_nonlinear_functions", "target <= 2");
    ratio_line("fracture element / its nonlinear functions", "fracture_triangle_element",
               "fracture_nonlinear_functions", "");
    benchmark::Shutdown();
    return 0;
}
