// Second- and third-type transport boundary terms, fracture-edge inflow, boundary links and the
// advective terms of the flow boundary conditions, for the full pass and the limiter rounds.
#include "velmora/transport/transport_bc_terms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velmora/bc/bc_transport_mass.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Held inflow node of a solute under the connect-flow option.
constexpr double kHeld = 1.0e30;

// One implicit term a on row n at column m: into the matrix in the full pass, or as its share of
// the residual with the current concentration in a limiter round.
void implicit_term(int n, int idx, double a, double cm) {
    if (vd::assemble_advection_only)
        vd::gb(n) -= a * cm;
    else
        vd::r(idx) += a;
}

// An explicit term t at node n, kept in gb2 for the residual of the limiter rounds.
void explicit_term(int n, double t) {
    if (vd::assemble_advection_only) return;
    vd::gb(n) += t;
    vd::gb2(n) += t;
}

// A face node mapped into the zone's domain; 0 when it has no partner there (skipped).
int zone_node(int node, int zonecase) {
    if (zonecase == 3) return vd::link_pm2d(node);
    if (zonecase == 4) return vd::link_pm2olf(node);
    return node;
}

double volume_fraction(int e, int zonecase) {
    if (!vd::dual_continuum) return 1.0;
    if (zonecase == 1) return vd::getvolumefractionpm(e);
    if (zonecase == 3) return vd::getvolumefractiondual(e);
    return 1.0;
}

struct FaceInfo {
    int m = 0;
    std::array<int, 4> nodes{};
    double area = 0.0;
    std::array<float, 4> w{};
};

FaceInfo face_info(int e, int f) {
    FaceInfo fi;
    double xc = 0.0, yc = 0.0, zc = 0.0, parea = 0.0;
    faces::getfaceinfo(e, f, fi.m, fi.nodes, xc, yc, zc, fi.area, parea, fi.w);
    return fi;
}

void flushing_zone(int isp, int z, int& count) {
    const int base = (isp - 1) * vd::nunk;
    const int zc = vd::nbc3_case(z);
    for (int i = 1; i <= vd::nbc3(z); ++i) {
        const int k = ++count;
        const int e = vd::iel_bc3(k);
        const FaceInfo fi = face_info(e, vd::iface_bc3(k));
        const double v = std::abs(vd::current_bc3_conc(z, isp)) * fi.area * volume_fraction(e, zc);
        for (int j = 0; j < fi.m; ++j) {
            const int n = zc == 3 ? vd::link_pm2d(fi.nodes[j]) : fi.nodes[j];
            if (n <= 0 || vd::nodtyp_t(n) == 1) continue;
            const double a = fi.w[j] * v;
            const double c = vd::cnew(base + n);
            vd::cflbc3m(isp) -= c * a;
            vd::transbcflux(n, isp) -= c * a;
            implicit_term(n, vd::iadpiv(n), a, c);
        }
    }
}

void overland_zone(int isp, int z, double cval, int& count) {
    const int base = (isp - 1) * vd::nunk;
    for (int i = 1; i <= vd::nbc3(z); ++i) {
        const int k = ++count;
        const FaceInfo fi = face_info(vd::iel_bc3(k), vd::iface_bc3(k));
        for (int j = 0; j < fi.m; ++j) {
            const int n = vd::link_pm2olf(fi.nodes[j]);
            if (n <= 0 || vd::nodtyp_t(n) == 1) continue;
            double q = 0.0;
            if (vd::giveflux(z)) {
                q = fi.w[j] * std::abs(vd::fnormbc3(z)) * fi.area;
            } else {
                // A node shared by several faces of the zone takes its total inflow once.
                if (vd::bc3_node_visited(n) == z) continue;
                vd::bc3_node_visited(n) = z;
                q = vd::bc3_total_inflow(n);
                if (q <= 0.0) continue;
            }
            const double t = cval * q;
            explicit_term(n, t);
            if (!vd::cvolume) implicit_term(n, vd::iadpiv(n), q, vd::cnew(base + n));
            vd::transbcflux(n, isp) += t;
            vd::cflbc3(isp) += t;
        }
    }
}

// Per unknown, the water entering through the active flow conditions (a node that several
// held-head records list counted once, as each of them carries its whole reaction).
std::vector<double> condition_inflow;

