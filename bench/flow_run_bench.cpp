// Whole runs of the program on a box Richards problem (van Genuchten soil at rest above a water
// table, rain on the top faces, three Newton steps), written by the test model writer and run by
// tnw on 1 and 8 threads. From the run's own time report it prints, per Newton iteration and per
// million cells, the assembly, the boundary conditions, the solve (preconditioner set-up plus
// iterations) and everything else, and checks two targets on the largest box:
//   assembly on 8 threads at least 5.6 times faster than on 1;
//   everything outside assembly, boundary conditions and solve at most 5 % of the Newton
//   iteration on 8 threads (the time loop's wall time per iteration from the end of the first
//   step to the end of the last, from the Newton summary file; the set-up left out).
//
// Usage: bench_flow_run [n ...]   boxes of n^3 cells (default 46 and 100: about 10^5 and 10^6).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using namespace tnw;
using namespace tnw::testing;
namespace vd = vr_data;

struct Report {
    bool ok = false;
    int newton = 0;
    double assembly = 0, ilu = 0, solve = 0, setbc = 0, wall = 0;
    // Wall time from the end of the first step to the end of the last and the Newton iterations
    // of those steps: the time loop without the set-up.
    double loop = 0;
    int loop_newton = 0;
};

double value_after(const std::string& text, const std::string& label) {
    const auto p = text.find(label);
    if (p == std::string::npos) return -1.0;
    const auto eq = text.find('=', p);
    return std::strtod(text.c_str() + eq + 1, nullptr);
}

Report run_box(int n, int threads) {
    TempDir dir;
    write_case([n] {
        richards_box(n + 1, n + 1, n + 1, 1.0e-2, 0.5 * n);
        // ILU(0): the factor fits in the pattern the array-size file sizes.
        vd::level = 0;
        // The Newton summary gives the wall time at the end of every step.
        vd::newtinfo = true;
        vd::steady_state = false;
        vd::nts = 3;
        vd::target_time.allocate(3);
        for (int i = 1; i <= 3; ++i) vd::target_time(i) = 0.1 * i;
        vd::output_time(1) = 0.3;
        std::vector<std::pair<int, int>> roof;
        for (int e = vd::ne - vd::ne2d + 1; e <= vd::ne; ++e) roof.push_back({e, 2});
        writefaceset("a", "roof", roof);
        std::vector<int> bottom;
        for (int i = 1; i <= (n + 1) * (n + 1); ++i) bottom.push_back(i);
        CaseModel m;
        m.nodesets = {{"bottom", bottom}};
        m.conditions = {held_condition("table", 1, "bottom", 0.5 * n), held_condition("rain", 10, "roof", 1.0e-3)};
        return m;
    });
    use_threads(threads);
    const ChildResult r = run_program(TNW_BINARY);
    Report rep;
    const std::string lst = dir.read("ao.lst");
    rep.ok = r.exited && r.status == 0 && lst.find("NORMAL EXIT") != std::string::npos;
    if (!rep.ok) {
        std::fprintf(stderr, "run of %d^3 cells on %d threads failed:\n%s\n%s\n", n, threads, r.out.c_str(), r.err.c_str());
        return rep;
    }
    rep.newton = static_cast<int>(value_after(lst, "Number of total Newton-Raphson loops"));
    rep.assembly = value_after(lst, "Global assembly time (s)");
    rep.ilu = value_after(lst, "ILUC            time (s)");
    rep.solve = value_after(lst, "Solver          time (s)");
    rep.setbc = value_after(lst, "SetBC           time (s)");
    rep.wall = value_after(lst, "Simulation wall time (s)");
    const Series info = read_series("ao.newton_info.dat");
    const std::vector<double> wall = info.column("Wall Time"), its = info.column("Number of iterations");
    if (wall.size() >= 2) {
        rep.loop = wall.back() - wall.front();
        for (std::size_t i = 1; i < its.size(); ++i) rep.loop_newton += static_cast<int>(its[i]);
    }
    return rep;
}

// The share of a Newton iteration of the time loop (set-up left out) spent outside assembly,
// conditions and solve: the loop's wall time per iteration against the run's mean of the three.
double other_share(const Report& r) {
    if (r.loop_newton < 1 || r.loop <= 0.0) return 1.0;
    const double inside = (r.assembly + r.setbc + r.ilu + r.solve) / r.newton;
    return 1.0 - inside / (r.loop / r.loop_newton);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {46, 100};
    std::printf("%10s %7s %6s %14s %14s %14s %14s\n", "cells", "threads", "newton", "assembly", "bc", "solve",
                "other");
    std::printf("%10s %7s %6s %14s %14s %14s %14s\n", "", "", "", "(s/it/Mcell)", "(s/it/Mcell)", "(s/it/Mcell)",
                "(% of it)");
    int status = 0;
    for (int n : sizes) {
        Report one, eight;
        for (int threads : {1, 8}) {
            const Report rep = run_box(n, threads);
            if (!rep.ok || rep.newton < 1) {
                status = 1;
                continue;
            }
            const double cells = static_cast<double>(n) * n * n, per = 1.0 / (rep.newton * cells * 1e-6);
            const double solve = rep.ilu + rep.solve;
            std::printf("%10.0f %7d %6d %14.4g %14.4g %14.4g %13.1f%%\n", cells, threads, rep.newton,
                        rep.assembly * per, rep.setbc * per, solve * per, 100.0 * other_share(rep));
            (threads == 1 ? one : eight) = rep;
        }
        if (n == sizes.back() && one.ok && eight.ok) {
            const double speedup = one.assembly / eight.assembly;
            const double other = other_share(eight);
            const bool a = speedup >= 5.6, b = other <= 0.05;
            std::printf("assembly speed-up on 8 threads: %.2f (target 5.6): %s\n", speedup, a ? "met" : "missed");
            std::printf("outside assembly, conditions and solve on 8 threads: %.1f %% of the Newton iteration "
                        "(target 5 %%): %s\n",
                        100.0 * other, b ? "met" : "missed");
        }
    }
    return status;
}
