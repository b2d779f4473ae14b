// Fluid mass balance of a converged flow solution: the balance-mode passes of every flow domain,
// the boundary fluxes of the held nodes, the fluid balance section of the listing file and the row
// of the whole-model water balance series.
#include "velmora/balance/mass_balance_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/balance/balance_series.h"
#include "velmora/balance/csv_series.h"
#include "velmora/balance/exchfluxnodes.h"
#include "velmora/balance/fluid_entering_volume.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/balance/mbalolfareas.h"
#include "velmora/balance/traveltime_lists.h"
#include "velmora/balance/zoned_balance.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/fbalbc_write.h"
#include "velmora/bc/seepage.h"
#include "velmora/bc/traveltime_bookkeeping.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

using filebuffermod::FileBuffer;
namespace vd = vr_data;

constexpr const char* time_format = "(ES23.15e3)";
constexpr const char* value_format = "(*(ES20.10e3))";

// The unit is read from vr_data::ilst at every call, which lets silent_boundary_pass divert the
// listing by changing that one variable.
void line(std::string_view text) {
    rt::write_line(vd::ilst, text);
}

// A report row: the label and up to three values under fmt3, or one under fmt1.
void row3(std::string_view label, double v) {
    line(rt::fmt(vd::fmt3, label, v));
}
void row3(std::string_view label, double v1, double v2) {
    line(rt::fmt(vd::fmt3, label, v1, v2));
}
void row1(std::string_view label, double v) {
    line(rt::fmt(vd::fmt1, label, v));
}

// Each call adds one column to the series row, so the order of the calls is the column order of
// the file.
void put(FileBuffer& row, double v) {
    row.writereal8(v, value_format);
}

// Travel-time bookkeeping of the flux q of a boundary node n.
void traveltime_rule(int n, double q) {
    // Inflow in a forward run and outflow in a backward one go to ident_age_ic_bc, the rest to
    // ident_inout_nodes. A zero flux counts as not positive: it takes the second branch in a
    // forward run and the first in a backward run.
    const bool forward = !vd::backward;
    if ((q > 0.0) == forward)
        ident_age_ic_bc(vd::age_isp, n, q);
    else
        ident_inout_nodes(n, q);
}

// Panel of condition ibc holding sim_time, 0 when none does.
int active_panel(int ibc) {
    // A panel excludes its start time and includes its end. With times 0, 10 and 20, time 10 lies
    // in panel 1 and 10.5 in panel 2, while 0 and anything after 20 give 0. np times bound np - 1
    // panels.
    const int np = bc_data::bc_npanel(ibc);
    for (int p = 1; p <= np - 1; ++p)
        if (bc_data::bc_time(p, ibc) < vd::sim_time && vd::sim_time <= bc_data::bc_time(p + 1, ibc)) return p;
    return 0;
}

// One balance pass over every active flow domain, with the exchange totals of each coupling.
// Unless recording, the pass leaves the exchange-flux files and the largest depths alone.
void balance_pass(bool recording = true) {
    // The assembly routines are shared between domains and told which one to work on through
    // processing_3d, processing_2d and processing_1d, so each selector must be set before its
    // call. Callers zero qbc_head and the accumulation totals beforehand.
    vd::processing_3d = 1;
    if (!vd::impmat) {
        global_assembly_3d();
        if (vd::dual_continuum) {
            vd::processing_3d = 3;
            // Freezing is switched off only around the dual assembly and restored right after,
            // because the flag is global and the following domains read it too.
            const bool thaw_off = vd::freezing_thawing && vd::no_freezing_dual;
            if (thaw_off) vd::freezing_thawing = false;
            global_assembly_3d();
            if (thaw_off) vd::freezing_thawing = true;
            vd::processing_3d = 1;
        }
    }
    // Zeroed outside the test, so that a domain that is absent or shares its nodes reports no
    // exchange instead of figures from an earlier pass.
    vd::q_in_f = vd::q_ex_f = 0.0;
    if (vd::fractures) {
        vd::processing_2d = 2;
        global_assembly_2d();
        // Leakage totals exist only with coupling scheme 1, where the domain has unknowns of its
        // own; frac_s to frac_e is their range. The other domains below follow the same pattern.
        if (vd::frac_scheme == 1)
            inout_totals(vd::frac_leakage_flux, vd::frac_s, vd::frac_e, vd::q_in_f, vd::q_ex_f);
    }
    vd::q_infilt = vd::q_exfilt = vd::q_infilt_dual = vd::q_exfilt_dual = 0.0;
    if (vd::overland_flow) {
        vd::processing_2d = 4;
        global_assembly_2d();
        // Both calls change state beyond this balance, so a pass made just for the held-node
        // fluxes must not reach them.
        if (recording) {
            updateexchfluxolfnodesfiles();
            updatemaxwaterdeptholf(vd::hnew);
        }
        if (vd::olf_scheme == 1) {
            inout_totals(vd::bottom_leakage_flux, vd::olf_s, vd::olf_e, vd::q_infilt, vd::q_exfilt);
            if (vd::dual_continuum)
                inout_totals(vd::bottom_leakage_flux_dual, vd::olf_s, vd::olf_e, vd::q_infilt_dual,
                             vd::q_exfilt_dual);
        }
    }
    vd::q_in_well = vd::q_ex_well = 0.0;
    if (vd::wellsexist) {
        vd::processing_1d = 6;
        global_assembly_1d();
        if (vd::wellcplscheme == 1)
            inout_totals(vd::wellnodeleakage, vd::wellstartnunk, vd::wellendnunk, vd::q_in_well,
                         vd::q_ex_well);
    }
    vd::q_in_tile = vd::q_ex_tile = 0.0;
    if (vd::tilesexist) {
        vd::processing_1d = 7;
        global_assembly_1d();
        if (vd::tilecplscheme == 1)
            inout_totals(vd::tilenodeleakage, vd::tilestartnunk, vd::tileendnunk, vd::q_in_tile,
                         vd::q_ex_tile);
    }
    vd::q_in_chanpm = vd::q_ex_chanpm = vd::q_in_chanolf = vd::q_ex_chanolf = 0.0;
    if (vd::channelsexist) {
        vd::processing_1d = 5;
        global_assembly_1d();
        if (recording) {
            updateexchfluxchannodesfiles();
            updatemaxwaterdepthchan(vd::hnew);
        }
        // Channels exchange water with two partners, so the porous medium and the overland flow
        // each get their own pair of totals over the same range of channel unknowns.
        if (vd::chancplscheme == 1) {
            inout_totals(vd::pm2chanexchflux, vd::chanstartnunk, vd::chanendnunk, vd::q_in_chanpm,
                         vd::q_ex_chanpm);
            inout_totals(vd::olf2chanexchflux, vd::chanstartnunk, vd::chanendnunk, vd::q_in_chanolf,
                         vd::q_ex_chanolf);
        }
    }
}

