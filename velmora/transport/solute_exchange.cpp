// Solute and heat exchange between overland flow, the dual continuum, fractures and the porous
// medium.
#include "velmora/transport/solute_exchange.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/surface_subsurface_exchange.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw {

namespace vd = vr_data;

namespace {

inline bool is_heat(int s) {
    return vd::is_temperature.allocated() && vd::is_temperature(s) != 0;
}

// Adds v at (row, col) of the matrix; an off-diagonal entry only where the pattern holds it. In a
// flux-limiter solve the right-hand side is the residual at the current concentrations of the
// species (offset off): the entry also takes v c(col) off it, and the rounds after the
// factorisation leave the matrix alone.
inline void add(int row, int col, double v, bool residual, long long off) {
    const int x = row == col ? vd::iadpiv(row) : precondmod::getmatrixindex(row, col);
    if (x <= 0) return;
    if (residual) vd::gb(row) -= v * vd::cnew(off + col);
    if (!residual || !vd::assemble_advection_only) vd::r(x) += v;
}

// 1 / coupling length and the coupling dispersivity of a zone, checked where they are used.
double coupling_factor(const char* what, int zone, double length) {
    if (!(length > 0.0))
        input_error(std::string(what) + " zone " + std::to_string(zone) + ": coupling length " +
                    std::to_string(length) + " must be greater than 0.");
    return 1.0 / length;
}
double coupling_dispersivity(const char* what, int zone, double alpha) {
    if (!(alpha >= 0.0))
        input_error(std::string(what) + " zone " + std::to_string(zone) + ": coupling dispersivity " +
                    std::to_string(alpha) + " must not be negative.");
    return alpha;
}

// Nodes (3, or 4 when the fourth incidence is set) and area of 2-D element e with incidences inc:
// the plan area when projected, else the true area.
double element_nodes_area(const rt::Array2<int>& inc, int e, bool projected, IVec8& pn, int& n) {
    n = inc(4, e) != 0 ? 4 : 3;
    for (int k = 1; k <= n; ++k) pn(k) = inc(k, e);
    double xl = 0.0, yl = 0.0, area = 0.0, angle = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, fs = 0.0, gs = 0.0;
    Vec8 bx, by;
    freldim(n, pn, xl, yl, area, bx, by, angle, d1, d2, d3, e, fs, gs, projected);
    return area;
}

// Where the exchange of a node pair goes in the balance pass.
struct Books {
    rt::Array2<double>* adv;
    rt::Array2<double>* disp;
    bool first_type;  // first-type nodes receive the exchange in gb
    int olf_zone;     // exchange_mass_olfz entry, 0 for none
};

// The exchange of surface-side unknown u with subsurface-side unknown p: water flux Q (positive out
// of the subsurface), heat factor w, conductance D, with p upstream when p_up.
void exchange_pair(int s, int u, int p, bool p_up, double q, double w, double d, bool adv_only,
                   const Books& books) {
    if (adv_only) d = 0.0;
    const long long off = static_cast<long long>(s - 1) * vd::nunk;
    if (!vd::do_mass_balance) {
        const bool residual = vd::flux_limiter;
        const auto add = [residual, off](int row, int col, double v) {
            tnw::add(row, col, v, residual, off);
        };
        const double f = w * q;
        if (!vd::cvolume) {
            if (p_up) {
                add(u, u, f);
                add(u, p, -f);
            } else {
                add(p, p, -f);
                add(p, u, f);
            }
        } else {
            if (p_up) {
                add(u, p, -f);
                add(p, p, f);
            } else {
                add(p, u, f);
                add(u, u, -f);
            }
        }
        if (d != 0.0) {
            add(u, u, d);
            add(p, p, d);
            add(u, p, -d);
            add(p, u, -d);
        }
        return;
    }
    const double cu = vd::cnew(off + u);
    const double cp = vd::cnew(off + p);
    const double m = (p_up ? cp : cu) * q * w;
    const double dd = (cp - cu) * d;
    (*books.adv)(s, u) += m;
    (*books.disp)(s, u) += dd;
    if (books.first_type) {
        if (vd::nodtyp_t(u) == 1) vd::gb(u) -= m + dd;
        if (vd::nodtyp_t(p) == 1) vd::gb(p) += m + dd;
    }
    if (books.olf_zone > 0) vd::exchange_mass_olfz(s, books.olf_zone) += m + dd;
}

void clear_species(rt::Array2<double>& a, int s) {
    if (!a.allocated()) return;
    for (std::int64_t j = a.lbound(2); j <= a.ubound(2); ++j) a(s, j) = 0.0;
}

// Property of a subsurface zone that may be given per element (index e, dual entries after ne).
inline int zone_or_element(bool by_element, int element, int zone) {
    return by_element ? element : zone;
}

// Heat conductance of the saturated matrix, k_l Se theta + (1 - theta) (bdens / (1 - theta)) k_s.
inline double matrix_conductivity(double se, double theta, int zone) {
    return vd::k_l * se * theta + (1.0 - theta) * (vd::bdens(zone) / (1.0 - theta)) * vd::k_s(zone);
}

// Overland exchange with the porous medium (dual false) or with the dual continuum (dual true).
void overland_exchange(int s, bool dual) {
    using namespace vr_data;
    const bool heat = is_heat(s);
    const double w = heat ? rho * c_l : 1.0;
    Books books{dual ? &bot_adv_trans_dual : &bot_adv_trans, dual ? &bot_disp_trans_dual : &bot_disp_trans,
                true, 0};
    for (int e = 1; e <= nolfe; ++e) {
        const int m3 = iolf_3d_elem_map(e);
        const int zd = dual ? iprop_dual(m3) : 0;
        if (dual && zd == 0) continue;
        if (impsurfmask.isactive(e)) continue;  // switched off: no exchange
        const int zo = iolf_id_elem(e);
        const double cf = coupling_factor("Overland", zo, olf_couple_length(zo));
        const double ax = coupling_dispersivity("Overland", zo, olf_couple_dispersivity(zo));
        IVec8 pn;
        int n = 0;
        const double area = element_nodes_area(inolf, e, true, pn, n);
        double f = 1.0;
        if (dual)
            f = getvolumefractiondual(m3);
        else if (dual_continuum && iprop_dual(m3) != 0 && processing_3d == 1)
            f = getvolumefractionpm(m3);
        else if (processing_3d == 3)
            f = getvolumefractiondual(m3);
        const double a = f * area / n;

        const int zone = dual ? zd : iprop(m3);
        const int ke = dual ? ne + m3 : m3;
        const double kv = yvert ? kyy(k_variable ? ke : zone) : kzz(k_variable ? ke : zone);
        const double theta = por(zone_or_element(por_variable, ke, zone));
        const double tau = tort(zone_or_element(tort_variable, ke, zone));
        const double se = dual ? satpmd(m3) : satpm(m3);
        const double lambda = matrix_conductivity(se, theta, zone);
        const double dstar = diffrac(s);
        const double hobs = gettotalobsheight(e);
        books.olf_zone = !dual && exchange_for_olf_zones ? zo : 0;

        for (int k = 1; k <= n; ++k) {
            int u = link_pm2olf(pn(k));
            if (!dual && olf_wall && is_wallnode(u) != 0) u = link_olf2wall(u, wallelemid(e));
            const int p = dual ? link_pm2d(pn(k)) : pn(k);
            const double hu = hnew(u), hp = hnew(p);
            const bool p_up = hp > hu;
            double kr = 0.0;
            if (p_up)
                kr = kr_from_pw(zone, hp);
            else
                kr = olf_downward_kr(hu, hobs);
            double q = sign_velo * cf * kv * a * kr * (hp - hu);
            if (density && !const_visc) q *= visc / (0.5 * (viscf(u) + viscf(p)));
            const double sw = sw_from_pw(zone, hp);
            double d = 0.0;
            if (!heat)
                d = cf * (std::abs(q) * ax + sw * a * theta * tau * dstar);
            else if (!dual)
                d = cf * ((lambda + sw * rho * theta * tau * dstar * c_l) * a + std::abs(q) * rho * ax * c_l);
            else
                d = cf * ((lambda + sw * theta * tau * dstar) * a + std::abs(q) * rho * ax * c_l);
            exchange_pair(s, u, p, p_up, q, w, d, olf_adv_exchange_only, books);
        }
    }
}

// Clears the species' books, sets the direction sign; false when nothing is to be exchanged.
bool start(int s, rt::Array2<double>& adv, rt::Array2<double>& disp) {
    set_sign_velo(s);
    clear_species(adv, s);
    clear_species(disp, s);
    return !vd::impmat;
}

}  // namespace

