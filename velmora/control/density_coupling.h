// The density coupling of flow and transport and the steady-state density march.
#pragma once

namespace tnw {

// Density loop of one step and the step multiplier of a density step.
void driver_density();
void check_density_solution();
// The steady-state density march: reading "denmarch.in" on the first step, the start-of-step rule
// for gamdens, delta and paccel, and the end-of-step rule with the refresh of the multiplication
// factors from "multiplication_factor.dat".
void read_denmarch();
void denmarch_begin_step();
void denmarch_end_step();
// The factors of the three tables of "multiplication_factor.dat" at the Picard count npicard and
// its two single values.
void estimate_multiplication_factor(int npicard, double& mf, double& mf2, double& mf3, double& p_delta,
                                    double& p_relax);
// The flow step, the transport step and the flow balance that the density loop runs; replaceable
// so that the loop can be driven by scripted solves.
extern void (*density_flow_step)();
extern void (*density_transport_step)();
extern void (*density_flow_balance)();

}  // namespace tnw