// Many of these arrays are allocated only when their feature is on; an unallocated one is passed
// over.
void zero(rt::Array<double>& a) {
    if (a.allocated()) a.fill(0.0);
}

// Switches the assembly to balance mode and clears what it sums into. Without this, a step
// computed again would add its storage and fluxes to those of the attempt before. qbc_head is not
// cleared here; each caller does that just before its pass.
void reset() {
    vd::do_mass_balance = true;
    vd::totmacc_pm = vd::totmacc_dual = vd::totmacc_frac = vd::totmacc_olf = 0.0;
    vd::totmacc_chan = vd::totmacc_well = vd::totmacc_tile = 0.0;
    vd::totmacc_reservoir = vd::totmacc_reservoir_spill = vd::totmacc_flux_nodal_outlet = 0.0;
    vd::stor_soil = vd::stor_gw = vd::stor_pm = vd::stor_olf = vd::stor_chan = 0.0;
    vd::fmass_init = 0.0;
    zero(vd::stor_depth);
    zero(vd::volwatercontentpm);
    zero(vd::flowrateolf);
    if (vd::dual_continuum) {
        zero(vd::volwatercontentdual);
        zero(vd::flexch_flux);
    }
    if (!vd::impmat) zero(vd::vwaterpmelem);
    if (vd::hydrograph) {
        zero(vd::a_olf_flux);
        if (vd::channelsexist) zero(vd::a_chan_flux);
    }
    if (vd::dofvolconcthresh) zero(vd::vwaternodal);
    if (vd::go_spatial_hgrf_info && vd::amatholf.allocated()) vd::amatholf.fill(0.0);
    vd::q_infilt = vd::q_exfilt = vd::q_infilt_dual = vd::q_exfilt_dual = vd::q_in_f = vd::q_ex_f = 0.0;
    vd::q_in_well = vd::q_ex_well = vd::q_in_tile = vd::q_ex_tile = 0.0;
    vd::q_in_chanpm = vd::q_ex_chanpm = vd::q_in_chanolf = vd::q_ex_chanolf = 0.0;
    vd::q_in_dual = vd::q_ex_dual = 0.0;
    vd::q_in_riv = vd::q_ex_riv = vd::q_in_ffch = vd::q_ex_ffch = vd::q_in_hs = vd::q_ex_hs = 0.0;
}

// Marks as held every unknown whose flux the report takes from qbc_head although no head condition
// holds it: active simple drains, tunnels and make-up water, simple-river nodes, constrained heads.
void extend_first_type_flags() {
    // Changes vr_data::ic in place, so mass_balance_flow copies the flags first to let the
    // condition table see them as the conditions set them.
    for (int u = 1; u <= vd::nunk; ++u) {
        if ((vd::existbc_simpledrain && vd::simpledrain_nodeactive(u)) ||
            (vd::existbc_tunnel && vd::tunnel_nodeactive(u)) ||
            (vd::existbc_makeupwater && vd::makeupwater_nodeactive(u)))
            vd::ic(u) = 1;
    }
    if (vd::existbc_simpleriver) {
        for (int b = 1; b <= bc_data::nbc; ++b) {
            if (bc_data::bc_type(b) != bct::simpleriver) continue;
            const auto& list = bc_data::bc_nodelist(b);
            for (int k = 1; k <= list.size; ++k) vd::ic(list.node(k)) = 1;
        }
    }
    // Only face nodes currently at their constraining head are marked. held_node_rows releases
    // them again after booking their flux.
    if (vd::fflux_constrained_head) {
        for (int j = 1; j <= vd::num_ffch_faces; ++j)
            for (int k = 1; k <= vd::nnodes_ffch(j); ++k)
                if (vd::h_constr(k, j)) vd::ic(vd::ffch_node(k, j)) = 1;
    }
}

