// Nodal properties of the two nodes of a 1-D element: numbers, heads, length, volume, flow area,
// wetted perimeter, conductivity, relative conductance, storage and the upstream node.
#include "velmora/flow/properties_1d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/nodal_nonlinear_terms.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace {

// Gathers the section, conductivity and storage values of a two-node well, tile or channel element
// at the old, current and raised heads. get_1d_prop picks the kind from processing_1d (6 well, 7
// tile, 5 channel), loads the heads and calls welltileprop or chanprop. The first turns heads into
// depths with pipe_depth and depths into circle sections with pipeprop; the second uses
// channel_section. Both may lift the heads in the caller's arrays, and the upstream node is chosen
// afterwards from those lifted values. line_floors and sspm_cons are separate entry points.
constexpr double pi = std::numbers::pi;

// Water depth in a pipe of radius r at pressure head x with lowest head hmin; below hmin the pipe
// is nearly empty and `raised` says the head must be raised to hmin. Between them the depth falls
// smoothly to the empty pipe's 1e-8 at hmin, without a corner where it reaches that depth.
double pipe_depth(double x, double r, double hmin, bool& raised) {
    raised = false;
    if (x >= 0.0 || vr_data::saturated) return 2.0 * r;
    // The exponent is 0 at x = 0 and grows without bound towards hmin, so the depth joins both
    // ends. With r = 0.1, hmin = -1 and x = -0.5 the ratio is -1 and the depth about 0.2 * exp(-1)
    // = 0.074. An x equal to hmin falls through to the raised case, which avoids dividing by zero.
    if (x > hmin) return 1e-8 + (2.0 * r - 1e-8) * std::exp(-std::pow(x / (x - hmin), 2));
    raised = true;
    return 1e-8;
}

// Value of column `col` of a channel zone's section table at depth d.
double section_table(const rt::Array2<double>& col, int zone, double d) {
    using namespace vr_data;
    const int n = nchantab(zone);
    double y = 0.0;
    utilsmod::interptabler8(n, std::span<const double>(chantabd.column(zone), n),
                            std::span<const double>(col.column(zone), n), d, y);
    return y;
}

// Area, top width and wetted perimeter of a channel zone's section at depth d; false for an
// unknown kind (the terms are left as they are).
bool channel_section(int zone, double d, double& a, double& t, double& p) {
    using namespace vr_data;
    const double w = chanwidth(zone);
    const double r = chanradius(zone);
    const double ang = chantrapbankangle(zone);
    switch (chantype(zone)) {
        case chansec::rectangle:
            a = w * d;
            t = w;
            p = w + 2.0 * d;
            return true;
        case chansec::trapezoid:
            // ang is measured from the vertical in radians, so 0 gives the rectangle. With w = 2,
            // d = 1 and an angle of 45 degrees, a = 3, t = 4 and p = 4.83.
            a = (d * std::tan(ang) + w) * d;
            t = w + 2.0 * d * std::tan(ang);
            p = w + 2.0 * d / std::cos(ang);
            return true;
        case chansec::circle:
            // Above mid-height the section continues with vertical walls, so it does not close as
            // a pipe does. For r = 1 and d = 1.5, p = 4.14, a = 2.57 and t = 2.
            if (d >= r) {
                p = pi * r + 2.0 * (d - r);
                a = pi * r * r / 2.0 + 2.0 * r * (d - r);
                t = 2.0 * r;
            } else {
                // th is half the angle the water surface spans at the centre and c is half the
                // surface's width; the area is the sector minus the triangle above the water.
                const double th = std::acos((r - d) / r);
                const double c = std::sqrt(r * r - (r - d) * (r - d));
                p = 2.0 * r * th;
                a = r * r * th - (r - d) * c;
                t = 2.0 * c;
            }
            return true;
        case chansec::table:
            p = section_table(chantabwp, zone, d);
            a = section_table(chantabaf, zone, d);
            t = section_table(chantabtw, zone, d);
            return true;
        default:
            return false;
    }
}

}  // namespace

