// Particles in the steady radial flow to a well pumped at Q on the axis of an axisymmetric slice
// (x the radius), the head held at R: released at the node radii r0 they reach the axis at
// t = pi b n r0^2 / Q; traced backward they reach R at t = pi b n (R^2 - r0^2) / Q.
//
// Source: the pore velocity Q / (2 pi b n r). The linear ring element between r1 and r2 carries
// the Darcy flux Q / (2 pi b rbar) at its mean radius, so the crossing time of a whole ring,
// (r2 - r1) 2 pi b n rbar / Q = pi b n (r2^2 - r1^2) / Q, is exact. A start point on a node radius
// is moved 1e-4 of the way to its element's centre, so the first, partial ring is off by less than
// 1e-4 of the whole: the times are held to 1e-4 relative.
//
// Run alone: ctest -R ParticleRadial (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace tp = trace_particle;
namespace t = testing;
using std::numbers::pi;

// The aquifer (model units m and d), the slice 0.5 m wide holding the whole ring.
constexpr double kK = 10.0, kB = 10.0, kQ = 500.0, kH0 = 0.0, kBottom = -20.0;
constexpr float kPorosity = 0.25f;
constexpr double kR1 = 0.1, kROuter = 1.0e4, kSliceWidth = 0.5;
// Start columns (0-based radius index).
const int kColumns[] = {12, 40, 75};

std::vector<double> radii() {
    std::vector<double> r = {0.0, kR1};
    while (r.back() < kROuter) r.push_back(r.back() * 1.1);
    r.back() = kROuter;
    return r;
}

std::vector<int> column_nodes(int nx, int i) {
    return {i + 1, nx + i + 1, 2 * nx + i + 1, 3 * nx + i + 1};
}

void write(bool backward) {
    t::write_case([backward] {
        const std::vector<double> r = radii();
        const int nx = static_cast<int>(r.size());
        vd::prefix = "a";
        t::block_model(nx, 2, 2);
        t::finish_model();
        t::run_settings();
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = kK;
        vd::stor(1) = 1e-5;
        vd::por(1) = kPorosity;
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= nx; ++i) {
                    const int n = (k - 1) * 2 * nx + (j - 1) * nx + i;
                    vd::x(n) = r[static_cast<std::size_t>(i - 1)];
                    vd::y(n) = (j - 1) * kSliceWidth;
                    vd::z(n) = kBottom + (k - 1) * kB;
                }
        vd::axisym = true;
        // The solver settings of the pumped-well case's steady slice.
        vd::restol = 1.0e-10, vd::resreltol = 0.0, vd::iaccel = 3, vd::maxfit = 2000;
        vd::ischek = 5, vd::rstall = 1.0e-2;
        vd::hold.fill(kH0);
        vd::do_trace_particle = true;
        vd::backward_trace_particle = backward;
        auto& tr = tp::tr;
        tr.maxtracecount = 10000, tr.maxtracetime = 1e12, tr.mininterval = 0.0;
        tr.writetraces = false, tr.noutputtimes = 0;
        tr.ninit = 1;
        tr.init.allocate(1);
        tr.init(1).init("starts.txt", 1);
        tr.init(1).count = static_cast<int>(std::size(kColumns));
        tr.init(1).values.allocate(tr.init(1).count), tr.init(1).values.fill(0.0);
        tr.nwrite = tr.init(1).count, tr.maxreflections = 10;
        t::CaseModel m;
        m.nodesets.push_back({"axis", column_nodes(nx, 0)});
        t::BcCondition c = t::held_condition("pumping", 11, "axis", -kQ / 4.0);
        c.parameters[2] = c.parameters[3] = -1.0e30;
        c.parameters[4] = -2.0e30, c.parameters[5] = -1.0e30;
        m.conditions.push_back(c);
        m.nodesets.push_back({"edge", column_nodes(nx, nx - 1)});
        m.conditions.push_back(t::held_condition("edge", 1, "edge", kH0));
        return m;
    });
}

TEST(ParticleRadial, ArrivalAtTheWellAndBackwardAtTheEdge) {
    const std::vector<double> r = radii();
    for (bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        t::TempDir dir;
        std::ostringstream s;
        s.precision(17);
        for (int c : kColumns) s << r[static_cast<std::size_t>(c)] << " 0.25 -15.0 1 0.0\n";
        dir.write("starts.txt", s.str());
        write(backward);
        const t::ChildResult run = t::run_program(TNW_BINARY);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::ifstream in("ao.particle_travel_time.csv");
        std::string line;
        std::getline(in, line);
        double worst = 0.0;
        for (int c : kColumns) {
            ASSERT_TRUE(std::getline(in, line));
            std::vector<std::string> f;
            std::istringstream ls(line.substr(0, line.find('\r')));
            for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
            ASSERT_EQ(f.size(), 6u) << line;
            const double r0 = r[static_cast<std::size_t>(c)];
            const double expect = backward ? pi * kB * kPorosity * (kROuter * kROuter - r0 * r0) / kQ
                                           : pi * kB * kPorosity * r0 * r0 / kQ;
            EXPECT_EQ(f[1], "Normal exit") << line;
            EXPECT_EQ(f[2], backward ? "Head" : "Flux nodal") << line;
            EXPECT_NEAR(std::stod(f[4]) / expect, 1.0, 1e-4) << line;
            EXPECT_NEAR(std::stod(f[5]) / (backward ? kROuter - r0 : r0), 1.0, 1e-4) << line;
            worst = std::max(worst, std::fabs(std::stod(f[4]) / expect - 1.0));
        }
        // The flow the particles ride: its balance closes to the solver's tolerance.
        const t::Series wb = t::read_series("ao.water_balance.dat");
        double worst_balance = 0.0;
        for (double e : wb.column(balance_error_column(wb)))
            worst_balance = std::max(worst_balance, std::fabs(e) / kQ);
        EXPECT_LT(worst_balance, 1e-6);
        t::verify_row("Particles, radial flow to a well",
                      std::string("flow balance error over Q, ") + (backward ? "backward" : "forward"),
                      worst_balance, 1e-6);
        t::verify_row("Particles, radial flow to a well",
                      std::string(backward ? "time to the edge against pi b n (R^2 - r0^2) / Q"
                                           : "time to the well against pi b n r0^2 / Q") +
                          " (relative, three start radii)",
                      worst, 1e-4);
    }
}

}  // namespace
}  // namespace tnw