// Marks as held every active seepage node not held already, so that the balance pass sums the
// flux of its whole row; returns them.
std::vector<int> mark_held_seepage() {
    // The list holds only nodes that were free before. A seepage node already held by a head
    // condition is left out, so that held_seepage_fluxes does not erase the flux belonging to that
    // head. It therefore has to run after extend_first_type_flags.
    std::vector<int> marked;
    for (int u = 1; u <= vd::nunk; ++u) {
        const bool active = (vd::existbc_seepage && vd::seepage_nodeactive(u)) ||
                            (vd::existbc_seepagenode && vd::seepagenode_nodeactive(u));
        if (!active || vd::ic(u) != 0) continue;
        vd::ic(u) = 1;
        marked.push_back(u);
    }
    return marked;
}

// The flux of a held seepage node, as that of a held head: what the elements, the storage and the
// exchanges with every other domain take from its row, less what the other conditions at the node
// bring, which they book themselves. The nodes marked only for this keep no head flux.
void held_seepage_fluxes(const std::vector<int>& marked) {
    // Expects qbc_head to have lost its potential evapotranspiration share already, as
    // finish_held_fluxes arranges.
    for (int u = 1; u <= vd::nunk; ++u) {
        const bool face = vd::existbc_seepage && vd::seepage_nodeactive(u);
        const bool node = vd::existbc_seepagenode && vd::seepagenode_nodeactive(u);
        if (vd::existbc_seepage) vd::qbc_seepage(u) = 0.0;
        if (vd::existbc_seepagenode) vd::qbc_seepagenode(u) = 0.0;
        if (!face && !node) continue;
        // The total of all conditions is reduced by the head and evapotranspiration parts to leave
        // the others. With a row flux of -5 and another condition taking -2, the seepage is -3. A
        // node active in both seepage kinds is booked as a face only, so its flux is not counted
        // twice.
        double others = vd::gettotalflowbcflux(u);
        if (vd::existbc_head) others -= vd::qbc_head(u);
        if (vd::existbc_potentialet) others -= vd::qbc_potentialet(u);
        (face ? vd::qbc_seepage : vd::qbc_seepagenode)(u) = vd::qbc_head(u) - others;
    }
    // Done after the loop, since the loop still reads these head fluxes.
    for (int u : marked) vd::qbc_head(u) = 0.0;
}

// Zeroes the flux of the unknowns of head conditions outside their time. An unknown that a head
// condition active now also holds keeps its flux, so conditions taking turns on one node set do
// not lose the active one's flux.
void clear_inactive_head_fluxes() {
    // Two flags per unknown make the result independent of the order of the conditions. If node 7
    // belongs to an expired and to an active condition, both flags are set and its flux stays;
    // with the expired one alone it is zeroed.
    rt::Array<std::uint8_t> held;
    held.allocate(std::max(vd::nunk, 0));
    rt::Array<std::uint8_t> stale;
    stale.allocate(std::max(vd::nunk, 0));
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_type(b) != bct::head) continue;
        const bool active = active_panel(b) > 0;
        const auto& list = bc_data::bc_nodelist(b);
        for (int k = 1; k <= list.size; ++k) {
            int u = 0;
            pm_node_to_nunk(bc_data::bc_domain(b), list.node(k), u);
            // Nodes without an unknown in range are skipped, as the flag arrays cover 1 to nunk
            // only.
            if (u < 1 || u > vd::nunk) continue;
            if (active)
                held(u) = 1;
            else
                stale(u) = 1;
        }
    }
    for (int u = 1; u <= vd::nunk; ++u)
        if (stale(u) && !held(u)) vd::qbc_head(u) = 0.0;
}

