// Whole flow runs on the box of the flow-speed comparison: a 20 m cube of n^3 cells, one van
// Genuchten soil (K = 1, alpha 2 1/m, n 2, residual saturation 0.1, porosity 0.25, specific
// storage 1e-4 1/m), hydrostatic heads of 13 m, heads of 11 m and 15 m held on the faces x = 0 and
// x = 20 m, no flow elsewhere, 10 steps of 10 time units, Newton. Written by the test model writer
// and run by the program's own driver in a child process, on 1 and 8 threads in alternating
// rounds.
//
// Per run it prints, per Newton iteration and per million unknowns, the Newton loop's parts that
// add up to its iteration: assembly, conditions, factorisation (scaling included), Krylov
// iterations and the rest of the loop; then the one-time set-up before the first step (reading,
// matrix pattern, ordering) and the work outside the loop (balances, output), each per million
// unknowns; the steps, Newton and linear iteration counts, and the peak resident memory per
// unknown. Each round runs the box twice per thread count: with the model's linear solves to 1e-8
// relative to the largest right-hand side, and with the forcing of an inexact Newton step
// ("flow solver relative convergence criteria" 1e-2, BENCH_FORCING sets another; the absolute
// criterion half the Newton residual threshold, BENCH_FORCED_RESTOL sets another), where each
// solve only cuts the Newton residual by that factor: the 1e-8 runs' 8/1 ratio is mostly the
// solver's, the forced runs' is what a run with that setting sees.
// Verdicts from the medians over the rounds on the largest box, for the 1e-8 runs and the forced
// runs each:
//   the 8-thread Newton iteration at most 0.3 of the 1-thread one;
//   the 8-thread factorisation at most 0.25 of the 1-thread one;
//   the peak resident memory at most 1.3 KB per unknown on 1 and on 8 threads.
// The two time ratios get no verdict when the load average before or after the box's rounds is half
// the processors or more (other work on the host), unless --busy asked for the busy host.
//
// Before the runs of each box, on its first step's state: the Newton assembly (set_matrix_flow)
// against the balance pass (mass_balance_flow) on one thread (target at most 1.5 times, in wall
// and in processor time of the same calls, with their page faults and context switches), the hash
// of the assembled matrix and right-hand side on 1 and 8 threads, and the 8-thread efficiency of
// the 3-D assembly pass over that of the element routine alone (target at least 0.9; no verdict
// where the pass beats it, which leaves the host without a ceiling).
//
// The runs keep the element geometry between assemblies as the program does; with
// BENCH_KEEP_GEOMETRY=0 the runs and the assembly rounds compute it in every element call instead.
//
// With --anisotropic the box runs instead on one thread (BENCH_THREADS sets another count) in
// alternating rounds of five variants: K isotropic with the heads held on the x faces and on the
// y faces, and each of kxx, kyy and kzz set to 0 in turn, the heads held on faces across which the
// remaining components carry flow (kxx = 0 on the y faces, kyy = 0 and kzz = 0 on the x faces).
// Per variant it prints the medians of the whole run's wall and processor time, the Newton and
// linear iteration counts, and the median over the rounds of each anisotropic variant's run time
// over that of the isotropic run with the same held faces in the same round (target at most 1.3:
// a zero component costs no time). The bricks
// take the finite-element form unless BENCH_FINITE_DIFF=1 (the control-volume form) or
// BENCH_REM_NEG_C=1 (positive element couplings moved onto the diagonal); for one variant in the
// plain runs BENCH_ZERO_K (1 kxx, 2 kyy, 3 kzz) and BENCH_HELD (0 x faces, 1 y faces) set it.
// In the finite-element form a zero component gives the bricks positive couplings (in the node
// sheets for kxx or kyy, between them for kzz), weighted by the least relative permeability of
// the element's nodes.
//
// With --memory the box runs once per size on one thread (BENCH_THREADS sets another count) and the
// heap blocks of at least 64 KB alive when their sum peaked are listed, largest first, with the
// function that asked for each (the first caller outside the standard library and the array
// helpers), beside the peak resident memory per unknown.
//
// Usage: bench_flow_run [--busy] [--assembly | --runs | --anisotropic | --memory] [rounds] [n ...]
//   rounds 3 and boxes n = 47 and 100 by default (about 10^5 and 10^6 unknowns; with
//   --anisotropic n = 30 and 47); with --busy one busy process per two cores runs beside every
//   measured run (a shared machine); --assembly and --runs measure only the assembly rounds or
//   only the runs.
// Settings of the bench's model, as a user would set them for this box: Newton with the computed
// relaxation factor ("compute underrelaxation factor") and a largest head update of 1 m ("newton
// maximum update for head": the undamped Newton of the first step wanders by hundreds of metres and
// on 10^6 unknowns its solve fails), up to 40 iterations, the step halved on a failure (time-step
// control on, steps of at most 10), the writer's convergence thresholds (largest residual 1e-8,
// largest change 1e-6) and solver tolerances (1e-10 absolute, 1e-8 relative to the largest
// right-hand side), ILU(0) with CGSTAB and no scaling (the writer's ORTHOMIN keeps 11 vectors of
// each kind; with the row scaling the solver's stop is on the row-scaled residual, not on the
// residual the Newton loop tests: bench/README.md). The variables BENCH_* of the environment vary them (see
// box()), the linear solver's options among them (BENCH_LEVEL, BENCH_IACCEL, BENCH_NORTH, BENCH_SYMM,
// BENCH_DRTYPE and BENCH_THRESH, BENCH_REDBLK; a factor with fill needs BENCH_NJA_PER_UNKNOWN, up
// to the array-size file's bound) and the Newton columns' increment (BENCH_EPSILON).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "busy_load.h"
#include "case_box.h"
#include "element_reference.h"
#include "large_blocks.h"
#include "rt/clock.h"
#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using namespace tnw;
using namespace tnw::testing;
namespace vd = vr_data;

