// The travel-time analysis of an accepted step (travel_time_driver, mode 1) against the age
// species' transport step in the same run, on an unsaturated block box written by the test model
// writer and set up as a run sets it up: the age species a travel-time density released on one
// node sheet, 10 vertical observation wells of 10 nodes each (100 well nodes, 100 well files).
//
// Run:  bench_traveltime [rounds]            (100 x 100 x 10 = 10^5 cells, then 100 x 100 x 100 =
//                                            10^6 cells; rounds 3)
//       bench_traveltime n layers [rounds]  (one box of n x n x layers cells, e.g. 30 30 for a
//                                            quick run)
//
// Each round takes, from the same start, the species step as the transport driver takes it
// (boundary values, then assemble_solve_trans: assembly, factorisation and solve) on 8 threads,
// then the analysis of the accepted step on a later step without output: the driver with the PDF
// analysis alone, then with its statistics. The first round (the first step: control-plane
// sections, well files opened) is reported apart. Reports the minimum and median over the rounds
// and the ratios of the same round, driver / step (target at most 5 %), each with its verdict
// from the median; beside them the PDF evaluation of the porous medium alone and the in/out
// series and well files alone. The load average is
// printed before and after.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "case_box.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/transport_bc_values.h"
#include "velmora/traveltime/age_files.h"
#include "velmora/traveltime/travel_time_driver.h"
#include "velmora/traveltime/travel_time_pdf_eval.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

constexpr int kWells = 10, kWellNodes = 10;

std::FILE* table = nullptr;

using bench_case::load_average;

// Node (i, j, k) of the (n + 1) x (n + 1) x (layers + 1) node grid, from 1.
int grid_node(int n, int i, int j, int k) {
    return (k - 1) * (n + 1) * (n + 1) + (j - 1) * (n + 1) + i;
}

// The n x n x layers box of unit blocks, one van Genuchten soil, the water table below the box's
// bottom by half a metre, its head held at the bottom; the age species a travel-time density of
// unit mass at each node of the second node sheet, the wells spread over the box.
ts::CaseModel box(int n, int layers) {
    bench_case::unsaturated_box(n, layers, false);
    for (int i = 1; i <= vd::nn; ++i) vd::hold(i) = -0.5 - vd::z(i) + 0.01 * ((i * 7919) % 13);
    vd::obs_wells = true;
    vd::nobsw = kWells;
    vd::max_nn_obsw = kWellNodes;
    vd::nntot_obsw = kWells * kWellNodes;
    vd::obs_well_name.allocate(kWells);
    vd::nn_obsw.allocate(kWells);
    vd::jobs.allocate(kWells, kWellNodes);
    for (int w = 1; w <= kWells; ++w) {
        vd::obs_well_name(w) = "W" + std::to_string(w);
        vd::nn_obsw(w) = kWellNodes;
        const int i = 1 + (w * n) / (kWells + 1), j = 1 + ((w * 7) % kWells + 1) * n / (kWells + 1);
        for (int k = 1; k <= kWellNodes; ++k)
            vd::jobs(w, k) = grid_node(n, i, j, 1 + (k * layers) / (kWellNodes + 1));
    }
    vd::travel_time = true;
    vd::travel_time_pdf = true;
    vd::age_isp = 1;
    vd::gauss_quad_prec = 1;
    ts::Solute age;
    age.name = "age";
    age.al = 0.5, age.at = 0.1, age.diffusion = 1e-4;
    ts::add_transport({age}, 0.0, {}, 0.5);
    for (int i = 1; i <= n + 1; ++i)
        for (int j = 1; j <= n + 1; ++j)
            vd::cold(grid_node(n, i, j, 2)) = vd::cnew(grid_node(n, i, j, 2)) = 1.0;
    return bench_case::held_bottom(n, -0.5);
}

using bench_case::seconds;
using bench_case::stat;
using bench_case::Stat;

