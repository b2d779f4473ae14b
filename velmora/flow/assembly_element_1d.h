// Flow equations of one two-node element of a 1-D domain (well, tile drain, channel): the upstream
// conductance matrix with its storage terms, replaced by the Newton Jacobian and the negative
// residual in a variably saturated run, and the exchange terms of each node with its porous-medium
// node and, for channels, with its overland node.
//
// Local arrays have room for eight nodes (matrix 8 x 8, a[row][column]); entries 0 and 1 are the
// element's two nodes. Called from one thread (the 1-D pass, the balances, the interpreter).
#pragma once

namespace tnw {

// Arguments in order: element number; out porous-medium nodes, unknowns, heads h and old heads ho
// (bounded as the nodal properties bound them), element matrix a, right-hand side b, storage
// diagonal d; in the porous-medium coupling flag; out the partner unknowns and heads, exchange
// conductance gpm, rate qpm (from the porous medium into the 1-D node) and derivatives jpm (by own
// head, by partner head); in the overland coupling flag; out the overland partner unknowns and
// heads; golf (not filled: the pass reads it as the saturated channel/overland conductance, 0);
// the overland exchange rate qolf (into the channel) and derivatives jolf; the element length; the
// storage change g of each node over the step and the hydraulic heads hh (balance pass).
void assembly_element_1d(int element, int (&nodes)[8], int (&unknowns)[8], double (&h)[8], double (&ho)[8],
                         double (&a)[8][8], double (&b)[8], double (&d)[8], bool couple_pm,
                         int (&pm_unknowns)[2], double (&pm_heads)[2], double (&gpm)[8], double (&qpm)[8],
                         double (&jpm)[8][2], bool couple_olf, int (&olf_unknowns)[2], double (&olf_heads)[2],
                         double (&golf)[8], double (&qolf)[8], double (&jolf)[8][2], double& length,
                         double (&g)[8], double (&hh)[8]);

// Replaces a(0..1, 0..1) by the numerical Jacobian of the two rows' residuals and b(0..1) by the
// negative residuals. cp: perturbed conductances; f: storage factor; xp: perturbed storage
// coefficients; d, so, sp: storage diagonal, old and perturbed fill fractions; c: conductances;
// phi: porosity of a pipe's filling (1 for an open pipe), which scales the change of the fill.
// The upstream node is chosen again for each perturbation, strictly by the higher head.
void compute_jacobian_1d(int element, const double* h, const double* ho, const double* hp, const double* z,
                         const int (&upstream)[8][8], double (&a)[8][8], double (&b)[8], const double* cp,
                         double f, const double* x, const double* xp, const double* d, const double* so,
                         const double* sp, const double* c, double phi);

}  // namespace tnw
