// Overland flow on the tilted V-catchment: two planes of 800 m x 1000 m sloping at 0.05 towards a
// channel 20 m wide and 1000 m long that slopes at 0.02 to the outlet; Manning coefficient 0.015
// on the planes and 0.15 in the channel; an impermeable subsurface; rain of 3e-6 m/s for 90
// minutes, then none for 90 minutes; critical-depth outflow at the outlet. Source: the benchmark
// problem of surface-subsurface codes as its original description poses it (the classic tilted
// V-catchment). Under steady rain the outlet discharge rises to the equilibrium of rain times the
// catchment's area, 4.86 m^3/s (both the planes and the channel reach it well within the 90
// minutes: their kinematic times to equilibrium are about 30 minutes each); once the rain stops the
// catchment only drains, so the discharge falls at every step.
//
// The channel is an overland strip of its width with its own Manning coefficient, as the problem
// is classically posed: the planes then hand their water to the channel across a shared edge. The
// channel as a line domain would take it over a bank through a weir law whose bank height and
// weir coefficient the problem does not have, and which would shape the hydrograph.
//
// Run alone: ctest -R VCatchment (from the build folder).
//
// Meshes: 100 m cells across the planes and along the channel, 30 s steps (CI); 25 m cells and
// 10 s steps under verify_fine(). The strip is one cell wide on both: with two cells across it
// (a node in its middle, level with the strip's edges), the fine run's Newton loop stalled at that
// node in the recession, repeating the same update at every iteration up to its limit.
//
// Tolerances, fixed from the problem and the solver: the discharge at the end of the rain within
// 2 % of the equilibrium (the planes' and the channel's approach to it, about 1e-3 by then, and
// the coarse mesh); the volume that left (the outlet's rates over the steps) plus the volume
// stored at the end (the final depths over the nodes' plan areas) equals the rain volume to 0.1 %
// (the residuals the Newton tolerances leave are below 1e-9 of it; a dry node's smallest depth
// adds at most 1e-6 m over the catchment); the balance error of every step below 1e-6 of the
// rain rate; a step's discharge after the rain never above the one before it. Two threads give
// the discharges of one to 1e-6 relative (the Newton tolerances).
//
// Shape, at 20 m cells (81 x 50, the intercomparison's mesh) with 60 s steps (30 s under
// verify_fine()): the time at which the outflow first reaches half the equilibrium and the outflow
// 30 minutes into the recession lie within the band of two published peer hydrographs of the
// problem at that mesh (data/kinematic.csv: the kinematic-wave form, data/diffusive.csv: the
// diffusion-wave form; outflow from their water balances every 30 s), widened by the case's
// tolerance: one step (60 s) on the time, as the implicit step delays the rise by up to a step, and
// 2 % of the equilibrium on the discharge, the coarse step's lag on the recession's slope
// (2.5e-4 m^3/s per second times a step of 60 s is 0.3 % of it; 2 % leaves room for the
// difference between the outflow of the balance and the peer's).
//
// A recession of twelve hours on the coarse mesh drains the planes until their upper parts are
// held at the smallest depth: the run ends normally with fixed steps and balances every step
// within 1e-6 of the rain rate (the Newton loop measures the change the floor lets through).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace t = testing;
using V = t::VCatchment;

t::VCatchmentMesh mesh() {
    t::VCatchmentMesh m;
    if (t::verify_fine()) m.plane_cells = 32, m.length_cells = 40, m.step = 10.0;
    return m;
}

struct Hydrograph {
    std::vector<double> time, discharge;  // outflow at the outlet, positive
    double out_volume = 0.0, rain_volume = 0.0, stored = 0.0, worst_balance = 0.0;
};

Hydrograph run_catchment(int threads) {
    Hydrograph h;
    t::TempDir dir;
    t::write_case([] { return t::v_catchment_model(mesh()); });
    t::use_threads(threads);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;
    // Each row holds the rates of one step at its end, as the implicit step takes them.
    const t::Series b = t::read_series("ao.water_balance.dat");
    const std::vector<double> time = b.column("Time"), out = b.column("outlet"), rain = b.column("rain"),
                              error = b.column("ERROR (NET1-NET2)");
    double previous = 0.0;
    for (std::size_t k = 0; k < time.size() && k < out.size() && k < rain.size(); ++k) {
        const double dt = time[k] - previous;
        previous = time[k];
        h.time.push_back(time[k]);
        h.discharge.push_back(-out[k]);
        h.out_volume -= out[k] * dt;
        h.rain_volume += rain[k] * dt;
        if (k < error.size())
            h.worst_balance = std::max(h.worst_balance, std::fabs(error[k]) / V::equilibrium);
    }
    // The water on the surface at the end, from the depths of the last result file, above the depth
    // that the dry surface held at the start.
    const std::vector<std::string> depths = t::files_with_stem("ao.depth_olf.");
    const std::vector<double> areas = t::v_catchment_node_areas(mesh());
    EXPECT_FALSE(depths.empty());
    if (depths.empty()) return h;
    const std::vector<double> d = t::read_values(depths.back());
    EXPECT_EQ(d.size(), areas.size());
    for (std::size_t n = 0; n < d.size() && n < areas.size(); ++n)
        h.stored += (d[n] - V::dry_depth) * areas[n];
    return h;
}

