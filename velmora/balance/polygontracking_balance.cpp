// The balance of the tracked areas for one converged step: the porous-medium, overland and channel
// terms from the elements under the areas, the exchange of the surface sheet, the boundary fluxes
// reported by the boundary flux pass, and the precipitation and evapotranspiration of the areas'
// surface faces.
#include <algorithm>
#include <array>

#include "tnwcommon/error/error.h"
#include "velmora/balance/balance_elements.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/bc/interception.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/assembly_element_1d.h"
#include "velmora/flow/channel_sections.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw::polygontrackingmod {

namespace {

namespace vd = vr_data;
using balanceelements::ElementBalance;
using balanceelements::flow;

// Folds a node of any sheet onto its position in the first one. With nn2d = 100, node 250 gives 50
// and node 100 gives 100; without the shift by one, node 100 would give 0.
int node2d(int n) {
    return (n - 1) % nn2d + 1;
}

// Adds q to the inflow accumulator when it is >= 0, else to the outflow one.
void split(double q, double& pos, double& neg) {
    // Outflow accumulators therefore hold values that are zero or negative, and the net flow is
    // the sum of both.
    if (q >= 0.0)
        pos += q;
    else
        neg += q;
}

// Membership of the element's local nodes in area a.
std::array<bool, 8> members(const ElementBalance& b, int a) {
    // The result counts from 0 while local nodes count from 1. Positions beyond b.n stay false.
    std::array<bool, 8> in{};
    for (int j = 1; j <= b.n; ++j) in[j - 1] = nodeisactive(a, node2d(b.node(j)));
    return in;
}

}  // namespace

// Books by sheet of nodes, not by layer of elements: each element of layer L gives its lower nodes
// to row L and its upper nodes to row L + 1. Every flow is split by sign per node pair before it
// is summed, so opposite flows at different places both show up instead of cancelling.
void polygontracking3d() {
    const int ne2d = vd::ne2d;
    if (vd::nz <= 1) return;
    ElementBalance b;
    for (int g = 1; g <= ne2d; ++g) {
        if (!activeelem(g)) continue;
        // Reduces the surface element to its position within a layer, from which the column is
        // climbed. With ne2d = 50, surface element 230 gives c = 30, and layer 3 of that column is
        // element 130.
        const int c = (surfaceelement3d(g) - 1) % ne2d + 1;
        for (int L = 1; L <= vd::nz - 1; ++L) {
            if (!balanceelements::pm_element(c + (L - 1) * ne2d, b)) continue;
            const int half = b.n / 2;
            for (int a = 1; a <= npoly; ++a) {
                const auto in = members(b, a);
                for (int j = 1; j <= b.n; ++j) {
                    if (!in[j - 1]) continue;
                    const bool lower = j <= half;
                    const int s = lower ? L : L + 1;
                    storage(s, a) += b.storage(j);
                    watervol(s, a) += b.volume(j);
                    for (int o = 1; o <= b.n; ++o) {
                        if (o == j) continue;
                        const double q = flow(b, j, o);
                        // A partner outside the area makes the flow lateral, whichever sheet the
                        // partner lies in.
                        if (!in[o - 1]) {
                            split(q, hfluxpos(s, a), hfluxneg(s, a));
                        } else if (lower && o > half) {
                            split(q, vfluxdownpos(L, a), vfluxupneg(L, a));
                        } else if (!lower && o <= half) {
                            split(q, vfluxuppos(L + 1, a), vfluxdownneg(L + 1, a));
                        }
                    }
                }
            }
        }
    }
    // Residual of every sheet, cut-off-wall duplicates included.
    for (int a = 1; a <= npoly; ++a) {
        for (int m = 1; m <= nn2d; ++m) {
            if (!nodeisactive(a, m)) continue;
            for (int s = 1; s <= vd::nz; ++s) {
                const int n = m + (s - 1) * nn2d;
                residual(s, a) += vd::gb(n);
                if (!vd::ispmwallnode(n)) continue;
                // The count starts at 2 because the node's own unknown was added just above;
                // starting at 1 could count it twice.
                for (int k = 2; k <= vd::wallelemidmaxpm; ++k) {
                    const int w = vd::getpmwallunknown(n, k);
                    // Only positive numbers are valid unknowns; a wall id without a duplicate at
                    // this node is passed over.
                    if (w > 0) residual(s, a) += vd::gb(w);
                }
            }
        }
    }
}

