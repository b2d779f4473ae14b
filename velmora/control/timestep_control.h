// Adaptive step-size control: the multiplier rows of the flow and transport checks, the step-control
// file, the set-up of the controls, and the step-size rules that the beginning and the end of a
// time step apply.
#pragma once

#include <string_view>

#include "velmora/model/output_time_match.h"

namespace tnw {

// One multiplier row: when active and change is not 0, prints the row and lowers vr_data::dtfac to
// allowed / |change|; with vr_data::runtimeinfo appends the row to vr_data::tcontroldata.
void compute_dtfac(bool active, double change, int node, double allowed, std::string_view label);
// The rows of the flow solution (head, water depth, saturation, Newton iterations).
void check_flow_solution();
// The rows of the transport solution; may fail the step.
void check_transport_solution();
// Writes the rows recorded since the last record as one line of "o.adaptive_timestep_info.dat".
void writeadaptivetimestepinfo();
// Switches the step-control rows on and off by the kind of run.
void time_set();

// The table heading under which the rows of a check are printed.
void write_dtfac_heading();
// The "minimum multiplier" block of a check: screen block, listing block, then the reduction line
// on the listing file and the screen.
void report_small_multiplier();
// Keeps the more severe of the porosity and aperture repeat requests and fails the step for it,
// with its reduction line and a multiplier of at most 0.9.
void repeat_for_porosity_changes();

// Step-size rules of the time loop.
// A repeated attempt: the step shrinks by the multiplier.
void repeat_step_size();
// A step of zero or less, or below the minimum, stops the run.
void check_step_size();
// Fits the step to the current target time, writes the progress lines and sets
// vr_data::at_target_time; resets the multiplier of the step to 1e20.
void fit_step_to_target();
// Caps the multiplier of an accepted step and writes the step-control details record.
void cap_step_multiplier();
// The time-varying maximum step in force at vr_data::sim_time.
void update_max_step();
// Next step size after an accepted adaptive step: restored after a target, grown by the multiplier
// otherwise.
void next_step_size_at_target();
void next_step_size_from_multiplier();
// Next step size with fixed steps: the next target interval.
void next_step_size_fixed();

}  // namespace tnw
