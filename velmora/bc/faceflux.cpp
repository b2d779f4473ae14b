// Face flux conditions: "Flux" (type 10) per unit face area, "Rain" (type 12) per unit horizontal
// area, and "Free drainage" (type 13) under unit gradient.
#include "velmora/bc/faceflux.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/interception.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Looks up the element and face numbers behind a position in a condition's face list and fetches
// that face's geometry; the applications and balances below all start from it. A node's flux is
// then its weight times the face area times the rate, handed to a callback or summed directly. The
// setbc routines add these values to the equations, and the fbalbc routines recompute them for the
// balance. Positive values enter the domain and negative values leave it.
void facegeometry(int ibc, int f, FaceInfo& g) {
    const auto& list = bc_data::bc_facelist(ibc);
    faces::getfaceinfo(list.element(f), list.face(f), g.count, g.nodes, g.x, g.y, g.z, g.area, g.parea,
                       g.weights);
}

namespace {

// The node fluxes of a "Flux" or "Rain" condition at every face node with an unknown, held or not.
template <class Sink>
void facefluxes(int ibc, int panel, bool rain, Sink&& node) {
    using namespace vr_data;
    const auto& list = bc_data::bc_facelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const int e = list.element(f);
        if (rain && inactive(e)) continue;
        FaceInfo g;
        facegeometry(ibc, f, g);
        double q = 0.0;
        getbcpointvalue(ibc, panel, f, g.x, g.y, g.z, q);
        // On a land-surface face under interception the condition applies its share of the
        // precipitation that passes the canopy; every other face applies its own value.
        q = applied_face_rate(e, list.face(f), q, rain);
        // Rain falls on the horizontal projection of the face. At a rate of 0.01, a sloping face
        // of area 5 and projected area 4 takes 0.04 as rain but 0.05 as flux.
        const double a = rain ? g.parea : g.area;
        for (int j = 0; j < g.count; ++j) {
            const int u = bcrows::unknown(d, g.nodes[j]);
            // A node without an unknown in this domain (u is 0) is dropped, and its share is not
            // passed on to the other nodes of the face.
            if (u != 0) node(u, g.nodes[j], g.weights[j] * a * q);
        }
    }
}

}  // namespace

// Drops the held unknowns from the full walk. The full walk is kept apart because
// warnfluxonheldnodes has to see the held nodes too.
void facefluxwalk(int ibc, int panel, bool rain, const bcrows::FluxSink& node) {
    facefluxes(ibc, panel, rain, [&](int u, int n, double q) {
        if (!vr_data::ic(u)) node(u, n, q);
    });
}

void warnfluxonheldnodes() {
    using namespace vr_data;
    std::vector<char> seen;
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        const int type = bc_data::bc_type(ibc);
        if (bc_data::bc_equation(ibc) != 1 || (type != bct::flux && type != bct::rain)) continue;
        const int panel = activebcpanel(ibc);
        if (panel == 0) continue;
        seen.assign(static_cast<std::size_t>(nunk) + 1, 0);
        int held = 0;
        double lost = 0.0, total = 0.0;
        facefluxes(ibc, panel, type == bct::rain, [&](int u, int, double q) {
            // Magnitudes are summed so that inflow and outflow faces of one condition cannot
            // cancel and distort the share.
            total += std::fabs(q);
            if (!ic(u)) return;
            lost += std::fabs(q);
            // Neighbouring faces share nodes, so one unknown can come up several times. It counts
            // once in held, while lost takes every contribution.
            if (!seen[static_cast<std::size_t>(u)]) seen[static_cast<std::size_t>(u)] = 1, ++held;
        });
        if (held == 0) continue;
        // With lost 2 and total 8 the share is 25. A condition whose rates are all zero reports 0
        // instead of dividing by zero.
        const double share = total > 0.0 ? 100.0 * lost / total : 0.0;
        std::string percent = rt::fmt("(f6.2)", share);
        percent.erase(0, percent.find_first_not_of(' '));
        warningmsg("Boundary condition " + rt::rtrim(bc_data::bc_name(ibc)) + ": " + std::to_string(held) +
                   " of its nodes are held by a first-type condition and take none of its flux; " + percent +
                   "% of the condition's flux is not applied.");
    }
}