void pipeprop(double d, double d_old, double d_pert, double r, double& p, double& a, double& top,
              double& a_old, double& p_pert, double& a_pert) {
    // One depth: perimeter, area and top width of the filled part of the circle.
    auto one = [r](double dd, double& pp, double& aa, double& tt) {
        if (dd <= 0.0) {
            pp = aa = tt = 0.0;
        } else if (dd <= r) {
            const double t = std::acos((r - dd) / r);
            const double c = std::sqrt(r * r - (r - dd) * (r - dd));
            pp = 2.0 * r * t;
            aa = r * r * t - (r - dd) * c;
            tt = 2.0 * c;
        } else if (dd < 2.0 * r) {
            // Here t is half the angle of the dry cap, so the wetted part is the whole circle less
            // that cap. At dd = 1.5 r, t = pi / 3, pp = 4.19 r and aa = 2.53 r^2.
            const double t = std::acos((dd - r) / r);
            const double c = std::sqrt(r * r - (r - dd) * (r - dd));
            pp = (2.0 * pi - 2.0 * t) * r;
            aa = (pi - t) * r * r + (dd - r) * c;
            tt = 2.0 * c;
        } else {
            pp = 2.0 * pi * r;
            aa = pi * r * r;
            tt = 0.0;
        }
    };
    one(d, p, a, top);
    double unused_p = 0.0, unused_t = 0.0;
    one(d_old, unused_p, a_old, unused_t);
    one(d_pert, p_pert, a_pert, unused_t);
}

void welltileprop(int element, int& zone, const int* nodes, double* h, const double* z, double* hp,
                  double* ho, double* a, double* p, double& length, double& volume, double* k, double* kr,
                  double* s, double* so, double* ap, double* pp, double* kp, double* krp, double* sp) {
    using namespace vr_data;
    const bool well = processing_1d == 6;
    zone = well ? wellzonenum(element) : tilezonenum(element);
    const double r = well ? wellscreenradius(zone) : tilescreenradius(zone);
    const double cw = well ? wellhwcoeff(zone) : tilehwcoeff(zone);
    const double n = well ? wellfrictn(zone) : tilefrictn(zone);
    const double hmin = well ? wellminhead(zone) : tileminhead(zone);
    const int law = well ? welltype(zone) : tiletype(zone);
    const double fw = well ? wellhwfactor : tilehwfactor;

    const double af = pi * r * r;
    length = dlac(nodes[0], nodes[1]);
    volume = length * af;
    // Eight entries are written although the element has two nodes, so these arrays must be that
    // long.
    for (double* v : {kr, s, so, krp, sp}) std::fill(v, v + 8, 1.0);

    double dp[2], dold[2], d[2];
    for (int i = 0; i < 2; ++i) {
        bool raised = false;
        dp[i] = pipe_depth(hp[i], r, hmin, raised);
        // pipe_depth resets raised on every call, so each test must follow its own call. hp is
        // lifted one epsilon above hmin, which keeps it apart from h when both are lifted.
        if (raised) hp[i] = hmin + epsilon;
        dold[i] = pipe_depth(ho[i], r, hmin, raised);
        if (raised) ho[i] = hmin;
        d[i] = pipe_depth(h[i], r, hmin, raised);
        if (raised) h[i] = hmin;
    }

    double ao[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        double top = 0.0;
        double pq = 0.0, aq = 0.0;
        pipeprop(d[i], dold[i], do_mass_balance ? 0.0 : dp[i], r, p[i], a[i], top, ao[i], pq, aq);
        if (!do_mass_balance) {
            pp[i] = pq;
            ap[i] = aq;
        }
    }

    // In a saturated run h is used as the total head; otherwise it is a pressure head and needs
    // the elevation.
    const double hh1 = saturated ? h[0] : h[0] + z[0];
    const double hh2 = saturated ? h[1] : h[1] + z[1];
    // The floor of 1e-4 keeps the slope above 0 for equal heads, since laws 2 and 3 divide by a
    // power of it.
    const double sg = std::max(1e-4, std::abs(hh1 - hh2) / length);
    const double sgp[2] = {std::max(1e-4, std::abs((hp[0] + z[0]) - (h[1] + z[1])) / length),
                           std::max(1e-4, std::abs((h[0] + z[0]) - (hp[1] + z[1])) / length)};
    for (int i = 0; i < 2; ++i) {
        switch (law) {
            case 1:
                // In a full pipe a / p = r / 2, so 2 a / p is r and this is the laminar r^2 rho
                // grav / (8 visc).
                k[i] = std::pow(2.0 * a[i] / p[i], 2) * rho * grav / 8.0 / visc;
                if (!saturated && !do_mass_balance)
                    kp[i] = std::pow(2.0 * ap[i] / pp[i], 2) * rho * grav / 8.0 / visc;
                break;
            case 2: {
                const double c = cw * fw;
                // Hazen-Williams velocity grows with slope^0.54; dividing by the slope, so that k
                // times slope gives the velocity, leaves slope^-0.46.
                k[i] = c * std::pow(a[i] / p[i], 0.63) / std::pow(std::max(min_elem_eslope, sg), 0.46);
                if (!do_mass_balance)
                    kp[i] =
                        c * std::pow(ap[i] / pp[i], 0.63) / std::pow(std::max(min_elem_eslope, sgp[i]), 0.46);
                break;
            }
            case 3:
                // Manning's velocity goes with the square root of the slope, so the conductivity
                // carries one over that root.
                k[i] = std::pow(a[i] / p[i], 2.0 / 3.0) / n / std::sqrt(std::max(min_elem_eslope, sg));
                if (!saturated && !do_mass_balance)
                    kp[i] =
                        std::pow(ap[i] / pp[i], 2.0 / 3.0) / n / std::sqrt(std::max(min_elem_eslope, sgp[i]));
                break;
            default:
                input_error(std::string(well ? "Well" : "Tile") + " zone " + std::to_string(zone) +
                            " has flow law " + std::to_string(law) +
                            "; the law must be 1 (laminar), 2 (Hazen-Williams) or 3 (Manning).");
        }
    }

    // Storage and relative conductance are both the filled share of the circle. When this block is
    // skipped they stay at the 1 set above, as for a full pipe.
    if (!saturated && !saturated_wells) {
        for (int i = 0; i < 2; ++i) {
            s[i] = kr[i] = a[i] / af;
            so[i] = ao[i] / af;
            if (!do_mass_balance) sp[i] = krp[i] = ap[i] / af;
        }
    }
}

