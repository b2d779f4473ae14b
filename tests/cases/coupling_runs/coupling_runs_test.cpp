// Two runs of the program coupled over a socket on the loopback interface. Upstream: a small
// tilted V-catchment under rain for 90 minutes, then draining, whose outlet hydrograph "Outlet" it
// serves (port 0: the test reads the port taken from its log). Downstream: the catchment's channel
// continued below its outlet for 1000 m, between banks that take no water, whose head receives that
// discharge through the nodal-flux condition "inflow" (interpolated, shared among its nodes).
// Both outlets are zero-depth gradients at the channel's slope, the outflow a channel of that slope
// would carry on.
//
// What it shows: both runs end normally with END COMM both ways; at every downstream step end
// the inflow equals the upstream hydrograph interpolated at that time within the client's
// interpolation tolerance (of the peak), and the volumes the two carried agree within it; the
// downstream balance closes at every step. The downstream outlet matches the outlet of one model
// holding both parts (the catchment and its reach, the same mesh and steps) within the
// interpolation tolerance plus what the upstream outlet leaves out: it takes the outflow at the
// bed slope where the one model's water surface at the junction departs from it by the depth
// change over a reach cell, at most the normal depth h over its length dy, which changes the
// discharge by a share of at most h / (2 dy S) at slope S.
// A second case runs the pair with the upstream's step a tenth and ten times the downstream's,
// the client told to keep every upstream time (no coarsening tolerance, no minimum spacing): the
// downstream then takes every window its steps need before it steps, lands on every upstream
// time, and the coupled flux series it applies holds the upstream's hydrograph exactly, so that
// both carry the same volume over the run to round-off (1e-9 of it: the volumes are trapezoid
// sums over the series' own breakpoints, exact for the piecewise-linear coupled series, of values
// written with 11 digits).
// A third case kills the upstream run in the middle: the downstream stops with status 1 naming
// the server.
//
// Model units: m and s.
//
// Run alone: ctest -R CouplingRuns (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/concurrentrun.h"
#include "support/flowcase.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace t = testing;
namespace vd = vr_data;
using namespace std::chrono_literals;
using V = t::VCatchment;

constexpr double kTol = 0.01;  // the client's interpolation tolerance (its default)
constexpr double kBalance = 1.0e-6 * V::equilibrium;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

t::VCatchmentMesh mesh(int length_cells, int reach_cells, double step = 600.0) {
    t::VCatchmentMesh m;
    m.plane_cells = 2, m.channel_cells = 1, m.length_cells = length_cells, m.step = step;
    m.reach_cells = reach_cells, m.zero_gradient_outlet = true;
    return m;
}

// The model of the mesh; its elements in the control-volume (finite-difference) form, whose
// couplings stay negative on the reach's thin first row.
t::CaseModel model(int length_cells, int reach_cells, double step = 600.0) {
    t::CaseModel m = t::v_catchment_model(mesh(length_cells, reach_cells, step));
    vd::finite_diff = true;
    return m;
}

// The catchment alone (2 cells along), its reach alone (2 cells), or both in one model.
void write_upstream(const fs::path& folder, double step = 600.0) {
    fs::create_directories(folder);
    fs::current_path(folder);
    t::write_case([step] { return model(2, 0, step); });
}

void write_downstream(const fs::path& folder, double step = 600.0) {
    fs::create_directories(folder);
    fs::current_path(folder);
    t::write_case([step] {
        t::CaseModel m = model(0, 2, step);
        t::BcCondition inflow = t::held_condition("inflow", 11, "head", 0.0);
        inflow.domain = 4;
        inflow.interpolate = true;
        inflow.parameters[0] = inflow.parameters[1] = 1.0e30;  // inject at any depth
        m.conditions.push_back(inflow);
        return m;
    });
}

void write_both(const fs::path& folder) {
    fs::create_directories(folder);
    fs::current_path(folder);
    t::write_case([] { return model(2, 2); });
}

