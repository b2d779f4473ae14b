// The flow boundary conditions in every assembly of the flow system: the driver that clears the
// per-iteration records and applies every active flow condition, then the held rows that the flow
// assembly adds after it (active seepage unknowns, hydrostatic lists, held constrained-flux nodes).
#include "velmora/bc/setbc.h"

#include <cmath>
#include <vector>

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/fluxnodaloutlet.h"
#include "velmora/bc/irrigation.h"
#include "velmora/bc/potentialet.h"
#include "velmora/bc/reservoirbc.h"
#include "velmora/bc/riverdrain.h"
#include "velmora/bc/seepage.h"
#include "velmora/bc/snowmelt.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/bc/traveltime_bookkeeping.h"
#include "velmora/bc/tunnel.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

using bcrows::penalty_head;

// An array is cleared only if its condition type occurs in the run and the array has been
// allocated, so callers can name arrays that were never set up. T{} gives zero for counters, flags
// and fluxes alike.
template <class T>
void zero(bool exists, rt::Array<T>& a) {
    if (exists && a.allocated()) a.fill(T{});
}

// Clears what the conditions of the present types accumulate over one assembly.
void clearflowbc() {
    using namespace vr_data;
    // The held marks are rebuilt by every assembly: a mark left from the previous one would keep a
    // row counted as held after its condition stopped acting.
    if (ic.allocated()) ic.fill(0);
    zero(existbc_flux, qbc_flux);
    zero(existbc_fluxnodal, qbc_fluxnodal);
    zero(existbc_fluxnodalpressure, qbc_fluxnodalpressure);
    zero(existbc_fluxnodaloutlet, qbc_fluxnodaloutlet);
    zero(existbc_fluxtnw, qbc_fluxtnw);
    zero(existbc_irrigation, qbc_irrigation);
    zero(existbc_potentialet, qbc_potentialet);
    zero(existbc_potentialet, qbc_npet);
    // One array serves both rain types, so it is cleared when either of them exists.
    zero(existbc_rain || existbc_rainsnowmelt, rainbcflux);
    zero(existbc_freedrainage, qbc_freedrainage);
    zero(existbc_simpledrain, qbc_simpledrain);
    // Drain, tunnel and make-up water flags start each assembly at zero. The two seepage flag
    // arrays are absent from this list on purpose of their switching: it starts from the state the
    // last assembly left, so setbc has to release the nodes of inactive seepage conditions itself.
    zero(existbc_simpledrain, simpledrain_nodeactive);
    zero(existbc_tunnel, qbc_tunnel);
    zero(existbc_tunnel, tunnel_nodeactive);
    zero(existbc_makeupwater, qbc_makeupwater);
    zero(existbc_makeupwater, makeupwater_nodeactive);
    zero(existbc_simpleriver, qbc_simpleriver);
    zero(existbc_zerodepthgradient, qbc_zerodepthgradient);
    zero(existbc_criticaldepth, qbc_criticaldepth);
    zero(existbc_criticaldepthchan, qbc_criticaldepthchan);
    zero(existbc_zerodepthgradientchan, qbc_zerodepthgradientchan);
    zero(existbc_snowmelt, qbc_snowmelt);
    zero(existbc_fluidtransfer, qbc_fluidtransfer);
    // The existence test is made once here, hence the constant true inside. The totals are plain
    // sums over one assembly and would grow with each iteration if they were not reset with the
    // arrays.
    if (existbc_rainsnowmelt) {
        zero(true, qbc_rainsnowmelt);
        zero(true, qliquid);
        zero(true, qsnowmelt);
        zero(true, qsnowfall);
        total_sublim = total_snowmelt = total_solidp = total_liquidp = total_precip = delsnowdepth = 0.0;
    }
    zero(existbc_reservoir, qbc_reservoir);
    zero(existbc_reservoirspillway, qbc_reservoirspillway);
    zero(true, bc_data::bc_flow_inflow);
    zero(true, bc_data::bc_flow_outflow);
    // Only records of the flow equation (bc_equation 1) are cleared; those of other equations keep
    // their data.
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc)
        if (bc_data::bc_equation(ibc) == 1) bc_data::bc_flow(ibc).clearbcflowdata();
}

