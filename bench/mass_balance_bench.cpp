// The fluid balance of a converged step against one Newton assembly of the same state, and the
// zoned balance by the number of zones, on a variably saturated block box with a dual-node
// overland domain over its top: written by the test model writer and set up as a run sets it up,
// so that both the assembly and the balance run the porous-medium and the overland passes and the
// box's two conditions (rain on the surface, a head at the bottom).
//
// Run:  bench_mass_balance [rounds]            (100 x 100 x 10 = 10^5 cells, then 100 x 100 x 100 =
//                                              10^6 cells; rounds 3)
//       bench_mass_balance n layers [rounds]  (one box of n x n x layers cells)
//
// Reports per box the minimum and median over the rounds of
//   one Newton assembly (set_matrix_flow)  on 1 and 8 threads,
//   mass_balance_flow                      on 1 and 8 threads,
//   the zoned balance passes (porous medium and overland) with 1 and with 16 zones (4 x 4 tiles of
//   the surface), 1 thread,
// and the ratios of the same round, mass_balance_flow / assembly (target <= 1.5 on each thread
// count) and zoned with 16 zones / zoned with 1 zone (target <= 2: each element is assembled once
// and its terms sorted to its zones), each with its verdict from the median. The rounds alternate
// the runs, so that a change of the machine's load touches each alike; the load average is printed
// before and after.
//
// Then the flow solution interpreter's extraction (get_model_fluxes_tnw) on the same state: its
// first pass (8 threads, after the model details and their packing, as the interpreter takes
// them), then rounds alternating 1 and 8 threads with the
// flow element routine alone on cached data (see element_reference.h) and mass_balance_flow on the
// same thread count. Targets: the extraction's 8-thread efficiency at least 0.85 of the element's
// (each round's efficiencies over the same round's, the median of the rounds),
// a later pass at most twice mass_balance_flow, the first at most 3 times a later one, and 0 heap
// allocations in the passes after the first. Last, a hash of what the extraction wrote (every
// domain's neighbour, exchange and boundary fluxes and storages) after a pass on 1, 3 and 8
// threads, to compare two builds bit for bit.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "case_box.h"
#include "counting_new.h"
#include "element_reference.h"
#include "support/bcwriter.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/balance/zoned_balance.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

constexpr int kTiles = 4;  // 4 x 4 zones

// The table of a box, written by the child that measures it (its standard output holds the run's
// screen messages).
std::FILE* table = nullptr;

using bench_case::load_average;

// Zone of surface element k of an n x n surface: one of kTiles x kTiles tiles.
int tile_of(int k, int n) {
    const int i = (k - 1) % n, j = (k - 1) / n;
    return 1 + (i * kTiles / n) + kTiles * (j * kTiles / n);
}

// Every overland zone a copy of zone 1, friction constant in time, none overridden.
void identical_overland_zones(int zones) {
    auto widen = [zones](auto& a) {
        const auto first = a(1);
        a.allocate(zones);
        a.fill(first);
    };
    for (auto* a : {&vd::xfrictn, &vd::yfrictn, &vd::obstsh, &vd::olf_couple_length,
                    &vd::olf_couple_dispersivity, &vd::heat_couple_length, &vd::albedo_dry, &vd::albedo_sat})
        widen(*a);
    for (auto* a : {&vd::is_manning_t, &vd::interp_manning_t}) {
        a->allocate(zones);
        a->fill(0);
    }
    vd::ntime_manning.allocate(zones);
    vd::ntime_manning.fill(0);
    vd::ntime_manning_max = 0;
    vd::ton_manning_t.allocate(zones, 0);
    vd::manning_t.allocate(zones, 0);
    vd::timefrictionscaleinterp = false;
    vd::timefrictionscale.allocate(zones);
    const double t[2] = {0.0, 1.0}, v[2] = {1.0, 1.0};
    for (int z = 1; z <= zones; ++z) vd::timefrictionscale(z).init2(2, t, v);
    vd::total_tvfriction = 0;
    vd::tvfriction.deallocate();
    vd::nzones_oprop = zones;
}