void gather_condition_inflow() {
    condition_inflow.assign(static_cast<std::size_t>(std::max(vd::nunk, 0)) + 1, 0.0);
    std::vector<char> held(condition_inflow.size(), 0);
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_equation(b) != 1 || getbctimepanel(b, vd::sim_time) == 0) continue;
        const int type = bc_data::bc_type(b);
        const bool holds = bc_data::heldhead(type);
        const bc_data::bcflowdata& flow = bc_data::bc_flow(b);
        for (int k = 1; k <= flow.size(); ++k) {
            const int v = flow.node(k);
            if (v <= 0 || v > vd::nunk) continue;
            if (holds) {
                if (held[static_cast<std::size_t>(v)]) continue;
                held[static_cast<std::size_t>(v)] = 1;
            }
            const double q = vd::sign_velo <= 0 ? -flow.outflow(k) : flow.inflow(k);
            if (q > 0.0) condition_inflow[static_cast<std::size_t>(v)] += q;
        }
    }
}

// The inflow speed through face f of element e of a porous-medium or dual zone z: the zone's given
// flux, or the element's velocity into the face (0 on an outflow face).
double face_inflow_speed(int z, int e, int f, int zc) {
    if (vd::giveflux(z)) return std::abs(vd::fnormbc3(z));
    std::array<double, 3> nh{};
    outunitnormaltoface(e, f, nh);
    const double vx = zc == 3 ? vd::vxd(e) : vd::vx(e);
    const double vy = zc == 3 ? vd::vyd(e) : vd::vy(e);
    const double vz = zc == 3 ? vd::vzd(e) : vd::vz(e);
    const double s = vd::sign_velo * (vx * nh[0] + vy * nh[1] + vz * nh[2]);
    return s <= 0.0 ? -s : 0.0;
}

// Walks the faces of porous-medium or dual zone z (its records counted on from count) and calls
// visit(fi, h, L, area, qn) for each face node h whose unknown L takes the zone's terms: fi the
// face, area its area in the zone's continuum, qn its inflow speed.
template <class Visit>
void each_zone_face_node(int z, int& count, Visit&& visit) {
    const int zc = vd::nbc3_case(z);
    for (int i = 1; i <= vd::nbc3(z); ++i) {
        const int k = ++count;
        const int e = vd::iel_bc3(k), f = vd::iface_bc3(k);
        const FaceInfo fi = face_info(e, f);
        const double area = fi.area * volume_fraction(e, zc);
        const double qn = face_inflow_speed(z, e, f, zc);
        for (int h = 0; h < fi.m; ++h) {
            const int L = zone_node(fi.nodes[h], zc);
            if (L <= 0 || vd::nodtyp_t(L) == 1) continue;
            visit(fi, h, L, area, qn);
        }
    }
}

// Control volumes: the rows take the flow solution's nodal fluxes, and where the flow turns the
// faces' element velocities carry other water than those. The water that the flow conditions pass
// into a node on faces of zones (without a given flux) is the zones' water: it enters once, at
// their concentrations, split among the node's zone faces by their element inflows (by their areas
// where none of them shows inflow). Per unknown, those faces' element inflow and area.
std::vector<double> cv_face_inflow, cv_face_area;

void gather_cv_faces() {
    const std::size_t size = static_cast<std::size_t>(std::max(vd::nunk, 0)) + 1;
    cv_face_inflow.assign(size, 0.0);
    cv_face_area.assign(size, 0.0);
    int count = 0;
    for (int z = 1; z <= vd::nbc3_zones; ++z) {
        const int zc = vd::nbc3_case(z);
        if (!vd::zone_bc3_active(z) || vd::flushing(z) || vd::giveflux(z) || zc == 4) {
            count += vd::nbc3(z);
            continue;
        }
        each_zone_face_node(z, count, [](const FaceInfo& fi, int h, int L, double area, double qn) {
            cv_face_inflow[static_cast<std::size_t>(L)] += fi.w[h] * qn * area;
            cv_face_area[static_cast<std::size_t>(L)] += fi.w[h] * area;
        });
    }
}

// A face's share of the conditions' inflow at node L, its element inflow being inflow over the
// face area share a.
double cv_face_share(int L, double inflow, double a) {
    const std::size_t l = static_cast<std::size_t>(L);
    const double q = condition_inflow[l];
    if (!(q > 0.0)) return 0.0;
    if (cv_face_inflow[l] > 0.0) return q * (inflow / cv_face_inflow[l]);
    return cv_face_area[l] > 0.0 ? q * (a / cv_face_area[l]) : 0.0;
}

// Finite elements: per unknown, the area of active zone faces at the node and the mean of their
// concentrations over it, for the inflow of the flow conditions there beyond the faces' own.
void record_face_conc(int L, double a, double cval) {
    auto& area = bc_data::bc3_face_area;
    auto& conc = bc_data::bc3_face_conc;
    const double total = area(L) + a;
    if (!(total > 0.0)) return;
    conc(L) = (conc(L) * area(L) + cval * a) / total;
    area(L) = total;
}