// The port the upstream run listens on, from its log (0 when it names none within 20 s).
int logged_port(const fs::path& folder) {
    int port = 0;
    t::wait_until(
        [&] {
            std::smatch m;
            const std::string log = slurp(folder / "self_coupler_us.log");
            static const std::regex re("Listening on 127\\.0\\.0\\.1:([0-9]+)\\.");
            if (std::regex_search(log, m, re)) port = std::stoi(m[1]);
            return port != 0;
        },
        20s);
    return port;
}

struct Coupled : ::testing::Test {
    t::TempDir dir;
    fs::path up = dir.path() / "up", down = dir.path() / "down";
    void SetUp() override {
        write_upstream(up);
        write_downstream(down);
        fs::current_path(dir.path());
    }
    std::vector<std::pair<std::string, std::string>> server_env() const {
        return {{"SELF_COUPLER_SERVER_PORT", "0"},
                {"SELF_COUPLER_NUM_CLIENTS", "1"},
                {"SELF_COUPLER_SERVER_TIMEOUT_TIME", "30"},
                {"SELF_COUPLER_IO_TIMEOUT_TIME", "5"}};
    }
    std::vector<std::pair<std::string, std::string>> client_env(int port) const {
        return {{"SELF_COUPLER_UPSTREAM_SERVERS", "127.0.0.1:" + std::to_string(port) + ":inflow:Outlet"},
                {"SELF_COUPLER_CLIENT_TIMEOUT_TIME", "30"},
                {"SELF_COUPLER_IO_TIMEOUT_TIME", "5"}};
    }
};

// The value of the piecewise-linear series (x, y) at time s.
double at(const std::vector<double>& x, const std::vector<double>& y, double s) {
    if (s <= x.front()) return y.front();
    for (std::size_t k = 1; k < x.size(); ++k)
        if (s <= x[k]) return y[k - 1] + (y[k] - y[k - 1]) * (s - x[k - 1]) / (x[k] - x[k - 1]);
    return y.back();
}