// The n x n x layers box of unit blocks, one van Genuchten soil, a water table half-way up with
// heads scattered by a centimetre or so, surface water of up to 12 mm over the ground, the surface
// in 4 x 4 zones of the same properties; rain on every top face and the water table's head held
// at the bottom.
ts::CaseModel box(int n, int layers) {
    bench_case::unsaturated_box(n, layers, true);
    identical_overland_zones(kTiles * kTiles);
    for (int k = 1; k <= vd::nolfe; ++k) vd::iolf_id_elem(k) = tile_of(k, n);
    const double table = 0.5 * layers;
    for (int i = 1; i <= vd::nn; ++i) vd::hold(i) = table + 0.01 * ((i * 7919) % 13);
    for (int i = 1; i <= vd::nnolf; ++i)
        vd::hold(vd::nn + i) = vd::z(vd::link_olf2pm(i)) + 0.001 * ((i * 104729) % 13);
    std::vector<std::pair<int, int>> top;
    for (int e = vd::ne - vd::ne2d + 1; e <= vd::ne; ++e) top.push_back({e, 2});
    ts::writefaceset("a", "land", top);
    std::vector<int> bottom;
    for (int i = 1; i <= (n + 1) * (n + 1); ++i) bottom.push_back(i);
    ts::BcCondition rain = ts::held_condition("rain", 12, "land", 1.0e-3);
    rain.domain = 4;
    ts::CaseModel m;
    m.nodesets = {{"bottom", bottom}};
    m.conditions = {rain, ts::held_condition("table", 1, "bottom", table)};
    return m;
}

// The surface as one zone (every element in zone 1) or as its 4 x 4 tiles, with the zoned
// balance's arrays sized to the zones.
void set_zones(int n, int zones) {
    for (int k = 1; k <= vd::nolfe; ++k) vd::iolf_id_elem(k) = zones == 1 ? 1 : tile_of(k, n);
    vd::nzones_oprop = zones;
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos,
                    &vd::zoned_mbal_hflux_neg, &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg}) {
        a->allocate(zones, vd::nz);
        a->fill(0.0);
    }
    vd::zoned_mbal_precip.allocate(zones);
    vd::zoned_mbal_precip.fill(0.0);
}

using bench_case::seconds;
using bench_case::stat;
using bench_case::Stat;

// A hash (64-bit FNV-1a over the bits) of every domain's neighbour, exchange and boundary fluxes
// and storages.
std::uint64_t results_hash(tnw::interface_flow_model_mod::model_components& model) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const double* p, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            std::uint64_t b;
            std::memcpy(&b, p + i, sizeof b);
            for (int k = 0; k < 8; ++k) h = (h ^ ((b >> (8 * k)) & 0xff)) * 1099511628211ull;
        }
    };
    for (int i = 1; i <= model.numdomains; ++i) {
        auto& d = model.domains(i);
        for (int u = 1; u <= d.getnumnodes(); ++u) {
            const int g = d.getunknown(u);
            for (int j = 1; j <= d.getnumneighbors(g); ++j) {
                const double q = d.getneighborflux(g, j);
                mix(&q, 1);
            }
            for (int j = 1; j <= d.getnumexchconnections(g); ++j) {
                const double q = d.getexchflux(g, j);
                mix(&q, 1);
            }
            const double s[2] = {d.getstorageold(g), d.getstoragenew(g)};
            mix(s, 2);
        }
        mix(d.storagechange.data(), d.storagechange.size());
        mix(d.bcflux.data(), d.bcflux.size());
    }
    return h;
}