// Sums nodal fluxes over the node list of each hydrograph and then writes the rows. It needs the
// nodal fluxes of a finished balance pass, which is why it follows the pass in mass_balance_flow.
void hydrograph_totals() {
    vd::hyd_olf_flux.fill(0.0);
    vd::hyd_pm2olf_flux.fill(0.0);
    if (vd::channelsexist) {
        vd::hyd_chan_flux.fill(0.0);
        vd::hyd_pmolf2chan_flux.fill(0.0);
    }
    for (int h = 1; h <= vd::nhyd; ++h) {
        for (int k = 1; k <= vd::nnlist_hyd(h); ++k) {
            int n = vd::hydlist(h, k);
            // A zero entry in the list stands for no node.
            if (n == 0) continue;
            vd::hyd_olf_flux(h) += vd::a_olf_flux(n);
            vd::hyd_pm2olf_flux(h) += vd::bottom_leakage_flux(n);
            if (!vd::channelsexist) continue;
            // The channel link table is indexed by porous-medium node, so an overland unknown is
            // first converted: with nn = 1000 and no dual nodes, unknown 1005 is overland node 5.
            // In the other scheme n is already usable.
            if (vd::olf_scheme == 1) n = vd::link_olf2pm(n - vd::nn - vd::nndual);
            if (vd::chancplscheme == 1) {
                // A link of 0 means no channel at this node, which then adds nothing to the
                // channel sums.
                const int c = vd::pmchanlink(n);
                if (c != 0) {
                    vd::hyd_chan_flux(h) += vd::a_chan_flux(c);
                    vd::hyd_pmolf2chan_flux(h) += vd::channodeleakage(c);
                }
            } else {
                vd::hyd_chan_flux(h) += vd::a_chan_flux(n);
            }
        }
    }
    writehydrographoutput();
}

// Held-node rows that the condition table does not hold: hydrostatic columns, river-type nodes and
// constrained-flux faces, each with its in/out totals and travel-time bookkeeping.
void held_node_rows() {
    // Runs after finish_held_fluxes, so the fluxes it reads are final, and before flow_records,
    // which picks up the river flux added here. A positive flux enters the domain; outflow totals
    // are kept negative.
    for (int i = 1; i <= vd::nhs; ++i) {
        for (int k = 1; k <= vd::nvnod(i); ++k) {
            const int n = vd::vnodlst(i, k);
            const double q = vd::qbc_head(n);
            if (q > 0.0)
                vd::q_in_hs += q;
            else
                vd::q_ex_hs += q;
            traveltime_rule(n, q);
        }
    }
    for (int i = 1; i <= vd::n_riv; ++i) {
        const int n = vd::j_river(i);
        // The river flux comes from the head difference and not from the row of the node: a river
        // head of 10 over a node head of 9 with a constant of 2 brings in 2.
        const double q = (vd::head_river(i) - vd::hnew(n)) * vd::river_constant(i);
        vd::qbc_head(n) += q;
        if (q > 0.0)
            vd::q_in_riv += q;
        else
            vd::q_ex_riv += q;
        traveltime_rule(n, q);
    }
    if (vd::qffch.allocated()) vd::qffch.fill(0.0);
    if (vd::fflux_constrained_head) {
        // Neighbouring faces share nodes. The marker books each node once, under the first face
        // that holds it, since qbc_head already contains the node's whole flux.
        vd::done_ffch.fill(0);
        for (int j = 1; j <= vd::num_ffch_faces; ++j) {
            for (int k = 1; k <= vd::nnodes_ffch(j); ++k) {
                if (!vd::h_constr(k, j)) continue;
                const int n = vd::ffch_node(k, j);
                if (vd::done_ffch(n)) continue;
                const double q = vd::qbc_head(n);
                vd::qffch(k, j) = q;
                if (q > 0.0)
                    vd::q_in_ffch += q;
                else
                    vd::q_ex_ffch += q;
                traveltime_rule(n, q);
                // Releases the flag set by extend_first_type_flags, now that the flux has been
                // booked.
                vd::ic(n) = 0;
                vd::done_ffch(n) = 1;
            }
        }
    }
}

// Hands the nodal fluxes to the flow record of each condition. Types holding a head read qbc_head,
// and the two seepage kinds their own arrays, because held_seepage_fluxes has cleared qbc_head at
// the nodes marked only for seepage.
void flow_records() {
    if (!(vd::existbc_head || vd::existbc_seepage || vd::existbc_seepagenode)) return;
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::heldhead(bc_data::bc_type(b))) {
            bc_data::bc_flow(b).assignbcflowdatanodelist(vd::qbc_head);
            continue;
        }
        switch (bc_data::bc_type(b)) {
            case bct::seepage:
                bc_data::bc_flow(b).assignbcflowdatanodelist(vd::qbc_seepage);
                break;
            case bct::seepagenode:
                bc_data::bc_flow(b).assignbcflowdatanodelist(vd::qbc_seepagenode);
                break;
            default:
                break;
        }
    }
}

// Steps 9 to 13 of the balance: the dual-continuum exchange as a boundary flux of both continua,
// then the held fluxes of inactive head nodes, of potential evapotranspiration and of seepage.
void finish_held_fluxes(const std::vector<int>& seepage_marked) {
    // The order matters. Clearing the inactive heads sets values to zero and would wipe out an
    // evapotranspiration correction made earlier, and the seepage step counts on that correction
    // being done.
    if (vd::dual_continuum) {
        for (int i = 1; i <= vd::nndual; ++i) {
            const double f = vd::flexch_flux(i);
            // What the dual node gains the porous-medium node loses, so the exchange cancels in
            // the sum over both. An f of 3 adds 3 to the first, takes 3 from the second and counts
            // as inflow to the dual continuum.
            vd::qbc_head(vd::nn + i) += f;
            vd::qbc_head(vd::link_d2pm(i)) -= f;
            if (f >= 0.0)
                vd::q_in_dual += f;
            else
                vd::q_ex_dual += f;
        }
    }
    if (vd::existbc_head) clear_inactive_head_fluxes();
    if (vd::existbc_potentialet)
        for (int u = 1; u <= vd::nunk; ++u) vd::qbc_head(u) -= vd::qbc_potentialet(u);
    if (vd::existbc_seepage || vd::existbc_seepagenode) held_seepage_fluxes(seepage_marked);
}