void set_sign_velo(int s) {
    using namespace vr_data;
    if (tracecontsource || (backward && s == age_isp))
        sign_velo = -1;
    else if (backward && sign_velo == -1)
        sign_velo = 1;
}

void assembly_solute_exchange(int s) {
    const bool go = start(s, vd::bot_adv_trans, vd::bot_disp_trans);
    if (vd::exchange_for_olf_zones) clear_species(vd::exchange_mass_olfz, s);
    if (go) overland_exchange(s, false);
}

void assembly_solute_exchange_dual(int s) {
    if (!start(s, vd::bot_adv_trans_dual, vd::bot_disp_trans_dual)) return;
    overland_exchange(s, true);
}

void assembly_solute_exchange_frac(int s) {
    using namespace vr_data;
    if (!start(s, frac_adv_trans, frac_disp_trans)) return;
    const Books books{&frac_adv_trans, &frac_disp_trans, false, 0};
    const double dstar = diffrac(s);
    for (int e = 1; e <= nfe; ++e) {
        const int m3 = ifrac_3d_elem_map(e, 1);
        const int zone = iprop(m3);
        const int fz = ifrac_id_elem(e);
        const double cf = coupling_factor("Fracture", fz, frac_couple_length(fz));
        const double ax = coupling_dispersivity("Fracture", fz, frac_couple_dispersivity(fz));
        IVec8 pn;
        int n = 0;
        const double a = element_nodes_area(inf, e, false, pn, n) / n;
        const double kc = frac_couple_k(fz);
        const double theta = por(zone_or_element(por_variable, m3, zone));
        const double tau = tort(zone_or_element(tort_variable, m3, zone));
        for (int k = 1; k <= n; ++k) {
            const int u = link_pm2frac(pn(k));
            const int p = pn(k);
            const double hu = hnew(u), hp = hnew(p);
            const double q = sign_velo * cf * kc * a * (hp - hu);
            const double sw =
                saturated ? 1.0 : weighted_harmonic_mean(sw_from_pw(zone, hu), sw_from_pw(zone, hp), 0.5);
            const double d = cf * (std::abs(q) * ax + sw * a * theta * tau * dstar);
            exchange_pair(s, u, p, hp > hu, q, 1.0, d, frac_adv_exchange_only, books);
        }
    }
}

}  // namespace tnw