// The interpreter's extraction on the state the balance timed (see the head of the file).
void interpreter(int rounds, const std::function<void()>& balance) {
    auto& model = tnw::interface_flow_model_mod::model;
    vd::numthread = 8;
    tnw::tnw_routines::get_model_details_tnw(model);
    model.shrinktofit();
    tnw::tnw_routines::set_model_time_tnw(model);
    auto extraction = [&model] { tnw::tnw_routines::get_model_fluxes_tnw(model); };
    std::fprintf(table, "\ninterpreter, load average before: %.2f\n", load_average());
    const double first = seconds(extraction);
    const int threads[] = {1, 8};
    std::vector<double> t_ext[2], t_ref[2], t_bal[2];
    long allocations = 0;
    for (int round = 0; round < rounds; ++round)
        for (int t = 0; t < 2; ++t) {
            vd::numthread = threads[t];
            const long a0 = bench::g_allocations.load();
            const double s = seconds(extraction);
            allocations += bench::g_allocations.load() - a0;
            t_ext[t].push_back(s);
            t_ref[t].push_back(bench::element_reference(threads[t]));
            t_bal[t].push_back(seconds(balance));
        }
    std::fprintf(table, "interpreter, load average after:  %.2f\n", load_average());
    std::fprintf(table, "%-38s %10s %10s\n", "run", "min (s)", "median (s)");
    for (int t = 0; t < 2; ++t) {
        const Stat e = stat(t_ext[t]), r = stat(t_ref[t]), b = stat(t_bal[t]);
        std::fprintf(table, "%-38s %10.4f %10.4f\n",
                     ("get_model_fluxes_tnw, " + std::to_string(threads[t]) + " threads").c_str(), e.min,
                     e.median);
        std::fprintf(table, "%-38s %10.4f %10.4f\n",
                     ("  element alone, " + std::to_string(threads[t]) + " threads").c_str(), r.min,
                     r.median);
        std::fprintf(table, "%-38s %10.4f %10.4f\n",
                     ("  mass_balance_flow, " + std::to_string(threads[t]) + " threads").c_str(), b.min,
                     b.median);
        std::vector<double> q;
        for (std::size_t i = 0; i < t_ext[t].size(); ++i) q.push_back(t_ext[t][i] / t_bal[t][i]);
        const Stat qs = stat(q);
        std::fprintf(table, "  ratio extraction / balance: min %.2f, median %.2f (target <= 2: %s)\n", qs.min,
                     qs.median, qs.median <= 2.0 ? "met" : "missed");
    }
    // The efficiencies and their ratio of each round (as the assembly bench takes them), the
    // verdict from the median over the rounds: the processors' speed moves from round to round on
    // a shared machine, and a ratio of minimums taken in different rounds follows it.
    std::vector<double> eff, reff, ratio;
    for (std::size_t i = 0; i < t_ext[0].size(); ++i) {
        eff.push_back(t_ext[0][i] / (8.0 * t_ext[1][i]));
        reff.push_back(t_ref[0][i] / (8.0 * t_ref[1][i]));
        ratio.push_back(eff.back() / reff.back());
    }
    const Stat rs = stat(ratio);
    std::fprintf(table,
                 "8 threads: extraction efficiency %.1f %%, element alone %.1f %% (medians of the rounds), "
                 "ratio min %.2f, "
                 "median %.2f (target >= 0.85: %s)\n",
                 100.0 * stat(eff).median, 100.0 * stat(reff).median, rs.min, rs.median,
                 rs.median >= 0.85 ? "met" : "missed");
    const double later = stat(t_ext[1]).median;
    std::fprintf(table, "first pass %.4f s, %.2f times a later one (target <= 3: %s)\n", first, first / later,
                 first / later <= 3.0 ? "met" : "missed");
    std::fprintf(table, "heap allocations in the passes after the first: %ld (target 0)\n", allocations);
    std::fprintf(table, "hash of the fluxes and storages:");
    for (int t : {1, 3, 8}) {
        vd::numthread = t;
        extraction();
        std::fprintf(table, " %d threads %016llx", t, static_cast<unsigned long long>(results_hash(model)));
    }
    std::fprintf(table, "\n");
}