TEST_F(Coupled, TheDownstreamInflowFollowsTheUpstreamHydrograph) {
    t::ProgramRun upstream(TNW_BINARY, up, server_env());
    const int port = logged_port(up);
    ASSERT_NE(port, 0) << slurp(up / "run.out");
    t::ProgramRun downstream(TNW_BINARY, down, client_env(port));
    ASSERT_EQ(downstream.finish(60s), 0) << slurp(down / "run.out") << slurp(up / "run.out");
    ASSERT_EQ(upstream.finish(30s), 0) << slurp(up / "run.out");
    EXPECT_NE(slurp(up / "run.out").find("---- NORMAL EXIT ----"), std::string::npos);
    EXPECT_NE(slurp(down / "run.out").find("---- NORMAL EXIT ----"), std::string::npos);
    const std::string uslog = slurp(up / "self_coupler_us.log"), dslog = slurp(down / "self_coupler_ds.log");
    EXPECT_NE(uslog.find("Sending END COMM signal."), std::string::npos);
    EXPECT_NE(uslog.find("Received END COMM signal from all clients."), std::string::npos) << uslog;
    EXPECT_NE(dslog.find("Received END COMM signal, skipping all future reads."), std::string::npos);
    EXPECT_NE(dslog.find("Sending END COMM signal to server 127.0.0.1:"), std::string::npos);

    // The upstream's discharge at its step ends, and the downstream's inflow at its own.
    fs::current_path(up);
    const t::Series h = t::read_series("ao.hydrograph.Outlet.dat");
    fs::current_path(down);
    const t::Series b = t::read_series("ao.water_balance.dat");
    fs::current_path(dir.path());
    std::vector<double> ht = h.column(h.names.front()), hq;
    for (const auto& row : h.rows) hq.push_back(row.at(1));
    std::vector<double> dtimes = b.column("Time"), dq = b.column("inflow"),
                        error = b.column("ERROR (NET1-NET2)");
    // Before its first step end the coupled series holds its first value.
    ht.insert(ht.begin(), 0.0), hq.insert(hq.begin(), hq.front());
    ASSERT_GE(dtimes.size(), 6u);
    const double peak = *std::max_element(hq.begin(), hq.end());
    ASSERT_GT(peak, 0.0);
    double vin = 0.0, vup = 0.0, previous = 0.0;
    for (std::size_t k = 0; k < dtimes.size(); ++k) {
        EXPECT_NEAR(dq[k], at(ht, hq, dtimes[k]), kTol * peak) << "t = " << dtimes[k];
        // The solve took the inflow the balance reports: the panels were in place before it. The
        // reach's dry banks keep the smallest depth and pass about 1e-7 m^3/s a node: the balance
        // closes within the V-catchment case's limit, 1e-6 of the equilibrium discharge.
        EXPECT_LT(std::fabs(error[k]), kBalance) << "t = " << dtimes[k];
        vin += dq[k] * (dtimes[k] - previous);
        previous = dtimes[k];
    }
    previous = 0.0;
    for (std::size_t k = 1; k < ht.size(); ++k) vup += hq[k] * (ht[k] - ht[k - 1]);
    EXPECT_NEAR(vin / vup, 1.0, kTol) << vin << " in, " << vup << " up";
    double worst_inflow = 0.0, worst_error = 0.0;
    std::vector<double> reference;
    for (std::size_t k = 0; k < dtimes.size(); ++k) {
        reference.push_back(at(ht, hq, dtimes[k]));
        worst_inflow = std::max(worst_inflow, std::fabs(dq[k] - reference.back()) / peak);
        worst_error = std::max(worst_error, std::fabs(error[k]) / V::equilibrium);
    }
    t::verify_row("Coupling over sockets", "downstream inflow against the upstream hydrograph, of its peak",
                  worst_inflow, kTol);
    t::verify_row("Coupling over sockets", "upstream and downstream volumes (relative)",
                  std::fabs(vin / vup - 1.0), kTol);
    t::verify_row("Coupling over sockets", "downstream balance |NET1 - NET2|, of the equilibrium",
                  worst_error, 1.0e-6);
    t::verify_curve("Coupling over sockets", "downstream inflow", "time t (s)", "discharge (m^3/s)", dtimes,
                    dq, reference);

    // One model holding both parts: its outlet is the coupled downstream's.
    const t::VCatchmentMesh m = mesh(2, 2);
    const double q = V::equilibrium / V::channel_width;
    const double depth = std::pow(q * V::channel_manning / std::sqrt(V::channel_slope), 0.6);
    const double dy = (m.reach_length - m.reach_gap) / m.reach_cells;
    const double tol = kTol + depth / (2.0 * dy * V::channel_slope);
    const fs::path both = dir.path() / "both";
    write_both(both);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const t::Series one = t::read_series("ao.water_balance.dat");
    fs::current_path(dir.path());
    const std::vector<double> at_times = one.column("Time"), a_out = one.column("outlet"),
                              c_out = b.column("outlet");
    const std::vector<double> a_error = one.column("ERROR (NET1-NET2)");
    ASSERT_EQ(c_out.size(), dtimes.size());
    ASSERT_FALSE(at_times.empty());
    double worst_outlet = 0.0, worst_both = 0.0;
    std::vector<double> both_out;
    for (std::size_t k = 0; k < dtimes.size(); ++k) {
        both_out.push_back(at(at_times, a_out, dtimes[k]));
        worst_outlet = std::max(worst_outlet, std::fabs(c_out[k] - both_out.back()) / peak);
    }
    for (double e : a_error) worst_both = std::max(worst_both, std::fabs(e) / V::equilibrium);
    EXPECT_LT(worst_outlet, tol);
    EXPECT_LT(worst_both, 1.0e-6);
    t::verify_row("Coupling over sockets", "downstream outlet against one model of both parts, of the peak",
                  worst_outlet, tol);
    t::verify_row("Coupling over sockets",
                  "one model of both parts: balance |NET1 - NET2|, of the equilibrium", worst_both, 1.0e-6);
    t::verify_curve("Coupling over sockets", "downstream outlet", "time t (s)", "outflow (m^3/s)", dtimes,
                    c_out, both_out);
}

