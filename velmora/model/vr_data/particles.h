// Particle-tracking settings and particle records filled by the general model file, with the
// mixing-cell switch read beside the interpreter switch.
#pragma once

#include "rt/array.h"
#include "tnwcommon/particle/particletraceinitmod.h"

namespace tnw::trace_particle {

// Settings of the particle tracking (model file).
struct trace {
    // Largest number of trace points kept per particle.
    int maxtrace = 0;
    // Trace time, and the least time between two kept trace points.
    double tracetime = 0.0;
    double mintracedt = 0.0;
    // Binary plot file, one plot file for all particles, traces are written.
    bool binaryplot = false;
    bool singleplot = true;
    bool writetraces = true;
    // Output times of the particle positions.
    int nouttimes = 0;
    rt::Array<double> outtimes;
    // Start definitions in use (ninit of the array's capacity).
    int ninit = 0;
    rt::Array<particletraceinitmod::traceInitType> init;
    // Particles released by all start definitions.
    int nparticles = 0;
    // Particles written to the trace files, and the largest number of reflections at a wall.
    int nwritten = 0;
    int maxreflections = 0;
};

// One particle: where it starts and its path, one entry per kept trace point.
struct particle {
    particletraceinitmod::ParticleStart start;
    rt::Array<double> time;
    rt::Array2<double> location;
    rt::Array<int> element;
    rt::Array<int> face;
    rt::Array<int> status;
};

// The settings and the particles (model file).
extern trace tr;
extern rt::Array<particle> ptc;
// Each particle step is logged (model file).
inline bool tracelogging = false;

}  // namespace tnw::trace_particle

namespace tnw::flow_solution_interpreter_mod {
// Hydraulic mixing cells are tracked on the interpreted flow (model file).
inline bool use_hmc = false;
}  // namespace tnw::flow_solution_interpreter_mod