// Sets up the written box in the working folder as a run does, takes it to the start of its first
// step and times the runs; prints the table.
void measure(int n, int layers, int rounds) {
    table = bench_case::start_first_step();
    if (!table) return;
    vd::first_nliter = true;
    // A state of the step away from its start, as a converged one is: the ground water 2 cm lower,
    // the surface water 1 mm higher.
    for (int u = 1; u <= vd::nn; ++u) vd::hnew(u) -= 0.02;
    for (int u = vd::olf_s; u <= vd::olf_e; ++u) vd::hnew(u) += 0.001;
    std::fprintf(table,
                 "mass_balance_flow: %d x %d x %d blocks = %d elements, %d overland elements, %d unknowns "
                 "(%d overland)\n",
                 n, n, layers, vd::ne, vd::nolfe, vd::nunk, vd::nnolf);
    std::fprintf(table, "load average before: %.2f\n", load_average());

    auto assembly = [] { tnw::set_matrix_flow(); };
    auto balance = [] {
        tnw::mass_balance_flow();
        vd::do_mass_balance = false;
    };
    auto zoned = [] {
        vd::do_mass_balance = true;
        vd::processing_3d = 1;
        tnw::global_assembly_3d_zoned_mbal(0);
        vd::processing_2d = 4;
        tnw::global_assembly_2d_zoned_mbal(0);
        vd::do_mass_balance = false;
    };
    vd::numthread = 1;
    assembly();  // builds the tables of matrix positions
    const int threads[] = {1, 8};
    std::vector<double> t_asm[2], t_bal[2], t_zone1, t_zone16;
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < 2; ++t) {
            vd::numthread = threads[t];
            t_asm[t].push_back(seconds(assembly));
            t_bal[t].push_back(seconds(balance));
        }
        vd::numthread = 1;
        set_zones(n, 1);
        t_zone1.push_back(seconds(zoned));
        set_zones(n, kTiles * kTiles);
        t_zone16.push_back(seconds(zoned));
    }
    std::fprintf(table, "load average after:  %.2f\n", load_average());
    // What the balance of the timed state found: both domains' storage and the exchange between them.
    std::fprintf(
        table,
        "balance: storage %.4e (porous medium) %.4e (overland), infiltration %.4e, exfiltration %.4e\n\n",
        vd::totmacc_pm, vd::totmacc_olf, vd::q_infilt, vd::q_exfilt);
    std::fprintf(table, "%-38s %10s %10s %12s\n", "run", "min (s)", "median (s)", "cells/s");
    auto row = [&](const std::string& name, const std::vector<double>& v) {
        const Stat s = stat(v);
        std::fprintf(table, "%-38s %10.4f %10.4f %12.3e\n", name.c_str(), s.min, s.median, vd::ne / s.min);
    };
    // Ratios of the runs of the same round; the verdict from their median.
    auto ratio = [](const char* what, const std::vector<double>& a, const std::vector<double>& b,
                    double target) {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
        const Stat s = stat(r);
        std::fprintf(table, "  ratio %s: min %.2f, median %.2f (target <= %.1f: %s)\n", what, s.min, s.median,
                     target, s.median <= target ? "met" : "missed");
    };
    for (int t = 0; t < 2; ++t) {
        row("Newton assembly, " + std::to_string(threads[t]) + " threads", t_asm[t]);
        row("mass_balance_flow, " + std::to_string(threads[t]) + " threads", t_bal[t]);
        ratio("balance / assembly", t_bal[t], t_asm[t], 1.5);
    }
    row("zoned balance, 1 zone", t_zone1);
    row("zoned balance, 16 zones", t_zone16);
    ratio("16 zones / 1 zone", t_zone16, t_zone1, 2.0);
    interpreter(rounds, balance);
    std::fclose(table);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_case::main_of_boxes(argc, argv, box, measure);
}