// The fluxes of the held nodes, as the balance forms them from the flow solution in hnew, without
// its files, hydrograph rows and travel-time bookkeeping.
void held_node_fluxes() {
    // Both flag steps must precede the pass, as it sums whole rows only for unknowns marked as
    // held, and qbc_head must be zero when it starts because the pass adds to it.
    extend_first_type_flags();
    const std::vector<int> seepage_marked = mark_held_seepage();
    zero(vd::qbc_head);
    balance_pass(false);
    finish_held_fluxes(seepage_marked);
}

// An array that was not allocated counts as zero, so the evapotranspiration rows can be written
// whatever options are on. The bound is the smaller of nnolf and the array's size.
double sum_over_olf_nodes(const rt::Array<double>& a) {
    double s = 0.0;
    if (!a.allocated()) return s;
    for (int i = 1; i <= std::min<std::int64_t>(vd::nnolf, a.size()); ++i) s += a(i);
    return s;
}

// Runs the boundary flux pass with its listing lines and row sent to the null device.
void silent_boundary_pass(const BcBalanceWriter& pass) {
    // The pass has to run for what it leaves behind, not for its text. Its listing goes to a
    // temporary unit and its row to a local buffer, so the real listing and water balance row stay
    // untouched.
    const int sink = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.status = rt::OpenStatus::unknown;
    o.action = rt::Action::write;
    checkfileopen(rt::open(sink, "/dev/null", o), "/dev/null");
    FileBuffer row;
    row.openfilebuf(sink);
    // The old unit must be put back before anything else writes to the listing.
    const int lst = vd::ilst;
    vd::ilst = sink;
    double in = 0.0, out = 0.0;
    pass(in, out, row);
    vd::ilst = lst;
    // The row is emptied before its unit is released, so that no waiting text remains bound to a
    // unit number that may be handed out again.
    row.clearfilebuf();
    newfileunitmod::freeunit(sink);
}

// The zoned balance of every overland zone: one balance pass over the zone columns sorted to the
// zones, the zones' rain and evapotranspiration, and each zone's row.
void zoned_balance() {
    // The zone totals are sums over elements and conditions, so they start from zero at every
    // call.
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos,
                    &vd::zoned_mbal_hflux_neg, &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg})
        if (a->allocated()) a->fill(0.0);
    zero(vd::zoned_mbal_precip);
    vd::processing_3d = 1;
    if (!vd::impmat) global_assembly_3d_zoned_mbal(0);
    vd::processing_2d = 4;
    if (vd::overland_flow) global_assembly_2d_zoned_mbal(0);
    // One zone number per overland element, viewed without copying; the span is indexed from 0,
    // unlike the arrays.
    const std::span<const std::int32_t> zones(vd::iolf_id_elem.data(), static_cast<std::size_t>(vd::nolfe));
    for (int b = 1; b <= bc_data::nbc; ++b) {
        const int type = bc_data::bc_type(b);
        // Only rain and potential evapotranspiration are sorted by zone; the other condition types
        // add nothing to these columns.
        if (type != bct::rain && type != bct::potentialet) continue;
        const int p = active_panel(b);
        if (p == 0) continue;
        bool skip = false;
        // Loads the values of the panel just found, and may ask for the condition to be passed
        // over.
        getbcdata(b, p, skip);
        if (skip) continue;
        for (int z = 1; z <= vd::nzones_oprop; ++z) {
            // Takes the second total of the rain pass, which the zone balance does not use.
            double scratch = 0.0;
            if (type == bct::rain)
                fbalbc_flux_zoned_mbal(z, b, p, zones, vd::zoned_mbal_precip(z), scratch);
            else
                fbalbc_potentialet_zoned_mbal(z, b, p, zones, zoned_et_row(z));
        }
    }
    // Written once all conditions have been added, since a zone may receive rain from several of
    // them.
    for (int z = 1; z <= vd::nzones_oprop; ++z)
        zoned_mbal_output(bufferof(vd::zonedmbalbuf, z, "zoned balance"), z);
}

}  // namespace

void inout_totals(const rt::Array<double>& v, int first, int last, double& in, double& out) {
    in = 0.0;
    // Leakage is negative where water enters the domain owning the range, so signs are turned on
    // the way in: values of -3, 2 and -1 give in = 4 and out = -2. An empty range gives two zeros.
    out = 0.0;
    for (int i = first; i <= last; ++i) {
        if (v(i) < 0.0)
            in -= v(i);
        else
            out -= v(i);
    }
}