using bench_busy::load_average;

// A setting from the environment (the bench's variants), else the given value.
double setting(const char* name, double value) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : value;
}

// What the child reports of its run.
struct Run {
    bool ok = false;
    double unknowns = 0;
    int steps = 0, newton = 0, linear = 0;
    double assembly = 0, bc = 0, iluc = 0, solve = 0, loop = 0;  // inside the Newton loop
    double setup = 0, outside = 0;                               // before the first step; outside the loop
    double peak_kb = 0;                                          // peak resident memory (KB)
    double cpu = 0;                                              // processor time of the child (s)
    double wall() const { return setup + loop + outside; }
};

// The box's variant: the conductivity component set to 0 (0 none, 1 kxx, 2 kyy, 3 kzz) and the
// axis of the faces whose heads are held (0 x, 1 y).
struct Variant {
    int zero = 0, held = 0;
};
Variant variant;

// The relative tolerance of the linear solves of the forced runs (0: the model's own).
double forcing = 0.0;

CaseModel box(int n) {
    CaseModel m = flow_speed_box(n, variant.zero, variant.held == 1);
    // The user's choices for this box, each of which may be varied from the environment.
    vd::comprelfac = setting("BENCH_COMPRELFAC", 1.0) != 0.0;
    vd::min_relfac_allowed = setting("BENCH_MIN_RELFAC", vd::min_relfac_allowed);
    vd::dellim = setting("BENCH_DELLIM", vd::dellim);
    vd::nr_dhtol = setting("BENCH_DHTOL", vd::nr_dhtol);
    vd::delnewt = setting("BENCH_DELNEWT", vd::delnewt);
    vd::resnewt = setting("BENCH_RESNEWT", vd::resnewt);
    vd::restol = setting("BENCH_RESTOL", vd::restol);
    vd::resreltol = setting("BENCH_RESRELTOL", vd::resreltol);
    // A forced solve also stops once its residual is half the Newton loop's residual threshold
    // ("flow solver convergence criteria" 5e-9 against "newton residual convergence criteria"
    // 1e-8): the update then leaves a residual the loop accepts, and the last solve of a step is
    // not pushed a hundred times below it (bench/README.md). BENCH_FORCED_RESTOL sets another.
    if (forcing > 0.0) {
        vd::resreltol = forcing;
        vd::restol = setting("BENCH_FORCED_RESTOL", 0.5 * vd::resnewt);
    }
    vd::maxnewt = static_cast<int>(setting("BENCH_MAXNEWT", vd::maxnewt));
    vd::tcontrol = setting("BENCH_TCONTROL", 1.0) != 0.0;
    vd::deltain = setting("BENCH_DELTAIN", vd::deltain);
    vd::finite_diff = setting("BENCH_FINITE_DIFF", 0.0) != 0.0;
    vd::rem_neg_c = setting("BENCH_REM_NEG_C", 0.0) != 0.0;
    vd::epsilon = setting("BENCH_EPSILON", vd::epsilon);
    // The linear solver's options: level of fill, accelerator and its kept directions, scaling,
    // drop-tolerance rule and tolerance, red-black reduction.
    vd::level = static_cast<int>(setting("BENCH_LEVEL", vd::level));
    // The box's own: CGSTAB, whose workspace is 3 vectors of each kind against ORTHOMIN's 11, and
    // no scaling, so that the solver's stop measures the residual the Newton loop tests (its
    // largest entry) and a forced solve cuts that residual by the forcing (see bench/README.md).
    vd::iaccel = static_cast<int>(setting("BENCH_IACCEL", 3));
    vd::north = static_cast<int>(setting("BENCH_NORTH", vd::north));
    vd::symm = static_cast<int>(setting("BENCH_SYMM", -1));
    vd::drtype = static_cast<int>(setting("BENCH_DRTYPE", vd::drtype));
    vd::thresh = setting("BENCH_THRESH", vd::thresh);
    vd::redblk = static_cast<int>(setting("BENCH_REDBLK", vd::redblk));
    // Stored entries per unknown of the array-size file (a factor with fill needs more).
    if (const double per = setting("BENCH_NJA_PER_UNKNOWN", 0.0); per > 0.0)
        vd::nja = static_cast<int>(per * vd::nn);
    return m;
}

