// Source terms of the transport boundary-condition records of types 34, 35, 38 and 41; uniform
// mass removal by depth with its three concentration estimators.
#include "velmora/transport/setbc_trans.h"

#include <algorithm>
#include <array>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/transport_coefficient_functions.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Old concentrations of one species by node, for the element interpolation of the centroid
// estimator; loaded once per record.
rt::Array<double> cold_species;
// Species whose values cold_species holds, 0 before the first load. It tells nothing about the
// time level, which is why each record with the centroid estimator loads the values anew.
int cold_species_isp = 0;

// Copies the porous-medium part, entries 1 to nn, out of the species' block of nunk values, so
// that the interpolation can index it by node number. The array is allocated again only when nn
// has changed.
void load_cold_species(int isp) {
    const int base = (isp - 1) * vd::nunk;
    if (!cold_species.allocated() || cold_species.size() != vd::nn) cold_species.allocate(vd::nn);
    for (int i = 1; i <= vd::nn; ++i) cold_species(i) = vd::cold(base + i);
    cold_species_isp = isp;
}

// Finds the unknown of node n in the domain of record b and also leaves it in the shared nunk_nde.
// A result of 0 means there is no unknown there, and callers must skip the node before indexing
// with it.
int record_unknown(int b, int n) {
    int u = 0;
    pm_node_to_nunk(bc_data::bc_domain(b), n, u);
    vd::nunk_nde = u;
    return u;
}

// The position k in the record's list and the coordinates of node n are both handed on, so k and n
// must belong together.
double record_value(int b, int panel, int k, int n) {
    double v = 0.0;
    getbcpointvalue(b, panel, k, vd::x(n), vd::y(n), vd::z(n), v);
    return v;
}

// Positive values add mass and negative ones remove it. The source also goes into gb2, the part
// kept for the flux-limiter rounds, because those rounds rebuild gb without calling setbc_trans
// again.
void add_source(int isp, int u, double v) {
    vd::gb(u) += v;
    vd::gb2(u) += v;
    vd::transbcflux(u, isp) += v;
}

using Estimator = double (*)(int, int, int, double);

// A nodal mass rate per node (types 34 and 38); by flow the value is a concentration carried by
// the flow boundaries' flux at the node, and nodes without that flux get nothing.
void nodal_mass_record(int isp, int b, int panel, bool byflow) {
    const auto& list = bc_data::bc_nodelist(b);
    for (int k = 1; k <= list.size; ++k) {
        const int n = list.node(k);
        const int u = record_unknown(b, n);
        if (u == 0) continue;
        double f = 1.0;
        if (byflow) {
            // A concentration of 5 at a node with a flux of 2 gives a source of 10. The flux is
            // looked up by unknown, not by node.
            f = vd::gettotalflowbcflux(u);
            if (f == 0.0) continue;
        }
        const double v = record_value(b, panel, k, n) * f;
        add_source(isp, u, v);
        vd::cflbcmf_flowbcformat(isp) += v;
        vd::qbc_nodalmassflux(u) += v;
    }
}

}  // namespace

void setbc_trans(int isp) {
    // These arrays have no species index and are cleared at each call, so they end up holding the
    // sums over all records for the species assembled last. The totals per species are not cleared
    // here; set_matrix_trans does that before the call.
    if (vd::existbc_nodalmassflux) vd::qbc_nodalmassflux.fill(0.0);
    if (vd::existbc_uniformmassremoval) vd::qbc_uniformmassremoval.fill(0.0);
    if (vd::existbc_specifiedheatflux) vd::qbc_specifiedheatflux.fill(0.0);
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_equation(b) != 2) continue;
        const int panel = getbctimepanel(b, vd::sim_time);
        if (panel == 0) continue;
        bool skip = false;
        // The record's data are fetched before any handler asks for point values, and this call
        // can also rule the record out.
        getbcdata(b, panel, skip);
        if (skip) continue;
        switch (bc_data::bc_type(b)) {
            case bct::nodalmassflux:
                setbc_nodalmassflux(isp, b, panel);
                break;
            case bct::specifiedheatflux:
                setbc_specifiedheatflux(isp, b, panel);
                break;
            case bct::nodalmassfluxconc:
                setbc_nodalmassfluxconc(isp, b, panel);
                break;
            case bct::uniformmassremoval:
                setbc_uniformmassremoval(isp, b, panel);
                break;
            default:
                input_error("SetBc_Trans: Unsupported boundary condition type");
        }
    }
}