void subsurface_zone(int isp, int z, double cval, int& count) {
    const int base = (isp - 1) * vd::nunk;
    const int zc = vd::nbc3_case(z);
    const double fc = vd::cvolume ? 0.0 : 1.0;
    const bool temperature = vd::is_temperature(isp);
    each_zone_face_node(z, count, [&](const FaceInfo& fi, int h, int L, double area, double qn) {
        double bN = fi.w[h] * qn * area;
        if (vd::cvolume && !vd::giveflux(z)) bN = cv_face_share(L, bN, fi.w[h] * area);
        const double bO = fc * bN;
        bc_data::bc3_face_inflow(L) += bN;
        if (!vd::cvolume) record_face_conc(L, fi.w[h] * area, cval);
        for (int kk = 0; kk < fi.m; ++kk) {
            const int M = zone_node(fi.nodes[kk], zc);
            if (M <= 0) continue;
            const int idx = precondmod::getmatrixindex(L, M);
            if (idx == 0) continue;
            // The face term takes back the element advection's inflow through the face, which
            // is time-weighted: weighted alike, so that the face passes exactly qn c_in.
            const double a = vd::ec(h + 1, kk + 1) * bO;
            implicit_term(L, idx, vd::twc * a, vd::cnew(base + M));
            if (vd::twc != 1.0) explicit_term(L, -(1.0 - vd::twc) * a * vd::cold(base + M));
        }
        if (temperature) {
            const double F = vd::density ? vd::rhof(L) : vd::rho;
            const double cap = bN * vd::c_l * F;
            explicit_term(L, bN * cval);
            implicit_term(L, vd::iadpiv(L), cap, vd::cnew(base + L));
            if (!vd::assemble_advection_only) vd::cnew(base + L) = cval;
            const double g = bN * (cval - vd::c_l * F * vd::cold(base + L));
            vd::cflbc3(isp) += g;
            vd::transbcflux(L, isp) += g;
        } else if (vd::force_connectflow_bc3) {
            if (bN > 0.0) {
                vd::cflbc3(isp) += bN * cval;
                vd::transbcflux(L, isp) += bN * cval;
                if (vd::assemble_advection_only) {
                    vd::gb(L) -= kHeld * vd::cnew(base + L);
                } else {
                    vd::cnew(base + L) = cval;
                    vd::gb(L) = kHeld * cval;
                    vd::gb2(L) = kHeld * cval;
                    vd::r(vd::iadpiv(L)) = kHeld;
                }
            }
        } else if (bN > 0.0) {
            explicit_term(L, bN * cval);
            vd::cflbc3(isp) += bN * cval;
            vd::transbcflux(L, isp) += bN * cval;
            if (!vd::assemble_advection_only) vd::cnew(base + L) = cval;
        } else if (bN < 0.0 && vd::cvolume) {
            implicit_term(L, vd::iadpiv(L), -bN, vd::cnew(base + L));
        }
    });
}

}  // namespace

void outunitnormaltoface(int e, int f, std::array<double, 3>& n) {
    std::array<int, 4> pos{};
    faces::facepositions(f, pos);
    double p[3][3];
    for (int j = 0; j < 3; ++j) {
        const int node = vd::in(pos[j], e);
        p[j][0] = vd::x(node);
        p[j][1] = vd::y(node);
        p[j][2] = vd::z(node);
    }
    const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n) c /= len;
    // The element's centroid: the mean of its nodes.
    double cx = 0.0, cy = 0.0, cz = 0.0;
    for (int j = 1; j <= vd::nln; ++j) {
        const int node = vd::in(j, e);
        cx += vd::x(node);
        cy += vd::y(node);
        cz += vd::z(node);
    }
    cx /= vd::nln;
    cy /= vd::nln;
    cz /= vd::nln;
    if ((cx - p[0][0]) * n[0] + (cy - p[0][1]) * n[1] + (cz - p[0][2]) * n[2] > 0.0)
        for (double& c : n) c = -c;
}

void set_transport_bc3(int isp) {
    if (vd::mean_age && isp == vd::age_isp) return;
    if (vd::bc3_node_visited.allocated()) vd::bc3_node_visited.fill(0);
    for (auto* a : {&bc_data::bc3_face_inflow, &bc_data::bc3_face_area, &bc_data::bc3_face_conc}) {
        if (!a->allocated() || a->size() != vd::nunk) {
            if (a->allocated()) a->deallocate();
            a->allocate(vd::nunk);
        }
        a->fill(0.0);
    }
    if (vd::cvolume) {
        gather_condition_inflow();
        gather_cv_faces();
    }
    int count = 0;
    for (int z = 1; z <= vd::nbc3_zones; ++z) {
        if (!vd::zone_bc3_active(z)) {
            count += vd::nbc3(z);
            continue;
        }
        if (vd::flushing(z)) {
            flushing_zone(isp, z, count);
            continue;
        }
        double cval = vd::current_bc3_conc(z, isp);
        if (vd::is_temperature(isp)) cval *= vd::rho * vd::c_l;
        if (vd::nbc3_case(z) == 4)
            overland_zone(isp, z, cval, count);
        else
            subsurface_zone(isp, z, cval, count);
    }
}

