// Particle-tracking settings and particle records filled by the general model file, with the
// mixing-cell switch read beside the interpreter switch.
#pragma once

#include "rt/array.h"
#include "tnwcommon/particle/particletraceinitmod.h"

namespace tnw::trace_particle {

// Settings and run state of the particle tracking.
struct trace {
    // Trace plot files are written (model file).
    bool writetraces = true;
    // Trace plot files in the binary plot format, and one binary file for all output times.
    bool binary = false;
    bool singlefile = true;
    // Handle of the open binary trace plot file, null when none is open.
    void* filehandle = nullptr;
    // Particles released by all start definitions.
    int nparticles = 0;
    // Index into outputtimes of the trace output due now.
    int outputindex = 1;
    // Trace output times.
    int noutputtimes = 0;
    // Largest number of particles written to the trace and location files.
    int nwrite = 0;
    // Largest number of points in a particle path.
    int maxtracecount = 0;
    // Largest number of tracing passes in one element visit.
    int maxreflections = 0;
    // Start definitions in use (ninit of the array's capacity).
    int ninit = 0;
    // Largest particle time; the tracking time of a steady-state run.
    double maxtracetime = 0.0;
    // Smallest time between two kept path points.
    double mininterval = 0.0;
    // Trace output times, ascending.
    rt::Array<double> outputtimes;
    // The node is a sink for particles in the step being traced, and the condition that made it
    // one (nbc + 1: overland flow).
    rt::Array<bool> sink;
    rt::Array<int> sinkbc;
    // The particle start definitions.
    rt::Array<particletraceinitmod::traceInitType> init;
    // The particles have their start positions: the first tracing step placed them, or a continued
    // run read them, with their paths, from its restart state. The first step of a run places them
    // only when false; the model file reader sets it false.
    bool placed = false;
};

// One particle and its path; point npoints is its current position.
struct particle {
    // The next path point is appended (true) or overwrites the last one (false).
    bool appendnext = true;
    // Number of points in the path.
    int npoints = 0;
    // Condition through whose sink the particle left (0 none, above nbc overland flow).
    int exitbc = 0;
    // Group id from the start file.
    int groupid = 1;
    // Status, element and local face (0 inside) of each path point.
    rt::Array<int> status;
    rt::Array<int> element;
    rt::Array<int> face;
    // Particle time at which its tracing ended.
    double traveltime = 0.0;
    // Particle time of each path point; point 1 holds the release time.
    rt::Array<double> time;
    // x, y, z of each path point: xyz(point, 1:3).
    rt::Array2<double> xyz;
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