// Gives one saturation for the whole element, by a rule that depends on the zone's type. A type
// without a rule here returns 0. The element is passed along with each node so that heads beside a
// wall come from its own side.
double elemsatpm(int e) {
    const int z = vd::iprop(e);
    const int n = vd::nln;
    double p[8] = {};
    for (int j = 1; j <= n; ++j) p[j - 1] = vd::hnew(vd::getpmunknown(vd::in(j, e), e));
    switch (vd::mprops_unsat_type(z)) {
        case unsat::pseudo_soil: {
            double zmax = vd::elev(vd::in(1, e)), zmin = zmax, mean = 0.0;
            for (int j = 1; j <= n; ++j) {
                zmax = std::max(zmax, vd::elev(vd::in(j, e)));
                zmin = std::min(zmin, vd::elev(vd::in(j, e)));
                mean += p[j - 1];
            }
            // Treats the element as holding a water table at its middle elevation plus the mean
            // pressure head. With elevations from 0 to 2 and a mean head of -0.5 the level is 0.5,
            // and the saturation is 0.5 / 2 = 0.25.
            const double level = (zmax + zmin) * 0.5 + mean / n;
            // This test and the next also cover an element of no thickness: when zmax equals zmin
            // one of them returns, so the division below never sees zero.
            if (level >= zmax) return 1.0;
            if (zmin >= level) return vd::pseudo_soil_min_sat;
            return (level - zmin) / (zmax - zmin);
        }
        case unsat::tables:
        case unsat::functions: {
            // The zone's table or functions, as the constitutive relations give them.
            double s = 0.0;
            // Saturations are averaged rather than the heads, since the relation is not linear and
            // the saturation at the mean head would differ.
            for (int j = 0; j < n; ++j) s += sw_from_pw(z, p[j]);
            return s / n;
        }
        default:
            return 0.0;
    }
}

// Builds a volume-weighted mean for each sheet and area. avgsat first collects saturation times
// volume and becomes a mean only in the last loop, so a second call without clearing both arrays
// would mix means with sums.
void polygontrackingsaturation() {
    const int ne2d = vd::ne2d;
    if (vd::nz > 1) {
        const int n = vd::nln;
        for (int g = 1; g <= ne2d; ++g) {
            if (!activeelem(g)) continue;
            const int c = (surfaceelement3d(g) - 1) % ne2d + 1;
            for (int L = 1; L <= vd::nz - 1; ++L) {
                const int e = c + (L - 1) * ne2d;
                // Every node carries an equal share of the element's volume.
                const double v = vd::elemental_3d_volume(e) / n;
                const double sat = elemsatpm(e);
                for (int a = 1; a <= npoly; ++a) {
                    for (int j = 1; j <= n; ++j) {
                        if (!nodeisactive(a, node2d(vd::in(j, e)))) continue;
                        const int s = j > n / 2 ? L + 1 : L;
                        nodevol(s, a) += v;
                        avgsat(s, a) += sat * v;
                    }
                }
            }
        }
    }
    // Dividing has to wait until all elements are in. Volumes 2 and 6 with saturations 0.5 and 1.0
    // give (1 + 6) / 8 = 0.875. Rows without volume are not divided.
    for (int a = 1; a <= npoly; ++a)
        for (int s = 1; s <= vd::nz; ++s)
            if (nodevol(s, a) > 0.0) avgsat(s, a) /= nodevol(s, a);
}