// Builds the listing section and the series row side by side; bcwrite supplies the condition table
// and its totals. Columns are put only for the features in use, so any change to a test around a
// put also shifts the columns after it.
void fluid_balance_report(const BcBalanceWriter& bcwrite) {
    FileBuffer& row = vd::waterbalbuf;
    // A step computed again starts a fresh row in place of the one from the earlier attempt.
    row.clearfilebuf();
    if (vd::steady_state) {
        line("");
        line(std::string(68, '-'));
        line("FLUID BALANCE");
        line(std::string(55, '-'));
        line(rt::fmt("(a,t39,a,t64,a,t89,a)", "RATE OF FLUID EXCHANGE", "IN", "OUT", "TOTAL"));
        row.writereal4(1.0e20f, time_format);
    } else {
        line("");
        line(std::string(99, '-'));
        rt::write_list(vd::ilst, "FLUID BALANCE, TIME: ", vd::sim_time);
        line(std::string(99, '-'));
        line("RATE OF FLUID EXCHANGE [L**3/T]");
        line(rt::fmt("(a,t39,a,t64,a,t89,a)", "Boundary condition name", "IN", "OUT", "NET(IN-OUT)"));
        row.writereal8(vd::sim_time, time_format);
    }

    double net1p = 0.0;
    double net1m = 0.0;
    bcwrite(net1p, net1m, row);

    // Rows of held nodes outside the condition table. Their inflow and outflow both enter NET1:
    // no condition total of the table holds these fluxes.
    auto extra = [&](std::string_view label, double in, double out) {
        row3(label, in, std::abs(out));
        put(row, in);
        put(row, out);
        net1p += in;
        net1m += out;
    };
    // These rows depend on the node sets existing in the model, not on their flux, so the number
    // of columns stays the same from step to step.
    if (vd::n_riv > 0) extra("   River-type nodes", vd::q_in_riv, vd::q_ex_riv);
    if (vd::num_ffch_faces > 0) extra("   Constrained flux", vd::q_in_ffch, vd::q_ex_ffch);
    if (vd::nhs > 0) extra("Hydrostatic head nodes", vd::q_in_hs, vd::q_ex_hs);
    // net1m is a negative sum, so adding it gives inflow less outflow.
    const double net1 = net1p + net1m;
    put(row, net1);

    if (vd::steady_state) {
        line("");
        line("Steady-state simulation(No accumulation in domain)");
        line("");
        // A steady row ends here with NET1; the accumulation, error, exchange and
        // evapotranspiration parts belong to transient runs.
        return;
    }

    double ets = 0.0;
    // Interception storage enters with the sign turned and is part of NET2, so leaving it out
    // would show up as a balance error.
    if (vd::existbc_potentialet && vd::overland_flow) ets = -sum_over_olf_nodes(vd::stor_int_olfnodes);
    const double net2 = vd::totmacc_pm + vd::totmacc_dual + vd::totmacc_frac + vd::totmacc_olf +
                        vd::totmacc_tile + vd::totmacc_well + vd::totmacc_chan + vd::totmacc_reservoir +
                        vd::totmacc_reservoir_spill + vd::totmacc_flux_nodal_outlet + ets;
    // For net1p = 40, net1m = -30 and net2 = 9.5, NET1 is 10, the absolute error 0.5, the relative
    // error 0.5/9.75 = 0.051 and the percentage 0.5/40 = 1.25. The percentage measures against the
    // larger throughflow and so stays small when large flows nearly cancel. With no flow at all
    // both divisors are zero and the errors are reported as 0.
    const double abserr = net1 - net2;
    const double s = (std::abs(net1) + std::abs(net2)) * 0.5;
    const double relerr = s > 0.0 ? std::abs(net1 - net2) / s : 0.0;
    const double m = std::max(net1p, std::abs(net1m));
    const double pcterr = m > 0.0 ? std::abs(net1 - net2) / m * 100.0 : 0.0;

    auto acc = [&](std::string_view label, double v) {
        row3(label, v);
        put(row, v);
    };
    // With a defined transient flow neither the accumulation and error lines nor their columns are
    // produced.
    if (!vd::dodefinedtransientflow) {
        rt::write_list(vd::ilst, " ");
        line("RATE OF FLUID ACCUMULATION [L**3/T]");
        acc("   Porous medium", vd::totmacc_pm);
        if (vd::overland_flow) acc("   Overland", vd::totmacc_olf);
        if (vd::existbc_reservoir || vd::existbc_reservoirspillway)
            acc("   Reservoir", vd::totmacc_reservoir + vd::totmacc_reservoir_spill);
        if (vd::existbc_fluxnodaloutlet && vd::fnoreservoir.allocated())
            acc("   Flux nodal from outlet", vd::totmacc_flux_nodal_outlet);
        if (vd::dual_continuum) acc("   Dual continuum", vd::totmacc_dual);
        if (vd::fractures) acc("   Discrete fractures", vd::totmacc_frac);
        if (vd::channelsexist) acc("   Overland Channels", vd::totmacc_chan);
        if (vd::tilesexist) acc("   Tile drains", vd::totmacc_tile);
        if (vd::wellsexist) acc("   Wells", vd::totmacc_well);
        if (vd::existbc_potentialet && vd::overland_flow) acc("   ET Interception Storage", ets);
        row1("   NET2 ACCUMULATION RATE", net2);
        put(row, net2);
        rt::write_list(vd::ilst, " ");
        line("FLUID BALANCE ERROR");
        row1("   Absolute: (NET1-NET2)", abserr);
        row1("   Relative: (NET1-NET2)/(abs(NET1)+abs(NET2))/2.0", relerr);
        row1("   Percent:   abs(NET1-NET2)/[max{NET1(+),abs(NET1(-)}]*100.0 ", pcterr);
        put(row, abserr);
        put(row, relerr);
        put(row, pcterr);
    }

    // The exfiltration value keeps its negative sign in both the listing and the row, unlike the
    // boundary rows above, whose listing shows outflow as a magnitude.
    auto exchange = [&](std::string_view title, double in, double out) {
        line("");
        line(title);
        row3("  Infiltration ", in);
        row3("  Exfiltration ", out);
        put(row, in);
        put(row, out);
    };
    // Exchange totals are formed only for coupling scheme 1, so the section appears under the same
    // test as in balance_pass. The dual-continuum exchange further down has no scheme to test.
    if (vd::overland_flow && vd::olf_scheme == 1) {
        exchange("FLUID EXCHANGE BETWEEN SURFACE (DUAL NODES) AND SUBSURFACE DOMAIN [L**3/T]", vd::q_infilt,
                 vd::q_exfilt);
        if (vd::debug_olf) rt::write_list(vd::idbg, "time inf exf", vd::sim_time, vd::q_infilt, vd::q_exfilt);
        if (vd::dual_continuum)
            exchange("FLUID EXCHANGE BETWEEN SURFACE (DUAL NODES) AND DUAL CONTINUUM [L**3/T]",
                     vd::q_infilt_dual, vd::q_exfilt_dual);
    }
    if (vd::dual_continuum)
        exchange("FLUID EXCHANGE BETWEEN DUAL CONTINUUM AND SUBSURFACE DOMAIN [L**3/T]", vd::q_in_dual,
                 vd::q_ex_dual);
    if (vd::fractures && vd::frac_scheme == 1) {
        exchange("FLUID EXCHANGE BETWEEN FRACTURE (DUAL NODES) AND SUBSURFACE DOMAIN [L**3/T]", vd::q_in_f,
                 vd::q_ex_f);
        if (vd::debug_frac) rt::write_list(vd::idbg, "time in out", vd::sim_time, vd::q_in_f, vd::q_ex_f);
    }
    if (vd::wellsexist && vd::wellcplscheme == 1)
        exchange("FLUID EXCHANGE BETWEEN WELL (DUAL NODES) AND SUBSURFACE DOMAIN [L**3/T]", vd::q_in_well,
                 vd::q_ex_well);
    if (vd::tilesexist && vd::tilecplscheme == 1)
        exchange("FLUID EXCHANGE BETWEEN TILE (DUAL NODES) AND SUBSURFACE DOMAIN [L**3/T]", vd::q_in_tile,
                 vd::q_ex_tile);
    if (vd::channelsexist && vd::chancplscheme == 1) {
        exchange("FLUID EXCHANGE BETWEEN CHANNEL (DUAL NODES) AND SUBSURFACE DOMAIN [L**3/T]",
                 vd::q_in_chanpm, vd::q_ex_chanpm);
        exchange("FLUID EXCHANGE BETWEEN CHANNEL (DUAL NODES) AND SURFACE DOMAIN [L**3/T]", vd::q_in_chanolf,
                 vd::q_ex_chanolf);
    }

    if (vd::existbc_potentialet) {
        const double canopy = vd::overland_flow ? sum_over_olf_nodes(vd::canopy_evap) : 0.0;
        // Sums the total over the whole array. The result is printed with row3 and not acc, so it
        // appears in the listing without adding a column.
        double pet = 0.0;
        if (vd::qbc_total_pet.allocated())
            for (double v : vd::qbc_total_pet) pet += v;
        rt::write_list(vd::ilst, " ");
        line("ET COMPONENTS [L**3/T]");
        acc("  Canopy evaporation ", canopy);
        acc("  Surface water evaporation ", sum_over_olf_nodes(vd::surf_evap));
        acc("  Subsurface evaporation ", sum_over_olf_nodes(vd::pm_evap));
        acc("  Subsurface transpiration ", sum_over_olf_nodes(vd::pm_trans));
        acc("  Actual ET ", sum_over_olf_nodes(vd::tot_et));
        rt::write_list(vd::ilst, " ");
        row3("  Total PET", pet);
    }

    // These figures go to the listing only; the series row is already complete.
    if (vd::existbc_rainsnowmelt) {
        rt::write_list(vd::ilst, " ");
        line("WATER EQUIVALENT RAIN & SNOWMELT COMPONENTS [L**3/T]");
        row3("  Total precipitation ", vd::total_precip);
        row3("  Liquid precipitation ", vd::total_liquidp);
        row3("  Solid  precipitation ", vd::total_solidp);
        row3("  Snowmelt             ", vd::total_snowmelt);
        row3("  Sublimation          ", vd::total_sublim);
        row3("  Snowdepth change     ", vd::delsnowdepth);
        row3("  LIQUID + SNOWMELT    ", vd::total_liquidp + vd::total_snowmelt);
    }
}

