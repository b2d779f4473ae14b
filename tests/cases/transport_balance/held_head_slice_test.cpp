// A coastal slice under the control-volume schemes, its sea face held at the sea's head node pair
// by node pair, with the density loop running (without coupling, and with it).
//
// A vertical slice 0.5 m long and 0.25 m high in cells of 0.025 m (21 x 2 x 11 nodes), one cell
// thick across (dy as given), conductivity 864, porosity 0.35, no specific storage, diffusion
// 1e-4 alone. The sea face x = 0.5 is held at the freshwater heads of a sea standing at the top,
// h = B + g (B - z) (B = 0.25, g = 0.0245), by one held-head record for each node pair (the two
// nodes of a height); the inland face x = 0 takes a face flux of 1 m/d of fresh water, its nodes
// held at c = 0. Without coupling the head gradient along the sea face drives sea water in low
// and out high. Every node starts at c = 1; the sea face has a third-type zone of concentration 1
// over it, or no transport condition. Five steps of 0.001 d (Courant numbers up to about 5); the
// density loop on (gamma 0: flow and transport iterate apart; gamma g: the sea water denser by g).
//
// The only sources carry 1 (the zone, and the water present at the start) and 0 (the inland
// water, water entering through held heads without a condition), so every concentration lies in
// [0, 1]; the control-volume rows take the flow solution's nodal fluxes, so each step's balance
// closes to round-off of its throughflow. The flow solves to 1e-13 of the residual, the transport
// to 1e-14 (the limiter's rounds towards 1e-12, within their 50), the coupled density loop to
// 1e-10 in head and 1e-9 in c: 1e-9 of the range and of the throughflow is above these.
//
// Run alone: ctest -R TransportBalance (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/seaslice.h"
#include "support/tempdir.h"
#include "support/transportcase.h"

namespace tnw {
namespace {

using namespace testing;

std::string describe(const SeaSlice& s) {
    return std::string(s.zone      ? "third-type sea face"
                       : s.seepage ? "seepage face"
                                   : "held heads alone") +
           (s.galerkin  ? ", Galerkin"
            : s.limiter ? ", limiter"
                        : ", upstream") +
           ", gamma " + std::to_string(s.gamma) + ", dy " + std::to_string(s.dy);
}

// Writes and runs the slice in the current folder: exit 0 without a failed density loop. Gives
// the program's standard output.
void run_sea_slice(const SeaSlice& s, std::string& out) {
    write_sea_slice(s);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    EXPECT_EQ(r.out.find("Picard loop failed to converge"), std::string::npos);
    EXPECT_EQ(r.out.find("REDUCED time step"), std::string::npos);
    out = r.out;
}

// Every concentration of every step within [0, 1 + over] (below 0 by no more than 1e-9).
void expect_sea_slice_bounded(const SeaSlice& s, double over) {
    for (int k = 1; k <= s.steps; ++k) {
        const std::vector<double> c = read_concentrations("salt", k);
        ASSERT_EQ(c.size(), static_cast<std::size_t>(sea_slice_nodes(s)));
        const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
        EXPECT_GE(*lo, -1e-9) << "step " << k;
        EXPECT_LE(*hi, 1.0 + over) << "step " << k;
    }
}

// One run: each step's NET1 - NET2 within 1e-9 of the step's throughflow (the larger of what
// entered and what left, from the raw file's IN and OUT columns), and every concentration of every
// step within [0, 1] to 1e-9.
void expect_sea_slice_bounded_and_closed(const SeaSlice& s) {
    SCOPED_TRACE(describe(s));
    TempDir dir;
    std::string out;
    ASSERT_NO_FATAL_FAILURE(run_sea_slice(s, out));
    ASSERT_NO_FATAL_FAILURE(expect_steps_closed_against_throughflow("salt", s.steps, 1e-9));
    expect_sea_slice_bounded(s, 1e-9);
}

// Without density coupling: the sea face with and without its zone, upstream weighting and the
// flux limiter, on bricks one cell thick across (0.025 m: the element's own couplings carry the
// upstream fluxes) and 1 m thick, whose own couplings pair the ends of the long edges positively
// (the control volumes take two-point pairs, as the limiter always does).
TEST(TransportBalance, HeldHeadSeaFaceUnderControlVolumes) {
    for (const bool zone : {true, false})
        for (const bool limiter : {false, true})
            for (const double dy : {kSeaCell, 1.0})
                expect_sea_slice_bounded_and_closed({20, 10, kSeaCell, zone, limiter, 0.0, dy});
}

// With the density of the sea water coupled (upstream weighting): the density loop settles in
// every step and the same holds.
TEST(TransportBalance, HeldHeadSeaFaceWithDensityCoupling) {
    for (const bool zone : {true, false})
        for (const double dy : {kSeaCell, 1.0})
            expect_sea_slice_bounded_and_closed({20, 10, kSeaCell, zone, false, kSea, dy});
}

// The sea face a seepage face, with no held head anywhere, and the sea water's density coupled:
// the density loop's transport takes the seepage face's flow of its iterate as it takes the held
// heads', so the water leaving there takes its solute along from the first step on, and the same
// bounds and balance hold.
TEST(TransportBalance, SeepageFaceWithoutHeldHeadsInTheDensityLoop) {
    SeaSlice s;
    s.zone = false, s.seepage = true, s.gamma = kSea;
    expect_sea_slice_bounded_and_closed(s);
}

// The sea face's nodes of the first sheet where the flow conditions took water in at the last
// step, from the flux series (time, node, x, y, z, flux).
std::vector<int> inflowing_sea_nodes() {
    std::ifstream in("ao.flux_node.sea.csv");
    std::vector<std::pair<double, std::pair<int, double>>> rows;
    for (std::string line; std::getline(in, line);) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream row(line);
        double t = 0.0, x = 0.0, y = 0.0, z = 0.0, q = 0.0;
        int n = 0;
        if (row >> t >> n >> x >> y >> z >> q) rows.push_back({t, {n, q}});
    }
    std::vector<int> nodes;
    for (const auto& [t, r] : rows)
        if (t == rows.back().first && r.second > 0.0) nodes.push_back(r.first);
    return nodes;
}

// The density loop's iterations a step on average: its rows (iteration, head change and node,
// concentration change and node, solver counts) over its headers (one a step).
double density_iterations_a_step(const std::string& out) {
    std::istringstream in(out);
    int rows = 0, steps = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("N.Pic.") != std::string::npos) ++steps;
        std::istringstream row(line);
        std::vector<std::string> f;
        for (std::string w; row >> w;) f.push_back(w);
        const auto whole = [](const std::string& w) {
            return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(c); });
        };
        if (f.size() == 7 && whole(f[0]) && whole(f[2]) && whole(f[4]) && whole(f[5]) && whole(f[6])) ++rows;
    }
    return steps > 0 ? static_cast<double>(rows) / steps : 0.0;
}

