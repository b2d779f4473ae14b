// Water ages of the program's runs on models of the test writer, read from the control-volume node
// files (Storage, Age) of the last output time.
//
// Uniform flow: a saturated column of porosity n between two held heads carries the Darcy flux q
// down from its top sheet, whose nodes are held at age a0. After ten transit times L / v
// (v = q / n) the age at every node sheet is a0 + x / v, x the depth below the top, except at the
// bottom sheet, whose cell is half as deep: x / v - dx / (2 v). Source: plug flow through a chain
// of well-mixed cells; once steady, each cell adds its water over its throughflow (S / Q), so the
// scheme is exact then, and after ten transit times the start-up has died away far below the
// tolerance of 1e-6 L / v. The same column with a mixing ratio threshold below the first step's
// ratio, under adaptive stepping, cuts the step in half, redoes it and ends with the same ages.
//
//
// Well-mixed reservoir: a short saturated column under steady rain R drains to a held head at its
// bottom. Each top node holds the water V of its half cell (its Storage) and is fed only by the
// rain on its quarter of the top face, Q = R / 4, at age 0: its age is tau (1 - exp(-t / tau)),
// tau = V / Q, within h / (2 e) for sub-steps h (one per step here) to first order, the next order
// adding a factor below 1 + h / tau; the error halves with the step; tau once steady. Once the
// whole column is steady, the flux-weighted age of its outflow (the bottom nodes of the boundary
// file) is its water over its throughflow, sum(Storage) / R, to 1e-6. Source: the mean age of a
// well-mixed reservoir fed at age zero, and the mean age of the outflow of a steady system fed at
// age zero (its volume over its throughflow).
//
// Filling store: a closed saturated column (no outlet) under steady rain R stores the rain in its
// elastic water. Its storage, pore water and elastic water Ss (h - z) counted from atmospheric
// pressure, is W0 + R t at every step (W0 = A (n L + Ss (h0 L - L^2 / 2))), to 1e-9 relative: the
// rain is the only flow across its bounds and the interpreted fluxes close to the solver's residual.
// With every age 0 at the start and rain of age 0 its water ages by its volume: the mean age is
// (W0 t + R t^2 / 2) / (W0 + R t). The scheme ages each sub-step by the storage at its end, which
// over-counts R dt^2 / 2 of age volume per step (one sub-step per node here), while the water it
// passes between nodes keeps its age volume: its mean age is the closed form plus
// R t dt / (2 (W0 + R t)), first order in the step, to 1e-9 relative. Source: the volume and
// age-volume balances of a closed store fed at age zero.
//
// Run alone: ctest -R WaterAge (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;
namespace wa = trackwateragemod;
namespace wo = trackwaterageoutputmod;

constexpr double kLength = 10.0, kK = 1.0, kPorosity = 0.25, kA0 = 5.0;
constexpr int kCells = 10;

// Water age on for every unknown of the model in the state, ages 0 except the nodes of the top
// sheet, held at age a0; one control volume "col" over every node, one file per output time.
void water_age_column(double threshold) {
    flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
    wa::trackwaterage = true;
    wa::linearinterp = true;
    wa::minstoreabstol = wa::minstorereltol = 0.0;
    wa::maxratiothresh = threshold;
    wa::ratiocoeff = 1.0;
    wa::initsubtimelevels(64);
    wa::ageold.allocate(vd::nn);  // porous medium only: every unknown is a node
    wa::ageold.fill(0.0);
    wa::active.allocate(vd::nn);
    wa::active.fill(1);
    for (int n : sheet_nodes(sheet_count())) wa::ageold(n) = kA0, wa::active(n) = 0;
    wo::wateragemeannum = 0;
    wo::wateragecvnum = 1;
    wo::wateragecvid = {"col"};
    wo::wateragecvlumptime = {0};
    wo::wateragecvmask.allocate(vd::nn);
    wo::wateragecvmask.fill(1);
    wo::wateragecvobsnum = 0;
}

struct Row {
    int node;
    double z, value, age;  // value: Storage or FluxOut
};

