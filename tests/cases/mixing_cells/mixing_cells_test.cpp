// Mixing cells in a run of the program: a saturated column of unit cross-section under steady
// downward flow, rain R on top, out at a held head below, all water "Z1_initial" at the start.
//
// Source: a top node holds water V = porosity x its volume (a quarter of the cross-section, half a
// cell high) and is fed Q = R x its area; a well-mixed cell fed at rate Q holds the rain fraction
// 1 - exp(-Q t / V), and one step of the mixing is the recurrence 1 - (1 - c)^k, c = Q dt / V.
// The node below, fed by the top nodes only (V2 = 2 V), holds
// 1 - (t1 exp(-t / t1) - t2 exp(-t / t2)) / (t1 - t2), ti = Vi / Q.
// Tolerance: the recurrence to round-off (1e-12); the closed form of the top node within
// c (1 + c) / (2 e), the first-order bound of the step with its second-order term; the node below
// to 0.1, its error halving when the step halves (ratio 2 within 0.4). Every node's fractions sum
// to 1 within 1e-12 and the outflow of the bottom zone carries no unexplained share (Q_error
// within 1e-12 of Q_total). The fine version (scripts/verify) halves the step once more.
//
// A closed saturated column (no outlet) under steady rain R fills its elastic water: its storage
// is W0 + R t and, all water "Z1_initial" at the start, the rain's share of it R t / (W0 + R t).
// The mixing keeps the volume of each source (what leaves a node arrives at its neighbour with the
// same fractions), so the share of the whole column, weighted by the storages of the run's
// water-age files, is the closed form up to the solver's residual: 1e-9. Source: the volume
// balance of a closed store.
//
// Run alone: ctest -R MixingCells (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/hmcsetupwriter.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kK = 1.0e-3, kRain = 1.0e-3, kHb = 10.0, kDz = 1.0, kEnd = 750.0;
// The porosity as the model stores it (4 bytes).
constexpr double kPorosity = static_cast<double>(0.3f);
constexpr int kCells = 2, kNodes = 4 * (kCells + 1);
// Per node of a sheet: inflow, and the water of a top node and of a node below it.
constexpr double kQ = kRain * 0.25, kV1 = kPorosity * 0.25 * kDz / 2.0, kV2 = 2.0 * kV1;