// Decides which of the two passes of setbc takes a type. A type added to heldhead also needs a
// case in dispatch1, or the run stops there with the fatal error. The seepage face is absent here
// and goes through dispatch2.
bool holdingtype(int type) {
    return bc_data::heldhead(type) || type == bct::seepagenode;
}

// Some routines take no panel because their value does not depend on one; for these the panel only
// decided that the condition acts at all.
void dispatch1(int ibc, int type, int panel) {
    switch (type) {
        case bct::head:
            setbc_head(ibc, panel);
            break;
        case bct::headequalselevation:
            setbc_headequalselevation(ibc);
            break;
        case bct::headequalsinitial:
            setbc_headequalsinitial(ibc);
            break;
        case bct::seepagenode:
            setbc_seepagenode(ibc, panel);
            break;
        case bct::headtnw:
            setbc_headtnw(ibc);
            break;
        case bct::headvstatic:
            setbc_headvstatic(ibc, panel);
            break;
        case bct::pressurehead:
            setbc_pressurehead(ibc, panel);
            break;
        default:
            fatalerror("Flow assembly: boundary condition " + bc_data::bcwithtype(ibc) + " holds no head.");
    }
}

// Reached only for types that holdingtype rejects. A flow type without a case stops the run rather
// than being dropped silently from the equations.
void dispatch2(int ibc, int type, int panel) {
    switch (type) {
        case bct::seepage:
            setbc_seepage(ibc);
            break;
        case bct::flux:
            setbc_flux(ibc, panel);
            break;
        case bct::fluxnodal:
            setbc_fluxnodal(ibc, panel);
            break;
        case bct::rain:
            setbc_rain(ibc, panel);
            break;
        case bct::freedrainage:
            setbc_freedrainage(ibc);
            break;
        case bct::simpleriver:
            setbc_simpleriver(ibc, panel);
            break;
        case bct::simpledrain:
            setbc_simpledrain(ibc, panel);
            break;
        case bct::fluidtransfer:
            setbc_fluidtransfer(ibc, panel);
            break;
        case bct::criticaldepth:
            setbc_criticaldepth(ibc);
            break;
        case bct::zerodepthgradient:
            setbc_zerodepthgradient(ibc);
            break;
        case bct::potentialet:
            setbc_potentialet(ibc, panel);
            break;
        case bct::criticaldepthchan:
            setbc_criticaldepthchan(ibc);
            break;
        case bct::snowmelt:
            setbc_snowmelt(ibc, panel);
            break;
        case bct::fluxnodaloutlet:
            setbc_fluxnodaloutlet(ibc, panel);
            break;
        case bct::rainsnowmelt:
            setbc_rainsnowmelt(ibc, panel);
            break;
        case bct::reservoir:
            setbc_reservoir(ibc, panel);
            break;
        case bct::fluxtnw:
            setbc_fluxtnw(ibc);
            break;
        case bct::makeupwater:
            setbc_makeupwater(ibc, panel);
            break;
        case bct::fluxnodalpressure:
            setbc_fluxnodalpressure(ibc);
            break;
        case bct::tunnel:
            setbc_tunnel(ibc, panel);
            break;
        case bct::irrigation:
            setbc_irrigationondemand(ibc);
            break;
        case bct::reservoirspillway:
            setbc_reservoirspillway(ibc);
            break;
        default:
            fatalerror("Flow assembly: boundary condition " + bc_data::bcwithtype(ibc) + " has no rows.");
    }
}

}  // namespace

void setbc() {
    using bc_data::bc_equation;
    using bc_data::bc_type;
    // Has to come before both passes, since the conditions add to or mark the arrays cleared here.
    clearflowbc();
    // Seepage nodes raise this running maximum in the first pass and seepage faces in the second,
    // so it is reset once ahead of both; a reset between them would lose the nodes' share.
    seepage_head_change = 0.0;
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        if (bc_equation(ibc) != 1 || !holdingtype(bc_type(ibc))) continue;
        const int panel = activebcpanel(ibc);
        // Panel 0 means the condition does not act now. Its active flags survive from earlier
        // assemblies, and assign_seepagenode holds every flagged unknown without asking which
        // condition set it, so the flags must be dropped here.
        if (panel != 0)
            dispatch1(ibc, bc_type(ibc), panel);
        else if (bc_type(ibc) == bct::seepagenode)
            seepage_release(ibc);
    }
    // Runs once, guarded by the flag, and sits between the passes because ic then carries the
    // marks of the holding conditions.
    if (!heldflux_checked) {
        heldflux_checked = true;
        warnfluxonheldnodes();
    }
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        if (bc_equation(ibc) != 1 || holdingtype(bc_type(ibc))) continue;
        const int panel = activebcpanel(ibc);
        // The same release for faces: without it assign_seepage would go on holding nodes of a
        // face whose panel has ended.
        if (panel != 0)
            dispatch2(ibc, bc_type(ibc), panel);
        else if (bc_type(ibc) == bct::seepage)
            seepage_release(ibc);
    }
}