std::vector<std::pair<int, double>> line_floors() {
    using namespace vr_data;
    std::vector<std::pair<int, double>> floors;
    if (saturated) return floors;
    if (channelsexist && chancplscheme != 0)
        for (int u = chanstartnunk; u <= chanendnunk; ++u) floors.emplace_back(u, channel_smallest_depth);
    auto domain = [&](bool well) {
        const int scheme = well ? wellcplscheme : tilecplscheme;
        const int first = well ? wellstartnunk : tilestartnunk, last = well ? wellendnunk : tileendnunk;
        if (!(well ? wellsexist : tilesexist) || scheme == 0 || last < first) return;
        const auto& in1d = well ? wellin : tilein;
        const auto& link = well ? pmwelllink : pmtilelink;
        // Infinity marks an unknown that no element touches; the last loop leaves it out of the
        // result.
        std::vector<double> lowest(static_cast<std::size_t>(last - first + 1),
                                   std::numeric_limits<double>::infinity());
        for (int e = 1; e <= (well ? wellne : tilene); ++e) {
            const double hmin = well ? wellminhead(wellzonenum(e)) : tileminhead(tilezonenum(e));
            for (int j = 1; j <= NLNLOC; ++j) {
                // link gives a global unknown number, so first is subtracted to index the vector.
                double& l = lowest[static_cast<std::size_t>(link(in1d(j, e)) - first)];
                // An unknown shared by elements of different zones takes the lowest floor: -5 and
                // -10 give -10.
                l = std::min(l, hmin);
            }
        }
        for (int u = first; u <= last; ++u)
            if (const double l = lowest[static_cast<std::size_t>(u - first)];
                l < std::numeric_limits<double>::infinity())
                floors.emplace_back(u, l);
    };
    domain(true);
    domain(false);
    return floors;
}

