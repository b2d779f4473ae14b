// Particles in uniform flow through a column of 20 unit cells between two held heads, run by the
// program on a model of the test writer, on hexahedra and on prisms: released at 0 from several
// heights z0, they leave through the outlet at t = (L - z0) n / q after a path of length L - z0,
// and a transient run (started at the steady heads) puts them at z0 + q t / n at each output time;
// traced backward they reach the inlet at t = z0 n / q. The binary trace file holds the points of
// the text trace file in single precision.
//
// Source: advection at the pore velocity q / n of Darcy's law in one dimension. The element fluxes
// of the flow solution are exact up to the solver's tolerance (1e-14 of the right-hand side), so the
// times agree within 1e-9 relative.
//
// Run alone: ctest -R ParticleUniform (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "support/vtkreader.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;
namespace tp = trace_particle;

constexpr double kLength = 20.0;
constexpr double kLow = 20.0, kHigh = 22.0;  // outlet at the top, inlet at the bottom
constexpr double kK = 1.0;
constexpr float kPorosity = 0.25f;
constexpr double kQ = kK * (kHigh - kLow) / kLength;
constexpr double kTol = 1e-9;
const std::vector<double> kStarts = {0.5, 5.25, 12.7, 19.5};

struct Run {
    ColumnCells cells;
    bool transient = false;
    bool backward = false;
    bool binary = false;
};

// Start file: one particle per height, group = its index.
std::string startfile() {
    std::ostringstream s;
    s << "! x, y, z, group, release time\n";
    for (std::size_t i = 0; i < kStarts.size(); ++i)
        s << "0.3, 0.6, " << kStarts[i] << ", " << i + 1 << ", 0.0\n";
    return s.str();
}

void write(const Run& r) {
    write_case([r] {
        column_model({{kLength, 20, kK, 1e-6, kPorosity}}, kHigh, 0, r.cells);
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        // Start at the steady heads so that a transient run keeps the steady flow.
        for (int s = 1; s <= sheet_count(); ++s)
            for (int n : sheet_nodes(s)) vd::hold(n) = kHigh - (kHigh - kLow) * sheet_z(s) / kLength;
        if (r.transient) {
            even_steps(4, 5.0);
        }
        vd::do_trace_particle = true;
        vd::backward_trace_particle = r.backward;
        tp::tracelogging = false;
        auto& tr = tp::tr;
        tr.maxtracecount = 1000, tr.maxtracetime = 1000.0, tr.mininterval = 0.0;
        tr.binary = r.binary, tr.singlefile = true, tr.writetraces = true;
        tr.noutputtimes = 4;
        tr.outputtimes.allocate(4);
        for (int k = 1; k <= 4; ++k) tr.outputtimes(k) = 5.0 * k;
        tr.ninit = 1;
        tr.init.allocate(1);
        tr.init(1).init("starts.txt", 1);
        tr.init(1).count = static_cast<int>(kStarts.size());
        tr.init(1).values.allocate(tr.init(1).count), tr.init(1).values.fill(0.0);
        tr.nwrite = tr.init(1).count, tr.maxreflections = 10;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
        m.conditions = {held_condition("inlet", 1, "bottom", kHigh),
                        held_condition("outlet", 1, "top", kLow)};
        return m;
    });
}

std::vector<std::vector<std::string>> csv(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::vector<std::string> row;
        std::istringstream s(l);
        for (std::string f; std::getline(s, f, ',');) row.push_back(f);
        rows.push_back(row);
    }
    return rows;
}

// The data lines of the zones of a plot text file, in order (zone line excluded).
std::vector<std::vector<std::vector<double>>> zones(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::vector<std::vector<double>>> z;
    bool data = false;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Zone", 0) == 0) {
            z.emplace_back();
            data = true;
            continue;
        }
        if (!data) continue;
        std::istringstream s(l);
        std::vector<double> v;
        for (double x; s >> x;) v.push_back(x);
        z.back().push_back(v);
    }
    return z;
}

