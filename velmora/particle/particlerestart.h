// The particle tracker's part of the restart state file: what a continued run needs to trace on as
// if the run had not stopped (every particle's path so far, its exit and travel time, the trace
// output due and whether every particle has finished).
#pragma once

#include <cstdint>
#include <cstdio>

#include "velmora/model/vr_data/particles.h"

namespace tnw::trace_particle {

// Writes the tracker's state on the open stream unit: the particle count, whether the particles
// are placed, the trace output index and whether every particle has finished (four 4-byte
// integers), the point count of each particle (4-byte integers), then per particle its path
// capacity, whether its next point is appended, its exit condition and group (4-byte integers),
// its travel time, and its points: times, x, y and z (8-byte reals, one run each), elements, faces
// and statuses (4-byte integers, one run each).
void writerestartparticles(int unit);
// Reads that state back; a state of another particle count, or with a point count outside 0 to
// the path limit, stops the run with an input error naming the file and the value.
void readrestartparticles(int unit);
// Size in bytes of the tracker's state starting at byte offset at of the open file f, from its
// counts; -1 when they cannot be read or cannot be right.
std::int64_t restartparticlebytes(std::FILE* f, std::int64_t at);

}  // namespace tnw::trace_particle
