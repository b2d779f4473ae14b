// Equilibrium speciation with kinetic reactions at every porous-medium node, and the residuals and
// Jacobian of a node's chemical system.
#pragma once

namespace tnw {

// Equilibrates every porous-medium node without a prescribed concentration; reads and writes cold
// during the initial equilibration (first step, dt 0) and cnew otherwise.
void chemistry();
// Ionic strength of the concentrations conc (ncspec, 0-based) and the Davies ln activity
// coefficients in activity.
void calcactivity(const double* conc, double& ionic);
// Residuals f (n) at the concentrations x (n) of the node prepared by chemistry (0-based).
void funcv(int n, const double* x, double* f);
// Jacobian J(row, i) = df(row)/dx(i), n by n column-major.
void fdjac(int n, const double* x, double* jac);
// Rate of rate term r of kinetic species q at x.
void dckin(double& rate, int q, int r, int n, const double* x);

// Marks the start of a new step: the next chemistry call with a non-zero time step records the
// kinetic species' amounts as the start of their kinetic step, which later rounds of the same
// step reuse.
void chemistry_new_step();

}  // namespace tnw