void setbc_nodalmassflux(int isp, int b, int panel) {
    nodal_mass_record(isp, b, panel, false);
}

void setbc_nodalmassfluxconc(int isp, int b, int panel) {
    nodal_mass_record(isp, b, panel, true);
}

void setbc_specifiedheatflux(int isp, int b, int panel) {
    const auto& faces = bc_data::bc_facelist(b);
    for (int k = 1; k <= faces.size; ++k) {
        int m = 0;
        std::array<int, 4> nodes{};
        std::array<float, 4> w{};
        double xc = 0.0, yc = 0.0, zc = 0.0, area = 0.0, parea = 0.0;
        faces::getfaceinfo(faces.element(k), faces.face(k), m, nodes, xc, yc, zc, area, parea, w);
        double q = 0.0;
        getbcpointvalue(b, panel, k, xc, yc, zc, q);
        // One flux value, taken at the point returned for the face, is shared out by the node
        // weights: area 6, q 10 and a weight of 1/3 give 20. The share of a node without an
        // unknown is dropped, not spread over the others.
        for (int j = 0; j < m; ++j) {
            const int u = record_unknown(b, nodes[j]);
            if (u == 0) continue;
            const double h = area * q * w[j];
            vd::mflux_temp_flowbcformat(isp) += h;
            vd::qbc_specifiedheatflux(u) += h;
            add_source(isp, u, h);
        }
    }
}

void setbc_uniformmassremoval(int isp, int b, int panel) {
    const int option = static_cast<int>(bc_data::bc_parameters(10, b));
    // Loading here, even if the species is unchanged, keeps the estimator from using old
    // concentrations of an earlier step.
    if (option == 3) load_cold_species(isp);
    const auto& list = bc_data::bc_nodelist(b);
    for (int k = 1; k <= list.size; ++k) {
        const int n = list.node(k);
        const int u = record_unknown(b, n);
        if (u == 0) continue;
        const double d = record_value(b, panel, k, n);
        if (d <= 0.0) continue;
        double D = 0.0, S = 0.0;
        uniformmassremovalflux(isp, option, n, d, D, S);
        // Both parts are zero or negative, so J enters the right-hand side as a sink. They are
        // booked separately as dissolved and adsorbed mass.
        const double J = D + S;
        add_source(isp, u, J);
        vd::mflux_unifout_dissolved(isp) += D;
        vd::mflux_unifout_adsorbed(isp) += S;
        vd::qbc_uniformmassremoval(u) += J;
    }
}

void uniformmassremovalflux(int isp, int option, int n, double d, double& dissolved, double& sorbed) {
    Estimator estimate = nullptr;
    switch (option) {
        case 1:
            estimate = uniformmassremovalnodalconc;
            break;
        case 2:
            estimate = uniformmassremovalavgelemconc;
            break;
        case 3:
            estimate = uniformmassremovalcentroidconc;
            break;
        default:
            input_error("Uniform mass removal by depth invalid approximation option.");
    }
    // Whatever sheet the node lies in, the elements of the top layer above its column are used.
    const int m = vd::nn / vd::nz;
    // Reduces the node to its column within one sheet: with nn 300 and nz 3 a sheet has 100 nodes,
    // and node 250 gives column 50. The estimators still receive n itself.
    const int c = (n - 1) % m + 1;
    dissolved = 0.0;
    sorbed = 0.0;
    for (int p = vd::nodetoelem2dindptr(c); p < vd::nodetoelem2dindptr(c + 1); ++p) {
        // There are nz - 1 element layers, so the top one starts after (nz - 2) * ne2d elements:
        // with nz 3 and ne2d 180 it holds 181 to 360.
        const int e = (vd::nz - 2) * vd::ne2d + vd::nodetoelem2dindices(p);
        double phi = 0.0, theta = 0.0, R = 0.0;
        uniformmassremovalelemparams(isp, e, phi, theta, R);
        const double vc = estimate(isp, n, e, d);
        // The clamp keeps a negative concentration from turning removal into a source. With vc 2,
        // phi 1 and theta 0.3 this takes off 0.6, and a retardation of 3 makes the linear sorbed
        // part 2 * 0.6 = 1.2.
        dissolved -= std::max(vc * phi * theta, 0.0);
        // The layer's sorbed mass as the balance books it: under a nonlinear isotherm its value
        // S(c), not the slope times c that the retardation holds.
        double s = (R - 1.0) * vc * phi * theta;
        if (nonlinearsorption(isp)) {
            const double v = uniformmassremovalvolume(e, d);
            // Dividing vc by the volume recovers the estimated concentration, which the isotherm
            // needs by itself; the guard covers element shapes with zero volume.
            s = v > 0.0 ? uniformmassremovalsorbedmass(isp, e, v, vc / v) * phi : 0.0;
        }
        sorbed -= std::max(s, 0.0);
    }
    // Up to here the sums are masses over all elements around the column; dividing by the step
    // length turns them into rates.
    dissolved /= vd::delta;
    sorbed /= vd::delta;
}