// Sets up the written box as a run does, takes it to the start of its first step with a flow
// state of the step (heads 2 cm lower, a velocity in every element, the age spread a little from
// its release) and times the rounds; prints the table.
void measure(int n, int layers, int rounds) {
    table = bench_case::start_first_step();
    if (!table) return;
    bench_case::transport_step_state();
    for (int u = 1; u <= vd::nn; ++u) {
        vd::cold(u) += 1e-3 * ((u * 7919) % 101);
        vd::cnew(u) = vd::cold(u) + 1e-4 * (u % 11);
    }
    tnw::set_concentrations_transport_bc(1);
    vd::numthread = 8;
    std::fprintf(table, "travel_time_driver: %d x %d x %d blocks = %d elements, %d unknowns, %d well nodes\n",
                 n, n, layers, vd::ne, vd::nunk, vd::nntot_obsw);
    std::fprintf(table, "load average before: %.2f\n", load_average());

    const std::vector<double> c0(vd::cnew.begin(), vd::cnew.end()), r0(vd::cold.begin(), vd::cold.end());
    auto step = [] {
        tnw::set_concentrations_transport_bc(1);
        tnw::assemble_solve_trans(1);
    };
    auto driver = [](bool statistics) {
        return [statistics] {
            vd::calc_age_statistics = statistics;
            tnw::travel_time_driver(1, vd::ntstep);
        };
    };
    auto pdf_eval = [] { tnw::travel_time_pdf_eval(3, vd::age_isp, vd::sim_time); };
    auto files = [] {
        tnw::inout_pdfs(vd::age_isp, vd::sim_time);
        tnw::write_obs_pdf_files();
    };
    std::vector<double> t_step, t_drv, t_stat, t_eval, t_files;
    double first_step = 0.0, first_drv = 0.0;
    for (int round = 0; round <= rounds; ++round) {
        std::copy(c0.begin(), c0.end(), vd::cnew.begin());
        std::copy(r0.begin(), r0.end(), vd::cold.begin());
        vd::do_output = false;
        const double s = seconds(step);
        ++vd::ntstep;
        vd::sim_time += vd::delta;
        const double d = seconds(driver(false));
        if (round == 0) {
            // The first step creates what the later ones reuse.
            first_step = s, first_drv = d;
            vd::first_timestep = false;
            continue;
        }
        t_step.push_back(s);
        t_drv.push_back(d);
        ++vd::ntstep;
        vd::sim_time += vd::delta;
        t_stat.push_back(seconds(driver(true)));
        t_eval.push_back(seconds(pdf_eval));
        t_files.push_back(seconds(files));
    }
    std::fprintf(table, "load average after:  %.2f\n\n", load_average());
    std::fprintf(table, "%-50s %10s %10s\n", "run", "min (s)", "median (s)");
    auto row = [](const std::string& name, const std::vector<double>& v) {
        const Stat s = stat(v);
        std::fprintf(table, "%-50s %10.4f %10.4f\n", name.c_str(), s.min, s.median);
    };
    auto ratio = [](const char* what, const std::vector<double>& a, const std::vector<double>& b,
                    double target) {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
        const Stat s = stat(r);
        std::fprintf(table, "  ratio %s: min %.2f %%, median %.2f %% (target <= %.0f %%: %s)\n", what,
                     100.0 * s.min, 100.0 * s.median, 100.0 * target, s.median <= target ? "met" : "missed");
    };
    row("age species step (8 threads)", t_step);
    row("travel_time_driver(1), PDF, 100 well nodes", t_drv);
    row("travel_time_driver(1), PDF and statistics", t_stat);
    row("  PDF evaluation of the porous medium alone", t_eval);
    row("  in/out series and well files alone", t_files);
    ratio("driver / step", t_drv, t_step, 0.05);
    ratio("driver with statistics / step", t_stat, t_step, 0.05);
    std::fprintf(table, "first step: species step %.4f s, driver %.4f s (sections and well files)\n",
                 first_step, first_drv);
    std::fclose(table);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_case::main_of_boxes(argc, argv, box, measure);
}
