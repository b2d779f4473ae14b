// The tracing pass of one time step: particles are released when their time has come, traced
// element by element on four threads (one while logging) and stopped at the trace limits; their
// paths are kept point by point.
#pragma once

#include "velmora/model/vr_data/particles.h"
#include "velmora/particle/traceinelement.h"

namespace tnw {

// Traces every particle over the step and sets trace_particle::allexited.
void traceparticleelemvelocity();
// Body of the particle loop: particle i, adding to finished when it had already finished.
void traceparticleelemvelocity_parallel_loop(int i, int& finished);
// Turns one in-element trace into a new path point, a stop or a step back out of a black hole.
void updatepointlocation(trace_particle::particle& p, double& trackingtime, const TraceResult& r);
// Stores a path point; one within mininterval of its predecessor is overwritten by the next.
void updatetracepath(trace_particle::particle& p, double t, const particletrackerhelpers::Vec3& x,
                     int element, int face, int status);
// Trims the path arrays of a finished particle to its points.
void shrinktracepath(trace_particle::particle& p);

}  // namespace tnw