// The volume of the piecewise-linear series (x, y) from 0 on, its first value held before x[0].
double volume(const std::vector<double>& x, const std::vector<double>& y) {
    double v = x.front() * y.front();
    for (std::size_t k = 1; k < x.size(); ++k) v += 0.5 * (y[k] + y[k - 1]) * (x[k] - x[k - 1]);
    return v;
}

TEST_F(Coupled, UpstreamStepsATenthAndTenTimesTheDownstreamsCarryTheHydrographsVolume) {
    const std::pair<double, double> steps[] = {{60.0, 600.0}, {600.0, 60.0}};
    for (const auto& [ups, downs] : steps) {
        SCOPED_TRACE("upstream step " + std::to_string(ups) + ", downstream step " + std::to_string(downs));
        const fs::path u = dir.path() / ("up" + std::to_string(int(ups))),
                       d = dir.path() / ("down" + std::to_string(int(downs)));
        write_upstream(u, ups);
        write_downstream(d, downs);
        fs::current_path(dir.path());
        t::ProgramRun upstream(TNW_BINARY, u, server_env());
        const int port = logged_port(u);
        ASSERT_NE(port, 0) << slurp(u / "run.out");
        auto env = client_env(port);
        env.push_back({"SELF_COUPLER_CLIENT_INTERP_ERR_RTOL", "0"});
        env.push_back({"SELF_COUPLER_CLIENT_MIN_TIME_TOL", "0"});
        t::ProgramRun downstream(TNW_BINARY, d, env);
        ASSERT_EQ(downstream.finish(120s), 0) << slurp(d / "run.out");
        ASSERT_EQ(upstream.finish(30s), 0) << slurp(u / "run.out");

        fs::current_path(u);
        const t::Series h = t::read_series("ao.hydrograph.Outlet.dat");
        fs::current_path(d);
        const t::Series b = t::read_series("ao.water_balance.dat");
        fs::current_path(dir.path());
        std::vector<double> ht = h.column(h.names.front()), hq;
        for (const auto& row : h.rows) hq.push_back(row.at(1));
        const std::vector<double> dt = b.column("Time"), dq = b.column("inflow");
        ASSERT_EQ(ht.back(), V::end);
        ASSERT_EQ(dt.back(), V::end);
        std::vector<double> dx = dt, dy = dq;
        dx.insert(dx.begin(), 0.0), dy.insert(dy.begin(), hq.front());
        ht.insert(ht.begin(), 0.0), hq.insert(hq.begin(), hq.front());
        const double vup = volume(ht, hq), vin = volume(dx, dy);
        ASSERT_GT(vup, 0.0);
        EXPECT_NEAR(vin / vup, 1.0, 1.0e-9) << vin << " in, " << vup << " up";
    }
}

TEST_F(Coupled, AnUpstreamKilledMidRunStopsTheDownstreamNamingIt) {
    // Steps of 6 s: the pair of runs then lasts far longer than the test takes to kill the
    // upstream after the first exchange (at 600 s steps both could end before the kill lands).
    write_upstream(up, 6.0);
    write_downstream(down, 6.0);
    fs::current_path(dir.path());
    t::ProgramRun upstream(TNW_BINARY, up, server_env());
    const int port = logged_port(up);
    ASSERT_NE(port, 0);
    t::ProgramRun downstream(TNW_BINARY, down, client_env(port));
    ASSERT_TRUE(t::wait_until(
        [&] { return slurp(down / "self_coupler_ds.log").find("Received time") != std::string::npos; }, 30s));
    upstream.kill(SIGKILL);
    EXPECT_EQ(downstream.finish(60s), 1) << slurp(down / "run.out");
    const std::string log = slurp(down / "self_coupler_ds.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("server 127\\.0\\.0\\.1:" + std::to_string(port)))) << log;
    EXPECT_NE(log.find("Terminating..."), std::string::npos);
}

}  // namespace
}  // namespace tnw
