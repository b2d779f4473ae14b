// Flow states taken from outside instead of solved: a given head and velocity field, heads (and
// concentrations) read from files at set-up, and the heads of an earlier run read back from its
// head result files at the output times of this run.
#pragma once

#include <functional>

namespace tnw {

// Reads a given flow state (vr_data::specified_flow_field, v_from_file_h or v_from_file_hc, the
// first that is on) and sets the flow case and steady_state for it; with none on it changes
// nothing. Runs once, after the time case is chosen.
void modify_time_case();

// Flow case 4: fluxes, assembly, post-processing and balance of the present flow state; with
// vr_data::gopredefinedflow the later steps run no flow solution.
void update_defined_flow();

// Flow case 5: on a step that ends on an output time the heads of that output number are read
// back, then the present state is assembled and balanced.
void driverdefinedtransientflow();

// Reads the head result files of output number k (vr_data::dtfpath, the domain stem and the
// counter text of k) into hnew, as pressure heads unless saturated and as water depths for the
// overland domain. A missing file leaves its domain as it is, with a warning naming the file.
void readheadfiles(int k);
// The output number whose head files the present step of flow case 5 reads, 0 for none: the
// output time the step ends on or, when every step is an output step, the next value of the head
// output counter (the number the earlier run gave the files of that output).
int readback_output_number();

// The parts of modify_time_case, each usable on its own.
//
// The given head field file and velocity field file (both must exist) into hold, hnew and vx, vy,
// vz; a file that ends early stops the run naming it.
void read_given_flow_field();
// The one record of vr_data::v_head_file into v_head_vals, hold and hnew.
void read_heads_from_file();
// Runs evaluate with the density model switched on for the concentrations read from
// vr_data::v_conc_file (rhomax = vrhomax, cmax = vcmax, constant viscosity, relative
// concentration species 1, sim_time 0.001), then switches the density model off and gives back
// the concentrations, rhomax, cmax, const_visc and sim_time they had before.
void with_given_concentrations(const std::function<void()>& evaluate);

}  // namespace tnw
