// The evapotranspiration model: time-varying zone coefficients, the spread of roots and soil
// evaporation over the columns, the limiting functions and the per-node split of a potential rate.
#include "velmora/bc/evapotranspiration.h"

#include <algorithm>
#include <cmath>

#include "tnwcommon/error/error.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Divisor guard of the table interpolation: 1e-20 as a single-precision constant.
constexpr double tiny_dt = static_cast<double>(1.0e-20f);

// Linear interpolation in the table (x(j), y(j)), j = 1..n: held before the first and after the
// last point. The interval of x is the first with x(j) <= x < x(j + 1), or x <= x(j + 1) when
// `closed`; a zero-width interval divides by the guard instead.
template <class X, class Y>
double interpolate(int n, double x, X xs, Y ys, bool closed) {
    if (n <= 0) return 0.0;
    if (closed ? x <= xs(1) : x < xs(1)) return ys(1);
    if (x >= xs(n)) return ys(n);
    for (int j = 1; j <= n - 1; ++j) {
        const double x1 = xs(j), x2 = xs(j + 1);
        if (x1 <= x && (closed ? x <= x2 : x < x2)) {
            double dx = x2 - x1;
            if (std::abs(dx) <= 1.0e-20) dx = tiny_dt;
            return ys(j) + (x - x1) * (ys(j + 1) - ys(j)) / dx;
        }
    }
    return ys(n);
}

// Value of the table (t_j, v_j), j = 1..n, of column zone at time t.
double table_value(const rt::Array2<double>& tt, const rt::Array2<double>& vv, int n, int zone, double t) {
    return interpolate(
        n, t, [&](int j) { return tt(j, zone); }, [&](int j) { return vv(j, zone); }, false);
}

// Mean z of the local nodes lo..hi of element e.
double mean_z(int e, int lo, int hi) {
    double s = 0.0;
    for (int i = lo; i <= hi; ++i) s += vd::z(vd::in(i, e));
    return s / (hi - lo + 1);
}

// Shares of a distribution in every element column below the land-surface elements; roots true
// for the root share, false for the evaporation share.
void eval_shares(bool roots) {
    using namespace vr_data;
    if (ne2d <= 0) return;
    rt::Array<double>& share = roots ? rdf_et_el : edf_et_el;
    const int half = nln / 2;
    const int nlayer = ne / ne2d;
    for (int i = 1; i <= ne2d; ++i) {
        const int e = ne - ne2d + i;
        if (!bcheck(elem_is(e), et)) {
            for (int el = e; el >= 1; el -= ne2d) share(el) = 0.0;
            continue;
        }
        const int zone = ipm_et_id_elem(e);
        if (roots && !rootgrowth(zone) && !tv_et_update) continue;
        const double ztop = mean_z(e, half + 1, nln);
        double d1 = 0.0;
        for (int j = 0; j <= nlayer - 1; ++j) {
            const int el = e - j * ne2d;
            const double d2 = ztop - mean_z(el, 1, half);
            double a = 0.0;
            if (roots)
                areaunderrdf(zone, d1, d2, rootdepth(zone), a);
            else
                a = edf_func(zone).area(d1, d2, evap_depth_et(zone));
            share(el) = a;
            d1 = d2;
        }
    }
}

// Transpiration factor of the zone: the leaf-area factor, or the basal coefficient when the
// condition's value is a reference rate.
double trans_factor(int zone, double lai, double bcc) {
    if (vd::pet_from_cc(zone)) return bcc;
    return f1_et(vd::c1_et(zone), vd::c2_et(zone), lai);
}

// Evaporation factor: 1 - F, or mcc - bcc for a reference rate.
double evap_factor(int zone, double lai, double mcc, double bcc) {
    if (vd::pet_from_cc(zone)) return mcc - bcc;
    return 1.0 - trans_factor(zone, lai, bcc);
}

// Takes flux q (and its perturbed twin) from the open demand at one position.
inline void take_demand(double& q, double& q_p, double& avail) {
    if (q >= avail) {
        q = avail;
        q_p = avail;
        avail = 0.0;
    } else {
        avail -= q;
    }
}

}  // namespace

void compute_lai_et_time(int n, rt::Array<double>& out) {
    for (int z = 1; z <= n; ++z)
        out(z) = table_value(vd::lai_et_time, vd::lai_et, vd::nlai_et(z), z, vd::sim_time);
}

void compute_mcc_et_time(int n, rt::Array<double>& out) {
    for (int z = 1; z <= n; ++z)
        out(z) = table_value(vd::mcc_et_time, vd::mcc_et, vd::nmcc_et(z), z, vd::sim_time);
}

void compute_bcc_et_time(int n, rt::Array<double>& out) {
    for (int z = 1; z <= n; ++z)
        out(z) = table_value(vd::bcc_et_time, vd::bcc_et, vd::nbcc_et(z), z, vd::sim_time);
}

