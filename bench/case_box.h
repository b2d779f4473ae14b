// Benchmarks that measure a case model written by the test model writer: each box is written in a
// fresh working folder and measured in a child process whose model state starts empty, which
// writes its table to table.txt; the timing helpers of those tables.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/balance/saturations.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/initialize_program.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/init_arrays_trans.h"
#include "velmora/update/preprocess_all.h"

namespace bench_case {

inline double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The machine's load average of the last minute.
inline double load_average() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    double a = 0.0;
    if (f) {
        if (std::fscanf(f, "%lf", &a) != 1) a = 0.0;
        std::fclose(f);
    }
    return a;
}

struct Stat {
    double min, median;
};
inline Stat stat(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

// The variably saturated box of the balance benches: n x n x layers blocks of one van Genuchten
// soil (alpha 1, n 2, residual saturation 0.1) of conductivity 1e-2, with an overland domain on
// top when asked, ILU(0) (its factor fits the pattern the array-size file sizes), one transient
// step of 0.5 with its output. The case sets the heads and conditions.
inline void unsaturated_box(int n, int layers, bool overland) {
    namespace vd = tnw::vr_data;
    namespace ts = tnw::testing;
    vd::prefix.assign(1, 'a');
    ts::block_model(n + 1, n + 1, layers + 1);
    ts::unsaturated_zones({3});
    if (overland) ts::add_overland(1);
    ts::finish_model();
    ts::run_settings();
    vd::relk_xy.fill(0);
    vd::inactive.fill(0);
    vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 1.0e-2;
    ts::van_genuchten(1, 1.0, 2.0, 0.1);
    vd::level = 0;
    vd::steady_state = false;
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = 0.5;
    vd::output_time(1) = 0.5;
}

// The case of a box of n x n cells a layer whose bottom nodes hold the head: the node set "bottom"
// and its first-type condition "table".
inline tnw::testing::CaseModel held_bottom(int n, double head) {
    std::vector<int> bottom;
    for (int i = 1; i <= (n + 1) * (n + 1); ++i) bottom.push_back(i);
    tnw::testing::CaseModel m;
    m.nodesets = {{"bottom", bottom}};
    m.conditions = {tnw::testing::held_condition("table", 1, "bottom", head)};
    return m;
}

// In the child: standard input from /dev/null, the model in the working folder set up as a run
// sets it up and taken to the start of its first step; the opened table.txt (null when it cannot
// be opened, and nothing set up).
inline std::FILE* start_first_step() {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) ::dup2(fd, 0);
    std::FILE* table = std::fopen("table.txt", "w");
    if (!table) return nullptr;
    tnw::initialize_program();
    tnw::begin_timestep();
    tnw::preprocess_all();
    return table;
}

// After start_first_step, the flow state of a transport bench's step: the heads 2 cm lower, a
// velocity in every element, the saturations of those heads (the pass after the flow solution, as
// the run takes it) and the transport arrays of the first step.
inline void transport_step_state() {
    namespace vd = tnw::vr_data;
    for (int u = 1; u <= vd::nn; ++u) vd::hnew(u) -= 0.02;
    for (int e = 1; e <= vd::ne; ++e) {
        vd::vx(e) = 0.02 + 1e-4 * (e % 7);
        vd::vy(e) = -0.01;
        vd::vz(e) = 0.005 - 1e-4 * (e % 5);
    }
    vd::processing_3d = 1;
    tnw::compute_sat();
    tnw::init_arrays_trans();
}

// Writes the box that build gives and runs measure in a child; prints the table it wrote.
inline bool run_box(int n, int layers, const std::function<tnw::testing::CaseModel()>& build,
                    const std::function<void()>& measure) {
    tnw::testing::TempDir dir;
    tnw::testing::write_case(build);
    const tnw::testing::ChildResult r = tnw::testing::run_in_child(measure);
    std::fputs(dir.read("table.txt").c_str(), stdout);
    if (r.exited && r.status == 0) return true;
    std::fprintf(stderr, "the box of %d x %d x %d cells failed:\n%s\n%s\n", n, n, layers, r.out.c_str(),
                 r.err.c_str());
    return false;
}

// The boxes and rounds of the command line: [rounds] for the 10^5 and the 10^6 cell boxes
// (100 x 100 x 10 and 100 x 100 x 100), or n layers [rounds] for one box; 3 rounds by default.
// Runs each box with run(n, layers, rounds); the exit status.
inline int run_boxes(int argc, char** argv, const std::function<bool(int, int, int)>& run) {
    std::vector<std::pair<int, int>> boxes = {{100, 10}, {100, 100}};
    if (argc > 2) boxes = {{std::atoi(argv[1]), std::atoi(argv[2])}};
    const int rounds = argc > 3 ? std::atoi(argv[3]) : argc == 2 ? std::atoi(argv[1]) : 3;
    bool ok = true;
    for (const auto& [n, layers] : boxes) {
        ok = run(n, layers, rounds) && ok;
        std::printf("\n");
    }
    return ok ? 0 : 1;
}

// The main of a bench of case boxes: the boxes of the command line (run_boxes), each written by
// box(n, layers) and measured in a child by measure(n, layers, rounds).
inline int main_of_boxes(int argc, char** argv, tnw::testing::CaseModel (*box)(int, int),
                         void (*measure)(int, int, int)) {
    return run_boxes(argc, argv, [box, measure](int n, int layers, int rounds) {
        return run_box(
            n, layers, [box, n, layers] { return box(n, layers); },
            [measure, n, layers, rounds] { measure(n, layers, rounds); });
    });
}

}  // namespace bench_case
