// Nodal flux conditions, "Flux nodal" (type 11) and "Flux nodal by pressure" (type 33), and the
// nodal flux kernels that the outlet, reservoir and flow-interpretation code reuse.
#include "velmora/bc/fluxnodal.h"

#include <cmath>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

using bc_data::param;
// Reads a parameter as an index or a switch by cutting off its fraction. The nodal flux code below
// turns a tabulated rate or a stage relation into a flux per node, which the setbc routines add to
// the right-hand side, with its derivative on the diagonal, and the fbalbc routines evaluate again
// for the balance. The form of the flow system matters throughout: the unknown is the head when
// saturated is set and the pressure head otherwise.
int param_int(int ibc, int k) {
    return static_cast<int>(param(ibc, k));
}

// Pressure head, head and old head of unknown u at node n, by the form of the flow system.
double pressurehead(int u, int n) {
    return vr_data::saturated ? vr_data::hnew(u) - vr_data::elev(n) : vr_data::hnew(u);
}
double oldhead(int u, int n) {
    return vr_data::saturated ? vr_data::hold(u) : vr_data::hold(u) + vr_data::elev(n);
}

}  // namespace

// Rises smoothly from 0 at h1 to 1 at h2. For h1 = -10, h2 = 0 and h = -5, s is 0.5 and the result
// is 0.5 to the power 1, or 0.5. The two early returns also cover h1 equal to h2, so the division
// never meets a zero width.
double nodalfluxreduction(double h1, double h2, double h) {
    if (h <= h1) return 0.0;
    if (h > h2) return 1.0;
    const double s = (h - h1) / (h2 - h1);
    return std::pow(s, 2.0 * (1.0 - s));
}

double getpressurehead(int domain, int node) {
    int u = 0;
    pm_node_to_nunk(domain, node, u);
    return pressurehead(u, node);
}

void nodalfluxtargetheadcontrol(int ibc, double& flux, double& dflux) {
    using namespace vr_data;
    double c = 0.0;
    // A nonzero parameter 9 selects an observation point, interpolated within its element.
    // Otherwise parameter 7 is a node, used for its elevation, and parameter 8 the unknown there.
    if (param(ibc, 9) != 0.0) {
        const auto& pt = interpolatedobspoint::points(param_int(ibc, 7));
        c = elementsearchmod::interpelement3dindex(pt.element, pt.x, pt.y, pt.z, hnew);
        // The target is compared as a head, so the elevation at the same point is added to the
        // interpolated pressure head.
        if (!saturated) c += elementsearchmod::interpelement3dindex(pt.element, pt.x, pt.y, pt.z, elev);
    } else {
        c = saturated ? hnew(param_int(ibc, 8)) : elev(param_int(ibc, 7)) + hnew(param_int(ibc, 8));
    }
    const double target = bc_data::bc_tvtab1(ibc).queryvalue(sim_time, param(ibc, 10) == 1.0);
    // Flow stops once it has done its work. For a target of 50 and a control head of 52, injection
    // is cut to 0 while extraction goes on.
    if ((flux > 0.0 && c >= target) || (flux <= 0.0 && c <= target)) {
        flux = 0.0;
        dflux = 0.0;
    }
}

void fluxnodalkernel(int ibc, int panel, int i, int u, bool& injecting, bool& extracting, double& flux,
                     double& dflux) {
    using namespace vr_data;
    flux = 0.0;
    dflux = 0.0;
    const int n = bc_data::bc_nodelist(ibc).node(i);
    double q = 0.0;
    getbcpointvalue(ibc, panel, i, x(n), y(n), z(n), q);
    const double p = pressurehead(u, n);
    const double h = oldhead(u, n);
    // Injection works with a dead band on the old head. With limits 10 and 12 it starts below 10
    // and stops above 12; in between it keeps the state held in injecting.
    if (q > 0.0) {
        if (h < param(ibc, 1)) {
            flux = q;
            injecting = true;
        } else if (h > param(ibc, 2)) {
            injecting = false;
        } else if (injecting) {
            flux = q;
        }
    } else {
        const double h1 = param(ibc, 5), h2 = param(ibc, 6);
        // Extraction is the mirror image: it starts above parameter 4 and stops below parameter 3.
        // The old head switches it, while the current pressure head p sets the reduction.
        if (h > param(ibc, 4)) {
            flux = q * nodalfluxreduction(h1, h2, p);
            extracting = true;
        } else if (h < param(ibc, 3)) {
            extracting = false;
        } else if (extracting) {
            const double f = nodalfluxreduction(h1, h2, p);
            flux = q * f;
            if (!saturated) dflux = q * (nodalfluxreduction(h1, h2, p + epsilon) - f) / epsilon;
        }
    }
    // Applied last, so it can cancel the flux without changing the injecting and extracting
    // states.
    if (param_int(ibc, 7) >= 1) nodalfluxtargetheadcontrol(ibc, flux, dflux);
}