// The element geometry kept between assemblies, as the program keeps it; BENCH_KEEP_GEOMETRY=0
// computes it in every element call (as before it was kept), for a comparison.
bool keep_geometry() {
    return setting("BENCH_KEEP_GEOMETRY", 1.0) != 0.0;
}

// In the child: the figures of the run, written at its end.
double child_start = 0.0;
void write_report() {
    std::FILE* f = std::fopen("report.txt", "w");
    if (!f) return;
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    const double end = rt::wall_time();
    const double first = vd::wall_newton_first > 0.0 ? vd::wall_newton_first : end;
    const double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    std::fprintf(f, "%d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %ld %.9g\n", vd::nunk, vd::ntstep,
                 vd::nr_iteration, vd::solver_iteration, vd::wctime_newton_assembly, vd::wctime_newton_bc,
                 vd::wctime_newton_iluc, vd::wctime_newton_solver, vd::wctime_newton, first - child_start,
                 end - first - vd::wctime_newton, static_cast<long>(u.ru_maxrss), cpu);
    std::fclose(f);
}

// Set in the parent for --memory: the child lists its large heap blocks in blocks.txt.
bool list_blocks = false;
std::string blocks_text;

Run run_box(int n, int threads) {
    TempDir dir;
    write_case([n] { return box(n); });
    use_threads(threads);
    const ChildResult r = run_in_child([] {
        if (list_blocks) large_blocks::start();
        child_start = rt::wall_time();
        // The program's own run up to its end-of-run reports (which stop the process).
        vd::time_begin = rt::cpu_time();
        vd::start_sim_time = child_start;
        tnw::initialize_program();
        vd::keep_element_geometry = keep_geometry();  // as the program's driver sets it
        while (!vd::solve_finished) tnw::velmora_pass();
        write_report();
        if (list_blocks) large_blocks::write("blocks.txt");
    });
    Run run;
    const std::string rep = dir.read("report.txt");
    if (list_blocks) blocks_text = dir.read("blocks.txt");
    // BENCH_LOG names a file that takes the run's screen output (its Newton and solver reports).
    if (const char* log = std::getenv("BENCH_LOG"); log && *log) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "==== %d^3 cells, %d threads\n", n, threads);
            std::fputs(r.out.c_str(), f);
            std::fclose(f);
        }
    }
    run.ok = r.exited && r.status == 0 && !rep.empty();
    if (!run.ok) {
        std::fprintf(stderr, "run of %d^3 cells on %d threads failed:\n%s\n%s\n", n, threads,
                     r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0).c_str(), r.err.c_str());
        return run;
    }
    long rss = 0;
    int unk = 0;
    std::sscanf(rep.c_str(), "%d %d %d %d %lf %lf %lf %lf %lf %lf %lf %ld %lf", &unk, &run.steps, &run.newton,
                &run.linear, &run.assembly, &run.bc, &run.iluc, &run.solve, &run.loop, &run.setup,
                &run.outside, &rss, &run.cpu);
    run.unknowns = unk;
    run.peak_kb = static_cast<double>(rss);
    return run;
}

// A hash of the bytes of the assembled matrix and right-hand side: equal hashes, the same system
// to the last bit.
unsigned long long system_hash() {
    unsigned long long h = 1469598103934665603ULL;
    auto add = [&h](const double* p, std::size_t n) {
        const auto* c = reinterpret_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n * sizeof(double); ++i) h = (h ^ c[i]) * 1099511628211ULL;
    };
    add(vd::r.data(), static_cast<std::size_t>(vd::nja));
    add(vd::gb.data(), static_cast<std::size_t>(vd::nunk));
    return h;
}

