// Reactions on the transport models of the end-to-end cases: the biogeochemistry input of a
// kinetic biodegradation system and of an equilibrium system (with its initial chemistry file).
#pragma once

#include <vector>

#include "support/transportcase.h"

namespace tnw::testing {

// A kinetic reaction: catalysed by species bacterium (1-based), maximum rate vmax, a yield per
// mobile species, and Monod constants per species (empty: none).
struct KineticReaction {
    int bacterium = 1;
    double vmax = 0.0;
    std::vector<double> yields;
    std::vector<double> monod;
    bool growth = false;
};

// An equilibrium system over the mobile species: chemical species (one per mobile species, in
// order, each mobile species that one chemical species), components as rows of akomp (the same
// shares make up each component from the mobile species), mass-action laws as rows of areac with
// their log10 K. Kinetic species (the equilibrium module's own rate laws) follow.
struct EquilibriumKinetic {
    int species = 1;             // mobile and chemical species that reacts
    double rate = 0.0;           // first-order rate constant: R = -rate x
    std::vector<double> stoech;  // coefficient per component
};
struct EquilibriumSystem {
    std::vector<std::vector<double>> components;  // akomp(k, j)
    std::vector<std::vector<int>> laws;           // areac(e, j)
    std::vector<double> log10k;
    std::vector<int> charges;  // per chemical species (empty: all 0)
    std::vector<EquilibriumKinetic> kinetics;
    double tolf = 1.0e-12, tolx = 1.0e-14;
    int maxits = 200;
};

// What reacts, and the transport-chemistry iteration's tolerance and round limit.
struct Reactions {
    std::vector<KineticReaction> kinetic;  // the biodegradation module, when not empty
    double tol = 1.0e-8;                   // the integrator's relative tolerance
    bool equilibrium = false;
    EquilibriumSystem system;
    double tolex = 1.0e-10;
    int maxiter = 20;
    std::vector<double> initial;  // initial concentration of each species (empty: c0 for all)
    std::vector<double> guess;    // the equilibrium solve's first start point (empty: initial)
};

// add_transport with the reactions on: every mobile species in the aqueous phase (phase 1, unit
// phase volumes), the initial concentrations as reactions.initial, the initial chemistry file (the
// equilibrium solve's start point) as reactions.guess.
void add_reactive_transport(const std::vector<Solute>& solutes, double c0,
                            const std::vector<FixedConcentration>& fixed, double twc,
                            const Reactions& reactions);

// Density that follows the relative concentration of the first species: rho (1 + gamma c), the
// freshwater density rho = 1000 and constant viscosity, the density loop's tolerances and
// iteration limit, no relaxation.
struct DensityCoupling {
    double gamma = 0.025;
    double toldens_head = 1.0e-9, toldens_conc = 1.0e-9;
    int maxitdens = 10;
};

// add_transport with the first species setting the density as coupling gives.
void add_density_transport(const std::vector<Solute>& solutes, double c0,
                           const std::vector<FixedConcentration>& fixed, double twc,
                           const DensityCoupling& coupling);

}  // namespace tnw::testing
