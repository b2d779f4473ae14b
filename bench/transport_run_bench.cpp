// Whole runs of the flow-speed box with one tracer: the transport step beside the flow Newton
// iteration, with the flow solved in every step and with the flow solved once (steady), on 1 and 8
// threads in alternating rounds.
//
// The box is that of bench_flow_run (a 20 m cube of n^3 bricks of one van Genuchten soil, heads of
// 11 m and 15 m held on the faces x = 0 and x = 20 m, 10 steps of 10, Newton with the computed
// relaxation factor and a largest head update of 1 m, CGSTAB with the row scaling, each Newton solve
// to 1e-2 of its residual; here with fixed steps) with one tracer: dispersivities
// of 0.5 m (longitudinal) and 0.05 m (transverse), no diffusion, no sorption or decay, the
// concentration 1 held on the inflow face x = 20 m, 0 at the start, time weighting 1/2, the transport
// solver's tolerances of a plain run (1e-12 absolute, 1e-10 relative; the same accelerator) and its
// balance in every step.
// "flow changing" is the transient run: its flow is solved in every step and the transport system
// is rebuilt on new velocities each step; "flow steady" is the steady-state flow run with transient
// transport: the flow is solved once, in the first step, and the transport steps run on that field.
//
// The child runs the program's time loop with the phases of its pass called in the pass's order, so
// that the transport phase (the transport driver and its solution check) is timed alone. Per run it
// prints the steps, the flow Newton and linear iteration counts, the transport linear iterations,
// the flow Newton iteration (the Newton loop's wall time per iteration) and the transport step (the
// transport phase's wall time per step) per million unknowns, with the step's assembly passes,
// factorisation and solve by the run's own timers, the step over the iteration, the peak resident
// memory per unknown, and how many species systems were assembled in full and how many built their
// right-hand side alone on a kept matrix. The verdicts, from the medians over the rounds on the
// largest box: one transport step at most 0.5 of a flow Newton iteration with the flow changing and
// at most 0.2 with the flow steady, both measured against the Newton iteration of the flow-changing
// run of the same round and thread count (the steady run's few Newton iterations start from rest).
// A time is judged only when the load average before and after the box's rounds stays below half
// the processors; otherwise the figures are printed without a verdict.
//
// Usage: bench_transport_run [rounds] [n ...]   (3 rounds; boxes n = 47 and 100 by default, about
// 10^5 and 10^6 unknowns). BENCH_THREADS runs only that thread count, BENCH_FLOW only the flow
// changing (0) or the flow steady (1); BENCH_TRANS_RESTOL and BENCH_TRANS_RESRELTOL set the
// transport solver's tolerances; BENCH_LOG names a file that takes the runs' screen output.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "busy_load.h"
#include "rt/clock.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/flow_drivers.h"
#include "velmora/control/initialize_program.h"
#include "velmora/control/timestep_control.h"
#include "velmora/control/transport_drivers.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"
#include "velmora/transport/species_matrix_reuse.h"
#include "velmora/update/preprocess_all.h"