double median(std::vector<double> v);

// In the child, on the box set up as a run sets it up and taken to the start of its first step,
// the heads moved off the initial state by a few centimetres: the Newton assembly against the
// balance pass on the same state, and the threaded 3-D pass against the element routine alone, on
// 1 and 8 threads in alternating rounds; the table goes to table.txt.
void assembly_rounds(int rounds) {
    std::FILE* table = bench_case::start_first_step();
    if (!table) return;
    vd::keep_element_geometry = keep_geometry();
    vd::first_nliter = true;
    for (int u = 1; u <= vd::nn; ++u) vd::hnew(u) += 0.05 * std::sin(0.37 * u);
    auto seconds = bench_case::seconds;
    auto assembly = [] { tnw::set_matrix_flow(); };
    auto balance = [] {
        tnw::mass_balance_flow();
        vd::do_mass_balance = false;
    };
    auto pass = [] {
        vd::processing_3d = 1;
        vd::do_mass_balance = false;
        tnw::global_assembly_3d();
    };
    const int threads[] = {1, 8};
    unsigned long long hash[2] = {0, 0};
    vd::numthread = 1;
    assembly();  // the tables of matrix positions
    std::vector<double> t_asm[2], t_bal[2], t_pass[2], t_ref[2], c_asm, c_bal;
    // On one thread the work runs on the calling thread: its processor time leaves out the time
    // other work on a shared machine takes the core away. The same call also takes its wall time
    // and the thread's page faults and context switches, so that the wall time it spends off the
    // processor can be told apart: waiting (voluntary switches), taken away (involuntary ones) or
    // reading pages in (major faults).
    struct Probe {
        double wall = 0, cpu = 0, sys = 0;
        double minflt = 0, majflt = 0, nvcsw = 0, nivcsw = 0;
    };
    auto probe = [](const std::function<void()>& f) {
        timespec a{}, b{};
        struct rusage u0 {
        }, u1{};
        getrusage(RUSAGE_THREAD, &u0);
        const auto w0 = std::chrono::steady_clock::now();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        f();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        const auto w1 = std::chrono::steady_clock::now();
        getrusage(RUSAGE_THREAD, &u1);
        auto tv = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
        };
        Probe p;
        p.wall = std::chrono::duration<double>(w1 - w0).count();
        p.cpu = static_cast<double>(b.tv_sec - a.tv_sec) + 1e-9 * static_cast<double>(b.tv_nsec - a.tv_nsec);
        p.sys = tv(u1.ru_stime) - tv(u0.ru_stime);
        p.minflt = static_cast<double>(u1.ru_minflt - u0.ru_minflt);
        p.majflt = static_cast<double>(u1.ru_majflt - u0.ru_majflt);
        p.nvcsw = static_cast<double>(u1.ru_nvcsw - u0.ru_nvcsw);
        p.nivcsw = static_cast<double>(u1.ru_nivcsw - u0.ru_nivcsw);
        return p;
    };
    std::vector<Probe> p_asm, p_bal;
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < 2; ++t) {
            // BENCH_THREADS 1 times only the one-thread passes (for a profile of them).
            if (t == 1 && setting("BENCH_THREADS", 0) == 1) {
                t_asm[t].push_back(1), t_bal[t].push_back(1), t_pass[t].push_back(1), t_ref[t].push_back(1);
                continue;
            }
            vd::numthread = threads[t];
            if (t == 0) {
                // One call of each pass gives both its wall and its processor time: the same pass
                // timed in two calls differs by more than the ratio's margin on a shared host
                // (at 10^6 unknowns it streams its arrays from memory, whose bandwidth the other
                // cores' work takes), so two ratios from different calls compare different work.
                p_asm.push_back(probe(assembly));
                hash[t] = system_hash();
                p_bal.push_back(probe(balance));
                t_asm[t].push_back(p_asm.back().wall);
                t_bal[t].push_back(p_bal.back().wall);
                c_asm.push_back(p_asm.back().cpu);
                c_bal.push_back(p_bal.back().cpu);
            } else {
                t_asm[t].push_back(seconds(assembly));
                hash[t] = system_hash();
                t_bal[t].push_back(seconds(balance));
            }
            t_pass[t].push_back(seconds(pass));
            t_ref[t].push_back(bench::element_reference(threads[t]));
        }
    }
    std::fprintf(table, "assembly: %d elements, %d unknowns, element geometry %s; load average %.2f\n",
                 vd::ne, vd::nunk, vd::keep_element_geometry ? "kept" : "computed in every call",
                 load_average());
    for (int t = 0; t < 2; ++t)
        std::fprintf(table,
                     "  %d thread(s): Newton assembly %.4f s, mass_balance_flow %.4f s (medians); system "
                     "hash %016llx\n",
                     threads[t], median(t_asm[t]), median(t_bal[t]), hash[t]);
    std::vector<double> ratio, eff;
    for (int i = 0; i < rounds; ++i) {
        ratio.push_back(t_asm[0][i] / t_bal[0][i]);
        const double pass_eff = t_pass[0][i] / (8.0 * t_pass[1][i]),
                     ref_eff = t_ref[0][i] / (8.0 * t_ref[1][i]);
        eff.push_back(pass_eff / ref_eff);
    }
    const double r = median(ratio), e = median(eff);
    std::fprintf(table, "  Newton assembly / balance pass on 1 thread: %.2f (target <= 1.5): %s\n", r,
                 r <= 1.5 ? "met" : "missed");
    // The processor-time ratio, as the wall-time one, round by round: the processors' speed moves
    // between rounds, so medians taken from different rounds need not share one.
    std::vector<double> c_ratio;
    for (std::size_t i = 0; i < c_asm.size(); ++i) c_ratio.push_back(c_asm[i] / c_bal[i]);
    std::fprintf(table,
                 "  the same in processor time of the thread: Newton assembly %.4f s, balance pass %.4f s "
                 "(medians), %.2f\n",
                 median(c_asm), median(c_bal), median(c_ratio));
    // Where the wall time of those calls went beside the thread's processor time.
    auto off_processor = [table](const char* what, const std::vector<Probe>& v) {
        auto med = [&v](double Probe::*m) {
            std::vector<double> x;
            for (const Probe& p : v) x.push_back(p.*m);
            return median(x);
        };
        std::vector<double> gap;
        for (const Probe& p : v) gap.push_back(p.wall - p.cpu);
        std::fprintf(
            table,
            "  %s on 1 thread, the same calls (medians): wall %.4f s, processor %.4f s (%.4f s in the "
            "system), wall off the processor %.4f s; page faults %.0f minor, %.0f major; context switches "
            "%.0f voluntary, %.0f involuntary\n",
            what, med(&Probe::wall), med(&Probe::cpu), med(&Probe::sys), median(gap), med(&Probe::minflt),
            med(&Probe::majflt), med(&Probe::nvcsw), med(&Probe::nivcsw));
    };
    off_processor("Newton assembly", p_asm);
    off_processor("balance pass", p_bal);
    // The element routine alone is a ceiling only while the pass stays under it: a pass that scales
    // better (its threads' shares of the mesh fit the summed caches, the one-thread pass does not)
    // leaves the host without one, and no verdict is given.
    if (e > 1.0) {
        std::fprintf(
            table,
            "  8-thread efficiency of the 3-D pass over the element routine's: %.3f: no verdict (the "
            "pass beats the element routine alone: no ceiling on this host)\n",
            e);
    } else {
        std::fprintf(
            table,
            "  8-thread efficiency of the 3-D pass over the element routine's: %.3f (target >= 0.9): %s\n", e,
            e >= 0.9 ? "met" : "missed");
    }
    std::fclose(table);
}