void compute_rootdepth_et_time() {
    using namespace vr_data;
    const double t = sim_time;
    for (int z = 1; z <= nzones_etprop; ++z) {
        if (!rootgrowth(z)) {
            rootdepth(z) = root_depth_et(z);
        } else if (rootgrowth_case(z) == 1) {
            rootdepth(z) = table_value(rdtablex, rdtabley, nrdtable(z), z, t);
        } else if (rootgrowth_case(z) == 2) {
            const double p = lrt_period(z);
            const double tp = t - std::trunc(t / p) * p;
            if (tp < lrt_begin(z) || tp > lrt_harvest(z)) {
                rootdepth(z) = 0.0;
            } else {
                const double e = std::exp(-lrrate(z) * (tp - lrt_begin(z)));
                rootdepth(z) = lrmax(z) * lrinit(z) / (lrinit(z) + (lrmax(z) - lrinit(z)) * e);
            }
        }
    }
    global_eval_rdf_et_el();
}

void global_eval_rdf_et_el() {
    eval_shares(true);
}

void global_eval_edf_et_el() {
    eval_shares(false);
}

void areaunderrdf(int zone, double d1, double d2, double l, double& out) {
    if (vd::rdf_type(zone) == 4)
        out = vd::rdf_tab(zone).area(d1, d2, l);
    else
        out = vd::rdf_func(zone).area(d1, d2, l);
}

double f1_et(double c1, double c2, double lai) {
    return std::max(0.0, std::min(1.0, c1 * lai + c2));
}

double f2_et(double thwp, double thfc, double tho, double than, double c3, double th) {
    if (th < 0.0) fatalerror("Evapotranspiration: variable thetaI < 0 in function f2.");
    if (th <= thwp) return 0.0;
    if (th <= thfc) return 1.0 - std::pow((thfc - th) / (thfc - thwp), c3);
    if (th <= tho) return 1.0;
    if (th <= than) return std::pow((than - th) / (than - tho), c3);
    return 0.0;
}

double alphaistar_et(double the1, double the2, double th) {
    if (the1 < the2)
        fatalerror("Invalid evaporation limiting saturations: maximum (theta_e1) < minimum (theta_e2).");
    if (std::abs(the1 - the2) <= 1.0e-6) {
        the2 = std::max(the2 - 1.0e-6, 0.0);
        the1 = std::min(the1 + 1.0e-6, 1.0);
    }
    if (th >= the1) return 1.0;
    if (th <= the2) return 0.0;
    const double x = (th - the2) / (the1 - the2);
    return std::pow(x, 2.0 * (1.0 - x));
}

double fnterpol8_et(const rt::Array<double>& xs, const rt::Array<double>& ys, int n, double x) {
    return interpolate(
        n, x, [&](int j) { return xs(j); }, [&](int j) { return ys(j); }, true);
}

void penman_monteith(double tmax, double tmin, double rhmax, double rhmin, double rs, double u2, double z,
                     int j, double latitude, double& et0) {
    constexpr double pi = 3.14159265358979323846;
    auto esat = [](double t) { return 0.6108 * std::exp(17.27 * t / (t + 237.3)); };
    const double t = 0.5 * (tmax + tmin);
    const double delta = 4098.0 * esat(t) / ((t + 237.3) * (t + 237.3));
    const double p = 101.3 * std::pow((293.0 - 0.0065 * z) / 293.0, 5.26);
    const double gamma = 0.665e-3 * p;
    const double es = 0.5 * (esat(tmax) + esat(tmin));
    const double ea = (esat(tmin) * rhmax + esat(tmax) * rhmin) / 200.0;
    // Extraterrestrial radiation of the day at the latitude.
    const double phi = latitude * pi / 180.0;
    const double decl = 0.409 * std::sin(2.0 * pi * j / 365.0 - 1.39);
    const double dr = 1.0 + 0.033 * std::cos(2.0 * pi * j / 365.0);
    const double ws = std::acos(std::clamp(-std::tan(phi) * std::tan(decl), -1.0, 1.0));
    const double ra = 37.586031360582005 * dr *
                      (ws * std::sin(phi) * std::sin(decl) + std::cos(phi) * std::cos(decl) * std::sin(ws));
    const double rso = (0.75 + 2.0e-5 * z) * ra;
    const double rns = 0.77 * rs;
    const double kmax = tmax + 273.16, kmin = tmin + 273.16;
    const double rnl = 4.903e-9 * 0.5 * (std::pow(kmax, 4) + std::pow(kmin, 4)) *
                       (0.34 - 0.14 * std::sqrt(ea)) * (1.35 * rs / rso - 0.35);
    const double rn = rns - rnl;
    const double d = delta + gamma * (1.0 + 0.34 * u2);
    et0 = 0.408 * delta * rn / d + gamma * (900.0 / (t + 273.0)) * u2 * (es - ea) / d;
}

double getlaivalue(int e) {
    using namespace vr_data;
    if (timevaryinglairaster) return zalai((e - 1) % ne2d + 1);
    return zalai(ipm_et_id_elem(e));
}

