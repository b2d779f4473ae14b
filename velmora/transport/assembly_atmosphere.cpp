// Surface energy balance of heat transport.
#include "velmora/transport/assembly_atmosphere.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "rt/array.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/surface_variable_time.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Literals of the energy balance, held in single precision.
constexpr double k273 = 273.15f;
constexpr double c1 = 53.67957f;
constexpr double c2 = 6743.769f;
constexpr double c3 = 4.8451f;
constexpr double c_eps = 0.622f;
constexpr double c_vap = 0.378f;
constexpr double c_cloud = 0.4f;
constexpr double c_emis1 = 0.53f;
constexpr double c_emis2 = 0.2055f;
constexpr double c_tenth = 0.1f;
constexpr double c_ramp = 0.2f;
// Between the two limits neither flag is set: a mean depth of 1e-6 still puts the terms on the
// overland unknowns, but with the reduced humidity of unponded ground.
constexpr double pond_depth = 1e-5f;
constexpr double thin_depth = 1e-9f;

// Panel indices of the thirteen inputs, in the order of surface_variable_time.
enum Input { T_A, RHO_A, P_A, C_A, HUM_A, V_WIND, LAT_VAP, SUCT, JSN, DRAG, NETLONG, CLOUD, RELHUM, NINPUT };
const char* const input_names[NINPUT] = {"t_a",  "rho_a", "p_a",  "c_a",     "hum_a", "v_wind", "lat_vap",
                                         "suct", "jsn",   "drag", "netlong", "cloud", "relhum"};

// Panel numbers count from 1, and 0 or less means none active. The check runs on reading, so an
// input that the chosen options never read may lack a panel without stopping the run.
struct Panels {
    int i[NINPUT] = {};

    // The panel of input k; the run stops when none is active.
    int at(Input k) const {
        if (i[k] <= 0)
            input_error(std::string("Atmospheric input ") + input_names[k] +
                        " has no time panel active at time " + std::to_string(vd::sim_time) + ".");
        return i[k];
    }
    double value(Input k, const rt::Array<double>& v) const { return v(at(k)); }
};

// Short-wave radiation and wind speed: the panel value, plus a sine unless the input is a table.
double sinusoidal(const Panels& pn, Input k, const rt::Array<double>& v, bool table,
                  const rt::Array<double>& amp, const rt::Array<double>& per,
                  const rt::Array<double>& phase) {
    const int p = pn.at(k);
    if (table) return v(p);
    // With amplitude 100, period 86400, phase 0 and time 21600 the sine is 1 and the result is the
    // panel value plus 100. The period must not be zero here.
    return v(p) + amp(p) * std::sin(2.0 * std::numbers::pi * vd::sim_time / per(p) + phase(p));
}

// Saturation vapour pressure of water at kelvin temperature t, in millibar.
inline double vapour_mbar(double t) {
    // At 273.15 K this gives about 6.1 mbar. Callers scale it: by 0.1 to kPa for the emissivity,
    // by 100 to Pa for the humidity.
    return std::exp(c1 - c2 / t - c3 * std::log(t));
}

}  // namespace