// The surface counterpart of the sheet balance, booked in the single row kolf. Flows between two
// nodes of the same area are internal and are not booked.
void polygontracking2d() {
    ElementBalance b;
    for (int g = 1; g <= vd::ne2d; ++g) {
        if (!activeelem(g)) continue;
        if (!balanceelements::olf_element(g, true, b)) continue;
        for (int a = 1; a <= npoly; ++a) {
            const auto in = members(b, a);
            double xpos = 0.0, xneg = 0.0;
            for (int k = 1; k <= b.n; ++k) {
                if (!in[k - 1]) continue;
                storage(kolf, a) += b.storage(k);
                watervol(kolf, a) += b.volume(k);
                // Positive exchange is a gain of the surface. It is collected locally first
                // because it is booked only when the porous medium takes part.
                split(b.exchange(k), xpos, xneg);
                for (int o = 1; o <= b.n; ++o)
                    if (o != k && !in[o - 1]) split(flow(b, k, o), hfluxpos(kolf, a), hfluxneg(kolf, a));
            }
            if (!vd::impmat) {
                excholfpmpos(a) += xpos;
                excholfpmneg(a) += xneg;
            }
        }
    }
    for (int a = 1; a <= npoly; ++a) {
        for (int m = 1; m <= nn2d; ++m) {
            if (!nodeisactive(a, m)) continue;
            const int n = m + (vd::nz - 1) * nn2d;
            // With a shared unknown the surface residual is that of the top sheet's node.
            // Otherwise the surface has its own unknown, with further duplicates at wall nodes.
            if (vd::olf_scheme == 0) {
                residual(kolf, a) += vd::gb(n);
                continue;
            }
            const int u = vd::link_pm2olf(n);
            residual(kolf, a) += vd::gb(u);
            if (vd::olf_wall && vd::is_wallnode(u) != 0 && vd::wallelemidmax > 1) {
                for (int k = 2; k <= vd::wallelemidmax; ++k) {
                    const int w = vd::link_olf2wall(u, k);
                    if (w > 0) residual(kolf, a) += vd::gb(w);
                }
            }
        }
    }
}

// Assembles each channel element again to obtain its storage, exchange and flow terms, then books
// them in row kchan for the areas that hold its end nodes. Unlike the element balances above,
// local nodes count from 0 here.
void polygontracking1d() {
    const bool couple = vd::chancplscheme == 1;
    const bool couple_pm = couple && !vd::impmat;
    const bool couple_olf = couple && vd::overland_flow;
    int nodes[8], unk[8], pmu[2], olfu[2];
    double h[8], ho[8], am[8][8], rhs[8], d[8], pmh[2], gpm[8], qpm[8], jpm[8][2], olfh[2], golf[8], qolf[8],
        jolf[8][2], g[8], hh[8];
    for (int v = 1; v <= vd::channe; ++v) {
        if (!activeelemchan(v)) continue;
        double len = 0.0;
        // These arrays are declared outside the loop and would otherwise still hold the exchange
        // of the previous channel element.
        std::fill(std::begin(golf), std::end(golf), 0.0);
        std::fill(std::begin(qpm), std::end(qpm), 0.0);
        std::fill(std::begin(qolf), std::end(qolf), 0.0);
        assembly_element_1d(v, nodes, unk, h, ho, am, rhs, d, couple_pm, pmu, pmh, gpm, qpm, jpm, couple_olf,
                            olfu, olfh, golf, qolf, jolf, len, g, hh);
        for (int a = 1; a <= npoly; ++a) {
            const bool in[2] = {nodeisactive(a, node2d(nodes[0])), nodeisactive(a, node2d(nodes[1]))};
            for (int i = 0; i < 2; ++i) {
                if (!in[i]) continue;
                if (couple_pm) split(qpm[i], exchchanpmpos(a), exchchanpmneg(a));
                if (couple_olf) split(qolf[i], exchchanolfpos(a), exchchanolfneg(a));
                storage(kchan, a) += g[i];
                // Each end node stands for half the element's length: with a length of 10 and a
                // flow area of 2, it adds 10.
                watervol(kchan, a) += 0.5 * len * chanflowarea(v, h[i]);
                const int o = 1 - i;
                // The flow is counted as seen from node i. With a negative off-diagonal entry, say
                // -2, and values of 5 at o and 3 at i, the result is -(5 - 3) * -2 = 4, an inflow.
                if (!in[o]) split(-(hh[o] - hh[i]) * am[i][o], hfluxpos(kchan, a), hfluxneg(kchan, a));
            }
        }
    }
    for (int a = 1; a <= npoly; ++a) {
        for (int j = 1; j <= vd::channn; ++j) {
            const int n = vd::chanpmlink(j);
            if (!nodeisactive(a, node2d(n))) continue;
            // Coupled channels have unknowns of their own, reached through pmchanlink; otherwise
            // the node number itself is the index.
            residual(kchan, a) += vd::gb(couple ? vd::pmchanlink(n) : n);
        }
    }
}