// ---- first-type conditions ----

namespace {

using bc_data::param;

// Holds unknown u of node k with the hydraulic head h (head form) or h - elev (update form).
void holdhead(int u, int k, double h) {
    vr_data::ic(u) = 1;
    // The third argument serves the head form, the fourth the update form, whose unknown is a
    // pressure head. With h = 12 and an elevation of 10 they are 12 and 2.
    bcrows::hold(u, penalty_head, h, h - vr_data::elev(k));
}

}  // namespace

void setbc_head(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    // The value -100 in parameter 1 is a switch, not a quantity used in the head.
    const bool ponding = param(ibc, 1) == -100.0;
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        double v = 0.0;
        getbcpointvalue(ibc, panel, i, x(k), y(k), z(k), v);
        if (u == 0) continue;
        // In the ponding case a node whose value lies below its own elevation is left free, with
        // neither mark nor held row. With hydhead set and an elevation of 10, a value of 9.5 is
        // skipped and 10.2 is held. The test sees the value before the offset of parameter 10 is
        // added, and it does not apply in the saturated form.
        if (ponding && !saturated && (hydhead ? v < elev(k) : v < 0.0)) continue;
        v += param(ibc, 10);
        const double h = hydhead ? v : v + elev(k);
        ic(u) = 1;
        bcrows::hold(u, penalty_head, h, h - elev(k));
    }
}

void setbc_headequalselevation(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        // The vertical axis is y or z depending on yvert. A coordinate of 10 with an offset of 0.3
        // holds a hydraulic head of 10.3.
        holdhead(u, k, (yvert ? y(k) : z(k)) + param(ibc, 10));
    }
}

void setbc_headequalsinitial(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        // hold is in the terms of the form: a hydraulic head or a pressure head alike.
        const double v = hold(u) + param(ibc, 10);
        ic(u) = 1;
        // Both arguments are the same because v is already in the terms of whichever form is
        // running; subtracting the elevation as holdhead does would take it off twice in the
        // update form.
        bcrows::hold(u, penalty_head, v, v);
    }
}

void setbc_headtnw(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        double h = 0.0;
        getbcpointvalue(ibc, 1, i, x(k), y(k), z(k), h);
        h += param(ibc, 10);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        // The value is taken as a hydraulic head whatever hydhead says, unlike in setbc_head.
        holdhead(u, k, h);
    }
}

void setbc_pressurehead(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        double p = 0.0;
        getbcpointvalue(ibc, panel, i, x(k), y(k), z(k), p);
        p += param(ibc, 10);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        // The elevation turns the pressure head into the hydraulic head that holdhead expects. A
        // value of 1.5 with an offset of 0.5 at elevation 10 gives 12, which the update form holds
        // as 2.
        holdhead(u, k, p + elev(k));
    }
}

