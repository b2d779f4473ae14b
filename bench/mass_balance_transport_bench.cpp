// The transport balance of one solute (mass_balance_transport) against one assembly of the same
// species' system (set_matrix_trans) in the same state, on 8 threads, on an unsaturated block box
// written by the test model writer and set up as a run sets it up: control volumes, a held
// concentration at the bottom, a head held at the bottom.
//
// Run:  bench_mass_balance_transport [rounds]            (100 x 100 x 10 = 10^5 cells, then
//                                                        100 x 100 x 100 = 10^6 cells; rounds 3)
//       bench_mass_balance_transport n layers [rounds]  (one box of n x n x layers cells)
//
// Reports per box the minimum and median over the rounds of the assembly, the whole balance, its
// terms alone (the re-assembly in balance mode) and its report and series alone (the result
// series, the warnings and the balance table with its series), and the ratios of the same round:
// balance / assembly (target <= 1.5) and report and series / balance (target < 5 %), each with
// its verdict from the median. The rounds alternate the runs; the load average is printed before
// and after.
//
// Then a species step as the transport driver takes it (boundary values, then assemble_solve_trans:
// assembly, factorisation, solve and what surrounds them), from the same start in every round,
// broken down by the run's own timers into the assembly passes, the ILU, the solve and the rest,
// which adds up to the step (target: the rest at most 5 % of the step); beside it, the part of the
// rest that the matrix set-up (set_matrix_trans) spends beyond its assembly passes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "case_box.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/courant_peclet.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/set_matrix_trans.h"
#include "velmora/transport/transport_bc_values.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

std::FILE* table = nullptr;

using bench_case::load_average;

// The n x n x layers box of unit blocks, one van Genuchten soil, the water table below the box's
// bottom by half a metre (unsaturated throughout), its head held at the bottom; one sorbing,
// decaying, dispersing solute held at 1 at the bottom, control volumes.
ts::CaseModel box(int n, int layers) {
    bench_case::unsaturated_box(n, layers, false);
    for (int i = 1; i <= vd::nn; ++i) vd::hold(i) = -0.5 - vd::z(i) + 0.01 * ((i * 7919) % 13);
    std::vector<int> bottom;
    for (int i = 1; i <= (n + 1) * (n + 1); ++i) bottom.push_back(i);
    ts::Solute s;
    s.al = 0.5, s.at = 0.1, s.diffusion = 1e-4, s.decay = 0.01, s.kd = 0.2;
    ts::add_transport({s}, 0.0, {{bottom, 1, 1.0}}, 0.5);
    vd::cvolume = true;
    return bench_case::held_bottom(n, -0.5);
}

using bench_case::seconds;
using bench_case::stat;
using bench_case::Stat;

// Rounds of one species step from the state on entry; its parts from the run's timers.
void species_step(int rounds) {
    const std::vector<double> c0(vd::cnew.begin(), vd::cnew.end()), r0(vd::cold.begin(), vd::cold.end());
    struct Parts {
        double step, assembly, ilu, solve, setup;
    };
    std::vector<Parts> parts;
    std::fprintf(table, "\nspecies step, load average before: %.2f\n", load_average());
    for (int round = 0; round <= rounds; ++round) {
        std::copy(c0.begin(), c0.end(), vd::cnew.begin());
        std::copy(r0.begin(), r0.end(), vd::cold.begin());
        const double a0 = vd::wctime_assembly, i0 = vd::wctime_iluc, s0 = vd::wctime_solver;
        const double t = seconds([] {
            tnw::set_concentrations_transport_bc(1);
            tnw::assemble_solve_trans(1);
        });
        const double a1 = vd::wctime_assembly, i1 = vd::wctime_iluc, s1 = vd::wctime_solver;
        const double sm = seconds([] { tnw::set_matrix_trans(1); });
        // The first round builds what the later ones reuse.
        if (round > 0) parts.push_back({t, a1 - a0, i1 - i0, s1 - s0, sm - (vd::wctime_assembly - a1)});
    }
    std::fprintf(table, "species step, load average after:  %.2f\n", load_average());
    std::sort(parts.begin(), parts.end(), [](const Parts& a, const Parts& b) { return a.step < b.step; });
    const Parts& m = parts[parts.size() / 2];
    const double rest = m.step - m.assembly - m.ilu - m.solve;
    std::fprintf(table, "%-44s %10s %8s\n", "species step (8 threads), median round", "s", "share");
    const std::pair<const char*, double> rows[] = {{"assembly passes", m.assembly},
                                                   {"ILU", m.ilu},
                                                   {"solve", m.solve},
                                                   {"rest", rest},
                                                   {"  matrix set-up beyond the passes (own call)", m.setup},
                                                   {"step", m.step}};
    for (const auto& [name, v] : rows)
        std::fprintf(table, "  %-42s %10.4f %7.1f %%\n", name, v, 100.0 * v / m.step);
    const double beyond = rest / m.step;
    std::fprintf(
        table,
        "  all but assembly, ILU and solve: %.1f %% of the step (target <= 5 %%: %s); fastest step %.4f s\n",
        100.0 * beyond, beyond <= 0.05 ? "met" : "missed", parts.front().step);
}

