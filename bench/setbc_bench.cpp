// The flow boundary conditions of one assembly (setbc and the seepage-free held rows) on a box of
// about 10^5 unknowns, next to one ILU(0)-CGSTAB solve of a 7-point system of the same size in the
// same run: the conditions should cost at most 5 % of the solve.
//
// Run:  bench_setbc
//
// The box has 46 x 46 x 46 nodes (97336 unknowns) with heads on the two x sides, flux and rain on
// the top faces, a river and a drain on every top node, and a pumping well of ten nodes. Times are
// processor seconds of the calling thread, the smallest over the repetitions; counters give the
// unknowns per second and the ratio to the solve.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/tempdir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcfixture.h"
#include "velmora/bc/read_bc.h"
#include "velmora/bc/setbc.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/csr_fixtures.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/solver/precondmod.h"

namespace {

using namespace tnw;
namespace tt = tnw::testing;
constexpr int nside = 46;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double best_setbc = 1e30, best_solve = 1e30;

tt::TempDir* folder = nullptr;

void buildbox() {
    static bool done = false;
    if (done) return;
    done = true;
    folder = new tt::TempDir();
    vr_data::prefix = "run";
    tt::makeblockmesh(nside, nside, nside);
    vr_data::inactive.allocate(2 * vr_data::ne);
    vr_data::inactive.fill(0);
    const int m = nside * nside;
    std::vector<int> west, east, top, well;
    std::vector<std::pair<int, int>> roof;
    for (int k = 1; k <= nside; ++k)
        for (int j = 1; j <= nside; ++j) {
            west.push_back(tt::meshnode(nside, nside, 1, j, k));
            east.push_back(tt::meshnode(nside, nside, nside, j, k));
        }
    for (int n = vr_data::nn - m + 1; n <= vr_data::nn; ++n) top.push_back(n);
    for (int e = vr_data::ne - vr_data::ne2d + 1; e <= vr_data::ne; ++e) roof.push_back({e, 2});
    for (int k = 2; k <= 11; ++k) well.push_back(tt::meshnode(nside, nside, nside / 2, nside / 2, k));
    tt::writenodeset("run", "west", west);
    tt::writenodeset("run", "east", east);
    tt::writenodeset("run", "top", top);
    tt::writenodeset("run", "well", well);
    tt::writefaceset("run", "roof", roof);
    auto cond = [](const std::string& name, int type, const std::string& set, double v, double v2 = 0.0) {
        tt::BcCondition c = tt::condition(name, type, set);
        c.values = {v, v};
        if (bc_data::istwovaluetype(type)) c.values2 = {v2, v2};
        return c;
    };
    tt::BcFile f;
    tt::BcCondition pump = cond("well", 11, "well", -1.0);
    pump.parameters[3] = -1e30;  // always extracting
    pump.parameters[4] = -1e30;
    pump.parameters[5] = -1e29;
    f.conditions = {cond("west", 1, "west", 50.0),
                    cond("east", 1, "east", 40.0),
                    cond("flux", 10, "roof", 1e-3),
                    cond("rain", 12, "roof", 2e-3),
                    cond("river", 14, "top", 44.0, 0.5),
                    cond("drain", 15, "top", 1.0, 0.2),
                    pump};
    tt::writebcfileforprefix("run", f);
    read_bc();
    vr_data::nja = 27 * vr_data::nn;
    precondmod::setup_iaja();
    for (auto* a : {&vr_data::hnew, &vr_data::hold, &vr_data::delu}) a->allocate(vr_data::nunk);
    vr_data::ic.allocate(vr_data::nunk);
    for (int i = 1; i <= vr_data::nunk; ++i) vr_data::hnew(i) = vr_data::hold(i) = 45.0;
    vr_data::saturated = true;
    vr_data::hydhead = true;
    vr_data::sim_time = 5.0;
    vr_data::delta = 1.0;
    vr_data::epsilon = 1e-6;
}

void bm_setbc(benchmark::State& state) {
    buildbox();
    for (auto _ : state) {
        const double t0 = thread_seconds();
        setbc();
        best_setbc = std::min(best_setbc, thread_seconds() - t0);
    }
    state.counters["unknowns"] = vr_data::nunk;
    state.counters["unknowns_per_s"] = vr_data::nunk / best_setbc;
}

void bm_solve(benchmark::State& state) {
    static tt::Csr base = tt::laplacian(nside, nside, nside);
    static std::vector<double> rhs = base.times(tt::smooth_solution(base.n));
    for (auto _ : state) {
        tt::Csr m = base;
        rt::Array<double> b = tt::to_array(rhs);
        rt::Array<int> lorder(m.n);
        std::vector<double> x(static_cast<std::size_t>(m.n), 0.0);
        int ierr = 0;
        const double t0 = thread_seconds();
        w1anly(m.n, m.nnz(), m.ia, m.ja, 0, 0, lorder, ierr, 6);
        w1scal(m.n, m.nnz(), m.ia, m.ja, 0, m.a, b, ierr, 6);
        w1fctr(m.ia, m.ja, m.a, 0, 1e-20, ierr, 6);
        double bmax = 0.0;
        for (double v : b) bmax = std::max(bmax, std::abs(v));
        int itmax = 5000, status = 0;
        bool converged = false;
        w1solv(m.ia, m.ja, m.a, b, 3, 5, itmax, 0, 0.0, 0.0, 1e-8 * bmax, 0.0, false, 1e10, x, ierr, 0,
               converged, status, 6);
        best_solve = std::min(best_solve, thread_seconds() - t0);
        if (!converged) state.SkipWithError("ILU(0)-CGSTAB did not converge");
    }
    state.counters["unknowns"] = base.n;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Alternating rounds, so that a busy spell of the machine falls on both.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("setbc/100k", bm_setbc)->Unit(benchmark::kMillisecond)->Iterations(20);
        benchmark::RegisterBenchmark("ILU0_CGSTAB/100k", bm_solve)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nsetbc %.3f ms, solve %.3f ms, ratio %.2f %% (target <= 5 %%)\n", 1e3 * best_setbc,
                1e3 * best_solve, 100.0 * best_setbc / best_solve);
    benchmark::Shutdown();
    delete folder;
    return 0;
}