void chanprop(int element, int& zone, const int* nodes, double* h, double* z, double* hp, double* ho,
              double* a, double* p, double* t, double& length, double& volume, double* k, double* kr,
              double* ap, double* pp, double* tp, double* kp, double* krp) {
    using namespace vr_data;
    zone = chanzonenum(element);
    for (int i = 0; i < 2; ++i) {
        // Depths are lifted in the caller's arrays before the section is formed: a circle at depth
        // 0 would have no wetted perimeter, and k divides by p.
        ho[i] = std::max(1e-8, ho[i]);
        hp[i] = std::max(1e-8, hp[i]);
        h[i] = std::max(1e-8, h[i]);
        z[i] = elev(nodes[i]);
    }
    const double n = chanfrictn(zone);
    const double hr = chanrillstor(zone);
    const double hb = chanobstructstor(zone);
    for (int i = 0; i < 2; ++i) {
        if (!channel_section(zone, h[i], a[i], t[i], p[i]))
            input_error("Channel zone " + std::to_string(zone) + " has cross-section kind " +
                        std::to_string(chantype(zone)) + "; the kind must be 1 to 4.");
        if (!do_mass_balance) channel_section(zone, hp[i], ap[i], tp[i], pp[i]);
    }
    length = dlac(nodes[0], nodes[1]);
    volume = (a[0] + a[1]) / 2.0 * length;
    const double sg = std::abs((h[0] - h[1] + z[0] - z[1]) / length);
    // One factor serves both nodes and also kp, so the raised conductivity reflects the change of
    // section but not of slope.
    const double f = 1.0 / std::sqrt(std::max(min_elem_eslope, sg)) / n;
    for (int i = 0; i < 2; ++i) {
        k[i] = std::pow(a[i] / p[i], 2.0 / 3.0) * f;
        if (!do_mass_balance) kp[i] = std::pow(ap[i] / pp[i], 2.0 / 3.0) * f;
        // Only depth above hr conducts: at or below it kr is 0, and it reaches 1 once the excess
        // is hb.
        kr[i] = relative_k_olf(h[i] - hr, hb);
        if (!do_mass_balance) krp[i] = relative_k_olf(hp[i] - hr, hb);
    }
}