// The rows of a control-volume node file of one output time.
std::vector<Row> read_cv_rows(const std::string& name, const char* header = "Node,X,Y,Z,Storage,Age") {
    std::ifstream f(name);
    EXPECT_TRUE(f.good()) << name;
    std::vector<Row> rows;
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, std::string(header) + "\r");
    while (std::getline(f, line)) {
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream s(line);
        Row r;
        double x = 0, y = 0;
        s >> r.node >> x >> y >> r.z >> r.value >> r.age;
        rows.push_back(r);
    }
    return rows;
}

// Runs the column with the given steps and threshold and checks the ages of the last output time.
ChildResult run_column(int steps, double threshold, bool adaptive) {
    // q = K dh / L = 0.1, v = q / n = 0.4: a transit time of 25, ten of them in 250.
    const double end = 10.0 * kLength / (kK * 1.0 / kLength / kPorosity);
    write_case([=] {
        column_model({{kLength, kCells, kK, 1.0e-9, static_cast<float>(kPorosity)}}, 10.0);
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        even_steps(steps, end / steps);
        if (adaptive) {
            vd::tcontrol = true;
            vd::deltain = vd::deltamax = end / steps, vd::deltamin = 1.0e-6;
            vd::control_head = true, vd::dh_allowed = 10.0;
        }
        water_age_column(threshold);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
        m.conditions = {held_condition("low", 1, "bottom", 10.0), held_condition("high", 1, "top", 11.0)};
        return m;
    });
    use_threads(1);
    ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;

    const double v = kK * 1.0 / kLength / kPorosity, dx = kLength / kCells;
    const std::vector<Row> rows = read_cv_rows("ao.water_age_cv.col.0001.csv");
    EXPECT_EQ(rows.size(), 4u * (kCells + 1));
    double worst = 0.0;
    for (const Row& row : rows) {
        const double depth = kLength - row.z;
        const double exact = kA0 + depth / v - (row.z < 0.5 * dx ? dx / (2.0 * v) : 0.0);
        EXPECT_NEAR(row.age, exact, 1e-6 * kLength / v) << "node " << row.node << " at z " << row.z;
        worst = std::max(worst, std::fabs(row.age - exact) / (kLength / v));
    }
    if (!adaptive) verify_row("water age", "uniform flow: age against a0 + x / v (of L / v)", worst, 1e-6);
    return r;
}

TEST(WaterAge, UniformFlowCarriesTheTransitTime) {
    TempDir dir;
    run_column(50, 1e6, false);
}