// A peer hydrograph: time (s) and outflow (m^3/s) from its file in the case's data folder.
struct Curve {
    std::vector<double> time, flow;
};
Curve peer(const std::string& name) {
    Curve c;
    std::ifstream in(std::string(TNW_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::string line;
    std::getline(in, line);  // the header
    double t = 0.0, q = 0.0;
    char comma = 0;
    while (in >> t >> comma >> q) c.time.push_back(t), c.flow.push_back(q);
    return c;
}
// The curve's value at time s (linear between its points).
double value_at(const Curve& c, double s) {
    for (std::size_t k = 1; k < c.time.size(); ++k)
        if (c.time[k] >= s)
            return c.flow[k - 1] +
                   (s - c.time[k - 1]) * (c.flow[k] - c.flow[k - 1]) / (c.time[k] - c.time[k - 1]);
    return c.flow.empty() ? 0.0 : c.flow.back();
}
// The first time at which the curve reaches q (linear between its points), -1 when it never does.
double time_to(const Curve& c, double q) {
    for (std::size_t k = 1; k < c.time.size(); ++k)
        if (c.flow[k] >= q)
            return c.time[k - 1] +
                   (q - c.flow[k - 1]) * (c.time[k] - c.time[k - 1]) / (c.flow[k] - c.flow[k - 1]);
    return -1.0;
}

TEST(VCatchment, HydrographLiesWithinThePeerBandAtTwentyMetreCells) {
    const t::VCatchmentMesh twenty{40, 1, 50, t::verify_fine() ? 30.0 : 60.0};
    const double time_tol = 60.0, flow_tol = 0.02 * V::equilibrium, recession = V::rain_end + 1800.0;
    t::TempDir dir;
    t::write_case([&] { return t::v_catchment_model(twenty); });
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const t::Series b = t::read_series("ao.water_balance.dat");
    Curve ours{{0.0}, {0.0}};
    for (double s : b.column("Time")) ours.time.push_back(s);
    for (double q : b.column("outlet")) ours.flow.push_back(-q);
    ASSERT_EQ(ours.time.size(), ours.flow.size());
    const Curve kin = peer("kinematic.csv"), dif = peer("diffusive.csv");
    ASSERT_GT(kin.time.size(), 300u);
    ASSERT_GT(dif.time.size(), 300u);

    const double half = 0.5 * V::equilibrium;
    const double t_half = time_to(ours, half), t_lo = std::min(time_to(kin, half), time_to(dif, half)),
                 t_hi = std::max(time_to(kin, half), time_to(dif, half));
    const double q_rec = value_at(ours, recession),
                 q_lo = std::min(value_at(kin, recession), value_at(dif, recession)),
                 q_hi = std::max(value_at(kin, recession), value_at(dif, recession));
    // Distance outside the band (0 inside it).
    const double t_out = std::max({0.0, t_lo - t_half, t_half - t_hi}),
                 q_out = std::max({0.0, q_lo - q_rec, q_rec - q_hi});
    EXPECT_LE(t_out, time_tol) << t_half << " s against " << t_lo << " .. " << t_hi;
    EXPECT_LE(q_out, flow_tol) << q_rec << " m^3/s against " << q_lo << " .. " << q_hi;
    t::verify_row("V-catchment 20 m", "time to half equilibrium outside peer band (s)", t_out, time_tol);
    t::verify_row("V-catchment 20 m", "outflow 30 min after rain outside peer band", q_out, flow_tol);

    std::vector<double> minutes, computed, kinematic, diffusive;
    for (std::size_t k = 0; k < ours.time.size(); ++k) {
        minutes.push_back(ours.time[k] / 60.0);
        computed.push_back(ours.flow[k]);
        kinematic.push_back(value_at(kin, ours.time[k]));
        diffusive.push_back(value_at(dif, ours.time[k]));
    }
    t::verify_curves("V-catchment 20 m", "outlet hydrograph", "time (min)", "outflow (m^3/s)", minutes,
                     computed, {{"kinematic peer", kinematic}, {"diffusive peer", diffusive}});
}

TEST(VCatchment, OutletReachesEquilibriumAndRecedes) {
    const Hydrograph one = run_catchment(1);
    ASSERT_FALSE(one.time.empty());
    ASSERT_NEAR(one.time.back(), V::end, 1.0e-6);

    // The rain volume is the rain on the catchment's plan area.
    const double area = (2.0 * V::plane_width + V::channel_width) * V::length;
    EXPECT_NEAR(one.rain_volume / (V::rain * area * V::rain_end), 1.0, 1.0e-9);

    std::size_t end_of_rain = 0;
    while (end_of_rain + 1 < one.time.size() && one.time[end_of_rain] < V::rain_end - 1.0e-6) ++end_of_rain;
    const double peak = one.discharge[end_of_rain];
    const double equilibrium_error = peak / V::equilibrium - 1.0;
    EXPECT_NEAR(equilibrium_error, 0.0, 0.02) << peak;
    // Never above the equilibrium (beyond the solver's tolerance) while it rains.
    for (std::size_t k = 0; k <= end_of_rain; ++k)
        EXPECT_LT(one.discharge[k], V::equilibrium * (1.0 + 1.0e-6)) << k;
    std::size_t rises = 0;
    for (std::size_t k = end_of_rain + 1; k < one.discharge.size(); ++k)
        if (one.discharge[k] > one.discharge[k - 1]) ++rises;
    EXPECT_EQ(rises, 0u) << "the discharge rose after the rain";

    const double volume_error = (one.out_volume + one.stored) / one.rain_volume - 1.0;
    EXPECT_NEAR(volume_error, 0.0, 1.0e-3) << one.out_volume << " out, " << one.stored << " stored";
    EXPECT_LT(one.worst_balance, 1.0e-6);

    t::verify_row("V-catchment", "discharge at 90 min over equilibrium - 1", equilibrium_error, 0.02);
    t::verify_row("V-catchment", "(out + stored) / rain - 1", volume_error, 1.0e-3);
    t::verify_row("V-catchment", "rises of the discharge after the rain", static_cast<double>(rises), 0.0);
    t::verify_row("V-catchment", "balance error over the rain rate", one.worst_balance, 1.0e-6);
    // The hydrograph beside the two peers' (their curves are the reference; the rain is not).
    const Curve kin = peer("kinematic.csv"), dif = peer("diffusive.csv");
    std::vector<double> minutes, kinematic, diffusive;
    for (double s : one.time)
        minutes.push_back(s / 60.0), kinematic.push_back(value_at(kin, s)),
            diffusive.push_back(value_at(dif, s));
    t::verify_curves("V-catchment", "outlet hydrograph", "time (min)", "outflow (m^3/s)", minutes,
                     one.discharge, {{"kinematic peer", kinematic}, {"diffusive peer", diffusive}});

    const Hydrograph two = run_catchment(2);
    ASSERT_EQ(two.discharge.size(), one.discharge.size());
    for (std::size_t k = 0; k < one.discharge.size(); ++k)
        EXPECT_NEAR(two.discharge[k], one.discharge[k], 1.0e-6 * V::equilibrium) << one.time[k];
}

// Twelve hours: the planes drain until their upper parts are dry and held at the smallest depth.
// The run reaches its end with fixed steps (a cut step would stop it) and every step's balance
// error stays below 1e-6 of the rain rate.
TEST(VCatchment, LongRecessionDrainsToTheSmallestDepthWithoutACut) {
    t::TempDir dir;
    const int steps = 1440;  // 30 s steps
    t::write_case([] {
        t::CaseModel m = t::v_catchment_model(t::VCatchmentMesh{});
        vr_data::nts = steps;
        vr_data::target_time.allocate(steps);
        for (int s = 1; s <= steps; ++s) vr_data::target_time(s) = 30.0 * s;
        vr_data::output_time(2) = 30.0 * steps;
        return m;
    });
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    const t::Series b = t::read_series("ao.water_balance.dat");
    ASSERT_EQ(b.rows.size(), static_cast<std::size_t>(steps));
    double worst = 0.0;
    for (double e : b.column("ERROR (NET1-NET2)")) worst = std::max(worst, std::fabs(e) / V::equilibrium);
    EXPECT_LT(worst, 1.0e-6);
    t::verify_row("V-catchment 12 h", "balance error over the rain rate", worst, 1.0e-6);
}

}  // namespace
}  // namespace tnw