// Sets up the written box as a run does, takes it to the start of its first step with a flow
// state of the step (heads 2 cm lower, a velocity in every element, concentrations spread
// between the held value and 0) and times the runs; prints the table.
void measure(int n, int layers, int rounds) {
    table = bench_case::start_first_step();
    if (!table) return;
    bench_case::transport_step_state();
    for (int u = 1; u <= vd::nn; ++u) {
        vd::cold(u) = std::max(0.0, 1.0 - 0.1 * vd::z(u)) + 1e-3 * ((u * 7919) % 101);
        vd::cnew(u) = vd::cold(u) + 1e-4 * (u % 11);
    }
    tnw::set_concentrations_transport_bc(1);
    std::fprintf(table, "mass_balance_transport: %d x %d x %d blocks = %d elements, %d unknowns\n", n, n,
                 layers, vd::ne, vd::nunk);
    std::fprintf(table, "load average before: %.2f\n", load_average());
    auto assembly = [] { tnw::set_matrix_trans(1); };
    auto balance = [] {
        tnw::mass_balance_transport(1);
        vd::do_mass_balance = false;
    };
    tnw::TransportBalanceTerms terms;
    auto balance_terms = [&terms] {
        terms = tnw::TransportBalanceTerms{};
        tnw::mass_balance_transport_terms(1, terms);
        vd::do_mass_balance = false;
    };
    // The rest of mass_balance_transport after its terms, in its order.
    auto report = [&terms] {
        tnw::writetransportresultseries(1);
        if (!vd::steady_state || vd::first_timestep) tnw::writepecletwarning(1);
        tnw::writecourantwarning(1);
        tnw::writetransportbalance(1, terms);
    };
    vd::numthread = 8;
    assembly();  // builds the tables of matrix positions
    balance();
    std::vector<double> t_asm, t_bal, t_terms, t_report;
    for (int round = 0; round < rounds; ++round) {
        t_asm.push_back(seconds(assembly));
        t_bal.push_back(seconds(balance));
        t_terms.push_back(seconds(balance_terms));
        t_report.push_back(seconds(report));
    }
    std::fprintf(table, "load average after:  %.2f\n\n", load_average());
    std::fprintf(table, "%-44s %10s %10s %12s\n", "run (8 threads)", "min (s)", "median (s)", "cells/s");
    auto row = [&](const std::string& name, const std::vector<double>& v) {
        const Stat s = stat(v);
        std::fprintf(table, "%-44s %10.4f %10.4f %12.3e\n", name.c_str(), s.min, s.median, vd::ne / s.min);
    };
    auto ratio = [](const char* what, const std::vector<double>& a, const std::vector<double>& b,
                    double target) {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
        const Stat s = stat(r);
        std::fprintf(table, "  ratio %s: min %.3f, median %.3f (target <= %.2f: %s)\n", what, s.min, s.median,
                     target, s.median <= target ? "met" : "missed");
    };
    row("set_matrix_trans", t_asm);
    row("mass_balance_transport", t_bal);
    row("  its terms (balance-mode re-assembly)", t_terms);
    row("  its report and series", t_report);
    ratio("balance / assembly", t_bal, t_asm, 1.5);
    ratio("report and series / balance", t_report, t_bal, 0.05);
    species_step(rounds);
    std::fclose(table);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_case::main_of_boxes(argc, argv, box, measure);
}