TEST(WaterAge, ThresholdExceedanceHalvesTheStepAndTheRedoPasses) {
    TempDir dir;
    // Steps of 10 pass 4 times a cell's water through it, 8 times through the half cells of the
    // bottom sheet: a threshold of 5 fails those four nodes, and the halved step passes.
    const ChildResult r = run_column(25, 5.0, true);
    EXPECT_NE(r.out.find(" Max ratio threshold exceeded node count: 4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("---- Current time step cut in half ----"), std::string::npos);
}

// Runs the rained-on column with steps dt up to time 1000 and output times at the given times;
// returns, per output time, the largest difference of a top node's age from the reservoir's
// closed form, and checks the steady state at the last output time.
// A top node's tau: n (dz / 2) (A / 4) over R (A / 4), dz = 1, n = 0.25, R = 0.01.
constexpr double kTauTop = 12.5;

struct Reservoir {
    std::vector<double> errors;       // per output time before the last
    std::vector<double> age, closed;  // of the first top node, per output time before the last
};
Reservoir run_reservoir(double dt, const std::vector<double>& times) {
    constexpr double kRain = 0.01, kLen = 2.0, kEnd = 1000.0;
    const int steps = static_cast<int>(kEnd / dt + 0.5);
    write_case([&] {
        column_model({{kLen, 2, kK, 1.0e-9, static_cast<float>(kPorosity)}}, 10.0);
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        even_steps(steps, dt);
        vd::nts_out = static_cast<int>(times.size()) + 1;
        vd::output_time.allocate(vd::nts_out);
        for (int k = 1; k < vd::nts_out; ++k) vd::output_time(k) = times[static_cast<std::size_t>(k - 1)];
        vd::output_time(vd::nts_out) = kEnd;
        water_age_column(1e6);
        wa::ageold.fill(0.0);
        wa::active.fill(1);
        for (int n : sheet_nodes(1)) wo::wateragecvmask(n) = -1;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("low", 1, "bottom", 10.0), held_condition("rain", 10, "roof", kRain)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
    use_threads(1);
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;

    // The run's fluid balance closes at every step, to the solver's tolerance of the throughflow.
    const Series wb = read_series("ao.water_balance.dat");
    double worst_balance = 0.0;
    for (double e : wb.column("ERROR (NET1-NET2)"))
        worst_balance = std::max(worst_balance, std::fabs(e) / kRain);
    EXPECT_EQ(wb.rows.size(), static_cast<std::size_t>(steps));
    EXPECT_LT(worst_balance, 1e-6);
    char run[32];
    std::snprintf(run, sizeof run, "steps of %g", dt);
    verify_row("water age", std::string("reservoir run's fluid balance |NET1 - NET2|, of the rain, ") + run,
               worst_balance, 1e-6);

    const double q = kRain / 4.0;
    Reservoir res;
    for (std::size_t k = 0; k <= times.size(); ++k) {
        const bool last = k == times.size();
        const double t = last ? kEnd : times[k];
        char index[8];
        std::snprintf(index, sizeof index, "%04zu", k + 1);
        const std::vector<Row> rows = read_cv_rows(std::string("ao.water_age_cv.col.") + index + ".csv");
        EXPECT_EQ(rows.size(), 12u);
        double water = 0.0, worst = 0.0;
        bool first = true;
        for (const Row& row : rows) {
            water += row.value;
            if (row.z < kLen - 1e-9) continue;
            const double tau = row.value / q;
            if (first && !last) {
                res.age.push_back(row.age);
                res.closed.push_back(tau * (1.0 - std::exp(-t / tau)));
                first = false;
            }
            worst = std::max(worst, std::fabs(row.age - tau * (1.0 - std::exp(-t / tau))));
            // The first-order error of one sub-step per step peaks at h / (2 e) near t = tau; the
            // next order adds a factor below 1 + h / tau.
            EXPECT_LT(std::fabs(row.age - tau * (1.0 - std::exp(-t / tau))),
                      dt / (2.0 * std::exp(1.0)) * (1.0 + dt / tau))
                << "node " << row.node << " at t " << t;
            if (last) {
                EXPECT_NEAR(row.age, tau, 1e-9 * tau);
            }
        }
        if (!last) res.errors.push_back(worst);
        if (!last) continue;
        const std::vector<Row> out = read_cv_rows(
            std::string("ao.water_age_cv_boundary.col.") + index + ".csv", "Node,X,Y,Z,FluxOut,Age");
        EXPECT_EQ(out.size(), 4u);
        double fa = 0.0, f = 0.0;
        for (const Row& row : out) fa += row.value * row.age, f += row.value;
        EXPECT_NEAR(f, kRain, 1e-6 * kRain);
        EXPECT_NEAR(fa / f, water / kRain, 1e-6 * water / kRain);
        verify_row("water age",
                   std::string("steady outflow age against water / throughflow (relative), ") + run,
                   fa / f / (water / kRain) - 1.0, 1e-6);
    }
    return res;
}

TEST(WaterAge, WellMixedReservoirUnderRain) {
    // Output times to draw the age's rise by; times[near_tau] = 12 lies near tau.
    const std::vector<double> times = {2, 4, 6, 8, 10, 12, 16, 20, 24, 30, 40, 50};
    const std::size_t near_tau = 5;
    const double step = verify_fine() ? 0.5 : 2.0;
    Reservoir coarse, fine;
    {
        TempDir dir;
        coarse = run_reservoir(step, times);
    }
    {
        TempDir dir;
        fine = run_reservoir(step / 2.0, times);
    }
    // The error halves with the step.
    for (std::size_t k = 0; k < times.size() && k < coarse.errors.size() && k < fine.errors.size(); ++k)
        EXPECT_NEAR(coarse.errors[k] / fine.errors[k], 2.0, 0.2) << "t " << times[k];
    if (fine.errors.size() > near_tau) {
        verify_row("water age", "reservoir age near t = tau, of h / (2 e)",
                   fine.errors[near_tau] / (step / 2.0 / (2.0 * std::exp(1.0))), 1.0 + step / 2.0 / kTauTop);
        verify_curve("water age", "reservoir age", "time t (d)", "mean age (d)", times, fine.age,
                     fine.closed);
        // First order: the error halves with the step (the check above allows 2 - 0.2).
        verify_ratio("water age", "reservoir age error near t = tau, factor on halving the step",
                     coarse.errors[near_tau] / fine.errors[near_tau], 1.8);
    }
}

// Blocks, and the same blocks split into tetrahedra (other shares of each element's nodes).
class FillingStore : public ::testing::TestWithParam<ColumnCells> {};

TEST_P(FillingStore, ClosedColumnUnderRainAgesByItsVolume) {
    constexpr double kLen = 2.0, kSs = 0.0625, kH0 = 10.0, kRain = 0.01, kDt = 2.5;
    constexpr int kSteps = 40;
    const ColumnCells cells = GetParam();
    TempDir dir;
    write_case([&] {
        column_model({{kLen, 2, kK, kSs, static_cast<float>(kPorosity)}}, kH0, 0, cells);
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        even_steps(kSteps, kDt);
        vd::nts_out = kSteps;
        vd::output_time.allocate(kSteps);
        for (int k = 1; k <= kSteps; ++k) vd::output_time(k) = vd::target_time(k);
        water_age_column(1e6);
        wa::ageold.fill(0.0);
        wa::active.fill(1);
        CaseModel m;
        m.conditions = {held_condition("rain", 10, "roof", kRain)};
        writefaceset("a", "roof", {{vd::ne, 2}});
        return m;
    });
    use_threads(1);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;

    const double w0 = kPorosity * kLen + kSs * (kH0 * kLen - 0.5 * kLen * kLen);
    double worst_storage = 0.0, worst_age = 0.0, worst_scheme = 0.0;
    std::vector<double> t, mean, closed;
    for (int k = 1; k <= kSteps; ++k) {
        char index[8];
        std::snprintf(index, sizeof index, "%04d", k);
        const std::vector<Row> rows = read_cv_rows(std::string("ao.water_age_cv.col.") + index + ".csv");
        ASSERT_EQ(rows.size(), 12u);
        double water = 0.0, agevol = 0.0;
        for (const Row& row : rows) water += row.value, agevol += row.value * row.age;
        const double time = k * kDt, w = w0 + kRain * time;
        EXPECT_NEAR(water, w, 1e-9 * w) << "step " << k;
        worst_storage = std::max(worst_storage, std::fabs(water / w - 1.0));
        const double exact = (w0 * time + 0.5 * kRain * time * time) / w;
        const double bound = 0.5 * kRain * time * kDt / w * (1.0 + 1e-6);
        EXPECT_NEAR(agevol / water, exact, bound) << "step " << k;
        worst_age = std::max(worst_age, std::fabs(agevol / water - exact) / bound);
        const double scheme = exact + 0.5 * kRain * time * kDt / w;
        EXPECT_NEAR(agevol / water, scheme, 1e-9 * scheme) << "step " << k;
        worst_scheme = std::max(worst_scheme, std::fabs(agevol / water / scheme - 1.0));
        t.push_back(time), mean.push_back(agevol / water), closed.push_back(exact);
    }
    const std::string shape = cells == ColumnCells::blocks ? ", blocks" : ", tetrahedra";
    verify_row("water age", "filling store: storage against W0 + R t (relative)" + shape, worst_storage,
               1e-9);
    verify_row("water age",
               "filling store: mean age against the closed form, of R t dt / (2 (W0 + R t))" + shape,
               worst_age, 1.0 + 1e-6);
    verify_row("water age", "filling store: mean age against the scheme's own form (relative)" + shape,
               worst_scheme, 1e-9);
    verify_curve("water age", "filling store mean age" + shape, "time t (d)", "mean age (d)", t, mean,
                 closed);
}

INSTANTIATE_TEST_SUITE_P(WaterAge, FillingStore,
                         ::testing::Values(ColumnCells::blocks, ColumnCells::tetrahedra),
                         [](const ::testing::TestParamInfo<ColumnCells>& i) {
                             return i.param == ColumnCells::blocks ? std::string("Blocks")
                                                                   : std::string("Tetrahedra");
                         });

}  // namespace
}  // namespace tnw