// Panels are chosen first, then the element loop adds the surface terms, and last come the nodal
// fluxes of rain and evapotranspiration. Everything is added to gb and r, so they must already
// hold the rest of the system or zeros.
void assembly_atmosphere(int s) {
    using namespace vr_data;
    rt::Array<std::uint8_t> rain;
    check_alloc(rain.allocate(std::max(nunk, 0)), "rain_nd(nunk)");
    rain.fill(0);
    Panels pn;
    int* i = pn.i;
    surface_variable_time(i[T_A], i[RHO_A], i[P_A], i[C_A], i[HUM_A], i[V_WIND], i[LAT_VAP], i[SUCT], i[JSN],
                          i[DRAG], i[NETLONG], i[CLOUD], i[RELHUM]);
    atmboundaryin = atmboundaryout = 0.0;
    // A first-type unknown's row is its held value: what enters there is that node's reaction flux
    // in the balance, so the balance books the atmosphere on the other unknowns only.
    const auto held = [&](int u) { return do_mass_balance && nodtyp_t(u) == 1; };
    // Species are stored one after another, so with nunk = 1000 unknown 1 of species 2 is entry
    // 1001 of cold and cnew. The cast keeps the product from overflowing int.
    const long long off = static_cast<long long>(s - 1) * nunk;
    const bool limiter_form = flux_limiter && !do_mass_balance;

    for (int e = 1; e <= nolfe; ++e) {
        const int n = inolf(4, e) != 0 ? 4 : 3;
        int pm[4] = {}, su[4] = {};
        double mean = 0.0;
        for (int k = 0; k < n; ++k) {
            pm[k] = inolf(k + 1, e);
            // Each corner has two unknowns: pm in the porous medium and su at the surface, where a
            // wall node's own unknown takes precedence over the overland one.
            int u = olf_scheme == 0 ? pm[k] : link_pm2olf(pm[k]);
            if (olf_wall && is_wallnode(u) != 0) u = link_olf2wall(u, wallelemid(e));
            su[k] = u;
            mean += hnew(u);
        }
        mean /= n;
        pond = mean > pond_depth;
        // Decided afresh for every element: a thin layer moves this element's terms only.
        thin_layer = mean < thin_depth;

        const int el = iolf_3d_elem_map(e);
        const int zone = iprop(el);
        const int oz = iolf_id_elem(e);
        int cnt = 0;
        std::array<int, 4> fnodes{};
        std::array<float, 4> weights{};
        double xc = 0.0, yc = 0.0, zc = 0.0, area = 0.0, parea = 0.0;
        // The weights are used by position, so weights[k] must belong to corner k of inolf.
        faces::getfaceinfo(el, 2, cnt, fnodes, xc, yc, zc, area, parea, weights);

        // Water content is porosity times saturation, taken at the porous-medium nodes even where
        // the heat terms go to the overland ones.
        double sm = 0.0;
        for (int k = 0; k < n; ++k) sm += static_cast<double>(por(zone)) * sw_from_pw(zone, hnew(pm[k]));
        sm /= n;
        // Albedo runs linearly from dry to saturated up to a water content of 0.2 and stays there.
        // With 0.3 dry and 0.1 saturated, a content of 0.1 gives 0.2.
        const double albedo =
            sm >= 0.2 ? albedo_sat(oz) : albedo_dry(oz) + sm * (albedo_sat(oz) - albedo_dry(oz)) / c_ramp;

        // A thin layer over an impermeable matrix exchanges nothing with the atmosphere.
        const bool off_all = thin_layer && impmat;
        double sigma = 0.0, hs = 0.0, le_coef = 0.0, lw = 0.0, f0 = 0.0;
        // When skipped, all coefficients stay zero, so the node loop adds nothing and no input
        // panel is demanded for this element.
        if (!off_all) {
            int table = 0;
            if (ntvjsn > 0) {
                // The modulo brings an element of any layer back to its position in the first:
                // with ne2d = 100, element 250 maps to 50. A table that is empty or starts after
                // sim_time gives way to the panel value.
                table = tvjsnmap((el - 1) % ne2d + 1);
                if (table > 0 && (tvjsn(table).empty() || tvjsn(table).gettime(1) > sim_time)) table = 0;
            }
            const double ks = table > 0
                                  ? tvjsn(table).queryvalue(sim_time, false)
                                  : sinusoidal(pn, JSN, jsn, input_type_jsn, amp_jsn, per_jsn, phase_jsn);
            const double cl = pn.value(CLOUD, cloud);
            const double kn = (1.0 - albedo) * ks * (1.0 - cl);
            const double v =
                sinusoidal(pn, V_WIND, v_wind, input_type_v_wind, amp_v_wind, per_v_wind, phase_v_wind);
            sigma = stefan;
            hs = v * pn.value(C_A, c_a) * pn.value(RHO_A, rho_a) * pn.value(DRAG, drag);
            // With evapotranspiration simulated the coefficient stays zero, which drops the latent
            // term below; the potentialet loop at the end books that heat from the flux instead.
            if (!evapotranspiration)
                le_coef = pn.value(DRAG, drag) * v * pn.value(LAT_VAP, lat_vap) * pn.value(RHO_A, rho_a);
            const double ta_c = pn.value(T_A, t_a);
            const double ta = ta_c + k273;
            // Sensible heat hs * (air - surface) is split: the air part goes here to the
            // right-hand side, the surface part to the diagonal. Both use Celsius.
            f0 = kn + hs * ta_c;
            if (user_netlong) {
                lw = pn.value(NETLONG, netlong);
            } else if (!impmat) {
                // The cap matters under cloud: at 1 kPa vapour pressure the clear-sky value is
                // 0.7355, and full cover multiplies it by 1.4 to about 1.03.
                const double emis = std::min(1.0, (c_emis1 + c_emis2 * std::sqrt(pn.value(RELHUM, relhum) *
                                                                                 c_tenth * vapour_mbar(ta))) *
                                                      (1.0 + c_cloud * cl));
                lw = emis * sigma * std::pow(ta, 4);
            }
        }

        for (int k = 0; k < n; ++k) {
            const int u = thin_layer ? pm[k] : su[k];
            if (held(u)) continue;
            const double ak = static_cast<double>(weights[static_cast<std::size_t>(k)]) * area;
            // Radiation and latent heat use the old temperature, since they are not linear in it;
            // only the sensible term is taken at the new level.
            const double ts = cold(off + u) + k273;
            double le = 0.0;
            if (le_coef != 0.0) {
                // Ponded water evaporates at full saturation; otherwise suction lowers the
                // humidity at the soil surface, using the porous-medium node's temperature.
                const double rs =
                    pond ? 1.0 : std::exp(-pn.value(SUCT, suct) * grav / (rw * (cold(off + pm[k]) + k273)));
                const double es = 100.0 * vapour_mbar(ts);
                // The term turns negative, cooling the surface, once the surface humidity exceeds
                // that of the air. The air pressure must be in Pa to match es.
                le = (pn.value(HUM_A, hum_a) - rs * c_eps * es / (pn.value(P_A, p_a) - c_vap * es)) * le_coef;
            }
            // The sensible loss of the surface is absent from g, so atmboundaryin is net of
            // emission and latent heat but not of that loss.
            const double g = (f0 + lw - sigma * std::pow(ts, 4) + le) * ak;
            atmboundaryin += g;
            if (!limiter_form) {
                gb(u) += g;
                r(iadpiv(u)) += hs * ak;
            } else {
                // The limiter's right-hand side is the residual at the current temperature; the
                // sensible coefficient enters the matrix with its factorisation only.
                gb(u) += g - hs * ak * cnew(off + u);
                if (!assemble_advection_only) r(iadpiv(u)) += hs * ak;
            }
            if (do_mass_balance) {
                // This is the part the diagonal carried in the solve, now evaluated at the solved
                // temperature.
                const double q = hs * ak * cnew(off + u);
                atmboundaryout -= q;
                transbcflux(u, s) -= q;
            }
        }
    }

    // Nodes under an active rain panel.
    for (int b = 1; b <= bc_data::nbc; ++b) {
        if (bc_data::bc_type(b) != bct::rain) continue;
        for (int j = 1; j <= bc_data::bc_npanel(b) - 1; ++j) {
            // A panel excludes its start and includes its end: with times 0, 10 and 20, time 10
            // belongs to panel 1 and time 0 to none.
            if (!(bc_data::bc_time(j, b) < sim_time && sim_time <= bc_data::bc_time(j + 1, b))) continue;
            const int type = bc_data::bc_input_type(b);
            if (type == 1 && bc_data::bc_val(j, b) == bc_data::bc_nodata_val(b)) continue;
            if (type == 2 && rt::rtrim(bc_data::bc_file_name(j, b)) == "none") continue;
            if (type >= 3 && type <= 5 && rt::rtrim(bc_data::bc_raster_name(j, b)) == "none") continue;
            const auto& fl = bc_data::bc_facelist(b);
            for (int f = 1; f <= fl.size; ++f) {
                int cnt = 0;
                std::array<int, 4> fnodes{};
                std::array<float, 4> weights{};
                double xc = 0.0, yc = 0.0, zc = 0.0, area = 0.0, parea = 0.0;
                faces::getfaceinfo(fl.element(f), fl.face(f), cnt, fnodes, xc, yc, zc, area, parea, weights);
                for (int k = 0; k < cnt; ++k) {
                    int u = 0;
                    pm_node_to_nunk(bc_data::bc_domain(b), fnodes[static_cast<std::size_t>(k)], u);
                    // A flag rather than a sum, because nodes shared by several faces would
                    // otherwise count their flux repeatedly.
                    if (u > 0) rain(u) = 1;
                }
            }
        }
    }

    if (existbc_flux) {
        for (int u = 1; u <= nunk; ++u) {
            if (rain(u) == 0 || held(u)) continue;
            // Rain enters at air temperature in Celsius, so rain at 0 degrees adds no heat. The
            // node's whole qbc_flux is used.
            const double e = qbc_flux(u) * rho * c_l * pn.value(T_A, t_a);
            gb(u) += e;
            atmboundaryin += e;
        }
    }
    if (existbc_potentialet) {
        for (int u = 1; u <= nunk; ++u) {
            // Testing for zero first means that the latent-heat panel is needed only where there
            // is a flux.
            if (qbc_potentialet(u) == 0.0 || held(u)) continue;
            const double e = qbc_potentialet(u) * pn.value(LAT_VAP, lat_vap) / c_l;
            gb(u) += e;
            atmboundaryin += e;
        }
    }
}

}  // namespace tnw