namespace {

using namespace tnw;
using namespace tnw::testing;
namespace vd = vr_data;

using bench_busy::load_average;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The box with its tracer; steady: the flow solved once (steady state), transport in every step.
CaseModel box(int n, bool steady) {
    CaseModel m = flow_speed_box(n);
    // The flow solves of bench_flow_run's forced runs, CGSTAB and each Newton solve to 1e-2 of its
    // residual (the steady solve's too), but with the row scaling: the scaling is shared with the
    // transport solve, whose held concentrations put a penalty times the value on the right-hand
    // side, and a stop relative to that unscaled side would end the transport solve at once.
    vd::iaccel = 3;
    vd::resreltol = 1e-2;
    vd::steady_state = steady;
    // Fixed steps, the ten target steps: with transport the step control asks for a row to judge a
    // step by, and the steady run has no flow row left; the flow box's steps are never cut.
    vd::tcontrol = false;
    // The steady solve has no storage to steady its linear systems: it may take more solver
    // iterations (BENCH_STEADY_MAXFIT, 2000 by default).
    if (steady) {
        const char* m = std::getenv("BENCH_STEADY_MAXFIT");
        vd::maxfit = m && *m ? std::atoi(m) : 2000;
    }
    std::vector<int> inflow;
    const double side = 20.0, h = side / n;
    for (int i = 1; i <= vd::nn; ++i)
        if (vd::x(i) > side - 0.5 * h) inflow.push_back(i);
    Solute s;
    s.al = 0.5, s.at = 0.05;
    add_transport({s}, 0.0, {{inflow, 1, 1.0}}, 0.5);
    // The transport solver's tolerances, a plain run's unless BENCH_TRANS_RESTOL (absolute) or
    // BENCH_TRANS_RESRELTOL (relative to the largest scaled right-hand side) sets another.
    for (auto [name, value] :
         {std::pair{"BENCH_TRANS_RESTOL", &vd::restolc}, {"BENCH_TRANS_RESRELTOL", &vd::resreltolc}})
        if (const char* v = std::getenv(name); v && *v) *value = std::atof(v);
    return m;
}

struct Run {
    bool ok = false;
    double unknowns = 0;
    int steps = 0, newton = 0, flow_linear = 0, trans_linear = 0, trans_steps = 0;
    double newton_time = 0, trans_time = 0, peak_kb = 0;
    double trans_asm = 0, trans_ilu = 0, trans_solve = 0;  // the transport step's assembly, ILU, solve
    long full = 0, rhs = 0;  // species systems assembled in full, right-hand sides built alone
};

// In the child: the time loop with the transport phase timed. The pass of the program's driver,
// without the parts this model has no use for (density coupling, multi-model exchange, analyses
// after the step, the wall-clock budget and its restart files).
void timed_run() {
    vd::time_begin = rt::cpu_time();
    vd::start_sim_time = rt::wall_time();
    initialize_program();
    vd::keep_element_geometry = true;  // as the program's driver sets it
    double trans_time = 0.0, trans_asm = 0.0, trans_ilu = 0.0, trans_solve = 0.0;
    int trans_steps = 0, trans_linear = 0;
    while (!vd::solve_finished) {
        begin_timestep();
        preprocess_all();
        porositytototalporosity();
        switch (vd::time_case_flow) {
            case 2:
                driver_steady_flow();
                break;
            case 3:
                driver_transient_flow();
                break;
            default:
                break;
        }
        totalporositytoporosity();
        if (!vd::solution_failed && vd::time_case_transport == 2) {
            const int it0 = vd::solver_iteration;
            const double a0 = vd::wctime_assembly, i0 = vd::wctime_iluc, s0 = vd::wctime_solver;
            const double t0 = rt::wall_time();
            driver_transport();
            check_transport_solution();
            trans_time += rt::wall_time() - t0;
            trans_asm += vd::wctime_assembly - a0;
            trans_ilu += vd::wctime_iluc - i0;
            trans_solve += vd::wctime_solver - s0;
            trans_linear += vd::solver_iteration - it0;
            ++trans_steps;
        }
        writeadaptivetimestepinfo();
        end_timestep();
        if (vd::solution_failed) continue;
        if (!vd::skipmbalflowoutput) flushmbalflowfilebuffers();
        updatefluxnodaloutletresvol();
        rt::flush_all();
    }
    std::FILE* f = std::fopen("report.txt", "w");
    if (!f) return;
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    std::fprintf(f, "%d %d %d %d %d %d %.9g %.9g %ld %.9g %.9g %.9g %ld %ld\n", vd::nunk, vd::ntstep,
                 vd::nr_iteration, vd::solver_iteration - trans_linear, trans_linear, trans_steps,
                 vd::wctime_newton, trans_time, static_cast<long>(u.ru_maxrss), trans_asm, trans_ilu,
                 trans_solve, species_matrix_reuse::full_assemblies, species_matrix_reuse::rhs_assemblies);
    std::fclose(f);
}

Run run_box(int n, bool steady, int threads) {
    TempDir dir;
    write_case([n, steady] { return box(n, steady); });
    use_threads(threads);
    const ChildResult r = run_in_child(timed_run);
    if (const char* log = std::getenv("BENCH_LOG"); log && *log) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "==== %d^3 cells, flow %s, %d threads\n", n, steady ? "steady" : "changing",
                         threads);
            std::fputs(r.out.c_str(), f);
            std::fclose(f);
        }
    }
    Run run;
    const std::string rep = dir.read("report.txt");
    run.ok = r.exited && r.status == 0 && !rep.empty();
    if (!run.ok) {
        std::fprintf(stderr, "run of %d^3 cells (flow %s) on %d threads failed:\n%s\n%s\n", n,
                     steady ? "steady" : "changing", threads,
                     r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0).c_str(), r.err.c_str());
        return run;
    }
    int unk = 0;
    long rss = 0;
    std::sscanf(rep.c_str(), "%d %d %d %d %d %d %lf %lf %ld %lf %lf %lf %ld %ld", &unk, &run.steps,
                &run.newton, &run.flow_linear, &run.trans_linear, &run.trans_steps, &run.newton_time,
                &run.trans_time, &rss, &run.trans_asm, &run.trans_ilu, &run.trans_solve, &run.full, &run.rhs);
    run.unknowns = unk;
    run.peak_kb = static_cast<double>(rss);
    return run;
}