void runcase(const Run& r) {
    SCOPED_TRACE(std::string(r.cells == ColumnCells::blocks ? "hexahedra" : "prisms") +
                 (r.transient ? ", transient" : ", steady") + (r.backward ? ", backward" : ""));
    TempDir dir;
    dir.write("starts.txt", startfile());
    write(r);
    ChildResult run = run_program(TNW_BINARY);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto table = csv("ao.particle_travel_time.csv");
    ASSERT_EQ(table.size(), kStarts.size() + 1);
    EXPECT_EQ(table[0], (std::vector<std::string>{"Particle ID", "Status", "Exit Type", "Exit Name",
                                                  "Travel Time", "Travel Length"}));
    const double v = kQ / kPorosity;
    double worst_time = 0.0, worst_length = 0.0;
    for (std::size_t i = 0; i < kStarts.size(); ++i) {
        const auto& row = table[i + 1];
        ASSERT_EQ(row.size(), 6u);
        const double distance = r.backward ? kStarts[i] : kLength - kStarts[i];
        if (r.transient && distance / v > 20.0) {
            EXPECT_EQ(row[1], "Moving");
            EXPECT_EQ(row[2], "No exit");
            continue;
        }
        EXPECT_EQ(row[1], "Normal exit") << i + 1;
        EXPECT_EQ(row[2], "Head");
        EXPECT_EQ(row[3], r.backward ? "inlet" : "outlet");
        EXPECT_NEAR(std::stod(row[4]) / (distance / v), 1.0, kTol) << i + 1;
        EXPECT_NEAR(std::stod(row[5]) / distance, 1.0, kTol) << i + 1;
        worst_time = std::max(worst_time, std::fabs(std::stod(row[4]) / (distance / v) - 1.0));
        worst_length = std::max(worst_length, std::fabs(std::stod(row[5]) / distance - 1.0));
    }
    // The flow the particles ride: its balance closes at every step to the solver's tolerance.
    const Series wb = read_series("ao.water_balance.dat");
    double worst_balance = 0.0;
    for (double e : wb.column(balance_error_column(wb)))
        worst_balance = std::max(worst_balance, std::fabs(e) / kQ);
    EXPECT_LT(worst_balance, 1e-6);
    if (!r.transient) {
        const std::string run = std::string(r.cells == ColumnCells::blocks ? "hexahedra" : "prisms") +
                                (r.backward ? ", backward" : "");
        verify_row("Particles, uniform flow", "arrival time against L / v (relative), " + run, worst_time,
                   kTol);
        verify_row("Particles, uniform flow", "path length against L (relative), " + run, worst_length, kTol);
        verify_row("Particles, uniform flow", "flow balance error over q A, " + run, worst_balance, 1e-6);
    }
    if (r.transient) {
        // Four zones of four particles; released at 0, each at z0 + v t until it leaves.
        const auto loc = zones("ao.particle_location.dat");
        ASSERT_EQ(loc.size(), 4u);
        for (int k = 1; k <= 4; ++k)
            for (std::size_t i = 0; i < kStarts.size(); ++i) {
                ASSERT_EQ(loc[k - 1].size(), kStarts.size());
                const double t = 5.0 * k;
                const double z = std::min(kLength, kStarts[i] + v * t);
                EXPECT_NEAR(loc[k - 1][i][2], z, 1e-9 * kLength) << "t " << t << " particle " << i + 1;
                EXPECT_NEAR(loc[k - 1][i][0], 0.3, 1e-12);
                EXPECT_EQ(loc[k - 1][i][4], z < kLength ? 0.0 : 1.0);
            }
    }
}

TEST(ParticleUniform, ArrivalTimesAndLengthsInSteadyFlow) {
    for (ColumnCells c : {ColumnCells::blocks, ColumnCells::prisms}) runcase({c});
}

TEST(ParticleUniform, PositionsAtTheOutputTimesOfATransientRun) {
    for (ColumnCells c : {ColumnCells::blocks, ColumnCells::prisms}) runcase({c, true});
}

TEST(ParticleUniform, BackwardToTheInlet) {
    for (ColumnCells c : {ColumnCells::blocks, ColumnCells::prisms}) runcase({c, false, true});
}

TEST(ParticleUniform, BinaryTraceHoldsTheTextTracePoints) {
    TempDir dir;
    dir.write("starts.txt", startfile());
    write({ColumnCells::blocks});
    ChildResult text = run_program(TNW_BINARY);
    ASSERT_EQ(text.status, 0) << text.out << text.err;
    std::vector<float> points;
    for (int j = 1; j <= 4; ++j) {
        const auto z = zones("ao.particle_trace.000" + std::to_string(j) + ".dat");
        for (const auto& zone : z)
            for (const auto& line : zone)
                for (int c = 0; c < 3; ++c) points.push_back(static_cast<float>(line[c]));
    }
    write({ColumnCells::blocks, false, false, true});
    ChildResult bin = run_program(TNW_BINARY);
    ASSERT_EQ(bin.status, 0) << bin.out << bin.err;
    const VtkFile f = readvtk("ao.particle_trace.vtk");
    EXPECT_EQ(f.lines.size(), 4u * kStarts.size());
    ASSERT_EQ(f.points.size(), points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        EXPECT_NEAR(f.points[k], points[k], 1e-6f * std::max(1.0f, std::fabs(points[k]))) << k;
}

}  // namespace
}  // namespace tnw