void run_assembly(int n, int rounds) {
    TempDir dir;
    write_case([n] { return box(n); });
    use_threads(1);
    const ChildResult r = run_in_child([rounds] { assembly_rounds(rounds); });
    std::fputs(dir.read("table.txt").c_str(), stdout);
    if (!(r.exited && r.status == 0))
        std::fprintf(stderr, "the assembly rounds of %d^3 cells failed:\n%s\n%s\n", n, r.out.c_str(),
                     r.err.c_str());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds per Newton iteration and million unknowns.
double per_it(const Run& r, double t) {
    return r.newton > 0 ? t / (r.newton * r.unknowns * 1e-6) : 0.0;
}

void print_row(const Run& r, int threads, const char* solves) {
    const double rest = r.loop - r.assembly - r.bc - r.iluc - r.solve;
    std::printf("%-7s %9.0f %3d %5d %6d %6.1f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.3f %9.3f %8.3f\n",
                solves, r.unknowns, threads, r.steps, r.newton,
                r.newton ? static_cast<double>(r.linear) / r.newton : 0.0, per_it(r, r.loop),
                per_it(r, r.assembly), per_it(r, r.bc), per_it(r, r.iluc), per_it(r, r.solve),
                per_it(r, rest), r.setup / (r.unknowns * 1e-6), r.outside / (r.unknowns * 1e-6),
                r.peak_kb * 1024.0 / r.unknowns / 1000.0);
}

// The rounds of --anisotropic on the box of n^3 cells; false when a run fails or a zero component
// costs more than 1.3 times the isotropic run's time.
bool anisotropic_rounds(int n, int rounds, int threads) {
    struct Case {
        const char* name;
        Variant v;
        int reference;  // the isotropic case with the same held faces
        std::vector<double> wall, cpu;
        Run last;
    };
    std::vector<Case> cases = {{"K isotropic, x faces held", {0, 0}, 0, {}, {}, {}},
                               {"K isotropic, y faces held", {0, 1}, 1, {}, {}, {}},
                               {"kxx = 0,     y faces held", {1, 1}, 1, {}, {}, {}},
                               {"kyy = 0,     x faces held", {2, 0}, 0, {}, {}, {}},
                               {"kzz = 0,     x faces held", {3, 0}, 0, {}, {}, {}}};
    std::printf("anisotropic box of %d^3 cells on %d thread(s), %d rounds, %s bricks%s; load average %.2f\n",
                n, threads, rounds,
                setting("BENCH_FINITE_DIFF", 0.0) != 0.0 ? "control-volume" : "finite-element",
                setting("BENCH_REM_NEG_C", 0.0) != 0.0 ? " without positive couplings" : "", load_average());
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            variant = c.v;
            const Run r = run_box(n, threads);
            variant = {};
            if (!r.ok || r.newton < 1) {
                std::fprintf(stderr, "the run %s failed\n", c.name);
                ok = false;
                c.wall.push_back(-1.0);
                c.cpu.push_back(-1.0);
                continue;
            }
            c.wall.push_back(r.wall());
            c.cpu.push_back(r.cpu);
            c.last = r;
        }
    }
    // Times of the rounds that ran; a failed run is kept as -1 so that the rounds stay paired.
    const auto ran = [](std::vector<double> v) {
        v.erase(std::remove_if(v.begin(), v.end(), [](double t) { return t < 0.0; }), v.end());
        return v;
    };
    std::printf("  %-26s %5s %6s %7s %9s %9s %9s %9s %8s\n", "variant", "steps", "newton", "linear",
                "wall min", "wall med", "cpu min", "cpu med", "ratio");
    for (const Case& c : cases) {
        const std::vector<double> wall = ran(c.wall), cpu = ran(c.cpu);
        if (wall.empty()) continue;
        const Case& ref = cases[static_cast<std::size_t>(c.reference)];
        const bool zero = c.v.zero != 0;
        // The ratio of each round's run over the isotropic run of the same round, so that the
        // processors' speed, which moves from round to round on a shared machine, cancels.
        std::vector<double> ratios;
        const std::vector<double>& t = threads == 1 ? c.cpu : c.wall;
        const std::vector<double>& tr = threads == 1 ? ref.cpu : ref.wall;
        for (std::size_t i = 0; i < t.size() && i < tr.size(); ++i)
            if (t[i] > 0.0 && tr[i] > 0.0) ratios.push_back(t[i] / tr[i]);
        const double ratio = ratios.empty() ? 0.0 : median(ratios);
        std::printf("  %-26s %5d %6d %7d %9.3f %9.3f %9.3f %9.3f", c.name, c.last.steps, c.last.newton,
                    c.last.linear, *std::min_element(wall.begin(), wall.end()), median(wall),
                    *std::min_element(cpu.begin(), cpu.end()), median(cpu));
        if (zero && ratios.empty()) {
            std::printf(" no ratio: no round ran both");
            ok = false;
        } else if (zero) {
            std::printf(" %8.3f (target <= 1.3): %s", ratio, ratio <= 1.3 ? "met" : "missed");
            if (ratio > 1.3) ok = false;
        }
        std::printf("\n");
    }
    std::printf(
        "  (times of the whole run in s; the ratio is the median over the rounds of the %s time over\n"
        "  that of the isotropic run with the same held faces in the same round); load average %.2f\n",
        threads == 1 ? "processor" : "wall", load_average());
    return ok;
}

