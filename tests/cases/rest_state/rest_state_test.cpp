// Rest stays at rest: a closed 3 x 3 x 5-node box of one van Genuchten soil with a flat water table
// at 2.5 m (hydrostatic below it, the matching suctions above it: one hydraulic head everywhere)
// and every flow domain the model writer offers switched on: a dual continuum, a fracture on the
// second sheet, a well through the first node column, a tile drain along the bottom, a cut-off wall
// with leakage, overland flow on the top sheet and a channel along its first row. The surface
// water starts dry (its heads at the ground), the buried domains at the water table. Nothing
// drives a flow, so over ten steps no head may move and no flux of the run's balance may appear.
// (The discrete equilibrium of any conservative scheme: a uniform hydraulic head, no source and no
// boundary flux make every conductance and exchange term vanish.)
// The case resets what the writer leaves unfit for a model at rest: the dual continuum in every
// element, the wall between elements of its two sides, the fracture's relative permeability, the
// line domains' coupling lengths, friction and smallest heads, and no downward exchange from a dry
// surface (whose smallest depth the run holds, and writes in the overland heads).
//
// Run alone: ctest -R RestState (from the build folder).
//
// Tolerance: the Newton iteration stops on a head change of 1e-6 m and a residual of 1e-8 m^3/s
// (the plain run settings); a state that is already the solution must stay there to within those:
// every head within 1e-6 m of its start, every rate of the balance below 1e-8 m^3/s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;
constexpr int kSteps = 10;
constexpr double kDt = 100.0;
constexpr double kMinDepth = 1.0e-3;  // the writer's smallest overland depth
constexpr double kHeadTol = 1.0e-6, kFluxTol = 1.0e-8;

t::CaseModel resting_box() {
    vd::prefix = "a";
    t::block_model(3, 3, 5);
    t::unsaturated_zones({3});
    t::add_dual_continuum();
    t::add_fracture(1);
    t::add_well(1);
    t::add_tile(1);
    t::add_cutoff_wall(true);
    t::add_overland(1);
    t::add_channel(2);
    t::finish_model();
    t::run_settings();
    vd::steady_state = false;
    // Matrix capacity: every unknown with its block neighbours and its partners in other domains.
    vd::nja = 40 * vd::hold.size();
    vd::inactive.fill(0);
    vd::relk_xy.fill(0);
    // The dual continuum in every element (the writer leaves every other one without it).
    for (int e = 1; e <= vd::ne; ++e) vd::iprop_dual(e) = vd::nzones_prop + 1;
    vd::unsat_functype(1) = 0;
    vd::swr(1) = 0.1, vd::alpha(1) = 1.0, vd::beta(1) = 2.0, vd::gamma(1) = 0.5, vd::pore_connect(1) = 0.5;
    vd::aentry(1) = 0.0, vd::krwmin(1) = 1.0e-9;
    // The dual continuum of the same soil (the writer gives it a steep Brooks-Corey relation).
    for (int z = 1; z <= vd::nzones_prop + 1; ++z) {
        vd::mprops_unsat_type(z) = 3, vd::unsat_functype(z) = 0;
        vd::swr(z) = 0.1, vd::alpha(z) = 1.0, vd::beta(z) = 2.0, vd::gamma(z) = 0.5, vd::pore_connect(z) = 0.5;
        vd::aentry(z) = 0.0, vd::krwmin(z) = 1.0e-9;
    }
    // The fracture: its conductivity from the aperture alone and two-point tables, full saturation
    // and conductivity at zero pressure head (the writer leaves its relative permeability empty).
    vd::frack_depth_table = false;
    vd::npstab_sizef(1) = vd::nsktab_sizef(1) = vd::ncarea_sizef(1) = 2;
    vd::pstab_pwf(1, 1) = -1.0, vd::pstab_pwf(2, 1) = 0.0, vd::pstab_swf(1, 1) = 0.3, vd::pstab_swf(2, 1) = 1.0;
    vd::sktab_swf(1, 1) = 0.3, vd::sktab_swf(2, 1) = 1.0, vd::sktab_krwf(1, 1) = 0.0, vd::sktab_krwf(2, 1) = 1.0;
    vd::patab_pwf(1, 1) = -1.0, vd::patab_pwf(2, 1) = 0.0, vd::patab_caf(1, 1) = 0.4, vd::patab_caf(2, 1) = 1.0;
    // Couplings of the line domains with the porous medium: a conductance over a length (the
    // writer leaves the lengths, and so the conductances, undefined at zero).
    vd::wellcplcond.fill(1.0e-5), vd::wellcpllngth.fill(0.1);
    vd::tilecpllngth.fill(0.1);
    // Pipes above the water table hold suction down to 10 m (a smallest head of 0 would fill them).
    vd::wellminhead.fill(-10.0), vd::tileminhead.fill(-10.0);
    vd::chanstrmbedk.fill(1.0e-6), vd::chanstrmbedthick.fill(0.5);
    // Friction in every zone of the tile and the channel, the tile by the well's law (the writer
    // gives the tile the laminar law, whose fluid viscosity it leaves at zero).
    vd::tilehwcoeff.fill(120.0), vd::tiletype.fill(2);
    vd::chanfrictn.fill(0.035);
    // The wall on the plane x = 1 (node column i = 2, j = 1), between the elements of its two
    // sides: the writer's column at the corner has no element on side 2.
    for (int k = 1; k <= vd::numwallnodepm; ++k) {
        const int corner = (k - 1) * 9 + 1, middle = corner + 1;
        const int duplicate = vd::linkpmwallnode(corner, 2);
        vd::linkpmwallnode(corner, 1) = vd::linkpmwallnode(corner, 2) = 0;
        vd::linkpmwallnode(middle, 1) = middle, vd::linkpmwallnode(middle, 2) = duplicate;
        vd::linkwallnodepm(k) = middle;
    }
    vd::nts = kSteps;
    vd::target_time.allocate(kSteps);
    for (int s = 1; s <= kSteps; ++s) vd::target_time(s) = s * kDt;
    vd::nts_out = 1;
    vd::output_time.allocate(1);
    vd::output_time(1) = kSteps * kDt;
    // A dry surface passes no water down (its depth held at the smallest depth is no water).
    vd::useminolfdepthdownwardexch = true;
    vd::hold.fill(kWaterTable);
    // Surface water dry: its head at the ground of its porous-medium node (the run holds a dry
    // surface at its smallest depth, and writes that depth in the overland heads).
    for (int i = 1; i <= vd::nnolf; ++i) vd::hold(vd::link_pm2olf(vd::link_olf2pm(i))) = vd::z(vd::link_olf2pm(i));
    return {};
}

