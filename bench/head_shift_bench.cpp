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
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "busy_load.h"
#include "support/chemistrycase.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/control_volume_head_shift.h"

namespace {

using namespace tnw;
using namespace tnw::testing;
namespace vd = vr_data;

constexpr int kSeaCx = 80, kSeaCz = 40, kSeaSteps = 20;
constexpr double kSeaCell = 0.025, kSeaTop = kSeaCz * kSeaCell, kSeaLength = kSeaCx * kSeaCell, kSea = 0.0245,
                 kSeaDt = 0.001;

int sea_node(int i, int j, int k) {
    return i + (kSeaCx + 1) * (j - 1) + (kSeaCx + 1) * 2 * (k - 1);
}

double sea_head(double z) {
    return kSeaTop + kSea * (kSeaTop - z);
}

// The local face of element e whose nodes all lie at x.
int face_at(int e, double x) {
    for (int f = 1; f <= 6; ++f) {
        std::array<int, 4> pos{};
        const int m = faces::facepositions(f, pos);
        bool on = true;
        for (int a = 0; a < m; ++a)
            on = on && std::fabs(vd::x(vd::in(pos[static_cast<std::size_t>(a)], e)) - x) < 1e-9;
        if (on) return f;
    }
    return 0;
}

void write_slice() {
    write_case([] {
        vd::prefix = "a";
        block_model(kSeaCx + 1, 2, kSeaCz + 1);
        elementwise_properties(false);
        finish_model();
        run_settings();
        vd::nja = 80 * vd::nn;  // room for the fill of the incomplete factors
        for (int n = 1; n <= vd::nn; ++n) vd::x(n) *= kSeaCell, vd::z(n) *= kSeaCell;
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 864.0;
            vd::stor(e) = 0.0;
            vd::por(e) = 0.35f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = sea_head(vd::z(n));
        vd::restol = 1.0e-10, vd::resreltol = 1.0e-10, vd::maxfit = 2000;
        even_steps(kSeaSteps, kSeaDt);
        vd::nts_out = 1;
        vd::output_time.allocate(1);
        vd::output_time(1) = kSeaDt * kSeaSteps;
        Solute salt;
        salt.name = "salt", salt.diffusion = 1.0e-4;
        std::vector<int> land, sea_column;
        for (int k = 1; k <= kSeaCz + 1; ++k)
            for (int j = 1; j <= 2; ++j)
                land.push_back(sea_node(1, j, k)), sea_column.push_back(sea_node(kSeaCx + 1, j, k));
        std::vector<int> sea_elements;
        for (int e = 1; e <= vd::ne; ++e)
            if (face_at(e, kSeaLength) != 0) sea_elements.push_back(e);
        vd::nbc3_zones = 1, vd::max_nbc3_conc = 1;
        vd::max_sum_nbc3 = static_cast<int>(sea_elements.size());
        DensityCoupling d;
        d.gamma = 0.0, d.maxitdens = 20;
        d.toldens_head = 1.0e-6, d.toldens_conc = 1.0e-5;
        add_density_transport({salt}, 1.0, {{land, 1, 0.0}}, 1.0, d);
        vd::restolc = 1.0e-12, vd::resreltolc = 1.0e-12;
        vd::cvolume = vd::upstrvel = true;
        vd::almax = vd::betmax = vd::gammax = 1.0;
        vd::nbc3tot = static_cast<int>(sea_elements.size());
        vd::nbc3(1) = vd::nbc3tot, vd::nbc3_conc(1) = 1, vd::nbc3_case(1) = 1;
        vd::giveflux(1) = 0, vd::flushing(1) = 0;
        for (std::size_t k = 0; k < sea_elements.size(); ++k) {
            const int e = sea_elements[k], at = static_cast<int>(k) + 1;
            vd::iel_bc3(at) = e, vd::iface_bc3(at) = face_at(e, kSeaLength);
        }
        vd::ton_bc3(1, 1, 1) = 0.0, vd::toff_bc3(1, 1, 1) = 1.0e30, vd::conc_bc3(1, 1, 1) = 1.0;
        for (int n : sea_column) vd::type3(n) = 1;
        std::vector<std::pair<int, int>> inland;
        for (int e = 1; e <= vd::ne; ++e)
            if (const int f = face_at(e, 0.0); f != 0) inland.push_back({e, f});
        writefaceset("a", "inland", inland);
        CaseModel m;
        m.conditions = {held_condition("inland", 10, "inland", 1.0)};
        for (int k = 1; k <= kSeaCz + 1; ++k) {
            const std::string name = "sea" + std::to_string(k);
            m.nodesets.push_back({name, {sea_node(kSeaCx + 1, 1, k), sea_node(kSeaCx + 1, 2, k)}});
            m.conditions.push_back(held_condition(name, 1, name, sea_head(kSeaCell * (k - 1))));
        }
        return m;
    });
}

void write_thin_bricks() {
    constexpr int nx = 49, ny = 16, nz = 16, source = 4;
    constexpr double sx = 3.0, sy = 0.5, sz = 0.05, gradient = 0.03, dt = 10.0;
    constexpr int steps = 20;
    write_case([] {
        vd::prefix = "a";
        block_model(nx, ny, nz);
        elementwise_properties(false);
        finish_model();
        run_settings();
        vd::nja = 80 * vd::nn;
        const double length = (nx - 1) * sx;
        std::vector<int> inflow, outflow;
        for (int n = 1; n <= vd::nn; ++n) {
            if (vd::x(n) == 0.0) inflow.push_back(n);
            if (vd::x(n) == nx - 1.0) outflow.push_back(n);
            vd::x(n) *= sx, vd::y(n) *= sy, vd::z(n) *= sz;
            vd::hold(n) = gradient * (length - vd::x(n));
        }
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 1.0;
            vd::stor(e) = 1.0e-6;
            vd::por(e) = 0.3f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = 1;
        vd::output_time.allocate(1);
        vd::output_time(1) = dt * steps;
        Solute plume;
        plume.al = 0.6, plume.at = 0.03;
        add_transport({plume}, 0.0, {{{source}, 1, 1.0}}, 1.0);
        vd::atv.fill(0.006);
        vd::cvolume = vd::upstrvel = true;
        vd::almax = vd::betmax = vd::gammax = 1.0;
        CaseModel m;
        m.nodesets = {{"inflow", inflow}, {"outflow", outflow}};
        m.conditions = {held_condition("inflow", 1, "inflow", gradient * length),
                        held_condition("outflow", 1, "outflow", 0.0)};
        return m;
    });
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