namespace {

FaceInfo faceof(int ibc, int f) {
    FaceInfo g;
    facegeometry(ibc, f, g);
    return g;
}

// Shared application of "Flux" (true area) and "Rain" (projected area, negative values cut to 0).
void applyfaceflux(int ibc, int panel, bool rain) {
    using namespace vr_data;
    const int d = bc_data::bc_domain(ibc);
    facefluxwalk(ibc, panel, rain, [&](int u, int, double qq) {
        // rainbcflux is numbered from the first overland unknown: u equal to olf_s goes to entry
        // 1.
        if (rain && d == 4 && olf_scheme == 1) rainbcflux(u - olf_s + 1) += qq;
        qbc_flux(u) += qq;
        gb(u) += qq;
        bc_data::scatterbcflowdata(u, qq);
    });
    // Runs once after the last face, because a node's flow is complete only when each face around
    // it has been scattered.
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

// Free-drainage coefficients of face f: the zone of its medium, the vertical conductivity and the
// coefficient w A phi of each node.
struct DrainageFace {
    FaceInfo g;
    int zone = 0;
    double k = 0.0;
    double phi = 0.0;
};

DrainageFace drainageface(int ibc, int f) {
    using namespace vr_data;
    DrainageFace d;
    d.g = faceof(ibc, f);
    const int e = bc_data::bc_facelist(ibc).element(f);
    int kk = 0;
    if (bc_data::bc_domain(ibc) == 3) {
        d.zone = iprop_dual(e);
        // With element-wise conductivities the dual elements follow the ne porous ones: for ne =
        // 1000, dual element 5 reads entry 1005. Otherwise the zone number is the index.
        kk = k_variable ? ne + e : d.zone;
        d.phi = getvolumefractiondual(e);
    } else {
        d.zone = iprop(e);
        kk = k_variable ? e : d.zone;
        d.phi = getvolumefractionpm(e);
    }
    d.k = yvert ? kyy(kk) : kzz(kk);
    return d;
}

// Unit-gradient outflow of unknown u with coefficient c at the unknown's current value plus dh.
double drainageflux(const DrainageFace& d, double c, int u, double dh) {
    // Under a unit gradient the flux is the conductivity itself, so no head difference appears.
    // The minus sign makes it an outflow.
    return -kr_from_pw(d.zone, vr_data::hnew(u) + dh) * d.k * c;
}

}  // namespace

// Held unknowns are not filtered out here, unlike in facefluxwalk, so a callback receives them as
// well.
void freedrainagewalk(int ibc, const bcrows::FluxSink& node) {
    const auto& list = bc_data::bc_facelist(ibc);
    const int dom = bc_data::bc_domain(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const DrainageFace d = drainageface(ibc, f);
        for (int j = 0; j < d.g.count; ++j) {
            const int u = bcrows::unknown(dom, d.g.nodes[j]);
            if (u == 0) continue;
            node(u, d.g.nodes[j], drainageflux(d, d.g.weights[j] * d.g.area * d.phi, u, 0.0));
        }
    }
}

void setbc_freedrainage(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_facelist(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const DrainageFace d = drainageface(ibc, f);
        for (int j = 0; j < d.g.count; ++j) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), d.g.nodes[j]);
            if (u == 0) continue;
            const double c = d.g.weights[j] * d.g.area * d.phi;
            const double q = drainageflux(d, c, u, 0.0);
            qbc_freedrainage(u) += q;
            bc_data::scatterbcflowdata(u, q);
            // Second evaluation, at a value raised by epsilon, for the forward difference that
            // goes into the matrix diagonal.
            const double qe = drainageflux(d, c, u, epsilon);
            gb(u) += q;
            // The derivative is subtracted because the flux stands on the right-hand side. With q
            // = -2.0, qe = -2.1 and epsilon = 0.01 the slope is -10, so the diagonal grows by 10.
            bcrows::diag(u) -= (qe - q) / epsilon;
        }
    }
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

// outflow is reset here and ends as a signed sum, negative when water leaves.
void fbalbc_freedrainage(int ibc, double& outflow) {
    outflow = 0.0;
    const int dom = bc_data::bc_domain(ibc);
    freedrainagewalk(ibc, [&](int, int n, double q) {
        outflow += q;
        if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(dom, n, q);
    });
}

void setbc_flux(int ibc, int panel) {
    applyfaceflux(ibc, panel, false);
}

void setbc_rain(int ibc, int panel) {
    applyfaceflux(ibc, panel, true);
}

// Adds to inflow and outflow without clearing them, so the caller must set both to zero first.
void fbalbc_flux(int ibc, int panel, double& inflow, double& outflow) {
    using namespace vr_data;
    const auto& list = bc_data::bc_facelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    const bool rain = bc_data::bc_type(ibc) == bct::rain;
    for (int f = 1; f <= list.size; ++f) {
        if (inactive(list.element(f))) continue;
        const FaceInfo g = faceof(ibc, f);
        double q = 0.0;
        getbcpointvalue(ibc, panel, f, g.x, g.y, g.z, q);
        for (int j = 0; j < g.count; ++j) {
            const int u = bcrows::unknown(d, g.nodes[j]);
            if (u == 0) continue;
            // Nodes where a seepage condition is active are left out before anything is tracked or
            // summed.
            if (existbc_seepage && seepage_nodeactive(u)) continue;
            if (existbc_seepagenode && seepagenode_nodeactive(u)) continue;
            const double w = g.weights[j];
            double qq = 0.0;
            if (rain) {
                // A negative rain rate counts as zero, so rain cannot remove water in the balance.
                qq = w * g.parea * std::max(q, 0.0);
            } else {
                qq = w * g.area * q;
                if (polygontrackingmod::dopolygontracking)
                    polygontrackingmod::polygontrackingbc(d, g.nodes[j], qq);
            }
            // This test comes after the polygon tracking above, so a held node's flux is still
            // tracked there but stays out of the sums.
            if (ic(u)) continue;
            if (qq > 0.0)
                inflow += qq;
            else
                outflow += qq;
        }
    }
}

}  // namespace tnw