// The functions of the program by their offset, from its symbol table (nm); empty without nm.
std::map<unsigned long, std::string> program_symbols() {
    std::map<unsigned long, std::string> syms;
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return syms;
    const std::string command = std::string("nm -C --defined-only '") + exe + "' 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return syms;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        char* end = nullptr;
        const unsigned long a = std::strtoul(line, &end, 16);
        if (end == line || !end || std::strlen(end) < 4 || (end[1] != 't' && end[1] != 'T' && end[1] != 'W'))
            continue;
        std::string name(end + 3);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        syms[a] = name;
    }
    pclose(p);
    return syms;
}

// The --memory list: the blocks alive at the peak of a run, grouped by the function that asked for
// them, with their sizes per unknown.
void print_blocks(const std::string& text, double unknowns) {
    const std::map<unsigned long, std::string> syms = program_symbols();
    auto name_of = [&syms](const std::string& frame) -> std::string {
        if (frame.rfind("exe+", 0) != 0 || syms.empty()) return frame;
        const unsigned long off = std::strtoul(frame.c_str() + 4, nullptr, 16);
        auto it = syms.upper_bound(off);
        if (it == syms.begin()) return frame;
        return std::prev(it)->second;
    };
    // Frames of the allocation machinery, the standard library and the array helpers are passed by.
    auto plumbing = [](const std::string& f) {
        for (const char* s : {"operator new", "large_blocks", "std::", "__gnu_cxx", "rt::Array",
                              "tnw::rt::Array", "allocate_", "check_alloc", "so+"})
            if (f.find(s) != std::string::npos) return true;
        return false;
    };
    struct Group {
        double bytes = 0;
        int blocks = 0;
        std::size_t largest = 0;
        std::vector<std::size_t> sizes;
    };
    std::map<std::string, Group> groups;
    double peak = 0, listed = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.rfind("peak ", 0) == 0) {
            peak = std::atof(line.c_str() + 5);
            continue;
        }
        std::vector<std::string> words;
        for (std::size_t a = 0; a < line.size();) {
            std::size_t b = line.find(' ', a);
            if (b == std::string::npos) b = line.size();
            if (b > a) words.push_back(line.substr(a, b - a));
            a = b + 1;
        }
        if (words.empty()) continue;
        const std::size_t bytes = std::strtoul(words[0].c_str(), nullptr, 10);
        std::string who = "(unknown)";
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string f = name_of(words[i]);
            if (plumbing(f)) continue;
            who = f;
            // The caller's caller, for helpers that many arrays share.
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const std::string g = name_of(words[j]);
                if (plumbing(g)) continue;
                who += "  <- " + g;
                break;
            }
            break;
        }
        Group& g = groups[who];
        g.bytes += static_cast<double>(bytes);
        g.blocks += 1;
        g.largest = std::max(g.largest, bytes);
        g.sizes.push_back(bytes);
        listed += static_cast<double>(bytes);
    }
    std::vector<std::pair<std::string, Group>> v(groups.begin(), groups.end());
    std::sort(v.begin(), v.end(),
              [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    std::printf("heap blocks of 64 KB or more at their peak: %.1f MB, %.1f bytes per unknown\n", peak / 1e6,
                peak / unknowns);
    std::printf("  %10s %7s %7s  %s\n", "B/unknown", "blocks", "MB", "asked for by");
    for (const auto& [who, g] : v) {
        std::printf("  %10.1f %7d %7.1f  %s\n", g.bytes / unknowns, g.blocks, g.bytes / 1e6, who.c_str());
        // The blocks of a group that holds more than a tenth of a byte per unknown, each.
        if (g.bytes / unknowns < 10.0 || g.blocks < 2) continue;
        std::string each = "             (";
        for (std::size_t i = 0; i < g.sizes.size(); ++i) {
            char b[32];
            std::snprintf(b, sizeof b, "%s%.1f", i ? " " : "", static_cast<double>(g.sizes[i]) / unknowns);
            each += b;
        }
        std::printf("%s bytes per unknown)\n", each.c_str());
    }
    (void)listed;
}

}  // namespace

