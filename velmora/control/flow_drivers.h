// The flow drivers of the time loop: the solution of a steady or transient step, its failure
// handling and the post-processing of a converged flow state.
#pragma once

#include <string>

namespace tnw {

// Flow solution of a steady-state step (flow case 2, once) and of a transient step (flow case 3).
void driver_steady_flow();
void driver_transient_flow();
// Element fluxes of every flow domain present (velocities of the line domains) from hnew.
void compute_flow_fluxes();
// Fluxes, saturations, largest head and depth changes and no-delay compaction of the new state.
void flow_postprocessing();
// Upstream unknown of every porous-medium, dual, overland and fracture unknown (flux limiter).
void find_upstream_node();
// Lowers each pre-consolidation head to the current head.
void reset_preconhead();
// Rolls the outlet reservoir volumes forward after an accepted step.
void updatefluxnodaloutletresvol();
// One record of the flow divergence file for the failed step.
std::string flow_divergence_record();

}  // namespace tnw