double mega(const Run& r) {
    return r.unknowns * 1e-6;
}
double per_newton(const Run& r) {
    return r.newton > 0 ? r.newton_time / (r.newton * mega(r)) : 0.0;
}
double per_step(const Run& r) {
    return r.trans_steps > 0 ? r.trans_time / (r.trans_steps * mega(r)) : 0.0;
}
double per_step_of(const Run& r, double t) {
    return r.trans_steps > 0 ? t / (r.trans_steps * mega(r)) : 0.0;
}
double kb_per_unknown(const Run& r) {
    return r.peak_kb * 1024.0 / r.unknowns / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) rounds = 1;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {47, 100};
    const char* only = std::getenv("BENCH_THREADS");
    const int only_threads = only && *only ? std::atoi(only) : 0;
    const char* flow = std::getenv("BENCH_FLOW");
    const int only_flow = flow && *flow ? std::atoi(flow) : -1;
    const double processors = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    std::printf(
        "Per million unknowns (s): the flow Newton iteration and the transport step; peak resident\n"
        "memory per unknown (KB); load average before: %.2f on %.0f processors\n",
        load_average(), processors);
    std::printf("%-8s %9s %3s %5s %6s %7s %7s %10s %10s %8s %8s %8s %7s %8s %9s\n", "flow", "unknowns", "thr",
                "steps", "newton", "linear", "tr.lin", "newton it", "tr. step", "tr.asm", "tr.ilu",
                "tr.solve", "ratio", "KB/unk", "full/rhs");
    int status = 0;
    for (int n : sizes) {
        const double load_before = load_average();
        // [s][t]: s 0 flow changing, 1 flow steady; t 0 one thread, 1 eight.
        std::vector<double> ratio[2][2], mem[2][2];
        for (int round = 0; round < rounds; ++round) {
            for (int t = 0; t < 2; ++t) {
                const int threads = t == 0 ? 1 : 8;
                if (only_threads > 0 && threads != only_threads) continue;
                double newton_it = 0.0;
                for (int s = 0; s < 2; ++s) {
                    if (only_flow >= 0 && s != only_flow) continue;
                    const Run r = run_box(n, s == 1, threads);
                    if (!r.ok || r.trans_steps < 1) {
                        status = 1;
                        continue;
                    }
                    if (s == 0) newton_it = per_newton(r);
                    const double q = newton_it > 0.0 ? per_step(r) / newton_it : 0.0;
                    std::printf(
                        "%-8s %9.0f %3d %5d %6d %7d %7d %10.4f %10.4f %8.4f %8.4f %8.4f %7.3f %8.3f "
                        "%4ld/%-4ld\n",
                        s ? "steady" : "changing", r.unknowns, threads, r.steps, r.newton, r.flow_linear,
                        r.trans_linear, per_newton(r), per_step(r), per_step_of(r, r.trans_asm),
                        per_step_of(r, r.trans_ilu), per_step_of(r, r.trans_solve), q, kb_per_unknown(r),
                        r.full, r.rhs);
                    std::fflush(stdout);
                    if (q > 0.0) ratio[s][t].push_back(q);
                    mem[s][t].push_back(kb_per_unknown(r));
                }
            }
        }
        const double load_after = load_average();
        std::printf("load average after: %.2f\n", load_after);
        if (n != sizes.back()) continue;
        const bool loaded = std::max(load_before, load_after) >= 0.5 * processors;
        const double limit[2] = {0.5, 0.2};
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t) {
                if (ratio[s][t].empty()) continue;
                const double q = median(ratio[s][t]);
                std::printf(
                    "flow %s, %d thread(s): transport step / flow Newton iteration (median) %.3f (target <= "
                    "%.1f)",
                    s ? "steady" : "changing", t ? 8 : 1, q, limit[s]);
                if (loaded)
                    std::printf(": no verdict (host loaded: load average %.2f / %.2f on %.0f processors)\n",
                                load_before, load_after, processors);
                else
                    std::printf(": %s\n", q <= limit[s] ? "met" : "missed");
                std::printf("flow %s, %d thread(s): peak resident memory %.3f KB per unknown\n",
                            s ? "steady" : "changing", t ? 8 : 1, median(mem[s][t]));
            }
    }
    return status;
}
