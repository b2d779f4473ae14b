#include "support/domainsbox.h"

#include <cmath>

#include "support/modelwriter.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;
namespace t = testing;

void every_domain_box(double water_table, int sheets, int channel_scheme) {
    vd::prefix = "a";
    t::block_model(3, 3, sheets);
    t::unsaturated_zones({3});
    t::add_dual_continuum();
    t::add_fracture(1);
    t::add_well(1);
    t::add_tile(1);
    t::add_cutoff_wall(true);
    t::add_overland(1);
    t::add_channel(channel_scheme);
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
        vd::swr(z) = 0.1, vd::alpha(z) = 1.0, vd::beta(z) = 2.0, vd::gamma(z) = 0.5,
        vd::pore_connect(z) = 0.5;
        vd::aentry(z) = 0.0, vd::krwmin(z) = 1.0e-9;
    }
    // The fracture: its conductivity from the aperture alone and two-point tables, full saturation
    // and conductivity at zero pressure head (the writer leaves its relative permeability empty).
    vd::frack_depth_table = false;
    vd::npstab_sizef(1) = vd::nsktab_sizef(1) = vd::ncarea_sizef(1) = 2;
    vd::pstab_pwf(1, 1) = -1.0, vd::pstab_pwf(2, 1) = 0.0, vd::pstab_swf(1, 1) = 0.3,
                     vd::pstab_swf(2, 1) = 1.0;
    vd::sktab_swf(1, 1) = 0.3, vd::sktab_swf(2, 1) = 1.0, vd::sktab_krwf(1, 1) = 0.0,
                     vd::sktab_krwf(2, 1) = 1.0;
    vd::patab_pwf(1, 1) = -1.0, vd::patab_pwf(2, 1) = 0.0, vd::patab_caf(1, 1) = 0.4,
                     vd::patab_caf(2, 1) = 1.0;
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
    // A dry surface passes no water down (its depth held at the smallest depth is no water).
    vd::useminolfdepthdownwardexch = true;
    vd::hold.fill(water_table);
    // Surface water dry: its head at the ground of its porous-medium node (the run holds a dry
    // surface at its smallest depth, and writes that depth in the overland heads).
    for (int i = 1; i <= vd::nnolf; ++i)
        vd::hold(vd::link_pm2olf(vd::link_olf2pm(i))) = vd::z(vd::link_olf2pm(i));
}

void stirred_every_domain_box(double water_table, int sheets, int targets, double dt,
                              const std::vector<double>& output_times) {
    every_domain_box(water_table, sheets);
    vd::nts = targets;
    vd::target_time.allocate(targets);
    for (int s = 1; s <= targets; ++s) vd::target_time(s) = s * dt;
    vd::tcontrol = true;
    vd::deltain = 1.0, vd::deltamin = 1.0e-6, vd::deltamax = dt;
    vd::control_head = true, vd::dh_allowed = 1.0;
    vd::nts_out = static_cast<int>(output_times.size());
    vd::output_time.allocate(vd::nts_out);
    for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = output_times[static_cast<std::size_t>(k - 1)];
    const int sheet = vd::nn / sheets;  // nodes per node sheet
    for (int k = 1; k <= vd::nn - sheet; ++k) vd::hold(k) = water_table + 0.3 * std::sin(1.7 * k);
}

}  // namespace tnw::testing
