// Time control of the global model state.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Time at the end of the step being solved; every boundary-condition panel look-up uses it.
inline double sim_time = 0.0;

// Time at the start of the step under way (loop preparation, end of step).
inline double cur_time = 0.0;
// Start time of the run; the restart time on a restarted run (model file, loop preparation).
inline double tinit = 0.0;
// Step size of the attempt under way (loop preparation, step-size control).
inline double delta = 0.0;
// Size of the last accepted step (end of step).
inline double deltaprev = 0.0;
// Last freely grown step size, restored after a target time (step-size control).
inline double big_delta = 0.0;
// Initial, smallest and largest step size (model file; run-time debug file).
inline double deltain = 0.0;
inline double deltamin = 0.0;
inline double deltamax = 0.0;
// New steps begun in the run; a repeated attempt does not count (begin of step).
inline int ntstep = 0;
// Target times 1..nts, strictly increasing, met exactly by the stepping (model file).
extern rt::Array<double> target_time;
inline int nts = 0;
// Index of the target time aimed at (loop preparation, end of step).
inline int ntloop_target = 0;
// Output times 1..nts_out (model file).
extern rt::Array<double> output_time;
inline int nts_out = 0;
// Index of the output time the step ends on, 0 when none (begin of step).
inline int ntloop_output = 0;
// The step ends on an output time: results are written when it is accepted (begin of step).
inline bool do_output = false;
// Every step is an output step (model file).
inline bool output_all = false;
// The step under way ends on the current target time (target fit).
inline bool at_target_time = false;
// The first step is under way; cleared by the first accepted step (loop preparation, end of step).
inline bool first_timestep = false;
// The run is complete; ends the time loop (end of step, multi-model exchange).
inline bool solve_finished = false;
// The attempt under way failed and the step is attempted again (checks, solutions, end of step).
inline bool solution_failed = false;
// Step multiplier of the next step or of a repeated attempt (step-size control).
inline double dtfac = 1.0;
// Percentage of the simulated period done at the start of the step (begin of step).
inline double pcent_done = 0.0;
// Forces the output bookkeeping to write every result as at an output time.
inline bool debug_do_output = false;
// The flow solution of the attempt used Newton iterations; cleared at the start of every attempt.
inline bool newtonsolve = false;
// Flux-output stop flag; cleared for every accepted step (end of step, flux output).
inline bool outfc_stop_flag = false;

// Adaptive stepping on (model file; steady runs without transport switch it off).
inline bool tcontrol = false;
// Time-varying maximum step: from time tvmaxtstepton(i) on, deltamax = tvmaxtstep(i) (model file).
inline int tvnmaxtstep = 0;
extern rt::Array<double> tvmaxtstepton;
extern rt::Array<double> tvmaxtstep;
// Smallest and largest step multiplier (model file; run-time debug file).
inline double dtfac_min = 0.0;
inline double dtfac_max = 0.0;
// Flow row that gave the smallest multiplier (1 head, 2 depth, 3 saturation, 4 Newton; -9999 none)
// and its unknown (-9999 none) (flow check).
inline int dtfactype = -9999;
inline int dtfacnode = -9999;
// Active rows of the step-size control (model file, time_set).
inline bool control_head = false;
inline bool control_depth = false;
inline bool control_sat = false;
inline bool control_nr = false;
inline bool control_conc = false;
inline bool control_mass_change = false;
inline bool control_mass_error = false;
inline bool control_por = false;
inline bool control_ap = false;
inline bool control_npicard = false;
// Largest signed head, water-depth and saturation change of the step and their unknowns (flow).
inline double dh_max = 0.0;
inline int i_dh_max = 0;
inline double dd_max = 0.0;
inline int i_dd_max = 0;
inline double ds_max = 0.0;
inline int i_ds_max = 0;
// Newton iterations of the step's flow solution (Newton loop).
inline int nnri = 0;
// Largest concentration change per mobile species and its unknown (transport).
extern rt::Array<double> dc_max;
extern rt::Array<int> i_dc_max;
// Largest mass change and mass error of the step in per cent (transport balance).
inline double dm_change_max = 0.0;
inline double dm_error_max = 0.0;
// Largest porosity and aperture change and their unknowns (transport).
inline double dp_max = 0.0;
inline int i_dp_max = 0;
inline double dap_max = 0.0;
inline int i_dap_max = 0;
// Allowed change of each row (model file; run-time debug file).
inline double dh_allowed = 0.0;
inline double dd_allowed = 0.0;
inline double ds_allowed = 0.0;
inline int nnri_allowed = 0;
extern rt::Array<double> dc_allowed;
inline double dm_change_allowed = 0.0;
inline double dm_error_allowed = 0.0;
inline double dp_allowed = 0.0;
inline double dap_allowed = 0.0;
// The concentration allowance is relative to the largest old concentration (model file).
inline bool relative_conc_change = false;
// The transport found a porosity or aperture change too large for the step (transport).
inline bool repeat_timestep_por = false;
inline bool repeat_timestep_ap = false;
// Rows of the step for the step-control file, four slots per row, and the slots filled (checks).
extern rt::Array<double> tcontroldata;
inline int tcontroldatasz = 0;
// The rows are collected and "o.adaptive_timestep_info.dat" is written (model file).
inline bool runtimeinfo = false;
// "o.flow_tcontrol_details.dat" and the flow divergence file are written (model file).
inline bool writeflowdivergence = false;
// Units of the two step-control files (output-file opening).
inline int itstepinfo = 0;
inline int itcontrol = 0;
// Time output form 1, 2 or 3 and the run-time formats of the progress and target lines (model
// file; run-time debug file).
inline int time_format = 1;
extern std::string tfmt2;
extern std::string tfmt3;

// Flow case 1-5 and transport case 1-3 of the time loop (determine_time_case).
inline int time_case_flow = 0;
inline int time_case_transport = 0;
// 1 linear, 2 nonlinear flow equations; 1 Picard, 2 Newton iterations (determine_time_case).
inline int flow_equation_linearity = 0;
inline int nonlinear_flow_solution = 0;

// Time, step size, target index and head and concentration output counters read from the
// restart information file; 0 until read (restart reader).
inline double re_simtime = 0.0;
inline double re_delta = 0.0;
inline int re_ntloop_target = 0;
inline int re_iphead = 0;
inline int re_ipconc = 0;

}  // namespace tnw::vr_data
