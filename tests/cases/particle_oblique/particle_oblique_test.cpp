// Particles in uniform flow at 30 degrees to the mesh: a 10 x 10 x 1 box of blocks and of prisms,
// the head h0 - G (x cos 30 + y sin 30) held on the side boundary. Released at mid-height, some on
// lines through the vertical element edges, they run straight to the outflow sides and leave at
// t = s n / q after a path of length s, s the distance to the boundary along the flow, with no
// reflection and no bad intersection.
//
// Source: advection at the pore velocity q / n. Both element kinds reproduce a linear head field
// exactly, so the element fluxes are exact up to the solver's tolerance (1e-14 of the right-hand
// side) and the times agree within 1e-9 relative.
//
// Run alone: ctest -R ParticleOblique (from the build folder).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;
namespace tp = trace_particle;

constexpr int kN = 11;  // nodes per side
constexpr double kH0 = 10.0, kG = 0.1, kK = 1.0;
constexpr float kPorosity = 0.25f;
const double kCos = std::cos(std::numbers::pi / 6.0), kSin = std::sin(std::numbers::pi / 6.0);

double head(double x, double y) {
    return kH0 - kG * (x * kCos + y * kSin);
}

struct Start {
    double x, y;
};

// Starts on lines through the edges at (5, 5), (3, 4) and (7, 2), and two elsewhere.
std::vector<Start> starts() {
    std::vector<Start> s;
    for (auto [ex, ey, back] :
         {std::tuple{5.0, 5.0, 1.3}, std::tuple{3.0, 4.0, 2.1}, std::tuple{7.0, 2.0, 0.7}})
        s.push_back({ex - back * kCos, ey - back * kSin});
    s.push_back({0.37, 1.21});
    s.push_back({4.64, 6.02});
    return s;
}

void write(bool prisms) {
    write_case([prisms] {
        vd::prefix = "a";
        if (prisms)
            prism_model(kN, kN, 2);
        else
            block_model(kN, kN, 2);
        elementwise_properties(false);
        finish_model();
        run_settings();
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = kK;
            vd::stor(e) = 1e-6;
            vd::por(e) = kPorosity;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = head(vd::x(n), vd::y(n));
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        // Room for the fill of the factorisation of a box a node sheet wide.
        vd::nja = 100 * vd::nn;
        vd::do_trace_particle = true;
        auto& tr = tp::tr;
        tr.maxtracecount = 1000, tr.maxtracetime = 1000.0, tr.mininterval = 0.0;
        tr.writetraces = false;
        tr.noutputtimes = 0;
        tr.ninit = 1;
        tr.init.allocate(1);
        tr.init(1).init("starts.txt", 1);
        tr.init(1).count = static_cast<int>(starts().size());
        tr.init(1).values.allocate(tr.init(1).count), tr.init(1).values.fill(0.0);
        tr.nwrite = tr.init(1).count, tr.maxreflections = 10;
        // One held head per boundary node column.
        CaseModel m;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                if (i != 1 && i != kN && j != 1 && j != kN) continue;
                const int n = i + kN * (j - 1);
                const std::string name = "c" + std::to_string(n);
                m.nodesets.push_back({name, {n, n + kN * kN}});
                m.conditions.push_back(held_condition(name, 1, name, head(i - 1.0, j - 1.0)));
            }
        return m;
    });
}

TEST(ParticleOblique, StraightPathsLeaveAtTheAdvectionTime) {
    for (bool prisms : {false, true}) {
        SCOPED_TRACE(prisms ? "prisms" : "blocks");
        TempDir dir;
        std::ostringstream s;
        for (const Start& p : starts()) s.precision(17), s << p.x << " " << p.y << " 0.5 1 0.0\n";
        dir.write("starts.txt", s.str());
        write(prisms);
        ChildResult run = run_program(TNW_BINARY);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::ifstream in("ao.particle_travel_time.csv");
        std::string line;
        std::getline(in, line);
        const double v = kK * kG / kPorosity;
        for (const Start& p : starts()) {
            ASSERT_TRUE(std::getline(in, line));
            std::vector<std::string> f;
            std::istringstream ls(line.substr(0, line.find('\r')));
            for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
            ASSERT_EQ(f.size(), 6u) << line;
            const double dist = std::min((10.0 - p.x) / kCos, (10.0 - p.y) / kSin);
            EXPECT_EQ(f[1], "Normal exit") << line;
            EXPECT_EQ(f[2], "Head") << line;
            EXPECT_NEAR(std::stod(f[4]) / (dist / v), 1.0, 1e-9) << line;
            EXPECT_NEAR(std::stod(f[5]) / dist, 1.0, 1e-9) << line;
        }
    }
}

}  // namespace
}  // namespace tnw
