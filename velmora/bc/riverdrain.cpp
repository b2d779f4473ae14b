// Head-dependent exchanges through a conductance: "Simple river" (type 14), "Simple drain"
// (type 15, outflow only) and "Fluid transfer" (type 17, per face).
#include "velmora/bc/riverdrain.h"

#include <array>

#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

using bcrows::diag;

// River stage and conductance of list position i, node k; a negative stage is the node's elevation.
void riverstage(int ibc, int panel, int i, int k, double& hr, double& cr) {
    using namespace vr_data;
    getbc2pointvalue(ibc, panel, i, x(k), y(k), z(k), hr, cr);
    // Only values below zero are replaced, so a stage of exactly 0 stands as a head, and the
    // conductance stays as read.
    if (hr < 0.0) hr = elev(k);
}

// Adds the linear exchange Q = -C (h - H) of unknown u at node k: C and C H in the head form, the
// flux and its forward-difference derivative in the update form. Returns Q.
double addlinear(int u, int k, double c, double outer) {
    using namespace vr_data;
    // In the head form hnew is compared with the outer head directly. The part of Q that depends
    // on the unknown goes to the diagonal and only C H to the right side. With C = 2, h = 5 and H
    // = 8 the returned flux is 6, while gb gains 16 and the diagonal 2.
    if (saturated) {
        const double q = -c * (hnew(u) - outer);
        gb(u) += c * outer;
        diag(u) += c;
        return q;
    }
    // In the update form hnew lacks the elevation, so it is added before comparing with the outer
    // head.
    const double h = elev(k) + hnew(u);
    const double q = -c * (h - outer);
    // Raising the head by epsilon changes Q by -c * epsilon, so the diagonal again gains c, apart
    // from rounding.
    const double qeps = -c * (h - outer + epsilon);
    gb(u) += q;
    diag(u) -= (qeps - q) / epsilon;
    return q;
}

// Called from the balance functions only, so assembling the equations records nothing here.
void track(int d, int n, double q) {
    if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, n, q);
}

}  // namespace

void setbc_simpleriver(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        // A node without an unknown has no row to add to. Values and flows are indexed by list
        // position i, so skipping one does not shift the others.
        if (u == 0) continue;
        double hr = 0.0, cr = 0.0;
        riverstage(ibc, panel, i, k, hr, cr);
        const double q = addlinear(u, k, cr, hr);
        qbc_simpleriver(u) = q;
        bc_data::bc_flow(ibc).assignbcflowdata(i, q);
    }
}

void setbc_simpledrain(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        double dl = 0.0, cd = 0.0;
        getbc2pointvalue(ibc, panel, i, x(k), y(k), z(k), dl, cd);
        // The drain level is an offset from the node's elevation, unlike the river stage: 0.5 at
        // elevation 100 drains above 100.5.
        const double drain = dl + elev(k);
        // The test uses the current head, so a drain can switch on or off between assemblies. With
        // a level of 100.5 and conductance 2, a head of 101 gives Q = -1; a head at or below 100.5
        // adds nothing to the equations.
        if (bcrows::head(u, k) - drain > 0.0) {
            simpledrain_nodeactive(u) = 1;
            const double q = addlinear(u, k, cd, drain);
            qbc_simpledrain(u) = q;
            bc_data::bc_flow(ibc).assignbcflowdata(i, q);
        } else {
            simpledrain_nodeactive(u) = 0;
        }
    }
}

namespace {

// Transfer conductance of a face node: its share of the face area times parameter 1 / parameter 2.
template <class F>
void transferwalk(int ibc, int panel, F&& node) {
    const auto& list = bc_data::bc_facelist(ibc);
    // Parameter 2 is a divisor and must not be zero.
    const double coef = bc_data::bc_parameters(1, ibc) / bc_data::bc_parameters(2, ibc);
    for (int f = 1; f <= list.size; ++f) {
        int count = 0;
        std::array<int, 4> nodes{};
        double x = 0.0, y = 0.0, z = 0.0, area = 0.0, parea = 0.0;
        std::array<float, 4> w{};
        faces::getfaceinfo(list.element(f), list.face(f), count, nodes, x, y, z, area, parea, w);
        double he = 0.0;
        // One outer head is read per face, at the point getfaceinfo returns, and shared by the
        // face's nodes.
        getbcpointvalue(ibc, panel, f, x, y, z, he);
        for (int j = 0; j < count; ++j) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), nodes[j]);
            if (u == 0) continue;
            // For example, weight 0.25, area 8 and coefficient 0.2 give a conductance of 0.4.
            node(u, nodes[j], w[j] * area * coef, he);
        }
    }
}

}  // namespace

void setbc_fluidtransfer(int ibc, int panel) {
    transferwalk(ibc, panel, [](int u, int k, double ct, double he) {
        const double q = addlinear(u, k, ct, he);
        // A node shared by several faces is visited once for each, so its flux accumulates, and
        // the flows are gathered only after the whole walk.
        vr_data::qbc_fluidtransfer(u) += q;
        bc_data::scatterbcflowdata(u, q);
    });
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

// Evaluates the river exchange from the current head without touching the equations; it must keep
// the same formula as setbc_simpleriver for the balance to match.
double simpleriverflux(int ibc, int panel, int i, int k, int u) {
    double hr = 0.0, cr = 0.0;
    riverstage(ibc, panel, i, k, hr, cr);
    return -cr * (bcrows::head(u, k) - hr);
}

double simpledrainflux(int ibc, int panel, int i, int k, int u) {
    using namespace vr_data;
    double dl = 0.0, cd = 0.0;
    getbc2pointvalue(ibc, panel, i, x(k), y(k), z(k), dl, cd);
    const double delta_h = bcrows::head(u, k) - (dl + elev(k));
    // The threshold is strict, as in setbc_simpledrain, so both agree on when a drain flows.
    return delta_h > 0.0 ? -cd * delta_h : 0.0;
}

void fluidtransferwalk(int ibc, int panel, const bcrows::FluxSink& node) {
    transferwalk(ibc, panel,
                 [&](int u, int k, double ct, double he) { node(u, k, -ct * (bcrows::head(u, k) - he)); });
}

void fbalbc_simpleriver(int ibc, int panel, double& inflow, double& outflow) {
    inflow = outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        const double q = simpleriverflux(ibc, panel, i, k, u);
        // Positive flux enters the model; outflow therefore sums to a negative number or zero.
        if (q > 0.0)
            inflow += q;
        else
            outflow += q;
        track(d, k, q);
    }
}

void fbalbc_simpledrain(int ibc, int panel, double& outflow) {
    outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(d, k);
        if (u == 0) continue;
        const double q = simpledrainflux(ibc, panel, i, k, u);
        outflow += q;
        track(d, k, q);
    }
}

void fbalbc_fluidtransfer(int ibc, int panel, double& inflow, double& outflow) {
    const int d = bc_data::bc_domain(ibc);
    fluidtransferwalk(ibc, panel, [&](int, int k, double q) {
        if (q > 0.0)
            inflow += q;
        else
            outflow += q;
        // Tracking receives one contribution per face and node, not one total per node.
        track(d, k, q);
    });
}

}  // namespace tnw