void compute_evaporation_olf(int e, int eolf, int nnf, const Vec8& aw, const Vec8& depth, const Vec8& depth_p,
                             double pet, Vec8& avail, Vec8& es, Vec8& es_p, double lai, double mcc,
                             double bcc, Vec8& krel) {
    using namespace vr_data;
    es.fill(0.0);
    es_p.fill(0.0);
    krel.fill(0.0);
    const int zone = ipm_et_id_elem(e);
    const double ecan = ecan_et(e);
    const double fe = evap_factor(zone, lai, mcc, bcc);
    const double hmin = std::max(gettotalobsheight(eolf), 1.0e-6);
    const double cap = pet * surf_evap_percent_pet(zone);
    for (int k = nnf + 1; k <= 2 * nnf; ++k) {
        krel(k) = relative_k_olf(depth(k), hmin);
        es(k) = std::min(std::max(0.0, fe * krel(k) * (pet - ecan)) * aw(k), aw(k) * cap);
        if (!do_mass_balance) {
            const double kp = relative_k_olf(depth_p(k), hmin);
            es_p(k) = std::min(std::max(0.0, fe * kp * (pet - ecan)) * aw(k), aw(k) * cap);
        }
        take_demand(es(k), es_p(k), avail(k));
    }
}

void compute_transpiration(int el, int nln, const Vec8& aw, float porosity, const Vec8& sw, const Vec8& sw_p,
                           double pet, Vec8& t, Vec8& t_p, Vec8& avail, double lai, double mcc, double bcc) {
    using namespace vr_data;
    (void)mcc;
    t.fill(0.0);
    t_p.fill(0.0);
    const int zone = ipm_et_id_elem(el);
    const double ecan = ecan_et(el);
    const double por = porosity;
    // Limits as saturations, converted from pressure heads for this element's material; the
    // converted values stay local.
    double swp = thwp_et(zone), sfc = thfc_et(zone), so = tho_et(zone), san = than_et(zone);
    if (!transpiration_sat(zone)) {
        const int mat = iprop(el);
        swp = sw_from_pw(mat, phwp_et(zone));
        sfc = sw_from_pw(mat, phfc_et(zone));
        so = sw_from_pw(mat, pho_et(zone));
        san = sw_from_pw(mat, phan_et(zone));
    }
    const double f = trans_factor(zone, lai, bcc);
    const double c3 = c3_et(zone);
    const double rdf = rdf_et_el(el);
    for (int i = nln / 2 + 1; i <= nln; ++i) {
        const double f2 = f2_et(por * swp, por * sfc, por * so, por * san, c3, por * sw(i));
        t(i) = std::max(0.0, f2 * f * (pet - ecan) * rdf) * aw(i);
        if (!do_mass_balance) {
            const double f2p = f2_et(por * swp, por * sfc, por * so, por * san, c3, por * sw_p(i));
            t_p(i) = std::max(0.0, f2p * f * (pet - ecan) * rdf) * aw(i);
        }
        take_demand(t(i), t_p(i), avail(i));
    }
}

void compute_evaporation(int el, int nln, const Vec8& aw, float porosity, const Vec8& sw, const Vec8& sw_p,
                         double pet, Vec8& e, Vec8& e_p, Vec8& avail, double lai, double ttot, double mcc,
                         double bcc, const Vec8& krel) {
    using namespace vr_data;
    e.fill(0.0);
    e_p.fill(0.0);
    const int zone = ipm_et_id_elem(el);
    const double ecan = ecan_et(el);
    const double por = porosity;
    double s1 = the1_et(zone), s2 = the2_et(zone);
    if (!evaporation_sat(zone)) {
        const int mat = iprop(el);
        s1 = sw_from_pw(mat, phe1_et(zone));
        s2 = sw_from_pw(mat, phe2_et(zone));
    }
    const double fe = evap_factor(zone, lai, mcc, bcc);
    const double edf = edf_et_el(el);
    // The transpiration already taken is a volume rate over the face: as a rate per area it is
    // divided by the face's projected area, the sum of its nodal areas.
    double ttot_area = 0.0;
    if (pe_use_trans) {
        double ap = 0.0;
        for (int i = nln / 2 + 1; i <= nln; ++i) ap += aw(i);
        if (ap > 0.0) ttot_area = ttot / ap;
    }
    auto flux = [&](int i, double s) {
        const double a = alphaistar_et(por * s1, por * s2, por * s);
        if (pe_use_trans) return std::max(0.0, a * (pet - ttot_area - ecan) * edf) * aw(i);
        return std::max(0.0, a * fe * (1.0 - krel(i)) * (pet - ecan) * edf) * aw(i);
    };
    for (int i = nln / 2 + 1; i <= nln; ++i) {
        e(i) = flux(i, sw(i));
        if (!do_mass_balance) e_p(i) = flux(i, sw_p(i));
        take_demand(e(i), e_p(i), avail(i));
    }
}

}  // namespace tnw
