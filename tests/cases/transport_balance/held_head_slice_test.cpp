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
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/chemistrycase.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kSeaCx = 20, kSeaCz = 10, kSeaSteps = 5;
constexpr double kSeaCell = 0.025, kSeaTop = kSeaCz * kSeaCell, kSeaLength = kSeaCx * kSeaCell, kSea = 0.0245,
                 kSeaDt = 0.001;

int sea_slice_node(int i, int j, int k) {
    return i + (kSeaCx + 1) * (j - 1) + (kSeaCx + 1) * 2 * (k - 1);
}

double sea_head(double z) {
    return kSeaTop + kSea * (kSeaTop - z);
}

// The local face of element e whose nodes all lie at x.
int sea_face_at(int e, double x) {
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

struct SeaSlice {
    bool zone = true;      // the third-type zone over the sea face
    bool limiter = false;  // the flux limiter instead of plain upstream weighting
    double gamma = 0.0;    // density coupling
    double dy = 1.0;       // the slice's thickness
};

void write_sea_slice(const SeaSlice& s) {
    write_case([=] {
        vd::prefix = "a";
        block_model(kSeaCx + 1, 2, kSeaCz + 1);
        elementwise_properties(false);
        finish_model();
        run_settings();
        for (int n = 1; n <= vd::nn; ++n) vd::x(n) *= kSeaCell, vd::y(n) *= s.dy, vd::z(n) *= kSeaCell;
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 864.0;
            vd::stor(e) = 0.0;
            vd::por(e) = 0.35f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = sea_head(vd::z(n));
        vd::restol = 1.0e-13, vd::resreltol = 1.0e-13;
        even_steps(kSeaSteps, kSeaDt);
        vd::nts_out = kSeaSteps;
        vd::output_time.allocate(kSeaSteps);
        for (int k = 1; k <= kSeaSteps; ++k) vd::output_time(k) = kSeaDt * k;
        Solute salt;
        salt.name = "salt", salt.diffusion = 1.0e-4;
        std::vector<int> land, sea_column;
        for (int k = 1; k <= kSeaCz + 1; ++k)
            for (int j = 1; j <= 2; ++j)
                land.push_back(sea_slice_node(1, j, k)),
                    sea_column.push_back(sea_slice_node(kSeaCx + 1, j, k));
        std::vector<int> sea_elements;
        for (int e = 1; e <= vd::ne; ++e)
            if (sea_face_at(e, kSeaLength) != 0) sea_elements.push_back(e);
        if (s.zone) {
            vd::nbc3_zones = 1, vd::max_nbc3_conc = 1;
            vd::max_sum_nbc3 = static_cast<int>(sea_elements.size());
        }
        DensityCoupling d;
        // Coupled, the loop settles the heads and concentrations that the balance and the bounds
        // see; apart, the flow does not move and the loop's second pass repeats the transport.
        d.gamma = s.gamma, d.maxitdens = 20;
        d.toldens_head = s.gamma > 0.0 ? 1.0e-10 : 1.0e-6, d.toldens_conc = s.gamma > 0.0 ? 1.0e-9 : 1.0e-5;
        add_density_transport({salt}, 1.0, {{land, 1, 0.0}}, 1.0, d);
        vd::restolc = 1.0e-14, vd::resreltolc = 1.0e-14;
        vd::cvolume = vd::upstrvel = true;
        vd::almax = vd::betmax = vd::gammax = 1.0;
        if (s.limiter) {
            vd::flux_limiter = true;
            vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-12, vd::delmax_flim = 1.0e-10;
        }
        if (s.zone) {
            vd::nbc3tot = static_cast<int>(sea_elements.size());
            vd::nbc3(1) = vd::nbc3tot, vd::nbc3_conc(1) = 1, vd::nbc3_case(1) = 1;
            vd::giveflux(1) = 0, vd::flushing(1) = 0;
            for (std::size_t k = 0; k < sea_elements.size(); ++k) {
                const int e = sea_elements[k], at = static_cast<int>(k) + 1;
                vd::iel_bc3(at) = e, vd::iface_bc3(at) = sea_face_at(e, kSeaLength);
            }
            vd::ton_bc3(1, 1, 1) = 0.0, vd::toff_bc3(1, 1, 1) = 1.0e30, vd::conc_bc3(1, 1, 1) = 1.0;
            for (int n : sea_column) vd::type3(n) = 1;
        }
        std::vector<std::pair<int, int>> inland;
        for (int e = 1; e <= vd::ne; ++e)
            if (const int f = sea_face_at(e, 0.0); f != 0) inland.push_back({e, f});
        writefaceset("a", "inland", inland);
        CaseModel m;
        m.conditions = {held_condition("inland", 10, "inland", 1.0)};
        for (int k = 1; k <= kSeaCz + 1; ++k) {
            const std::string name = "sea" + std::to_string(k);
            m.nodesets.push_back(
                {name, {sea_slice_node(kSeaCx + 1, 1, k), sea_slice_node(kSeaCx + 1, 2, k)}});
            m.conditions.push_back(held_condition(name, 1, name, sea_head(kSeaCell * (k - 1))));
        }
        return m;
    });
}

std::string describe(const SeaSlice& s) {
    return std::string(s.zone ? "third-type sea face" : "held heads alone") +
           (s.limiter ? ", limiter" : ", upstream") + ", gamma " + std::to_string(s.gamma) + ", dy " +
           std::to_string(s.dy);
}

// One run: exit 0 without a failed density loop, each step's NET1 - NET2 within 1e-9 of the step's
// throughflow (the larger of what entered and what left, from the raw file's IN and OUT columns),
// and every concentration of every step within [0, 1] to 1e-9.
void expect_sea_slice_bounded_and_closed(const SeaSlice& s) {
    SCOPED_TRACE(describe(s));
    TempDir dir;
    write_sea_slice(s);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    EXPECT_EQ(r.out.find("Picard loop failed to converge"), std::string::npos);
    EXPECT_EQ(r.out.find("REDUCED time step"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(expect_steps_closed_against_throughflow("salt", kSeaSteps, 1e-9));
    for (int k = 1; k <= kSeaSteps; ++k) {
        const std::vector<double> c = read_concentrations("salt", k);
        ASSERT_EQ(c.size(), static_cast<std::size_t>(2 * (kSeaCx + 1) * (kSeaCz + 1)));
        const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
        EXPECT_GE(*lo, -1e-9) << "step " << k;
        EXPECT_LE(*hi, 1.0 + 1e-9) << "step " << k;
    }
}

// Without density coupling: the sea face with and without its zone, upstream weighting and the
// flux limiter, on bricks one cell thick across (0.025 m: the element's own couplings carry the
// upstream fluxes) and 1 m thick, whose own couplings pair the ends of the long edges positively
// (the control volumes take two-point pairs, as the limiter always does).
TEST(TransportBalance, HeldHeadSeaFaceUnderControlVolumes) {
    for (const bool zone : {true, false})
        for (const bool limiter : {false, true})
            for (const double dy : {kSeaCell, 1.0})
                expect_sea_slice_bounded_and_closed({zone, limiter, 0.0, dy});
}

// With the density of the sea water coupled (upstream weighting): the density loop settles in
// every step and the same holds.
TEST(TransportBalance, HeldHeadSeaFaceWithDensityCoupling) {
    for (const bool zone : {true, false})
        for (const double dy : {kSeaCell, 1.0}) expect_sea_slice_bounded_and_closed({zone, false, kSea, dy});
}

}  // namespace
}  // namespace tnw
