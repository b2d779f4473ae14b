// In-element tracing: one particle moves straight through its element at the element's pore
// velocity until it crosses into a neighbour, leaves through a sink, is reflected at a wall or its
// tracking time runs out.
#pragma once

#include "velmora/model/vr_data/particles.h"
#include "velmora/particle/particletrackerhelpers.h"

namespace tnw {

// Result codes of traceinelement.
inline constexpr int trace_moved = 0;   // crossed into a neighbour, or the time ran out
inline constexpr int trace_exited = 1;  // left the model through a sink
inline constexpr int trace_stuck = -1;  // no way out within the reflection limit
inline constexpr int trace_badintersection = -2;

// What one in-element trace leaves for the tracing loop: times from the particle's last point,
// the start point of the last straight segment and where the call leaves the particle.
struct TraceResult {
    int elementout = 0;
    int faceout = 0;
    double timestart = 0.0;
    double timeend = 0.0;
    particletrackerhelpers::Vec3 startpoint{};
    particletrackerhelpers::Vec3 resultpoint{};
    int code = 0;
};

// Traces particle p from its last path point for at most trackingtime; the black-hole column of
// the calling thread makes its elements walls.
void traceinelement(trace_particle::particle& p, double trackingtime, TraceResult& r);

// Exit or wall at face f of element e for a particle at point: an exit moves the point onto the
// face's sink nodes (exitpoint) and names the nearest one.
void checkexitorreflectingwall(int e, int f, const particletrackerhelpers::Vec3& point,
                               particletrackerhelpers::Vec3& exitpoint, bool& isexit, bool& iswall,
                               int& nearestsink);

// Column of trace_particle::blackhole used by the calling thread.
int blackholecolumn();

}  // namespace tnw
