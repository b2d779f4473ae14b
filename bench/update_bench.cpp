// The per-step update on about 10^6 elements with permafrost, soil frost, time-dependent zones
// and impedance reduction each on a tenth of them, next to the conductivity reset alone in the
// same run. Target: the whole update takes at most 3 times the reset.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "rounds.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/update/preprocess_all.h"
#include "velmora/update/updatefixture.h"

namespace {

namespace vd = tnw::vr_data;

void build_model() {
    static bool built = false;
    if (built) return;
    built = true;
    tnw::testing::update_mesh(100, 100, 100, 1e-5);
    const int tenth = vd::ne / 10;
    // Permafrost on elements 1, 11, 21, ...; soil frost on 2, 12, ...; zones on 3, 13, ...;
    // impedance on 4, 14, ...: each two intervals or panels.
    tnw::testing::permafrost_list(tenth, 2);
    vd::perm_k = {1e-9, 1e-9, 1e-9};
    vd::perm_k_init.fill(1e-5);
    tnw::testing::soilfrost_list(tenth, 2);
    vd::k_soilfrost.fill(0.5);
    for (auto* a : {&vd::soilfrost_kxx_init, &vd::soilfrost_kyy_init, &vd::soilfrost_kzz_init}) a->fill(1e-5);
    for (int i = 1; i <= tenth; ++i) {
        vd::jperm(i) = 10 * (i - 1) + 1;
        vd::jsoilfrost(i) = 10 * (i - 1) + 2;
        for (int j = 1; j <= 2; ++j) {
            vd::tonperm(i, j) = vd::ton_soilfrost(i, j) = 100.0 * (j - 1);
            vd::toffperm(i, j) = vd::toff_soilfrost(i, j) = 100.0 * j;
            vd::perm_flag(i, j) = j == 1;
        }
    }

    vd::time_dependent_k = true;
    vd::tvk_nzone = 1;
    vd::tvk_npanel = {2};
    vd::tvk_nelem = {tenth};
    vd::tvk_ton.allocate(1, 2);
    vd::tvk_ton(1, 1) = 0.0;
    vd::tvk_ton(1, 2) = 100.0;
    vd::tvk_elist.allocate(1, tenth);
    for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz}) {
        a->allocate(1, 2, tenth);
        a->fill(2e-5);
    }
    vd::tvk_ton_max.allocate(vd::ne);

    vd::k_reduction_by_impedance = true;
    vd::kred_nzone = 1;
    vd::kred_npanel = {1};
    vd::kred_nelem = {tenth};
    vd::kred_ton.allocate(1, 1);
    vd::kred_toff.allocate(1, 1);
    vd::kred_ton(1, 1) = 0.0;
    vd::kred_toff(1, 1) = 1000.0;
    vd::kred_imped = {1.0};
    vd::kred_kmin = {1e-8};
    vd::kred_elist.allocate(1, tenth);
    vd::kred_factor.allocate(1, tenth);
    vd::kred_tupdate = {0.0};
    vd::satpm_old.allocate(vd::ne);
    vd::satpm_old.fill(0.5);
    for (int k = 1; k <= tenth; ++k) {
        vd::tvk_elist(1, k) = 10 * (k - 1) + 3;
        vd::kred_elist(1, k) = 10 * (k - 1) + 4;
    }
}

void setkinitial_alone(benchmark::State& state) {
    build_model();
    bench_rounds::measure(state, vd::ne, [] {
        tnw::setkinitial();
        benchmark::ClobberMemory();
    });
}

void whole_update(benchmark::State& state) {
    build_model();
    double t = 1.0;
    bench_rounds::measure(state, vd::ne, [&] {
        vd::sim_time = t;
        t += 1e-3;
        tnw::preprocess_all();
        benchmark::ClobberMemory();
    });
}

}  // namespace

// Alternated in rounds so that both see the same machine load; the verdict is taken on the median
// over the rounds of the update's time over the reset's.
int main(int argc, char** argv) {
    for (int round = 0; round < 10; ++round) {
        benchmark::RegisterBenchmark("setkinitial", setkinitial_alone)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("preprocess_all", whole_update)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    bench_rounds::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios over %zu rounds\n", bench_rounds::per_call["setkinitial"].size());
    bench_rounds::ratio_verdict("preprocess_all / setkinitial", "preprocess_all", "setkinitial", 3.0);
    benchmark::Shutdown();
    return 0;
}
