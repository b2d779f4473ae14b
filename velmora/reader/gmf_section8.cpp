// Section 8 of the general model file: the fluid-property arrays of a variable-density run,
// reactive silica, heat constants with the atmospheric inputs of the surface energy balance, the
// time-step log, the reference constants of fluid and matrix and the element Darcy flux arrays.
#include <algorithm>
#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_itemrecord.h"
#include "velmora/reader/gmf_sections5to8.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
namespace vd = vr_data;

namespace {

void density_arrays(Archive& ar) {
    if (!vd::density) return;
    ensure(ar, vd::head_dens, vd::nunk, "Variable-density arrays");
    ensure(ar, vd::conc_dens, static_cast<std::int64_t>(vd::nunk) * std::max(vd::nsptot, 0),
           "Variable-density arrays");
    if (!vd::const_visc) ensure(ar, vd::viscf, vd::nunk, "nodal fluid viscosity");
    // Taken as it stands: the nodal density arrays are made here only without a relative-
    // concentration species (irelconc 0), when nothing before has made them.
    if (vd::irelconc == 0 && (ar.writing() || !vd::rhof.allocated())) {
        ensure(ar, vd::rhof, vd::nunk, "nodal fluid density");
        ensure(ar, vd::rhof_old, vd::nunk, "nodal fluid density");
    }
}

void silica(Archive& ar) {
    if (vd::isilica <= 0) return;
    ensure(ar, vd::el_por, vd::ne, "element porosity array");
    ar.rec(vd::el_por);
    const char* l = "element hydraulic conductivity arrays";
    ensure(ar, vd::el_kxx, vd::ne, l);
    ensure(ar, vd::el_kyy, vd::ne, l);
    ensure(ar, vd::el_kzz, vd::ne, l);
    ar.rec(vd::el_kxx);
    ar.rec(vd::el_kyy);
    ar.rec(vd::el_kzz);
    ar.rec(vd::initial_silica_equilibrium);
    ar.rec(vd::relax_silica_bc1);
    ar.rec(vd::init_qz_percent);
    ar.rec(vd::init_surf_area);
    ar.rec(vd::init_surf_areaf);
    ar.rec(vd::omega);
    ar.rec(vd::critical_porosity);
    ar.rec(vd::constant_material);
    ar.rec(vd::use_background_temperature);
    if (vd::use_background_temperature) ar.rec(vd::background_temperature);
    if (ar.reading()) vd::kppor = vd::kprate = vd::kpcond = vd::kpchangep = vd::kpchangek = 1;
}

// One atmospheric series: the form switch (for the quantities that have one), the count, then one
// record of value, (amplitude, phase, period in the sinusoidal form,) start and end per period.
void series(Archive& ar, bool* table_form, int& count, rt::Array<double>& value, rt::Array<double>* amp,
            rt::Array<double>* phase, rt::Array<double>* period, rt::Array<double>& ton,
            rt::Array<double>& toff, const char* label) {
    if (table_form) ar.rec(*table_form);
    ar.rec(count);
    // A value, a start and an end per period, in one record.
    modelarchive::check_count(ar, count, 0, 24, label);
    const int n = std::max(count, 0);
    const bool sine = table_form && !*table_form;
    ensure(ar, value, n, label);
    if (sine) {
        ensure(ar, *amp, n, label);
        ensure(ar, *phase, n, label);
        ensure(ar, *period, n, label);
    }
    ensure(ar, ton, n, label);
    ensure(ar, toff, n, label);
    ItemRecord r(ar);
    for (int i = 1; i <= n; ++i) {
        r(value(i));
        if (sine) r((*amp)(i))((*phase)(i))((*period)(i));
        r(ton(i))(toff(i));
    }
}

// An array per overland zone that the overland properties allocated.
void overland_zone_values(Archive& ar, rt::Array<double>& a) {
    const int n = std::max(vd::nzones_oprop, 0);
    if (!a.allocated() || a.lbound() != 1 || a.size() != n) ensure(ar, a, n, "overland zone heat arrays");
    ar.rec(a);
}

void atmospheric_inputs(Archive& ar) {
    overland_zone_values(ar, vd::albedo_dry);
    overland_zone_values(ar, vd::albedo_sat);
    series(ar, &vd::input_type_t_a, vd::ntime_t_a, vd::t_a, &vd::amp_t_a, &vd::phase_t_a, &vd::per_t_a,
           vd::ton_t_a, vd::toff_t_a, "air temperature");
    series(ar, nullptr, vd::ntime_rho_a, vd::rho_a, nullptr, nullptr, nullptr, vd::ton_rho_a, vd::toff_rho_a,
           "air density");
    series(ar, nullptr, vd::ntime_p_a, vd::p_a, nullptr, nullptr, nullptr, vd::ton_p_a, vd::toff_p_a,
           "air pressure");
    series(ar, nullptr, vd::ntime_c_a, vd::c_a, nullptr, nullptr, nullptr, vd::ton_c_a, vd::toff_c_a,
           "specific heat of air");
    series(ar, nullptr, vd::ntime_hum_a, vd::hum_a, nullptr, nullptr, nullptr, vd::ton_hum_a, vd::toff_hum_a,
           "specific humidity of air");
    series(ar, &vd::input_type_v_wind, vd::ntime_v_wind, vd::v_wind, &vd::amp_v_wind, &vd::phase_v_wind,
           &vd::per_v_wind, vd::ton_v_wind, vd::toff_v_wind, "wind velocity");
    series(ar, nullptr, vd::ntime_lat_vap, vd::lat_vap, nullptr, nullptr, nullptr, vd::ton_lat_vap,
           vd::toff_lat_vap, "latent heat of vapourization");
    series(ar, nullptr, vd::ntime_suct, vd::suct, nullptr, nullptr, nullptr, vd::ton_suct, vd::toff_suct,
           "soil-water suction at the surface");
    series(ar, &vd::input_type_jsn, vd::ntime_jsn, vd::jsn, &vd::amp_jsn, &vd::phase_jsn, &vd::per_jsn,
           vd::ton_jsn, vd::toff_jsn, "shortwave radiation");
    ar.rec(vd::ntvjsn);
    modelarchive::check_count(ar, vd::ntvjsn, 0, modelarchive::min_record,
                              "Shortwave radiation face set count");
    if (vd::ntvjsn > 0) {
        const char* l = "Shortwave radiation for chosen faces arrays";
        ensure(ar, vd::tvjsn, vd::ntvjsn, l);
        ensure(ar, vd::tvjsnmap, vd::ne2d, l);
        ar.rec(vd::tvjsnmap);
        for (int k = 1; k <= vd::ntvjsn; ++k) ar.object(vd::tvjsn(k));
    }
    series(ar, nullptr, vd::ntime_drag, vd::drag, nullptr, nullptr, nullptr, vd::ton_drag, vd::toff_drag,
           "drag coefficient");
    // The net longwave count and series follow whatever the switch says.
    ar.rec(vd::user_netlong);
    series(ar, nullptr, vd::ntime_netlong, vd::netlong, nullptr, nullptr, nullptr, vd::ton_netlong,
           vd::toff_netlong, "net longwave");
    series(ar, nullptr, vd::ntime_cloud, vd::cloud, nullptr, nullptr, nullptr, vd::ton_cloud, vd::toff_cloud,
           "cloud cover");
    series(ar, nullptr, vd::ntime_relhum, vd::relhum, nullptr, nullptr, nullptr, vd::ton_relhum,
           vd::toff_relhum, "relative humidity");
    ar.rec(vd::rw);
    ar.rec(vd::stefan);
}

void heat(Archive& ar) {
    if (vd::itemperature <= 0) return;
    ar.rec(vd::initial_density_equilibrium);
    ar.rec(vd::rho_target);
    ar.rec(vd::temperature_profile);
    if (vd::temperature_profile) {
        ensure(ar, vd::init_temperature, vd::nn, "temperature array");
        ar.rec(vd::init_temperature);
    }
    for (double* v : {&vd::k_l, &vd::c_l, &vd::latent_heat, &vd::k_ice, &vd::sp_heat_ice, &vd::rho_ice,
                      &vd::k_air, &vd::c_air, &vd::rho_air})
        ar.rec(*v);
    ar.rec(vd::exponential_q);
    if (vd::exponential_q) {
        ar.rec(vd::heat_q_zero);
        ar.rec(vd::heat_constant);
    }
    ar.rec(vd::mech_heat_dispersion);
    ar.rec(vd::atmospheric_bc);
    if (vd::overland_flow && vd::olf_scheme == 1) overland_zone_values(ar, vd::heat_couple_length);
    if (vd::overland_flow && vd::atmospheric_bc) atmospheric_inputs(ar);
}

// The time-step log of the variable-density driver, written over from its start when it exists.
void time_step_log(Archive& ar) {
    if (!vd::timesteps2file || !ar.reading()) return;
    const std::string name = rt::rtrim(vd::prefix) + "o.dt";
    getunit(vd::idtime);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::unknown;
    opt.form = rt::Form::formatted;
    opt.action = rt::Action::write;
    checkfileopen(rt::open(vd::idtime, name, opt), name);
}

}  // namespace

void section8(Archive& ar) {
    density_arrays(ar);
    silica(ar);
    heat(ar);
    time_step_log(ar);
    for (double* v : {&vd::rho, &vd::visc, &vd::grav, &vd::wcomp, &vd::mcomp, &vd::tensn}) ar.rec(*v);
    const char* l = "element darcy flux arrays";
    ensure(ar, vd::vx, vd::ne, l);
    ensure(ar, vd::vy, vd::ne, l);
    ensure(ar, vd::vz, vd::ne, l);
}

}  // namespace tnw::generalmodelfile