// Closes the vertical flows of the top sheet, which has no element above it and so gets no such
// terms from polygontracking3d. It reads the exchange sums, so the surface and channel balances
// must have run first.
void applyexchangefluxtopmtopsheet() {
    if (vd::impmat) return;
    const int nz = vd::nz;
    for (int a = 1; a <= npoly; ++a) {
        // The sign flips because a loss of the surface is a gain of the sheet below. Exchange sums
        // of -3 and 2 become a downward inflow of 3 and an upward outflow of -2. These two lines
        // assign, so the channel terms have to follow them.
        vfluxdownpos(nz, a) = -excholfpmneg(a);
        vfluxupneg(nz, a) = -excholfpmpos(a);
        if (vd::channelsexist) {
            vfluxdownpos(nz, a) -= exchchanpmneg(a);
            vfluxupneg(nz, a) -= exchchanpmpos(a);
        }
    }
}

// Takes one nodal boundary flux, positive into the model, and adds it to the areas that hold the
// node. Domains without a row here are ignored. The driver clears the balance at its end, so the
// fluxes of a step must arrive before it runs.
void polygontrackingbc(int domain, int node, double flux) {
    if (flux == 0.0) return;
    int row = 0;
    switch (domain) {
        case 1:
            // Integer division gives the sheet: with nn2d = 100, node 250 gives 249 / 100 + 1 = 3.
            row = (node - 1) / nn2d + 1;
            break;
        case 4:
            row = kolf;
            break;
        case 5:
            row = kchan;
            break;
        default:
            return;
    }
    const int m = node2d(node);
    for (int a = 1; a <= npoly; ++a) {
        if (!nodeisactive(a, m)) continue;
        if (flux > 0.0)
            qbcin(row, a) += flux;
        else
            qbcout(row, a) += flux;
    }
}

// Books the rain of one condition directly from its faces, node by node. A node that belongs to
// several areas counts in full in each of them.
void polygontrackingprecip(int ibc, int panel) {
    const auto& list = bc_data::bc_facelist(ibc);
    const int domain = bc_data::bc_domain(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const int e = list.element(f);
        if (!activeelem(surfaceelementof(e)) || vd::inactive(e) != 0) continue;
        int count = 0;
        std::array<int, 4> nodes{};
        std::array<float, 4> w{};
        double x = 0, y = 0, z = 0, area = 0, parea = 0;
        faces::getfaceinfo(e, list.face(f), count, nodes, x, y, z, area, parea, w);
        double r = 0.0;
        getbcpointvalue(ibc, panel, f, x, y, z, r);
        // Rain falls on the face's horizontal projection at the rate the condition applies there:
        // under interception its share of what passes the canopy.
        r = applied_face_rate(e, list.face(f), r, true);
        for (int k = 0; k < count; ++k) {
            // Starting at 0 makes a node for which no unknown is set fail the test below.
            int u = 0;
            pm_node_to_nunk(domain, nodes[k], u);
            if (u < 1) continue;
            // Nodes where a seepage condition is currently active take no rain, so none is booked
            // for them.
            if (vd::existbc_seepage && vd::seepage_nodeactive(u)) continue;
            if (vd::existbc_seepagenode && vd::seepagenode_nodeactive(u)) continue;
            // The node's share of the face's rain: a weight of 0.25, a projected area of 4 and a
            // rate of 0.01 give 0.01.
            const double q = w[k] * parea * r;
            if (vd::ic(u) != 0 || q <= 0.0) continue;
            const int m = node2d(nodes[k]);
            for (int a = 1; a <= npoly; ++a)
                if (nodeisactive(a, m)) precip(a) += q;
        }
    }
}