struct DomainHeads {
    const char* stem;
    bool surface;  // starts at the ground (overland) rather than at the water table
};

void rests_on(int threads) {
    t::TempDir dir;
    t::write_case(resting_box);
    t::use_threads(threads);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;

    double head_move = 0.0, flux = 0.0;
    for (const DomainHeads& d : {DomainHeads{"ao.head_pm.0001", false}, DomainHeads{"ao.head_dual.0001", false},
                                 DomainHeads{"ao.head_frac.0001", false}, DomainHeads{"ao.head_well.0001", false},
                                 DomainHeads{"ao.head_tile.0001", false}, DomainHeads{"ao.head_olf.0001", true}}) {
        const std::vector<double> h = t::read_values(d.stem);
        ASSERT_FALSE(h.empty()) << d.stem;
        for (std::size_t n = 0; n < h.size(); ++n) {
            const double start = d.surface ? 4.0 + kMinDepth : kWaterTable;
            EXPECT_NEAR(h[n], start, kHeadTol) << d.stem << " node " << n + 1;
            head_move = std::max(head_move, std::fabs(h[n] - start));
        }
    }

    const t::Series balance = t::read_series("ao.water_balance.dat");
    ASSERT_EQ(balance.rows.size(), static_cast<std::size_t>(kSteps));
    // Every rate, the balance error among them; its relative forms have no flow to be relative to.
    for (std::size_t c = 1; c < balance.names.size(); ++c) {
        if (balance.names[c] == "Error rel" || balance.names[c] == "Error percent") continue;
        for (const auto& row : balance.rows) {
            EXPECT_LT(std::fabs(row.at(c)), kFluxTol) << balance.names[c] << " at " << row.at(0);
            flux = std::max(flux, std::fabs(row.at(c)));
        }
    }
    const std::string on = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    t::verify_row("rest state", "largest head change (m), " + on, head_move, kHeadTol);
    t::verify_row("rest state", "largest balance rate, " + on, flux, kFluxTol);
}

TEST(RestState, EveryDomainStaysAtRestForTenSteps) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        rests_on(threads);
    }
}

}  // namespace
}  // namespace tnw