// Groups the listed nodes into vertical columns, then gives each column's last listed node the
// boundary value and carries the head down to the others. The list must therefore name a column's
// nodes from the bottom up, one sheet apart, for the density terms to add up correctly.
void setbc_headvstatic(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int n = list.size;
    // Per-call scratch: the positions already taken into a column and the column in hand.
    std::vector<char> taken(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> column;
    column.reserve(static_cast<std::size_t>(n));
    // Nodes per sheet: k + s is the node above k when nodes are numbered sheet by sheet. With nz
    // zero s is 0, and the density term vanishes because both elevations are the same.
    const int s = nz > 0 ? nn / nz : 0;
    for (int i = 1; i <= n; ++i) {
        if (taken[i]) continue;
        column.clear();
        const int ni = list.node(i);
        for (int j = 1; j <= n; ++j) {
            if (taken[j]) continue;
            const int nj = list.node(j);
            const double dx = x(ni) - x(nj), dy = y(ni) - y(nj);
            // Only the horizontal distance counts, so z is the vertical here. Node i matches
            // itself, which means a column has at least one entry, and each position goes into a
            // single column.
            if (std::sqrt(dx * dx + dy * dy) < 1.0e-6) {
                taken[j] = 1;
                column.push_back(j);
            }
        }
        double h = 0.0;
        // Runs from the last entry to the first; the unsigned index is tested before it is
        // decremented, so the loop ends cleanly at 0.
        for (std::size_t c = column.size(); c-- > 0;) {
            const int j = column[c];
            const int k = list.node(j);
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
            if (c + 1 == column.size()) {
                getbcpointvalue(ibc, panel, j, x(k), y(k), z(k), h);
                h += param(ibc, 10);
            } else if (u != 0 && gamdens != 0.0 && k + s <= nn && u + s <= nunk) {
                // Equivalent freshwater head of the static column from the node one sheet up. A
                // node without an unknown, or without a node one sheet up, adds no density term.
                h += gamdens * 0.5 * (cnew(u) + cnew(u + s)) * (z(k + s) - z(k));
            }
            // Tested only after h is settled, so a node without an unknown still passes the head
            // on to the nodes below it.
            if (u == 0) continue;
            holdhead(u, k, h);
        }
    }
}

namespace {

// Per unknown, the acting held-head record that books its flux in the open listing pass (0: none
// lists it); unallocated outside a pass.
rt::Array<int> held_head_owner;

}  // namespace

held_head_listing::held_head_listing(const std::vector<char>& acting) {
    using namespace vr_data;
    // The owner array is shared by all objects of this class, so a new pass replaces an open one;
    // passes must not overlap. With no unknowns it stays unallocated and fbalbc_head counts per
    // record.
    if (held_head_owner.allocated()) held_head_owner.deallocate();
    if (nunk < 1) return;
    check_alloc(held_head_owner.allocate(nunk), "held-head listing owners");
    held_head_owner.fill(0);
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        // acting is indexed by the condition number itself, so it needs nbc + 1 entries; a
        // condition beyond its end counts as not acting.
        if (static_cast<std::size_t>(ibc) >= acting.size() || !acting[static_cast<std::size_t>(ibc)])
            continue;
        if (bc_data::bc_equation(ibc) != 1 || !bc_data::heldhead(bc_data::bc_type(ibc))) continue;
        const auto& list = bc_data::bc_nodelist(ibc);
        for (int i = 1; i <= list.size; ++i) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
            // Later conditions overwrite earlier ones, in the same ascending order in which setbc
            // applies them. If conditions 2 and 5 both list unknown 40, the owner is 5.
            if (u >= 1 && u <= nunk) held_head_owner(u) = ibc;
        }
    }
}

held_head_listing::~held_head_listing() {
    if (held_head_owner.allocated()) held_head_owner.deallocate();
}

// Adds to inflow and outflow without zeroing them, so the caller sets their starting values.
// Outflow gathers negative numbers: fluxes of 3, -2 and 0 add 3 to inflow and -2 to outflow.
void fbalbc_head(int ibc, double& inflow, double& outflow) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    // The size test keeps owners made for another number of unknowns from being used.
    const bool pass = held_head_owner.allocated() && held_head_owner.size() == nunk;
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        // Another record of the pass books this node, or this one has booked it already.
        if (pass && u <= nunk) {
            if (held_head_owner(u) != 0 && held_head_owner(u) != ibc) continue;
            // The mark -1 matches no condition number, so a repeat of the node in this list, or in
            // a later record, is skipped.
            held_head_owner(u) = -1;
        }
        const double q = qbc_head(u);
        if (q > 0.0) {
            inflow += q;
            // The age hook gets the water entering in a forward run and the water leaving in a
            // backward one; the other direction goes to the in/out hook.
            if (!backward)
                ident_age_ic_bc(age_isp, u, q);
            else
                ident_inout_nodes(u, q);
        } else {
            outflow += q;
            if (backward)
                ident_age_ic_bc(age_isp, u, q);
            else
                ident_inout_nodes(u, q);
        }
        if (polygontrackingmod::dopolygontracking)
            polygontrackingmod::polygontrackingbc(bc_data::bc_domain(ibc), k, q);
    }
}

}  // namespace tnw