// Repeats the evapotranspiration calculation face by face to split it by area and sheet. The
// potential rate, less canopy evaporation, is the demand; open water, roots and soil draw on it in
// that order, and each stage is skipped once nothing remains. The coefficients for the current
// time must be computed before the first face.
void polygontrackinget(int ibc, int panel) {
    const int nzet = vd::nzones_etprop;
    rt::Array<double> mcc, bcc;
    check_alloc(mcc.allocate(nzet) | bcc.allocate(nzet), "Polygon tracking ET work arrays");
    compute_mcc_et_time(nzet, mcc);
    compute_bcc_et_time(nzet, bcc);
    compute_rootdepth_et_time();

    const auto& list = bc_data::bc_facelist(ibc);
    const int nln = vd::nln;
    const int half = nln / 2;
    const int nz = vd::nz;
    for (int f = 1; f <= list.size; ++f) {
        const int e = list.element(f);
        const int surf = surfaceelementof(e);
        if (!activeelem(surf)) continue;
        int count = 0;
        std::array<int, 4> nodes{};
        std::array<float, 4> w{};
        double x = 0, y = 0, z = 0, area = 0, parea = 0;
        faces::getfaceinfo(e, list.face(f), count, nodes, x, y, z, area, parea, w);
        double pet = 0.0;
        getbcpointvalue(ibc, panel, f, x, y, z, pet);
        // A negative potential rate would otherwise turn into a gain of water.
        pet = std::max(pet, 0.0);
        const double lai = getlaivalue(e);
        const int zone = vd::ipm_et_id_elem(e);
        const double c1 = mcc(zone), c2 = bcc(zone);

        // Node shares at positions k and K + k; the element routines read the upper positions.
        Vec8 aw, avail;
        int m[4] = {};
        for (int k = 1; k <= count; ++k) {
            aw(k) = aw(count + k) = w[k - 1] * area;
            m[k - 1] = node2d(nodes[k - 1]);
            // Losses are booked as negative numbers. The full potential rate goes in here, before
            // canopy evaporation is taken off and before a face can be skipped.
            for (int a = 1; a <= npoly; ++a)
                if (nodeisactive(a, m[k - 1])) pettot(a) -= aw(k) * pet;
        }
        // Whatever the canopy has evaporated no longer counts as demand: rates of 5 and 2 on an
        // area of 10 leave 30.
        const double left = (pet - vd::ecan_et(e)) * area;
        if (left <= 0.0) continue;
        for (int k = 1; k <= count; ++k) avail(count + k) = w[k - 1] * left;
        // Evaluated afresh after each stage, because avail is handed to the element routines as
        // the demand still open.
        auto remaining = [&] {
            double s = 0.0;
            for (int k = 1; k <= count; ++k) s += avail(count + k);
            return s;
        };
        auto book = [&](int row, const Vec8& rate) {
            for (int k = 1; k <= count; ++k)
                for (int a = 1; a <= npoly; ++a)
                    if (nodeisactive(a, m[k - 1])) aetval(row, a) -= rate(count + k);
        };

        // Declared outside the surface block because soil evaporation further down takes it as
        // well.
        Vec8 krel;
        if (vd::overland_flow) {
            Vec8 depth, depthp, es, esp;
            for (int k = 1; k <= count; ++k) {
                const int u = vd::olf_scheme != 0 ? vd::link_pm2olf(nodes[k - 1]) : nodes[k - 1];
                depth(count + k) = comp_min_depth(vd::hnew(u));
                // The element routines also take a state shifted by epsilon. The results for that
                // state are not used in the balance; only the unshifted rates are booked.
                depthp(count + k) = depth(count + k) + vd::epsilon;
            }
            compute_evaporation_olf(e, surf, count, aw, depth, depthp, pet, avail, es, esp, lai, c1, c2,
                                    krel);
            book(kolf, es);
            if (remaining() <= 0.0) continue;
        }

        // Saturations of the upper nodes of layer element eu.
        const bool dual = bc_data::bc_domain(ibc) == 3;
        auto saturations = [&](int eu, Vec8& sw, Vec8& swp) {
            const int zu = vd::iprop(eu);
            for (int j = half + 1; j <= nln; ++j) {
                int n = vd::in(j, eu);
                // For a condition on the dual domain the pressures come from that domain's own
                // unknowns.
                if (dual) n = vd::link_pm2d(n);
                const double p = vd::hnew(n);
                sw(j) = sw_from_pw(zu, p);
                swp(j) = sw_from_pw(zu, p + vd::epsilon);
            }
        };
        double ttot = 0.0;
        bool done = false;
        // Walks down from the surface element, where each step of ne2d is one layer. Only upper
        // nodes are booked, so with nz = 5 the rows run from 5 down to 2 and sheet 1 gets nothing.
        for (int u = 0; u <= nz - 2 && !done; ++u) {
            const int eu = e - u * vd::ne2d;
            // Ends the descent at the first layer without a root share; deeper layers are not
            // looked at.
            if (vd::rdf_et_el(eu) <= 0.0) break;
            Vec8 sw, swp, t, tp;
            saturations(eu, sw, swp);
            compute_transpiration(eu, nln, aw, vd::por(vd::iprop(eu)), sw, swp, pet, t, tp, avail, lai, c1,
                                  c2);
            // The transpiration of all layers is summed because the soil evaporation below needs
            // the total, so this loop must finish first.
            for (int k = 1; k <= count; ++k) ttot += t(count + k);
            book(nz - u, t);
            done = remaining() <= 0.0;
        }
        if (done) continue;
        // Soil evaporation starts again from the top layer with what the roots have left, and ends
        // where the depth share or the demand runs out.
        for (int u = 0; u <= nz - 2; ++u) {
            const int eu = e - u * vd::ne2d;
            if (vd::edf_et_el(eu) <= 0.0) break;
            Vec8 sw, swp, ev, evp;
            saturations(eu, sw, swp);
            compute_evaporation(eu, nln, aw, vd::por(vd::iprop(eu)), sw, swp, pet, ev, evp, avail, lai, ttot,
                                c1, c2, krel);
            book(nz - u, ev);
            if (remaining() <= 0.0) break;
        }
    }
}