int main(int argc, char** argv) {
    const bool busy = bench_busy::take_flag(argc, argv, "--busy");
    const bool assembly_only = bench_busy::take_flag(argc, argv, "--assembly");
    const bool runs_only = bench_busy::take_flag(argc, argv, "--runs");
    const bool anisotropic = bench_busy::take_flag(argc, argv, "--anisotropic");
    const bool memory = bench_busy::take_flag(argc, argv, "--memory");
    // BENCH_THREADS runs only that one of the two thread counts (for the variants' counts).
    const int only_threads = static_cast<int>(setting("BENCH_THREADS", 0));
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) rounds = 1;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = anisotropic ? std::vector<int>{30, 47} : std::vector<int>{47, 100};
    bench_busy::BusyLoad load;
    if (busy) std::printf("busy processes beside every run: %d\n", load.start());
    std::printf("load average before: %.2f\n", load_average());
    variant.zero = static_cast<int>(setting("BENCH_ZERO_K", 0));
    variant.held = static_cast<int>(setting("BENCH_HELD", 0));
    if (memory) {
        int status = 0;
        list_blocks = true;
        const int threads = only_threads > 0 ? only_threads : 1;
        for (int n : sizes) {
            const Run r = run_box(n, threads);
            if (!r.ok) {
                status = 1;
                continue;
            }
            std::printf("%d^3 cells, %.0f unknowns, %d thread(s): peak resident memory %.3f KB per unknown\n",
                        n, r.unknowns, threads, r.peak_kb * 1024.0 / r.unknowns / 1000.0);
            print_blocks(blocks_text, r.unknowns);
        }
        return status;
    }
    if (anisotropic) {
        int status = 0;
        for (int n : sizes)
            if (!anisotropic_rounds(n, rounds, only_threads > 0 ? only_threads : 1)) status = 1;
        load.stop();
        return status;
    }
    std::printf(
        "Per Newton iteration and million unknowns (s): the iteration, then its parts; set-up and outside\n"
        "the loop per million unknowns (s); peak resident memory per unknown (KB)\n");
    std::printf("%-7s %9s %3s %5s %6s %6s %9s %9s %9s %9s %9s %9s %9s %9s %8s\n", "solves", "unknowns", "thr",
                "steps", "newton", "lin/it", "iteration", "assembly", "conds", "factor", "krylov", "rest",
                "set-up", "outside", "KB/unk");
    const double forced = setting("BENCH_FORCING", 1e-2);
    char forced_label[16];
    std::snprintf(forced_label, sizeof forced_label, "%g", forced);
    int status = 0;
    for (int n : sizes) {
        const double load_before = load_average();
        if (!runs_only) run_assembly(n, rounds);
        if (assembly_only) continue;
        // [f][t]: f 0 the 1e-8 solves, 1 the forced ones; t 0 one thread, 1 eight.
        std::vector<double> it[2][2], fac[2][2], mem[2][2];
        for (int round = 0; round < rounds; ++round) {
            for (int f = 0; f < 2; ++f)
                for (int t = 0; t < 2; ++t) {
                    const int threads = t == 0 ? 1 : 8;
                    if (only_threads > 0 && threads != only_threads) continue;
                    // BENCH_SOLVES 1 runs only the forced solves, 0 only the 1e-8 ones.
                    if (const int only = static_cast<int>(setting("BENCH_SOLVES", -1));
                        only >= 0 && f != only)
                        continue;
                    forcing = f == 1 ? forced : 0.0;
                    const Run r = run_box(n, threads);
                    forcing = 0.0;
                    if (!r.ok || r.newton < 1) {
                        status = 1;
                        continue;
                    }
                    print_row(r, threads, f == 1 ? forced_label : "1e-8");
                    std::fflush(stdout);
                    it[f][t].push_back(per_it(r, r.loop));
                    fac[f][t].push_back(per_it(r, r.iluc));
                    mem[f][t].push_back(r.peak_kb * 1024.0 / r.unknowns / 1000.0);
                }
        }
        const double load_after = load_average();
        std::printf("load average: %.2f\n", load_after);
        if (n != sizes.back()) continue;
        // Times are judged only on a host that other work leaves alone (or under --busy, which
        // asks for the shared machine); the memory and the counts do not depend on it.
        const double processors = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
        const bool loaded = !busy && std::max(load_before, load_after) >= 0.5 * processors;
        auto verdict = [loaded](bool met) {
            return loaded ? "no verdict (host loaded)" : met ? "met" : "missed";
        };
        for (int f = 0; f < 2; ++f) {
            const char* solves = f == 1 ? forced_label : "1e-8";
            if (!it[f][0].empty() && !it[f][1].empty()) {
                const double ri = median(it[f][1]) / median(it[f][0]),
                             rf = median(fac[f][1]) / median(fac[f][0]);
                std::printf(
                    "solves to %s: 8-thread / 1-thread Newton iteration (medians): %.3f (target <= 0.3): "
                    "%s\n",
                    solves, ri, verdict(ri <= 0.3));
                std::printf(
                    "solves to %s: 8-thread / 1-thread factorisation (medians): %.3f (target <= 0.25): %s\n",
                    solves, rf, verdict(rf <= 0.25));
            }
            for (int t = 0; t < 2; ++t) {
                if (mem[f][t].empty()) continue;
                const double m = median(mem[f][t]);
                std::printf(
                    "solves to %s: peak resident memory on %d threads: %.3f KB per unknown (target <= 1.3): "
                    "%s\n",
                    solves, t ? 8 : 1, m, m <= 1.3 ? "met" : "missed");
            }
        }
    }
    load.stop();
    return status;
}