void get_1d_prop(int element, int& zone, int* nodes, int* unknowns, double& volume, float& phi, double* h,
                 double* ho, double* hp, double* z, double* kr, double* k, double* a, double& length,
                 double* krp, double* kp, double* ap, double* s, double* so, double* sp,
                 int (&upstream)[8][8], double* p, double* pp, double& f, double* x, double* xp) {
    using namespace vr_data;
    for (double* v : {kr, krp, s, so, sp}) std::fill(v, v + 8, 1.0);
    phi = 1.0f;
    const int domain = processing_1d;
    if (domain == 6 || domain == 7) {
        const bool well = domain == 6;
        const auto& in1d = well ? wellin : tilein;
        const auto& link = well ? pmwelllink : pmtilelink;
        const int scheme = well ? wellcplscheme : tilecplscheme;
        for (int j = 0; j < 2; ++j) {
            nodes[j] = in1d(j + 1, element);
            // With scheme 0 the node number itself serves as the unknown number; otherwise link
            // translates it.
            unknowns[j] = scheme != 0 ? link(nodes[j]) : nodes[j];
            z[j] = elev(nodes[j]);
            ho[j] = hold(unknowns[j]);
            h[j] = hnew(unknowns[j]);
            hp[j] = h[j] + epsilon;
        }
        welltileprop(element, zone, nodes, h, z, hp, ho, a, p, length, volume, k, kr, s, so, ap, pp, kp, krp,
                     sp);
        f = volume / delta / 2.0;
        const bool filled = (well ? wellinfilled(zone) : tileinfilled(zone)) != 0;
        if (!filled) {
            std::fill(x, x + 8, rho * grav * wcomp);
            std::fill(xp, xp + 8, rho * grav * wcomp);
            phi = 1.0f;
        } else {
            const int zf = well ? wellinfilledzone(zone) : tileinfilledzone(zone);
            // The filling takes its zone's values; element-wise properties hold no zone value.
            if (k_variable || stor_variable || por_variable)
                input_error(
                    std::string(well ? "Well" : "Tile") + " zone " + std::to_string(zone) +
                    " is filled with porous material of zone " + std::to_string(zf) +
                    ", but conductivity, storage or porosity is given per element: a filled pipe needs "
                    "the zone values of its filling.");
            std::fill(x, x + 8, stor(zf));
            std::fill(xp, xp + 8, stor(zf));
            // The filling's conductivity replaces the pipe's from welltileprop, so this has to
            // come after that call.
            std::fill(k, k + 8, kxx(zf));
            std::fill(kp, kp + 8, kxx(zf));
            phi = por(zf);
            // saturated_wells exempts wells only; a filled tile is evaluated in every run that is
            // not saturated.
            if ((well && !saturated && !saturated_wells) || (!well && !saturated)) {
                Vec8 vh, vso, vs, vkr, vho, vhp, vsp, vkrp, ice, ice_old;
                IVec8 vnodes;
                // The copies start from the pipe's own values, so whatever compute_nlterms leaves
                // unwritten comes back unchanged. The ice results are not used.
                for (int j = 0; j < 2; ++j) {
                    vh.v[j] = h[j];
                    vho.v[j] = ho[j];
                    vhp.v[j] = hp[j];
                    vnodes.v[j] = nodes[j];
                    vso.v[j] = so[j];
                    vs.v[j] = s[j];
                    vkr.v[j] = kr[j];
                    vsp.v[j] = sp[j];
                    vkrp.v[j] = krp[j];
                }
                compute_nlterms(vh, vso, vs, vkr, zf, 2, vnodes, vho, vhp, vsp, vkrp, ice, ice_old);
                for (int j = 0; j < 2; ++j) {
                    so[j] = vso.v[j];
                    s[j] = vs.v[j];
                    kr[j] = vkr.v[j];
                    if (!do_mass_balance) {
                        sp[j] = vsp.v[j];
                        krp[j] = vkrp.v[j];
                    }
                }
            }
        }
    } else if (domain == 5) {
        for (int j = 0; j < 2; ++j) {
            nodes[j] = chanin(j + 1, element);
            unknowns[j] = chancplscheme != 0 ? pmchanlink(nodes[j]) : nodes[j];
            z[j] = elev(nodes[j]);
            ho[j] = std::max(1e-8, hold(unknowns[j]));
            h[j] = std::max(1e-8, hnew(unknowns[j]));
            // The raised depth of the raised unknown: a dry node (its unknown below the smallest
            // depth) stays dry when raised by the increment, and its equation does not change.
            hp[j] = std::max(1e-8, hnew(unknowns[j]) + epsilon);
        }
        // Zeroed because chanprop leaves tp alone in a balance pass, while xp is copied from it
        // regardless.
        double t[8] = {}, tp[8] = {};
        chanprop(element, zone, nodes, h, z, hp, ho, a, p, t, length, volume, k, kr, ap, pp, tp, kp, krp);
        // Length stands here where wells and tiles have volume, because x is the top width: length
        // times width gives the water surface area.
        f = length / delta / 2.0;
        for (int j = 0; j < 2; ++j) {
            x[j] = t[j];
            xp[j] = tp[j];
        }
        phi = 1.0f;
    }
    const double h1 = saturated ? h[0] : h[0] + z[0];
    const double h2 = saturated ? h[1] : h[1] + z[1];
    // A tie makes node 1 upstream. The value is a 1-based local number, although the array holding
    // it is indexed from 0.
    const int up = h2 > h1 ? 2 : 1;
    upstream[0][1] = upstream[1][0] = up;
}

double sspm_cons(double cc, double level_a, double level_b, double& eff_stress, double sigma0,
                 double& void_ratio, double e0) {
    using namespace vr_data;
    const double g = rho * grav;
    const double pr = level_a - level_b;
    // The stress falls as level_a rises above level_b, and later lines divide by it, so sigma0
    // must stay above pr * g.
    eff_stress = sigma0 - pr * g;
    const double c = 0.434 * cc;
    // The change uses the new stress, not sigma0: when g * pr is a tenth of sigma0, void_ratio
    // becomes e0 - c * 0.1 / 0.9, about e0 - 0.111 c.
    void_ratio = e0 - c / eff_stress * g * pr;
    return g * (c / (1.0 + void_ratio) / eff_stress + void_ratio / (1.0 + void_ratio) * wcomp);
}

}  // namespace tnw
