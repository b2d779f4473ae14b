// Reactive silica, heat transport constants, the atmospheric inputs of the surface energy balance,
// the reference constants of fluid and matrix and the element Darcy fluxes of the global model
// state.
#pragma once

#include "rt/array.h"
#include "tnwcommon/tables/timevaluetable.h"

namespace tnw::vr_data {

// Element porosity and conductivities in x, y, z of a run with reactive silica (model file).
extern rt::Array<double> el_por;
extern rt::Array<double> el_kxx;
extern rt::Array<double> el_kyy;
extern rt::Array<double> el_kzz;
// Start from silica equilibrium; relax the first-type silica conditions (model file).
inline bool initial_silica_equilibrium = false;
inline bool relax_silica_bc1 = false;
// Initial quartz content in percent, reactive surface area of matrix and fractures (model file).
inline double init_qz_percent = 0.0;
inline double init_surf_area = 0.0;
inline double init_surf_areaf = 0.0;
// Silica reaction constant and critical porosity (model file).
inline double omega = 0.0;
inline double critical_porosity = 0.0;
// Material properties stay as given whatever the silica reactions do (model file).
inline bool constant_material = true;
// Silica reactions use a background temperature, and its value (model file).
inline bool use_background_temperature = false;
inline double background_temperature = 0.0;
// Reaction switches of porosity, rate, conductivity and their changes (model file reader).
inline int kppor = 0;
inline int kprate = 0;
inline int kpcond = 0;
inline int kpchangep = 0;
inline int kpchangek = 0;

// Start from density equilibrium with its target density (model file).
inline bool initial_density_equilibrium = false;
inline double rho_target = 0.0;
// An initial nodal temperature profile is given, and the profile (model file).
inline bool temperature_profile = false;
extern rt::Array<double> init_temperature;
// Thermal conductivity of the liquid and latent heat of fusion (model file).
inline double k_l = 0.0;
inline double latent_heat = 0.0;
// Conductivity, specific heat and density of ice (model file).
inline double k_ice = 0.0;
inline double sp_heat_ice = 0.0;
inline double rho_ice = 0.0;
// Conductivity, specific heat and density of air (model file).
inline double k_air = 0.0;
inline double c_air = 0.0;
inline double rho_air = 0.0;
// Initial value and constant of the time-dependent heat source (model file; switch exponential_q).
inline double heat_q_zero = 0.0;
inline double heat_constant = 0.0;
// Mechanical dispersion of heat is on (model file).
inline bool mech_heat_dispersion = false;
// The surface energy balance is on (model file).
inline bool atmospheric_bc = false;

// Atmospheric series: per period the value (the sine's mean in the sinusoidal form), in the
// sinusoidal form amplitude, phase and period, and start and end time (model file). The switch
// input_type_* is true for the table form.
inline bool input_type_t_a = false;
inline int ntime_t_a = 0;
extern rt::Array<double> t_a;
extern rt::Array<double> amp_t_a;
extern rt::Array<double> phase_t_a;
extern rt::Array<double> per_t_a;
extern rt::Array<double> ton_t_a;
extern rt::Array<double> toff_t_a;
// Air density periods (model file).
inline int ntime_rho_a = 0;
extern rt::Array<double> rho_a;
extern rt::Array<double> ton_rho_a;
extern rt::Array<double> toff_rho_a;
// Air pressure periods (model file).
inline int ntime_p_a = 0;
extern rt::Array<double> p_a;
extern rt::Array<double> ton_p_a;
extern rt::Array<double> toff_p_a;
// Specific heat of air periods (model file).
inline int ntime_c_a = 0;
extern rt::Array<double> c_a;
extern rt::Array<double> ton_c_a;
extern rt::Array<double> toff_c_a;
// Specific humidity of air periods (model file).
inline int ntime_hum_a = 0;
extern rt::Array<double> hum_a;
extern rt::Array<double> ton_hum_a;
extern rt::Array<double> toff_hum_a;
// Wind velocity periods, table or sinusoidal form (model file).
inline bool input_type_v_wind = false;
inline int ntime_v_wind = 0;
extern rt::Array<double> v_wind;
extern rt::Array<double> amp_v_wind;
extern rt::Array<double> phase_v_wind;
extern rt::Array<double> per_v_wind;
extern rt::Array<double> ton_v_wind;
extern rt::Array<double> toff_v_wind;
// Latent heat of vapourisation periods (model file).
inline int ntime_lat_vap = 0;
extern rt::Array<double> lat_vap;
extern rt::Array<double> ton_lat_vap;
extern rt::Array<double> toff_lat_vap;
// Soil-water suction at the surface periods (model file).
inline int ntime_suct = 0;
extern rt::Array<double> suct;
extern rt::Array<double> ton_suct;
extern rt::Array<double> toff_suct;
// Shortwave radiation periods, table or sinusoidal form (model file).
inline bool input_type_jsn = false;
inline int ntime_jsn = 0;
extern rt::Array<double> jsn;
extern rt::Array<double> amp_jsn;
extern rt::Array<double> phase_jsn;
extern rt::Array<double> per_jsn;
extern rt::Array<double> ton_jsn;
extern rt::Array<double> toff_jsn;
// Shortwave radiation tables of chosen faces, and the table of each 2-D element, 0 = jsn (model file).
inline int ntvjsn = 0;
extern rt::Array<timevaluetablemod::TimeValueTable> tvjsn;
extern rt::Array<int> tvjsnmap;
// Drag coefficient periods (model file).
inline int ntime_drag = 0;
extern rt::Array<double> drag;
extern rt::Array<double> ton_drag;
extern rt::Array<double> toff_drag;
// The user gives the net longwave radiation, and its periods (model file).
inline bool user_netlong = false;
inline int ntime_netlong = 0;
extern rt::Array<double> netlong;
extern rt::Array<double> ton_netlong;
extern rt::Array<double> toff_netlong;
// Cloud cover periods (model file).
inline int ntime_cloud = 0;
extern rt::Array<double> cloud;
extern rt::Array<double> ton_cloud;
extern rt::Array<double> toff_cloud;
// Relative humidity periods (model file).
inline int ntime_relhum = 0;
extern rt::Array<double> relhum;
extern rt::Array<double> ton_relhum;
extern rt::Array<double> toff_relhum;
// Constant rw and the radiation constant of the energy balance (model file).
inline double rw = 0.0;
inline double stefan = 0.0;

// Unit of the time-step log (prefix, "o.dt") when time steps are written to a file (model file reader).
inline int idtime = 0;
// Reference fluid viscosity, gravitational acceleration (model file).
inline double visc = 0.0;
inline double grav = 0.0;
// Compressibility of water and of the matrix, surface tension (model file).
inline double wcomp = 0.0;
inline double mcomp = 0.0;
inline double tensn = 0.0;
// Darcy flux of each 3-D element in x, y, z (flow balance).
extern rt::Array<double> vx;
extern rt::Array<double> vy;
extern rt::Array<double> vz;

// ---- transport coefficient functions ----
// The fluid's thermal conductivity and heat capacity follow the temperature (model file).
inline bool temperature_dependent_kl = false;
inline bool temperature_dependent_cl = false;

}  // namespace tnw::vr_data