// Handles only rain and potential evapotranspiration conditions. One without a panel at the
// current time, or flagged to be skipped, adds nothing. getbcdata has to come before the face
// loops, which read the values of that panel.
void polygontrackingetandprecip() {
    for (int c = 1; c <= bc_data::nbc; ++c) {
        const int type = bc_data::bc_type(c);
        if (type != bct::rain && type != bct::potentialet) continue;
        const int panel = getbctimepanel(c, vd::sim_time);
        if (panel == 0) continue;
        bool skip = false;
        getbcdata(c, panel, skip);
        if (skip) continue;
        if (type == bct::rain)
            polygontrackingprecip(c, panel);
        else
            polygontrackinget(c, panel);
    }
}

// Runs the whole balance of one step. Each processing flag is set before the pass it belongs to,
// since shared routines can depend on it, as compute_fluxo does on processing_2d.
void polygontrackingdriver() {
    if (!dopolygontracking) return;
    if (!vd::impmat) {
        vd::processing_3d = 1;
        polygontracking3d();
        polygontrackingsaturation();
    }
    if (vd::overland_flow) {
        vd::processing_2d = 4;
        polygontracking2d();
    }
    if (vd::channelsexist) {
        vd::processing_1d = 5;
        polygontracking1d();
    }
    // Must stay after the surface and channel passes, whose exchange sums it turns into the top
    // sheet's vertical flows.
    applyexchangefluxtopmtopsheet();
    polygontrackingetandprecip();
    // Writing comes before clearing; the accumulators then start the next step empty, which all
    // the additions above rely on.
    writepolygontracking();
    zeropolygontracking();
}

}  // namespace tnw::polygontrackingmod
