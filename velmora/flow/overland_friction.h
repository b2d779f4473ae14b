// Overland friction: the x and y friction of an overland element at the current time from its
// zone's constants, time table, the freezing rule of the temperature rasters and the zone's scale
// table; the stored pair the flow terms read; and the depth exponent of the overland conductance.
#pragma once

namespace tnw {

// Friction of overland element e (zone z) at vr_data::sim_time. Runs in the serial per-step
// update, which stores the pair in vr_data::xyfrictionsave.
void computefriction(int e, int z, double& fx, double& fy);
// The stored pair of element e (read-only; safe on the assembly threads).
void get_friction(int e, double& fx, double& fy);
// Exponent of the depth in the overland conductance, 2/3; the argument is not used.
double roughp(double unused);
// 1 / n.
double roughn(double n);

}  // namespace tnw
