// The terms of a species' balance: a re-assembly of every domain in balance mode with the new
// concentrations, the first-type residuals, root uptake, flow-boundary and link masses and the
// exchange sums; then the report, or the dissolved source of the dissolution phase.
#include "velmora/transport/mass_balance_transport.h"

#include <algorithm>
#include <cstdint>

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bc_transport_mass.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/courant_peclet.h"
#include "velmora/transport/global_assembly_1d_trans.h"
#include "velmora/transport/global_assembly_trans.h"
#include "velmora/transport/mass_balance_transport_all.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/solute_exchange.h"
#include "velmora/transport/transport_bc_values.h"
#include "velmora/transport/transport_coefficient_functions.h"
#include "velmora/transport/transport_series.h"

namespace tnw {

namespace {

namespace vd = vr_data;
namespace bd = bc_data;

using vr_data::flag;
using vr_data::value_of;

// Does nothing on an unallocated array, so a caller can list arrays of domains the model may not
// have.
void zero(rt::Array<double>& a) {
    if (a.allocated()) a.fill(0.0);
}
void zero(rt::Array2<double>& a) {
    if (a.allocated()) a.fill(0.0);
}

using vr_data::conc;

// Entries >= 0 into plus, the others into minus.
void split(double x, double& plus, double& minus) {
    (x >= 0.0 ? plus : minus) += x;
}
// Exchange entering the porous medium (or dual continuum) from the domain: -x of the negative
// entries into in, -x of the others into out.
void negated(double x, double& in, double& out) {
    (x < 0.0 ? in : out) += -x;
}

// Clears what the assemblies and the source terms add into for one species. It has to run before
// them in each call, because they accumulate: without it the species would start from the sums of
// the species balanced before it.
void resetsums(int isp) {
    using namespace vr_data;
    for (double* d :
         {&mstorepm,   &msorbed,     &mdecay,   &mdecays,      &mstoredual,       &msorbeddual,
          &mdecaydual, &mdecaysdual, &massdp,   &mstoref,      &msorbedf,         &mdecayf,
          &mdecaysf,   &mstoreo,     &msorbedo, &mdecayo,      &mdecayso,         &mtchan,
          &mtwell,     &mtdrain,     &mparen,   &mzero_source, &mfirst_source_in, &mfirst_source_out})
        *d = 0.0;
    if (reactive_transport) mexchange = 0.0;
    // Only this species' entries of the solid-phase masses are set to 0, so values of other
    // species stay, while the work arrays listed after them are cleared whole.
    if (flag(is_colloid, isp)) {
        if (mass_solidpm.allocated()) mass_solidpm(isp) = 0.0;
        if (dual_continuum && mass_soliddual.allocated()) mass_soliddual(isp) = 0.0;
        for (auto* a : {&pm_f2, &pm_a21, &pm_a22}) zero(*a);
        if (dual_continuum)
            for (auto* a : {&dual_f2, &dual_a21, &dual_a22}) zero(*a);
    }
    if (dual_continuum)
        for (auto* a : {&solexch_flux, &solexch_adv, &solexch_disp}) zero(*a);
    // The residual loops in mass_balance_transport_terms read gb after the re-assembly, so it must
    // hold nothing from an earlier solve or species.
    zero(gb);
}

// Splits each element's source evenly over its nodes as a constant part minus a part proportional
// to the node's concentration, and sorts each node's rate by sign. One element can therefore add
// to both sums.
void firstordersource(int isp) {
    using namespace vr_data;
    for (int e = 1; e <= ne; ++e) {
        const int zone = iprop(e);
        // The zone number is tested first because it indexes zoned_first_source; elements with a
        // zone below 1 have no source.
        if (zone < 1 || !flag(zoned_first_source, zone)) continue;
        double g1 = 0.0, kmt = 0.0;
        compute_g1term(isp, zone, g1, kmt);
        // The element's own volume: block, prism or tetrahedron.
        const double v = transportelementvolume(e);
        for (int j = 1; j <= nln; ++j) {
            // With v = 8, nln = 8, g1 = 0.5 and kmt = 0.1, a node at concentration 2 gives 0.5 -
            // 0.2 = 0.3, which enters; at concentration 10 it gives 0.5 - 1.0 = -0.5, which
            // leaves. A rate of exactly 0 goes to the second sum without effect.
            const double rate = v * g1 / nln - (v * kmt / nln) * conc(isp, in(j, e));
            (rate > 0.0 ? mfirst_source_in : mfirst_source_out) += rate;
        }
    }
}

// Runs the assembly routines domain by domain. The processing_* globals tell the shared routines
// which domain a call is for, so each must be set right before its call. An exchange assembly
// follows the domain it couples, under the same scheme test that exchangesums uses when it reads
// the result.
void reassemble(int isp) {
    using namespace vr_data;
    // The slice matrices are cleared before the switch takes effect in the assemblies, and
    // mass_entering_volume uses them once the porous-medium, fracture and overland passes are
    // done. The switch goes off again before the one-dimensional passes.
    if (flux_volume_calc) {
        do_flux_volume_calc = true;
        for (auto* a :
             {&fluid_slice_mat_a, &fluid_slice_mat_d, &fluid_slice_mat_a_neg, &fluid_slice_mat_d_neg})
            zero(*a);
        if (fluid_slice_layer_pm_a.allocated())
            for (auto* a : {&fluid_slice_layer_pm_a, &fluid_slice_layer_pm_d, &fluid_slice_layer_pm_a_neg,
                            &fluid_slice_layer_pm_d_neg})
                zero(*a);
    }
    if (!impmat) {
        processing_3d = 1;
        global_assembly_trans(isp);
        // The dual continuum goes through the same routine as the porous medium under pass number
        // 3. The number is put back to 1 afterwards so that later code does not find the dual pass
        // still selected.
        if (dual_continuum) {
            processing_3d = 3;
            global_assembly_trans(isp);
            processing_3d = 1;
        }
    }
    if (fractures) {
        processing_2d = 2;
        global_assembly_2d_trans(isp);
        if (frac_scheme == 1) assembly_solute_exchange_frac(isp);
    }
    if (overland_flow) {
        processing_2d = 4;
        global_assembly_2d_trans(isp);
        if (olf_scheme == 1) {
            assembly_solute_exchange(isp);
            if (dual_continuum) assembly_solute_exchange_dual(isp);
        }
    }
    if (flux_volume_calc) {
        mass_entering_volume(isp);
        do_flux_volume_calc = false;
    }
    // Channels, wells and tile drains share one assembly routine and differ by pass number alone;
    // a domain the model lacks is skipped.
    for (auto [exists, pass] :
         {std::pair{channelsexist, 5}, std::pair{wellsexist, 6}, std::pair{tilesexist, 7}}) {
        if (!exists) continue;
        processing_1d = pass;
        global_assembly_1d_trans(isp);
    }
}

// Adds the mass carried by the water of each active flow boundary to the term of its group. Inflow
// of flux-type boundaries at held nodes is not handled here but by the caller, before it reads gb.
void flowboundaries(int isp, TransportBalanceTerms& t) {
    using namespace vr_data;
    // A named object, so it lives until the function returns and covers the whole loop; an unnamed
    // one would be destroyed at the end of this statement.
    const bd::held_head_pass pass(bd::held_head_pass::balance);
    for (int ibc = 1; ibc <= bd::nbc; ++ibc) {
        if (bd::bc_equation(ibc) != 1) continue;
        // In a transient run a boundary without a time panel at the current time is inactive and
        // adds nothing. A steady run makes no such test.
        if (!steady_state && getbctimepanel(ibc, sim_time) == 0) continue;
        const bd::bcflowdata& flow = bd::bc_flow(ibc);
        // Boundaries with a per-boundary outflow: the entry is rewritten, then added to the total.
        auto perboundary = [&](rt::Array<double>& each, double& total) {
            // The entry is set to 0 first because the mass routine is handed a running sum. The
            // group total and the single entry come from the same call, so the boundary lines of
            // the report add up to their group row.
            each(ibc) = 0.0;
            bd::bcoutflowmass(isp, flow, each(ibc));
            total += each(ibc);
        };
        // Tested ahead of the switch: held-head types can both supply and remove mass, so they
        // need two terms, and they must not reach the switch, where a type without a case stops
        // the run.
        if (bd::heldhead(bd::bc_type(ibc))) {
            bd::bcspecifiedheadmass(isp, flow, t.m_fixedhead_in, t.m_fixedhead_out);
            continue;
        }
        // The report picks its boundary lines with the same grouping, so a type moved to another
        // group here changes place there too.
        switch (bd::balancegroup(bd::bc_type(ibc))) {
            case bct::seepage:
                perboundary(bc_m_seepage_out, t.m_seepage_out);
                break;
            case bct::flux:
                bd::bcbdlinkoutflowmass(isp, flow, t.m_flux_out);
                break;
            case bct::fluxnodal:
                bd::bcbdlinkoutflowmass(isp, flow, t.m_fluxnodal_out);
                break;
            case bct::freedrainage:
                bd::bcfreedrainagemass(isp, flow, t.m_freedrainage_out);
                break;
            case bct::simpleriver:
                bd::bcoutflowmass(isp, flow, t.m_simpleriver_out);
                break;
            case bct::simpledrain:
                perboundary(bc_m_simpledrain_out, t.m_simpledrain_out);
                break;
            case bct::fluidtransfer:
                bd::bcbdlinkoutflowmass(isp, flow, t.m_fluidtransfer_out);
                break;
            case bct::criticaldepth:
                perboundary(bc_m_criticaldepth_out, t.m_criticaldepth_out);
                break;
            case bct::zerodepthgradient:
                bd::bcoutflowmass(isp, flow, t.m_zerodepthgradient_out);
                break;
            case bct::potentialet:
                bd::bcpotentialetmass(isp, flow, t.m_potentialet_out);
                break;
            case bct::criticaldepthchan:
                bd::bcoutflowmass(isp, flow, t.m_criticaldepthchan_out);
                break;
            case bct::fluxnodaloutlet:
                bd::bcbdlinkoutflowmass(isp, flow, t.m_fluxnodaloutlet_out);
                break;
            case bct::fluxtnw:
                bd::bcbdlinkoutflowmass(isp, flow, t.m_fluxtnw_out);
                break;
            case bct::fluxnodalpressure:
                bd::bcbdlinkoutflowmass(isp, flow, t.m_fluxnodalpressure_out);
                break;
            case bct::tunnel:
                perboundary(bc_m_tunnel_out, t.m_tunnel_out);
                break;
            // Water that enters only, free of the species: no term of its own.
            case bct::rain:
            case bct::snowmelt:
            case bct::rainsnowmelt:
            case bct::makeupwater:
            case bct::irrigation:
                break;
            // No term either, although their water may leave with the species.
            case bct::zerodepthgradientchan:
            case bct::reservoir:
            case bct::reservoirspillway:
                break;
            default:
                // Stops the run instead of leaving a type out of the balance unnoticed. A new
                // boundary type needs a case above, even if it has no term.
                fatalerror("Transport balance: boundary condition " + bd::bcwithtype(ibc) +
                           " has no balance term.");
        }
    }
}

// Books the mass that linked outlet boundaries move from one place to another. Both directions are
// recorded with opposite signs, so a link leaves the net exchange unchanged.
void boundarylinks(int isp, TransportBalanceTerms& t) {
    using namespace vr_data;
    if (!(dobdlinktrans && existbc_fluxnodaloutlet)) return;
    zero(bc_m_cfbdlink_out);
    zero(bc_m_cfbdlink_in);
    // The k-th "Flux nodal from outlet" boundary in record order takes the k-th link record.
    int k = 0;
    for (int ibc = 1; ibc <= bd::nbc; ++ibc) {
        if (bd::bc_type(ibc) != bct::fluxnodaloutlet) continue;
        ++k;
        const int n = bdlink(k).outlet_nunk;
        // The link counter has already moved on, so a skipped link does not shift the pairing.
        // With outlet boundaries at records 2, 5 and 7, record 7 takes link 3 even if link 1 has
        // no outlet node. The skipped boundary keeps the 0 set above.
        if (n < 1 || bdlinktype(n) == 0) continue;
        // A link flux of -2 at concentration 3 gives v = -6: the out term receives -6 and the in
        // term +6.
        const double v = bdlink(k).link_flux * conc(isp, n);
        bc_m_cfbdlink_out(ibc) = v;
        bc_m_cfbdlink_in(ibc) = -v;
        t.m_bclink_out += v;
        t.m_bclink_in -= v;
    }
}

// Sums the nodal exchange of coupled domains, keeping entering and leaving parts and advection and
// dispersion apart. The totals describe transfers inside the model and do not enter the net
// exchange rate.
void exchangesums(int isp, TransportBalanceTerms& t) {
    using namespace vr_data;
    if (dual_continuum) {
        for (int j = 1; j <= nndual; ++j) {
            // The dual-continuum arrays already count transfer into the porous medium as positive,
            // so they are split as they stand, unlike the overland and fracture arrays below.
            split(solexch_adv(j), t.m_dual2pm_adv, t.m_pm2dual_adv);
            split(solexch_disp(j), t.m_dual2pm_disp, t.m_pm2dual_disp);
        }
    }
    if (overland_flow && olf_scheme == 1) {
        for (int j = olf_s; j <= olf_e; ++j) {
            // The sign is turned here: an entry of -3 adds +3 to the overland-to-porous-medium
            // term, and an entry of 2 adds -2 to the opposite one.
            negated(bot_adv_trans(isp, j), t.m_olf2pm_adv, t.m_pm2olf_adv);
            negated(bot_disp_trans(isp, j), t.m_olf2pm_disp, t.m_pm2olf_disp);
            if (dual_continuum) {
                negated(bot_adv_trans_dual(isp, j), t.m_olf2dual_adv, t.m_dual2olf_adv);
                negated(bot_disp_trans_dual(isp, j), t.m_olf2dual_disp, t.m_dual2olf_disp);
            }
        }
    }
    // Tests the same condition as reassemble, so the arrays are read only when this call has
    // filled them.
    if (fractures && frac_scheme == 1) {
        for (int j = frac_s; j <= frac_e; ++j) {
            negated(frac_adv_trans(isp, j), t.m_frac2pm_adv, t.m_pm2frac_adv);
            negated(frac_disp_trans(isp, j), t.m_frac2pm_disp, t.m_pm2frac_disp);
        }
    }
}

}  // namespace

// The order matters: concentrations and sums are prepared, the domains are re-assembled, residuals
// are taken over as node fluxes, and root uptake, boundaries and exchange follow. A false result
// tells the caller to write no report.
bool mass_balance_transport_terms(int isp, TransportBalanceTerms& t) {
    using namespace vr_data;
    // Leaves before anything is touched, so t is then still as the caller passed it.
    // mass_balance_trans_all sets the flag after a step; before that, species 1 is balanced or not
    // by the flag's earlier value.
    if (density && lockedtds && isp == 1 && !lockedtdsdomassbalance) return false;
    // Prescribed concentrations must be in place before the re-assembly uses them. In a
    // dissolution run the immiscible nodes are then marked as first type, so that their residual
    // counts as a fixed-concentration flux and root uptake passes them by.
    set_concentrations_transport_bc(isp);
    if (dissolve)
        for (int k = 1; k <= ndisnod; ++k) nodtyp_t(immiscible_nd(k)) = 1;

    resetsums(isp);
    t = TransportBalanceTerms{};
    do_mass_balance = true;
    for (int k = 1; k <= nodalmassstoragemod::nodalmsobscount; ++k) nodalmassstoragemod::nodalms(k).clear();

    if (first_order_source_term) firstordersource(isp);
    reassemble(isp);

    // The inflow of flux conditions at held nodes belongs to the held nodes' fluxes.
    for (int ibc = 1; ibc <= bd::nbc; ++ibc) {
        // Uses the same equation and time tests as flowboundaries, so a boundary takes part in
        // both passes or in neither. It runs before gb is read below.
        if (bd::bc_equation(ibc) != 1) continue;
        if (!steady_state && getbctimepanel(ibc, sim_time) == 0) continue;
        switch (bd::bc_type(ibc)) {
            case bct::flux:
            case bct::fluxnodal:
            case bct::fluidtransfer:
            case bct::fluxnodaloutlet:
            case bct::fluxtnw:
            case bct::fluxnodalpressure:
                bd::bcfirsttypeinflowmass(isp, bd::bc_flow(ibc));
                break;
            default:
                break;
        }
    }
    for (int i = 1; i <= nunk; ++i) {
        // At a first-type node the concentration is given, so what is left over in its equation is
        // the mass the condition supplies (positive) or removes (negative).
        if (nodtyp_t(i) != 1) continue;
        const double g = gb(i);
        if (g > 0.0) t.m_fixedconc_in += g;
        if (g < 0.0) t.m_fixedconc_out += g;
    }
    // Runs over all nodes, not just the first-type ones, and adds to what transbcflux already
    // holds for the species.
    for (int i = 1; i <= nunk; ++i) transbcflux(i, isp) += gb(i);

    if (value_of(root_uptake_partition, isp) > 0.0 && pm_trans_3d.allocated()) {
        for (int i = 1; i <= nn; ++i) {
            // At a first-type node the residual taken over above already covers what the roots
            // remove, so subtracting it again would count it twice.
            if (nodtyp_t(i) == 1) continue;
            // With a partition factor of 0.5, a transpiration of 2 and a concentration of 3, r is
            // 3, and both the node flux and the uptake term fall by 3.
            const double r = root_uptake_partition(isp) * pm_trans_3d(i) * conc(isp, i);
            transbcflux(i, isp) -= r;
            t.m_rootuptake -= r;
        }
    }
    flowboundaries(isp, t);
    boundarylinks(isp, t);
    exchangesums(isp, t);

    // In this phase the call serves only to find how much the immiscible nodes release. The node
    // flux must be complete by now; a negative one is cut to 0, so -0.2 gives no source and 0.7 is
    // kept.
    if (dissolve && dissolution_phase == -1) {
        for (int k = 1; k <= ndisnod; ++k)
            immiscible_source_dissolved(k, isp) = std::max(0.0, transbcflux(immiscible_nd(k), isp));
        return false;
    }
    return true;
}

void mass_balance_transport(int isp) {
    TransportBalanceTerms t;
    if (!mass_balance_transport_terms(isp, t)) return;
    writetransportresultseries(isp);
    // A steady run gets the Peclet warning on its first step alone, a transient run on every step.
    if (!vr_data::steady_state || vr_data::first_timestep) writepecletwarning(isp);
    writecourantwarning(isp);
    writetransportbalance(isp, t);
}

}  // namespace tnw