void setbc_fluxnodal(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
        if (u == 0) continue;
        bool inj = bc_data::head_rising(ibc) != 0, ext = bc_data::head_falling(ibc) != 0;
        double flux = 0.0, dflux = 0.0;
        fluxnodalkernel(ibc, panel, i, u, inj, ext, flux, dflux);
        // The states are stored per condition, not per node, so each node starts from the state
        // that the node before it left.
        bc_data::head_rising(ibc) = inj;
        bc_data::head_falling(ibc) = ext;
        qbc_fluxnodal(u) += flux;
        gb(u) += flux;
        bcrows::diag(u) -= dflux;
        bc_data::bc_flow(ibc).assignbcflowdata(i, flux);
    }
}

void fbalbc_fluxnodal(int ibc, int panel, double& inflow, double& outflow) {
    using namespace vr_data;
    inflow = outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(d, list.node(i));
        if (u == 0) continue;
        if (existbc_seepage && seepage_nodeactive(u)) continue;
        if (existbc_seepagenode && seepagenode_nodeactive(u)) continue;
        // Working copies that are not written back: computing the balance leaves the stored
        // switching states unchanged.
        bool inj = bc_data::head_rising(ibc) != 0, ext = bc_data::head_falling(ibc) != 0;
        double flux = 0.0, dflux = 0.0;
        fluxnodalkernel(ibc, panel, i, u, inj, ext, flux, dflux);
        if (flux > 0.0)
            inflow += flux;
        else
            outflow += flux;
        if (polygontrackingmod::dopolygontracking)
            polygontrackingmod::polygontrackingbc(d, list.node(i), flux);
    }
}

void fluxnodalpressurevalue(int ibc, int node, int u, double& q, double& q_eps) {
    using namespace vr_data;
    const int k = bc_data::bcstagedischargetype(ibc);
    if (k <= 0) fatalerror("Unknown stage-discharge relation for flux nodal by pressure boundary condition");
    // Relations of type 3 and above use the head as stage, the others the pressure head. At
    // elevation 10 and pressure head 2 the stage is 12 or 2.
    const double xs = k >= 3 ? (saturated ? hnew(u) : hnew(u) + elev(node)) : pressurehead(u, node);
    const double xe = xs + epsilon;
    if (k == 1) {
        const double a = param(ibc, 15), h0 = param(ibc, 16), b = param(ibc, 17);
        if (xs >= h0) {
            q = a * std::pow(xs - h0, b);
            // Both values use the branch chosen at xs, so their difference gives a slope even when
            // xs lies exactly on h0.
            q_eps = a * std::pow(xe - h0, b);
        } else {
            q = q_eps = 0.0;
        }
        return;
    }
    const int n = bc_data::bc_npanel_pq(ibc);
    const auto& ps = bc_data::bc_tab_p;
    const auto& fs = bc_data::bc_tab_q;
    // An empty table leaves q and q_eps as the caller set them, which is 0 in both callers here.
    if (n < 1) return;
    // Beyond either end the flux keeps the end value. Both results are equal there, so the
    // derivative is 0.
    if (xs <= ps(1, ibc)) {
        q = q_eps = fs(1, ibc);
    } else if (xs >= ps(n, ibc)) {
        q = q_eps = fs(n, ibc);
    } else {
        for (int j = 1; j < n; ++j) {
            if (ps(j, ibc) <= xs && xs <= ps(j + 1, ibc)) {
                // Stages 1 and 3 with fluxes -2 and -6 give a slope of -2, so stage 2 yields -4.
                // q_eps follows the same segment even if xe passes its end, which keeps the
                // difference quotient equal to the slope.
                const double slope = (fs(j + 1, ibc) - fs(j, ibc)) / (ps(j + 1, ibc) - ps(j, ibc));
                q = fs(j, ibc) + (xs - ps(j, ibc)) * slope;
                q_eps = fs(j, ibc) + (xe - ps(j, ibc)) * slope;
                break;
            }
        }
    }
}

void setbc_fluxnodalpressure(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), n);
        if (u == 0) continue;
        double q = 0.0, qe = 0.0;
        fluxnodalpressurevalue(ibc, n, u, q, qe);
        gb(u) += q;
        qbc_fluxnodalpressure(u) += q;
        bc_data::bc_flow(ibc).assignbcflowdata(i, q);
        // The diagonal is corrected only for the pressure-head form; with saturated set, the flux
        // acts on the right-hand side alone.
        if (!saturated) bcrows::diag(u) -= (qe - q) / epsilon;
    }
}

void fbalbc_fluxnodalpressure(int ibc, double& inflow, double& outflow) {
    inflow = outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        const int u = bcrows::unknown(d, n);
        if (u == 0) continue;
        double q = 0.0, qe = 0.0;
        fluxnodalpressurevalue(ibc, n, u, q, qe);
        if (q >= 0.0)
            inflow += q;
        else
            outflow += q;
        if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, n, q);
    }
}

void update_bdlink_flux(int u, double flux) {
    using namespace vr_data;
    for (int l = 1; l <= nbdlink; ++l) {
        // The loop does not stop at the first match, so every link that ends at this unknown gets
        // the flux. The values are overwritten, not summed.
        if (bdlink(l).outlet_nunk != u) continue;
        bdlink(l).link_flux = flux;
        bdlink(l).link_flux_neg = -flux;
    }
}

}  // namespace tnw