// The water that the held heads take in at the sea face is the zone's, at 1, under each scheme.
// Every node starts at 1 and the inland water at 0 moves about 1 m/d x 0.02 d / 0.35 = 0.06 m in
// 20 steps, far from the sea face 0.5 m away: only water at 1 reaches the sea face, which keeps 1
// but for the scheme's error (0.99). Control volumes stay within [0, 1] and close their balance as
// above; the Galerkin scheme, which is not monotone, within 1e-3 of the range.
TEST(TransportBalance, HeldHeadSeaWaterEntersAtTheZonesConcentration) {
    for (const bool galerkin : {false, true}) {
        SeaSlice s;
        s.galerkin = galerkin, s.steps = 20;
        SCOPED_TRACE(describe(s));
        TempDir dir;
        std::string out;
        ASSERT_NO_FATAL_FAILURE(run_sea_slice(s, out));
        if (!galerkin) {
            ASSERT_NO_FATAL_FAILURE(expect_steps_closed_against_throughflow("salt", s.steps, 1e-9));
        }
        expect_sea_slice_bounded(s, galerkin ? 1e-3 : 1e-9);
        const std::vector<double> c = read_concentrations("salt", s.steps);
        ASSERT_EQ(c.size(), static_cast<std::size_t>(sea_slice_nodes(s)));
        for (int j : {1, 2}) {
            const std::vector<int> face = sea_face_nodes(s, j);
            const auto low = std::min_element(face.begin(), face.end(), [&](int a, int b) {
                return c[static_cast<std::size_t>(a - 1)] < c[static_cast<std::size_t>(b - 1)];
            });
            EXPECT_GE(c[static_cast<std::size_t>(*low - 1)], 0.99) << "node " << *low;
        }
    }
}

// With the sea water's density coupled, under each scheme: the sea water that the held heads
// take in at the foot of the sea face carries 1, and the density loop, whose transport takes the
// held heads' flow of its iterate, settles within 3 iterations a step on average (in head to 1e-6,
// in c to 1e-5). The slice is a quarter of a 2 m x 1 m one in its lengths, with the inflow, the
// conductivity and the density of the sea as there, the diffusion a quarter of its 0.57024 and the
// steps a quarter of its 0.001 d, so that both take 500 steps to the same state (there at 0.5 d).
// Up the sea face the inflow weakens and the brackish water inland mixes in, which the element
// size spreads: the check takes the foot and the node above it (a tenth of the height), where the
// inflow brings most of the water; 0.98 allows for the schemes' error. (On the 2 m slice a
// cell-centred peer code, its sea cells under the same conductance, reads as this one does: 0.80
// at the top of the inflow and 0.98 or more on its lower half only, on cells of half the size too.)
TEST(TransportBalance, DenseSeaWaterEntersAtTheZonesConcentration) {
    for (const bool galerkin : {false, true}) {
        SeaSlice s;
        s.galerkin = galerkin, s.gamma = kSea, s.toldens_conc = 1e-5;
        s.steps = 500, s.dt = kSeaDt / 4.0, s.outputs = {s.steps};
        s.inland = 5.7024, s.diffusion = 0.57024 / 4.0;
        SCOPED_TRACE(describe(s));
        TempDir dir;
        std::string out;
        ASSERT_NO_FATAL_FAILURE(run_sea_slice(s, out));
        const std::vector<double> c = read_concentrations("salt", 1);
        ASSERT_EQ(c.size(), static_cast<std::size_t>(sea_slice_nodes(s)));
        const std::vector<int> in = inflowing_sea_nodes();
        for (int j : {1, 2})
            for (int k = 1; k <= 2; ++k) {
                const int n = sea_slice_node(s, s.cx + 1, j, k);
                if (j == 1) {
                    EXPECT_TRUE(std::find(in.begin(), in.end(), n) != in.end()) << "no inflow at node " << n;
                }
                EXPECT_GE(c[static_cast<std::size_t>(n - 1)], 0.98) << "node " << n;
            }
        EXPECT_LE(density_iterations_a_step(out), 3.0);
    }
}

}  // namespace
}  // namespace tnw