double fracture_edge_inward_speed(int fe, int d) {
    const double vl = vd::vflong(fe), vt = vd::vflat(fe);
    if (vd::inf(4, fe) != 0) {
        switch (d) {
            case 1:
                return vt;
            case 2:
                return -vl;
            case 3:
                return -vt;
            default:
                return vl;
        }
    }
    if (d == 1) return vt;
    const int n1 = vd::inf(1, fe), n2 = vd::inf(2, fe), n3 = vd::inf(3, fe);
    const double a = dlac(n2, n3), b = dlac(n1, n3), c = dlac(n1, n2);
    const double cost = std::clamp((b * b - a * a + c * c) / (2.0 * b * c), -1.0, 1.0);
    const double th = std::acos(cost);
    // The triangle in the element's frame: first axis along vflong, second along vflat.
    const double P[3][2] = {{0.0, 0.0}, {c, 0.0}, {b * std::cos(th), b * std::sin(th)}};
    const int from = d == 2 ? 1 : 2, to = d == 2 ? 2 : 0, opposite = d == 2 ? 0 : 1;
    double e1 = P[to][0] - P[from][0], e2 = P[to][1] - P[from][1];
    const double el = std::hypot(e1, e2);
    e1 /= el;
    e2 /= el;
    // Perpendicular to the edge, turned towards the opposite corner.
    double n1v = -e2, n2v = e1;
    if ((P[opposite][0] - P[from][0]) * n1v + (P[opposite][1] - P[from][1]) * n2v < 0.0) {
        n1v = -n1v;
        n2v = -n2v;
    }
    return (vl * e2 - vt * e1) / (n1v * e2 - n2v * e1);
}

void set_transport_bc3frac(int isp) {
    const int base = (isp - 1) * vd::nunk;
    // The last panel with ton < t <= toff wins; no active panel gives 0.
    double c = 0.0;
    for (int k = 1; k <= vd::bc3frac_npanel; ++k)
        if (vd::bc3frac_ton(k) < vd::sim_time && vd::sim_time <= vd::bc3frac_toff(k))
            c = vd::bc3frac_conc(isp, k);
    for (int j = 1; j <= vd::nbc3frac; ++j) {
        const int fe = vd::bc3frac_id(1, j), d = vd::bc3frac_id(2, j);
        const int m = vd::inf(4, fe) == 0 ? 3 : 4;
        const double q = std::max(fracture_edge_inward_speed(fe, d), 0.0);
        const int n1 = vd::inf(d, fe), n2 = vd::inf(d + 1 > m ? 1 : d + 1, fe);
        const double M = vd::ap(fe) * 0.5 * dlac(n1, n2) * q * c;
        for (int n : {n1, n2}) {
            if (!vd::assemble_advection_only) {
                vd::gb(n) += M;
                vd::gb2(n) += M;
                vd::cnew(base + n) = c;
            }
            vd::transbcflux(n, isp) += M;
        }
        vd::cflbc3(isp) += 2.0 * M;
    }
}

void set_transport_bc2(int isp) {
    int e = 0;
    for (int z = 1; z <= vd::nbc2_zones; ++z) {
        if (!vd::zone_bc2_active(z)) {
            e += vd::nbcmf(z);
            continue;
        }
        const double rate = vd::current_bc2_rate(z, isp);
        for (int k = 1; k <= vd::nbcmf(z); ++k) {
            const int n = vd::node_bc2(++e);
            const double F = vd::mflux_norm(e) * rate;
            vd::nodtyp_t(n) = 2;
            vd::gb(n) += F;
            vd::gb2(n) += F;
            vd::transbcflux(n, isp) += F;
            vd::cflbcmf(isp) += F;
        }
    }
}

void set_bdlink_transport(int isp) {
    if (!vd::dobdlinktrans || !vd::existbc_fluxnodaloutlet) return;
    const int base = (isp - 1) * vd::nunk;
    for (int k = 1; k <= vd::nbdlink; ++k) {
        const int a = vd::bdlink(k).outlet_nunk, b = vd::bdlink(k).inflow_nunk;
        if (a <= 0 || !vd::bdlinktype(a)) continue;
        const double sq = vd::sign_velo * vd::bdlink(k).link_flux;
        // The outlet loses its mass implicitly; the receiver gains it at the outlet's concentration
        // of before the solve, an explicit term.
        implicit_term(a, vd::iadpiv(a), -sq, vd::cnew(base + a));
        if (b > 0) explicit_term(b, -sq * vd::cnew(base + a));
    }
}

}  // namespace tnw
