// Whole control-volume runs with the head shift of the two-point pairs kept between assemblies,
// formed in every assembly (as before it was kept), and skipped (the pairs on unshifted heads):
// the processor time of each run in alternating rounds, one thread.
//
// Models:
// - "slice": a vertical coastal slice 2 m long and 1 m high in cells of 0.025 m (81 x 2 x 41
//   nodes), bricks 0.025 x 1 x 0.025 m (their own couplings pair the ends of the long edges
//   positively, so the control volumes take two-point pairs), conductivity 864, porosity 0.35,
//   diffusion 1e-4 alone; the sea face x = 2 held at the freshwater heads of a sea standing at the
//   top by one held-head record per node pair, a third-type zone of concentration 1 over it; the
//   inland face a face flux of 1 m/d of fresh water held at c = 0; every node at c = 1; the
//   density loop on without coupling; 20 steps of 0.001 d, upstream weighting. The flow turns at
//   the sea face, where the pairs are shifted.
// - "thin": a point source in uniform flow along x on bricks 3 x 0.5 x 0.05 m (49 x 16 x 16
//   nodes), heads falling by 0.03 along x and held on the two end faces, the source node held at
//   c = 1, dispersivities 0.6, 0.03 and 0.006, upstream weighting with the bricks' own dispersion
//   form (positive couplings not removed), 20 steps of 10. The heads are linear: the test that
//   finds nothing to shift is all the shift costs.
//
// Per run: the child's processor time (user + system) and its ratio to the skipped run of the same
// round. The target: kept within 5 % of skipped (median of the rounds' ratios); a time is judged
// only when the load average before and after stays below half the processors.
//
// Usage: bench_head_shift [rounds] [slice|thin ...]   (5 rounds, both models by default). Time it
// alone on the host, e.g. under flock /tmp/tnw-bench.lock.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "busy_load.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/seaslice.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/control_volume_head_shift.h"

namespace {

using namespace tnw;
using namespace tnw::testing;
namespace vd = vr_data;

// The slice of the held-head test four times as long and as high, the result written at the end
// only, the solvers' tolerances looser and no flux series.
void write_slice() {
    SeaSlice s;
    s.cx = 80, s.cz = 40, s.steps = 20, s.outputs = {s.steps};
    s.restol = 1.0e-10, s.maxfit = 2000, s.restolc = 1.0e-12;
    s.nja_per_node = 80;  // room for the fill of the incomplete factors
    s.flux_series = false;
    write_sea_slice(s);
}

void write_thin_bricks() {
    write_point_source_case(
        {49, 16, 16, 4, 3.0, 0.5, 0.05, 0.03, 20, 10.0, 0.6, 0.03, [] { vd::atv.fill(0.006); }});
}

double children_cpu() {
    struct rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// One run of the model written in the working directory; the child's processor time, or a
// negative value when it failed.
double timed_run(head_shift::Use use) {
    const double before = children_cpu();
    const ChildResult r = run_in_child([use] {
        head_shift::use = use;
        velmora();
    });
    const double cpu = children_cpu() - before;
    if (!r.exited || r.status != 0) {
        std::fprintf(stderr, "run failed:\n%s\n%s\n",
                     r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0).c_str(), r.err.c_str());
        return -1.0;
    }
    return cpu;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) rounds = 1;
    std::vector<std::string> models;
    for (int i = 2; i < argc; ++i) models.push_back(argv[i]);
    if (models.empty()) models = {"slice", "thin"};
    const double processors = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    use_threads(1);
    int status = 0;
    const head_shift::Use uses[3] = {head_shift::Use::kept, head_shift::Use::formed,
                                     head_shift::Use::skipped};
    for (const std::string& model : models) {
        if (model != "slice" && model != "thin") {
            std::fprintf(stderr, "unknown model %s (slice or thin)\n", model.c_str());
            return 2;
        }
        TempDir dir;
        if (model == "slice")
            write_slice();
        else
            write_thin_bricks();
        const double load_before = bench_busy::load_average();
        std::printf("%s: processor time of each run (s) and over the skipped run of its round\n",
                    model.c_str());
        std::printf("%6s %10s %10s %10s %9s %9s\n", "round", "kept", "formed", "skipped", "kept/sk",
                    "formed/sk");
        std::vector<double> kept_ratio, formed_ratio;
        for (int round = 0; round < rounds; ++round) {
            double t[3] = {};
            // Each round starts with another of the three.
            for (int k = 0; k < 3; ++k) {
                const int m = (k + round) % 3;
                t[m] = timed_run(uses[m]);
            }
            if (t[0] < 0 || t[1] < 0 || t[2] <= 0) {
                status = 1;
                continue;
            }
            kept_ratio.push_back(t[0] / t[2]);
            formed_ratio.push_back(t[1] / t[2]);
            std::printf("%6d %10.3f %10.3f %10.3f %9.3f %9.3f\n", round + 1, t[0], t[1], t[2], t[0] / t[2],
                        t[1] / t[2]);
            std::fflush(stdout);
        }
        const double load_after = bench_busy::load_average();
        if (kept_ratio.empty()) continue;
        const double q = median(kept_ratio);
        std::printf("%s: median kept/skipped %.3f, formed/skipped %.3f (target: kept <= 1.05)", model.c_str(),
                    q, median(formed_ratio));
        if (std::max(load_before, load_after) >= 0.5 * processors)
            std::printf(": no verdict (load average %.2f / %.2f on %.0f processors)\n", load_before,
                        load_after, processors);
        else
            std::printf(": %s\n", q <= 1.05 ? "met" : "missed");
    }
    return status;
}