void write_column(int steps, double dt) {
    write_case([=] {
        // No specific storage: a node holds its pore water alone, as the closed forms take it.
        column_model({{kCells * kDz, kCells, kK, 0.0, static_cast<float>(kPorosity)}}, kHb + 1.0);
        vd::steady_state = false;
        vd::nts = steps;
        vd::target_time.allocate(steps);
        vd::nts_out = steps;
        vd::output_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = vd::output_time(i) = dt * i;
        flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
        flow_solution_interpreter_mod::use_hmc = true;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("table", 1, "bottom", kHb), held_condition("rain", 10, "roof", kRain)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
    HmcSetup s;
    s.nn = kNodes;
    s.nnodes = kNodes;
    s.nbcs = 2;
    s.fractions = {{"Z1_initial", 1, false}, {"Z1_rain", 1, false}};
    HmcSetup::Zone z;
    z.name = "Z1";
    for (int i = 1; i <= kNodes; ++i) z.cells.push_back(i);
    s.zones = {z};
    s.use_output_zones = true;
    s.output_zones = {{"outlet", {1, 2, 3, 4}}};
    s.output_bc_flux = true;
    s.substep_method = 2;
    s.class_limit = 1000;
    s.rel_error_volume = 1e-3;
    write_hmc_setup("ao.hmc", hmc_setup_records(s));
}

std::string index_of(int k) {
    char b[8];
    std::snprintf(b, sizeof b, "%04d", k);
    return b;
}

double below(double t) {
    const double t1 = kV1 / kQ, t2 = kV2 / kQ;
    return 1.0 - (t1 * std::exp(-t / t1) - t2 * std::exp(-t / t2)) / (t1 - t2);
}

// Runs the column in steps dt, checks the top node, the sums and the outlet on the way, and
// returns the largest error of the node below against its closed form.
double run_column(int steps) {
    TempDir dir;
    const double dt = kEnd / steps;
    write_column(steps, dt);
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    if (!r.exited || r.status != 0) return 1.0;
    const double c = kQ * dt / kV1;
    double worst = 0.0, worst_sum = 0.0, worst_recurrence = 0.0, worst_top = 0.0, worst_outlet = 0.0;
    std::vector<double> t, top, top_ref, mid, mid_ref;
    for (int k = 1; k <= steps; ++k) {
        const std::vector<double> f1 = read_values("hmc/ao.hmc_pm.Z1_initial." + index_of(k));
        const std::vector<double> f2 = read_values("hmc/ao.hmc_pm.Z1_rain." + index_of(k));
        EXPECT_EQ(f2.size(), static_cast<std::size_t>(kNodes));
        if (f1.size() != static_cast<std::size_t>(kNodes) || f2.size() != f1.size()) return 1.0;
        for (int i = 0; i < kNodes; ++i) {
            EXPECT_NEAR(f1[i] + f2[i], 1.0, 1e-12) << k << " " << i;
            worst_sum = std::max(worst_sum, std::fabs(f1[i] + f2[i] - 1.0));
        }
        const double time = k * dt;
        for (int i = 8; i < 12; ++i) {
            EXPECT_NEAR(f2[i], 1.0 - std::pow(1.0 - c, k), 1e-12) << k;
            EXPECT_LE(std::fabs(f2[i] - (1.0 - std::exp(-kQ * time / kV1))), c * (1.0 + c) / (2.0 * M_E))
                << k;
            worst_recurrence = std::max(worst_recurrence, std::fabs(f2[i] - (1.0 - std::pow(1.0 - c, k))));
            worst_top = std::max(worst_top, std::fabs(f2[i] - (1.0 - std::exp(-kQ * time / kV1))));
        }
        for (int i = 4; i < 8; ++i) worst = std::max(worst, std::fabs(f2[i] - below(time)));
        t.push_back(time);
        top.push_back(f2[8]);
        top_ref.push_back(1.0 - std::exp(-kQ * time / kV1));
        mid.push_back(f2[4]);
        mid_ref.push_back(below(time));
    }
    const Series out = read_series("ao.hmc_fractions.outlet.pm.dat");
    const std::vector<double> q = out.column("Q_total"), qe = out.column("Q_error");
    EXPECT_EQ(q.size(), static_cast<std::size_t>(steps));
    for (std::size_t i = 0; i < q.size() && i < qe.size(); ++i) {
        EXPECT_GT(q[i], 0.0);
        EXPECT_LE(std::fabs(qe[i]), 1e-12 * q[i]) << i;
        worst_outlet = std::max(worst_outlet, std::fabs(qe[i]) / q[i]);
    }
    const std::string run = std::to_string(steps) + " steps";
    verify_row("mixing cells", "top node against 1 - (1 - c)^k, " + run, worst_recurrence, 1e-12);
    verify_row("mixing cells", "top node against 1 - exp(-Q t / V), " + run, worst_top,
               c * (1.0 + c) / (2.0 * M_E));
    verify_row("mixing cells", "largest |sum of fractions - 1|, " + run, worst_sum, 1e-12);
    verify_row("mixing cells", "outlet's unexplained share Q_error / Q_total, " + run, worst_outlet, 1e-12);
    verify_curve("mixing cells", "top node rain fraction, " + run, "time t (d)", "rain fraction (-)", t, top,
                 top_ref);
    verify_curve("mixing cells", "node below rain fraction, " + run, "time t (d)", "rain fraction (-)", t,
                 mid, mid_ref);
    return worst;
}

TEST(MixingCells, RainThroughASaturatedColumn) {
    const int steps = verify_fine() ? 40 : 20;
    const double coarse = run_column(steps);
    const double fine = run_column(2 * steps);
    EXPECT_LT(coarse, 0.1);
    EXPECT_NEAR(coarse / fine, 2.0, 0.4) << coarse << " " << fine;
    verify_row("mixing cells", "node below, error of the rain fraction", fine, 0.1);
    verify_row("mixing cells", "node below, error ratio on halving the step", coarse / fine - 2.0, 0.4);
}

// The storage of every node of the last run, from its water-age file of output k.
std::vector<double> node_storages(int k) {
    std::ifstream f("ao.water_age_cv.col." + index_of(k) + ".csv");
    std::vector<double> s;
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream in(line);
        double node = 0, x = 0, y = 0, z = 0, storage = 0;
        in >> node >> x >> y >> z >> storage;
        s.push_back(storage);
    }
    return s;
}

TEST(MixingCells, ClosedColumnFillingUnderRain) {
    constexpr double kLen = 2.0, kSs = 0.0625, kH0 = 10.0, kDt = 2.5, kR = 0.01;
    constexpr int kSteps = 40;
    TempDir dir;
    write_case([=] {
        column_model({{kLen, 2, 1.0, kSs, static_cast<float>(kPorosity)}}, kH0);
        even_steps(kSteps, kDt);
        vd::nts_out = kSteps;
        vd::output_time.allocate(kSteps);
        for (int i = 1; i <= kSteps; ++i) vd::output_time(i) = vd::target_time(i);
        flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
        flow_solution_interpreter_mod::use_hmc = true;
        // The water-age files give each node's storage.
        namespace wa = trackwateragemod;
        namespace wo = trackwaterageoutputmod;
        wa::trackwaterage = true;
        wa::maxratiothresh = 1e6, wa::ratiocoeff = 1.0;
        wa::initsubtimelevels(64);
        wa::ageold.allocate(vd::nn), wa::ageold.fill(0.0);
        wa::active.allocate(vd::nn), wa::active.fill(1);
        wo::wateragemeannum = 0, wo::wateragecvnum = 1, wo::wateragecvobsnum = 0;
        wo::wateragecvid = {"col"};
        wo::wateragecvlumptime = {0};
        wo::wateragecvmask.allocate(vd::nn), wo::wateragecvmask.fill(1);
        CaseModel m;
        m.conditions = {held_condition("rain", 10, "roof", kR)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
    HmcSetup s;
    s.nn = kNodes;
    s.nnodes = kNodes;
    s.nbcs = 1;
    s.fractions = {{"Z1_initial", 1, false}, {"Z1_rain", 1, false}};
    HmcSetup::Zone z;
    z.name = "Z1";
    for (int i = 1; i <= kNodes; ++i) z.cells.push_back(i);
    s.zones = {z};
    s.substep_method = 2;
    s.class_limit = 1000;
    write_hmc_setup("ao.hmc", hmc_setup_records(s));
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;

    const double w0 = kPorosity * kLen + kSs * (kH0 * kLen - 0.5 * kLen * kLen);
    double worst = 0.0;
    std::vector<double> t, share, closed;
    for (int k = 1; k <= kSteps; ++k) {
        const std::vector<double> rain = read_values("hmc/ao.hmc_pm.Z1_rain." + index_of(k));
        const std::vector<double> storage = node_storages(k);
        ASSERT_EQ(rain.size(), static_cast<std::size_t>(kNodes));
        ASSERT_EQ(storage.size(), rain.size());
        double water = 0.0, fromrain = 0.0;
        for (int i = 0; i < kNodes; ++i) water += storage[i], fromrain += storage[i] * rain[i];
        const double time = k * kDt, exact = kR * time / (w0 + kR * time);
        EXPECT_NEAR(water, w0 + kR * time, 1e-9 * (w0 + kR * time)) << "step " << k;
        EXPECT_NEAR(fromrain / water, exact, 1e-9 * exact) << "step " << k;
        worst = std::max(worst, std::fabs(fromrain / water / exact - 1.0));
        t.push_back(time), share.push_back(fromrain / water), closed.push_back(exact);
    }
    verify_row("mixing cells", "filling store: rain share against R t / (W0 + R t) (relative)", worst, 1e-9);
    verify_curve("mixing cells", "filling store rain share", "time t (d)", "rain fraction (-)", t, share,
                 closed);
}

}  // namespace
}  // namespace tnw