// Each top node gets an equal share of the layer, a third for prisms and a quarter for bricks: an
// area of 12 and a depth of 0.1 give a prism node 0.4. The depth is not limited to the element's
// height, and other node counts give 0.
double uniformmassremovalvolume(int e, double d) {
    if (vd::nln == 6) {
        double area = 0.0, height = 0.0;
        elemdimpr(e, area, height);
        return area * d / 3.0;
    }
    if (vd::nln == 8) {
        double dx = 0.0, dy = 0.0, dz = 0.0;
        elemdim_kept(e, dx, dy, dz);
        return dx * dy * d / 4.0;
    }
    return 0.0;
}

double uniformmassremovalnodalconc(int isp, int n, int e, double d) {
    return uniformmassremovalvolume(e, d) * vd::cold((isp - 1) * vd::nunk + n);
}

double uniformmassremovalavgelemconc(int isp, int /*n*/, int e, double d) {
    const int base = (isp - 1) * vd::nunk;
    double sum = 0.0;
    // The mean takes in all nodes of the element, bottom as well as top, and does not depend on
    // which node is asked for.
    for (int j = 1; j <= vd::nln; ++j) sum += vd::cold(base + vd::in(j, e));
    return uniformmassremovalvolume(e, d) * sum / vd::nln;
}

double uniformmassremovalcentroidconc(int isp, int n, int e, double d) {
    if (!cold_species.allocated() || cold_species_isp != isp) load_cold_species(isp);
    const int nln = vd::nln, half = nln / 2;
    int p = 0;
    for (int j = 1; j <= nln; ++j)
        if (vd::in(j, e) == n) {
            p = j;
            break;
        }
    // A node that is not among the element's top nodes has no removal layer here.
    if (p <= half) return 0.0;
    // Neighbours are taken around the top face, whose local numbers run from half + 1 to nln and
    // wrap at both ends. In a prism, node 6 has neighbours 4 and 5, and node 4 has 5 and 6.
    const int pp = p + 1 > nln ? half + 1 : p + 1;
    const int pm = p - 1 <= half ? nln : p - 1;
    std::array<double, 3> P0{}, Pp{}, Pm{}, T{};
    elementsearchmod::elementcoords3d(e, p, P0[0], P0[1], P0[2]);
    elementsearchmod::elementcoords3d(e, pp, Pp[0], Pp[1], Pp[2]);
    elementsearchmod::elementcoords3d(e, pm, Pm[0], Pm[1], Pm[2]);
    elementsearchmod::elementcentroidtop(e, T[0], T[1], T[2]);
    // The search settings are shared, so they are saved and put back after the interpolation. An
    // early return added in between would leave them changed for other users.
    const bool nearest = elementsearchmod::usenearest, verbose = elementsearchmod::verbosewarn;
    elementsearchmod::usenearest = true;
    elementsearchmod::verbosewarn = false;
    double csum = 0.0;
    for (const auto* Q : {&Pp, &Pm}) {
        std::array<double, 3> q{};
        // The point is the centroid of the triangle formed by the node, the middle of the edge to
        // the neighbour and the face centre. For x values 0, 6 and 2 of node, neighbour and centre
        // it is (0 + 3 + 2) / 3 = 1.67. It is then lowered to half the removal depth.
        for (int i = 0; i < 3; ++i) q[i] = (P0[i] + (P0[i] + (*Q)[i]) / 2.0 + T[i]) / 3.0;
        q[2] -= d / 2.0;
        csum += elementsearchmod::interpelement3dindex(e, q[0], q[1], q[2], cold_species);
    }
    elementsearchmod::usenearest = nearest;
    elementsearchmod::verbosewarn = verbose;
    // On a triangular or rectangular face the two triangles have equal areas, so the plain mean of
    // their values represents the node's share.
    return uniformmassremovalvolume(e, d) * csum / 2.0;
}

void bc2_flowbcformat() {}

}  // namespace tnw
