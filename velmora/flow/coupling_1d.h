// Exchange terms of a 1-D node (well, tile drain, channel) with its porous-medium node and of a
// channel node with its overland node, the smooth switching functions of the exchange
// conductance, and the S-shaped well relative permeability.
//
// Heads are values of vr_data::hnew: pressure heads (water depths for channel and overland nodes)
// in a variably saturated run, hydraulic heads in a saturated one. The routines read model state
// and write only their arguments.
#pragma once

namespace tnw {

// Fixed constants of the exchange switching functions.
inline constexpr double HEADMIN = -5.0;
inline constexpr double HLAMBDA = 5.0;
inline constexpr double PCRITICPM = 0.1;
inline constexpr double PZEROPM = 0.0;
inline constexpr double SATMIN = 1e-10;
inline constexpr double SATMAX = 1.0;
inline constexpr double PCRITIC = 0.1;
inline constexpr double PZERO = 0.0;
inline constexpr double PWER = 2.0;

// Relative permeability falling smoothly from 1 at h >= 0 to 0 at h <= hmin:
// exp(lambda h / (h - hmin)) in between.
double exp_kr(double h, double hmin, double lambda);
// smin + e (smax - smin) with e = x^((1 - x) n), x = (p - p0) / (pc - p0) clamped to [0, 1]. Stops
// the run when pc and p0 lie within 1e-10 of each other.
double sshape_func(double p, double pc, double p0, double n, double smin, double smax);

// Porous-medium coupling of the nodes of 1-D element `element` of the domain processing_1d:
// partner unknowns and heads, coupling relative permeabilities kc, kcp (perturbed), coupling
// conductivity k, areas a and length b. Wells and tiles replace kr, krp by the wetted fraction
// of the screen in a variably saturated run. p, pp: wetted perimeters (and perturbed) of the nodes.
void get_13d_prop(int element, int zone, const int* nodes, const int* unknowns, const double* heads,
                  double length, const double* p, const double* pp, double* kr, double* krp, int* pm_unknowns,
                  double* pm_heads, double* kc, double* kcp, double& k, double* a, double& b);

// Overland coupling data of the nodes of channel element `element` (nothing for wells and tiles):
// overland unknowns and heads, the spill velocity and area of each node over the bank, and factors
// that are 1.
void get_12d_prop(int element, int zone, const int* nodes, const int* unknowns, const double* depths,
                  double length, int* olf_unknowns, double* olf_heads, double* factor1, double* factor2,
                  double* velocity, double* area, double& factor);

// Weir exchange of one channel node with its overland node over the bank, positive into the
// channel: q, then q with the channel depth raised by epsilon (q1) and with the overland head
// raised by epsilon (q2).
void chanolfexchange(double depth, double olf_head, double incision, double bank, double weir, double length,
                     double& q, double& q1, double& q2);

// S-shaped relative permeability of the two nodes of a well element (not used by the flow
// assembly): s, s_old, s_pert, s^2, s_pert^2 and the upstream node.
void compute_nlterms_well(const double* h, const double* ho, const double* hp, const double* z, int& upstream,
                          double* s, double* s_old, double* s_pert, double* s2, double* s_pert2);

}  // namespace tnw