// Shorter route to the flow records alone: it repeats the reset and the held-node steps of the
// full balance, but writes no report, hydrograph or travel-time data. The first test matches the
// one in flow_records, so no pass is made when nothing would be recorded.
void held_head_flow_records() {
    if (!(vd::existbc_head || vd::existbc_seepage || vd::existbc_seepagenode)) return;
    reset();
    held_node_fluxes();
    // Balance mode is left as soon as the fluxes are formed; the records below only copy them.
    vd::do_mass_balance = false;
    flow_records();
}

void mass_balance_flow() {
    // 1. Reset.
    reset();

    // 2. Flags as the boundary conditions left them, then extended to every node whose flux the
    // report takes from qbc_head.
    rt::Array<std::uint8_t> ic_bc;
    // The copy has to be taken before the next two calls, which change the flags in place.
    check_alloc(ic_bc.allocate(std::max(vd::nunk, 0)), "First-type BC temp flag array");
    for (int u = 1; u <= vd::nunk; ++u) ic_bc(u) = vd::ic(u);
    extend_first_type_flags();
    const std::vector<int> seepage_marked = mark_held_seepage();

    // 3. The detailed evapotranspiration rows of a redone step replace those of the attempt before.
    if (vd::detailedetbuf.allocated())
        for (int b = 1; b <= bc_data::nbc; ++b) vd::detailedetbuf(b).clearfilebuf();

    // 4-8. Fluid entering a volume, zoned or area balances, fluid volumes, then the balance pass.
    if (vd::flux_volume_calc) {
        // The flag is up only during this pass, which also serves as the main balance pass. Step 8
        // is then skipped, since a second pass would add every storage term again.
        vd::do_flux_volume_calc = true;
        zero(vd::qbc_head);
        balance_pass();
        fluid_entering_volume();
        vd::do_flux_volume_calc = false;
    } else if (vd::zoned_flow_mass_balance) {
        // The zoned pass uses the same flux array, which is why it is cleared here and once more
        // before the main pass.
        zero(vd::qbc_head);
        zoned_balance();
    }
    if (!vd::zoned_flow_mass_balance && vd::gomassbalanceselectarea) massbalanceolfareas();
    fluidvolumemod::fluidvolumedriver();
    if (!vd::flux_volume_calc) {
        zero(vd::qbc_head);
        balance_pass();
    }

    // 9-13.
    finish_held_fluxes(seepage_marked);
    // Transport gets the fluxes after the dual, evapotranspiration and seepage corrections, but
    // before held_node_rows adds the river fluxes.
    if (vd::transport)
        for (int u = 1; u <= vd::nunk; ++u) vd::fluxdch(u) = vd::qbc_head(u);
    traveltimeinit();

    // 14-18.
    if (vd::hydrograph) hydrograph_totals();
    travel_time_ident();
    held_node_rows();

    // 20-22.
    flow_records();
    // Head tables are written only at output times or for a steady solution, whereas the flux
    // series below get a row at every call.
    if (vd::at_target_time || vd::steady_state)
        for (int i = 1; i <= vd::numcsvheadoutput; ++i) writecsvheadoutput(i);
    writecsvfluxoutput();
    writefluxnodeoutput();

    // 23. The condition table sees the flags as the conditions set them; the extended flags (with
    // the constrained-flux nodes released) are put back afterwards.
    auto boundary_pass = [&](double& in, double& out, FileBuffer& row) {
        // After the swap ic_bc holds the extended flags, from which they are copied back, so
        // changes the pass makes to ic are dropped. The original flags are gone afterwards, so the
        // lambda works for one call only; the branches below make at most one.
        for (int u = 1; u <= vd::nunk; ++u) std::swap(vd::ic(u), ic_bc(u));
        fbalbc_write(in, out, row);
        for (int u = 1; u <= vd::nunk; ++u) vd::ic(u) = ic_bc(u);
    };
    // The report runs the boundary pass itself. The silent pass is needed only when no report is
    // due but the polygon tracking below still depends on its columns.
    if (vd::kpmasb > 0) {
        fluid_balance_report(boundary_pass);
    } else if (polygontrackingmod::dopolygontracking) {
        // The tracked areas take their boundary columns from the boundary flux pass: run it
        // without the report's listing lines and row.
        silent_boundary_pass(boundary_pass);
    }
    ic_bc.deallocate();

    // 24-25.
    polygontrackingmod::polygontrackingdriver();
    // Comes after the report and the tracking driver, so the rows of this step are already in
    // their buffers.
    writebalanceseriesrows();

    // 26.
    line(std::string(99, '-'));
    line("");

    // 27.
    if (!vd::age_init) traveltime_lists_after_balance();
}

}  // namespace tnw
