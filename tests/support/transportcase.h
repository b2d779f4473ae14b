// Transport on the models of the end-to-end cases: solutes (or heat) over a flow model that a case
// has built in the state, first-type zones, and the concentration result files read back.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tnw::testing {

// One mobile species and its properties in every porous-medium zone.
struct Solute {
    std::string name = "tracer";
    double al = 0.0, at = 0.0;  // longitudinal and transverse dispersivity
    double diffusion = 0.0;     // free-solution diffusion coefficient (tortuosity 1)
    double decay = 0.0;         // first-order decay constant of both phases
    double kd = 0.0;            // distribution coefficient (bulk density 1)
    bool temperature = false;   // the heat species
    // Decay-chain parents: (species number, 1-based, and the fraction of its decay that turns
    // into this species).
    std::vector<std::pair<int, double>> parents;
};

// A first-type zone: nodes held at value for species (1-based) over the whole run.
struct FixedConcentration {
    std::vector<int> nodes;
    int species = 1;
    double value = 1.0;
};

// Turns on transport of the solutes over the flow model held in the state, initial
// concentration c0 everywhere, the given first-type zones, the time weighting twc, and the
// default solver settings of a plain run; surface water (an overland domain) neither sorbs nor
// retards. Writes the model files once to lay out every transport
// array (the writer supplies the arrays it needs), fills them, and leaves the state ready for the
// case's own write (write_case writes again).
void add_transport(const std::vector<Solute>& solutes, double c0,
                   const std::vector<FixedConcentration>& fixed, double twc);

// A point source in uniform flow along x on a box of nx x ny x nz bricks scaled to
// sx x sy x sz: unit conductivity, porosity 0.3, heads falling by `gradient` along x and held on
// the faces x = 0 and the far end, the source node held at c0 = 1, upstream control volumes, fully
// implicit steps of dt, the result written at the end. `more` sets what a case adds to it.
struct PointSourceBox {
    int nx, ny, nz, source;
    double sx, sy, sz, gradient;
    int steps;
    double dt, al, at;
    std::function<void()> more = [] {};
};

// Writes the model files of b in the current folder.
void write_point_source_case(const PointSourceBox& b);

// The porous-medium concentrations of the named species at output index k (1-based) of the run in
// the working folder; empty (and the test failed) when the file is missing.
std::vector<double> read_concentrations(const std::string& species, int k);
// The same for a domain's file ("pm", "olf", "frac", "dual", "chan", ...).
std::vector<double> read_concentrations_of(const std::string& domain, const std::string& species, int k);

// Checks the transport balance files of the named species of the run in the working folder, whose
// steps were each dt long: one summary row per step, every step's |NET1 - NET2| dt below 1e-6 of the
// mass stored (in the summary and the raw file), and the cumulative file's In + Out - Stored equal
// to the mass decayed less the initial mass to 1e-6 of the mass stored at the end. The verification
// rows go under the running test, naming the model: `model` when given, else its elements and steps.
void expect_transport_balance(const std::string& species, int steps, double dt,
                              const std::string& model = "");

// Checks every step's |NET1 - NET2| in the raw balance file of the named species of the run in the
// working folder against the step's throughflow, the larger of what entered and what left (the
// file's IN and OUT columns): one row per step, each error below tolerance times the throughflow.
void expect_steps_closed_against_throughflow(const std::string& species, int steps, double tolerance);

// The same check of every step's |NET1 - NET2| dt against the total stored in the listing of the
// run in the working folder, for a run of one species: one balance report per step.
void expect_listing_balance(int steps, double dt, const std::string& model = "");

}  // namespace tnw::testing
