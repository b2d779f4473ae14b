// Surface-water models for the end-to-end cases and the examples: the common frame of a surface or
// line domain over an impermeable subsurface, a uniform sloping channel, and the tilted
// V-catchment, two planes draining sideways into a channel that drains along its length to one
// outlet, rained on for a while and then left to drain.
#pragma once

#include <vector>

#include "support/flowcase.h"

namespace tnw::testing {

// The domain, with unknowns of its own, that an impermeable-base model carries.
enum class SurfaceDomain { overland, channel, well };

// A block mesh of nx x ny x nz nodes (unit spacing) carrying the domain over a porous medium that
// takes no water (its unknowns held out of the system): one van Genuchten soil (alpha 1, n 2,
// residual saturation 0.1), every element active, the settings of a plain run, SI units (metres and
// seconds) with gravity, the density and viscosity of water. The case sets its coordinates, zones,
// heads, steps and conditions.
void impermeable_base_model(int nx, int ny, int nz, SurfaceDomain domain);

// Overland zones of Manning's coefficient alone, constant in time, without rill storage or
// obstructions (the coefficients are the case's).
void plain_overland_friction();

// Fixed steps of dt, n of them, results every `every` steps (n a multiple of it).
void fixed_steps(int n, double dt, int every);

// A rectangular channel of constant slope along the first row of top nodes of an impermeable-base
// block of cells + 1 x 2 x 2 nodes: width, Manning coefficient, the discharge Q fed at its upstream
// node, its length and the drop of its bed over that length.
struct SlopingChannel {
    double width = 5.0, manning = 0.03, q = 2.0, length = 1000.0, drop = 5.0;
    int cells = 50;
    double dx() const { return length / cells; }
    // The slope along the channel: its elements run over the bed, so lengths are measured along it.
    double slope() const;
    // The discharge of Manning's relation at depth h, and the depth at which it is Q (bisection).
    double manning_discharge(double h) const;
    double normal_depth() const;
};
// The channel's model: one zone, no storage below the bed and no exchange with the porous medium,
// the bed on the top sheet and the bottom sheet 1 m below it; heads hydraulic, the porous medium at
// its bed and the channel the given depth deep. The condition "inflow" feeds Q at the upstream node
// (at any head) and "outlet" is a critical-depth outflow at the downstream one. The case sets the
// steps and the Newton loop.
CaseModel sloping_channel_model(const SlopingChannel& channel, double depth);

// The catchment as the problem poses it: two planes of 800 m x 1000 m sloping at 0.05 towards a
// channel 20 m wide and 1000 m long that slopes at 0.02 to the outlet; Manning coefficients
// 0.015 (planes) and 0.15 (channel); rain of 3e-6 m/s for 90 minutes, then 90 minutes without.
struct VCatchment {
    static constexpr double plane_width = 800.0, channel_width = 20.0, length = 1000.0;
    static constexpr double plane_slope = 0.05, channel_slope = 0.02;
    static constexpr double plane_manning = 0.015, channel_manning = 0.15;
    static constexpr double rain = 3.0e-6, rain_end = 5400.0, end = 10800.0;
    // The depth a dry surface node keeps (the model's smallest depth).
    static constexpr double dry_depth = 1.0e-6;
    // Rain times the catchment's area: the discharge of the equilibrium under steady rain.
    static constexpr double equilibrium = rain * (2.0 * plane_width + channel_width) * length;
};

// Mesh of the catchment: cells across each plane, across the channel and along the length, and
// the fixed step of the run (seconds).
struct VCatchmentMesh {
    int plane_cells = 8;
    int channel_cells = 1;
    int length_cells = 10;
    double step = 30.0;
    // A reach of the channel below the outlet, `reach_cells` cells over `reach_length` (y < 0),
    // with a first row `reach_gap` long at its head; its planes are banks, level along the reach
    // `reach_bank` above the catchment's planes at the outlet, so that only the channel strip
    // carries water on. No rain falls on it, and
    // the outlet moves to its lower end. With `length_cells` 0 the model is the reach alone.
    int reach_cells = 0;
    double reach_length = 1000.0, reach_gap = 20.0, reach_bank = 0.05;
    // The outlet as a zero-depth gradient (normal-depth outflow at the channel's slope) instead of
    // critical depth.
    bool zero_gradient_outlet = false;
    // Rows of nodes along y, from the outlet.
    std::vector<double> rows() const;
};

// The catchment as one overland domain over a block mesh of two node sheets whose porous medium
// is impermeable: x across (the channel strip in the middle, its own Manning coefficient), y along
// the channel (the outlet at y = 0), ground elevation 0.05 |distance to the channel| + 0.02 y. The
// surface starts dry; the condition "rain" falls on every top face and the outlet "outlet" is a
// critical-depth outflow over the channel's edge at y = 0. A hydrograph "Outlet" records the
// outlet nodes. Every step is a target time; results are written at the end of the rain and at
// the end. With a reach (see VCatchmentMesh) the outlet is its lower end, and the channel nodes at
// the head of a reach alone form the node set "head". Writes the face and segment sets of the conditions into
// the working folder (the builder of write_case).
CaseModel v_catchment_model(const VCatchmentMesh& mesh);
// The plan area that each surface node stands for (a quarter of each cell around it), in the
// order of the surface nodes (x fastest, from the outlet).
std::vector<double> v_catchment_node_areas(const VCatchmentMesh& mesh);

}  // namespace tnw::testing
