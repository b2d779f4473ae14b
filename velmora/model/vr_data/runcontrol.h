// Run control of the global model state: threads, wall-clock budget, restart chain and the
// colouring input, as the parallel run control file "parallelindx.dat" sets them.
#pragma once

#include <string>

namespace tnw::vr_data {

// Wall-clock budget of the run in seconds; negative means none and becomes 1e30 (parallelindx.dat).
inline double writing_output_time = -1.0;
// Index of the run in a restart chain: below 2 fresh, 2 and above restarted (parallelindx.dat).
inline int restart_sim = 0;
// The colouring of the parallel ordering is read from color_input_file (parallelindx.dat).
inline bool color_input = false;
// Name of the colour input file, one subdomain number per unknown, 100 characters (parallelindx.dat).
extern std::string color_input_file;
// Multicolour parallel ordering; true exactly when numthread >= 2 (run control derivation).
inline bool multicolor = false;
// Privatised per-thread factor rows; true exactly when numthread >= 2 (run control derivation).
inline bool privatization = false;
// Time-series files of a restarted run are appended to (run control, from re_append).
inline bool appendoutput = false;
// Append choice read from the restart information file (restart reader).
inline bool re_append = true;
// Sound hook switch of the model; the hook does nothing (model file).
inline bool sound_on = false;

// Processor time and wall-clock reading at the start of the driver, seconds (driver).
inline double time_begin = 0.0;
inline double start_sim_time = 0.0;
// Wall-clock seconds elapsed since the start; set after every accepted step and at the end (driver).
inline double total_sim_time = 0.0;
// Latest processor-time reading and processor seconds used since time_begin (run report, end of run).
inline double time_end = 0.0;
inline double total_cpu_time = 0.0;
// Elapsed wall-clock seconds at the last auto-save; 0 at the start of every process (auto-save).
inline double time_last_saved = 0.0;
// Auto-save on and its wall-clock interval in seconds (model file).
inline bool asv_on = false;
inline double asv_interval = 0.0;
// Unit of the auto-save file being written, held only within a save (auto-save).
inline int iasv = 0;
// The progress file is written, and its unit, open for the whole run (model file, output opening).
inline bool track_sim_progress = false;
inline int isimprog = 0;
// The run report file "o.sim_time_report" is written (model file).
inline bool write_time_report = false;
// Newton iterations summed over the run (Newton loop).
inline int nr_iteration = 0;
// Wall-clock seconds summed over the run in global assembly and in applying boundary conditions.
inline double wctime_assembly = 0.0;
inline double wctime_bc = 0.0;
// 1 = the end-of-run head ("o.hen") and concentration ("o.cen") files are written, and their
// units (model file, output opening).
inline int kwrith = 0;
inline int ihen = 0;
inline int kwrithc = 0;
inline int icen = 0;
// The run is one model of a multi-model run coordinated by a master process (model file).
inline bool interactive_run = false;
// Outcome of the multi-model exchange at the end of a step (multi-model exchange).
inline bool solution_failed_any = false;
inline int mm_iteration_count = 0;
inline int mm_iteration_count_max = 0;
inline bool iteration_failed_multimodel = false;
inline bool all_converged = false;
inline bool any_solve_finished = false;
// This run serves or receives coupling data over sockets (socket coupling set-up).
inline bool selfcouplerisserver = false;
inline bool selfcouplerisclient = false;
// The steady flow driver asks not to flush the buffered flow-balance series after the step.
inline bool skipmbalflowoutput = false;

// Periodic restart writing is on (model file).
inline bool restarton = false;

// Flow Newton loop, for the run's time breakdown: wall-clock seconds summed over the run inside
// the loop, and the shares of it spent in assembly, conditions, factorisation and solve (the
// run-wide counters of those also hold their calls outside the loop); the wall clock of the
// first entry into the loop (0 before it).
inline double wctime_newton = 0.0;
inline double wctime_newton_assembly = 0.0;
inline double wctime_newton_bc = 0.0;
inline double wctime_newton_iluc = 0.0;
inline double wctime_newton_solver = 0.0;
inline double wall_newton_first = 0.0;

}  // namespace tnw::vr_data
