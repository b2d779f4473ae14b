// Title, unit system, run switches and output formats of section 1 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/units/unitsystem.h"

namespace tnw::vr_data {

// Number of title lines (model file)
inline int ntit = 0;
// Title lines, 60 characters each (model file)
extern rt::Array<std::string> title;
// Unit system of the model (model file)
extern unitsystemmod::UnitSystem units;
// The listing file goes to the null device (model file)
inline bool lst_off = false;
// Observation heads and concentrations also go to the parameter-estimation files (model file)
inline bool pestfiles = false;
// 1-D flux of each porous-medium node for the parameter-estimation files (model reader, nn)
extern rt::Array<double> flux1d_pest;
// Version of the channel critical-depth input; stored only (model file)
inline int channel_critical_depth_version = 0;
// Version of the nodal outlet flux input; stored only (model file)
inline int flux_nodal_outlet_version = 0;
// Finite-difference discretisation of the overland domain (model file)
inline bool ifdm_olf = false;
// Mass-balance switch; stored only (model file)
inline bool massbal = false;
// Quasi-steady groundwater option of the flow assembly (model file)
inline bool quasi_steady_gw = false;
// Linear saturation slope option of the 2-D flow assembly (model file)
inline bool linear_sw_slope = false;
// Given heads are hydraulic heads (model file)
inline bool hydhead = false;
// The age species is solved as mean groundwater age (model file)
inline bool mean_age = false;
// Capture-zone option of the age and transport set-up (model file)
inline bool capture_zone = false;
// Contaminant-source tracing option (model file)
inline bool tracecontsource = false;
// Copy of mean_age set by the model reader
inline bool zoned_zero_source_exists = false;
// Surface loading term of the 3-D flow assembly (model file)
inline bool loading = false;
// Hydromechanical coupling term of the 3-D flow assembly (model file)
inline bool hydromechs = false;
// Removal of negative element coefficients (model file)
inline bool rem_neg_c = false;
// Removal of negative coefficients of the global flow matrix (model file)
inline bool rem_neg_c_global = false;
// Flow-error check inside the Newton iteration (model file)
inline bool n_flow_check = false;
// Tolerance of the Newton flow-error check (model file)
inline double n_flow_check_tol = 0.0;
// Upper bound of per-condition entries in the boundary flux output (model file)
inline int max_bc_output = 0;
// Number format of the balance reports: 1 fixed, 2 exponent, 3 general (model file)
inline int mass_balance_format = 0;
// Digits of the output counter in result file names (model file)
inline int outputtimeindexwidth = 4;
// Balance line layout with one number field, 80 characters (model reader)
extern std::string fmt1;
// Balance line layout with two number fields, 80 characters (model reader)
extern std::string fmt2;
// Balance line layout with three number fields, 80 characters (model reader)
extern std::string fmt3;
// Sub-list balance line layout with three number fields, 80 characters (model reader)
extern std::string fmt3_sublist;
// Balance line layout of the outflow columns, 80 characters (model reader)
extern std::string fmt_out_only;
// x of the grid lines of a block mesh (model file)
extern rt::Array<double> xi;
// y of the grid lines of a block mesh (model file)
extern rt::Array<double> yi;
// z of the grid lines of a block mesh (model file)
extern rt::Array<double> zi;
// 3-D element matrices are formed on a tetrahedral split (model file)
inline bool tetra = false;
// Number of tetrahedra of the split or of a tetrahedral mesh (model file, mesh file)
inline int netet = 0;
// Element-matrix mode switch of the 3-D assembly (mesh file, replaced by the model file)
inline bool gal_mode = false;
// Axisymmetric geometry (model file)
inline bool axisym = false;
// Saltwater head output (model file)
inline bool saltwater_head_out = false;
// Environmental head output (model file)
inline bool env_head_out = false;
// The primary flow variable is fluid pressure (model file)
inline bool fluid_pressure = false;
// Initial pressures are derived from heads (model file)
inline bool initial_press_from_head = false;
// Initial pressure heads are derived from heads (model file)
inline bool initial_psi_from_head = false;
// Uniform initial head (model file)
inline double inithead = 0.0;
// Time steps are written to a file (model file)
inline bool timesteps2file = false;
// Data-check-only run that writes the fluid properties and stops (model file)
inline bool output_fluid_props = false;
// Oberbeck-Boussinesq option code (model file)
inline int oberbeck_boussinesq = 0;
// Random noise is applied to concentrations (model file)
inline bool apply_cnoise = false;
// Amplitude of the concentration noise (model file)
inline double cnoise = 0.0;
// Depth to the water table is interpolated in the nodal output (model file)
inline bool interpdepth2gwt = false;
// Preconsolidation head per porous-medium node (model file, compaction model)
extern rt::Array<double> preconhead;
// Compaction per porous-medium node (flow solution)
extern rt::Array<double> compaction;
// Compaction rate per porous-medium node (flow solution)
extern rt::Array<double> compdt;
// Second compaction rate per porous-medium node (flow solution)
extern rt::Array<double> compdt2;
// Interactive mode code (model file)
inline int interactive_mode = 0;
// Name of the outgoing signature file, 300 characters (model file)
extern std::string signature_file_out;
// Name of the incoming signature file, 300 characters (model file)
extern std::string signature_file_in;
// Temperature-dependent heat flow term of the 3-D flow assembly (model file)
inline bool temp_heat_flow = false;
// Time-step option code; stored only (model file)
inline int time_step_amd = 0;
// Isotherm output at observation points (model file)
inline bool isotherm = false;
// User correction of fracture velocities (model file)
inline bool user_corr_frac_vel = false;
// Stairway fractures (model file)
inline bool stairway_fractures = false;
// Stairway factor of fracture velocities in plane codes 3 to 6, and the user correction factor (model file)
inline double stair_factor_x = 0.0;
// Stairway factor of the fracture velocities in plane codes 1 and 2 (model file)
inline double stair_factor_y = 0.0;
// Stairway factor of the lateral fracture velocity of dipping elements and plane codes 5, 6 (model file)
inline double stair_factor_z = 0.0;
// Concentrations are written at output times when positive; 0 without transport (model file)
inline int kpconc = 0;
// The detailed fluid mass-balance report and columns are written when positive (model file)
inline int kpmasb = 0;
// Element relative permeabilities, "o.krw_pm.", are written at output times when positive (model file)
inline int kpkrw_elem = 0;
// Element saturations, "o.sw_pm.", are written at output times when positive (model file)
inline int kpsw_elem = 0;
// Nodal results at output times also go to the listing file (model file)
inline bool echo_to_output = false;
// Node count of a structured grid in x (mesh file, replaced by the model file)
inline int nx = 0;
// Node count of a structured grid in y (mesh file, replaced by the model file)
inline int ny = 0;
// Switching time of each zone file (model file)
extern rt::Array<double> tv_pm_times;
// Name of each zone file, 256 characters (model file)
extern rt::Array<std::string> tv_pm_files;

}  // namespace tnw::vr_data
