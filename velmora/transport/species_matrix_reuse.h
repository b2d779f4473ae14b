// The species matrices kept between transport solves: while everything a species' matrix is built
// from stands, its next solve builds the right-hand side alone, from element coefficients the full
// assembly recorded, and takes the kept matrix back into the system.
#pragma once

#include <cstdint>
#include <vector>

namespace tnw::species_matrix_reuse {

// What the full pass of a 3-D brick records for the right-hand side of later solves: the element
// integral's factors that the right-hand side reads and the storage and decay terms, as the
// matrix was built from them.
struct ElementCoefficients {
    double v = 0.0, fdxx = 0.0, fdyy = 0.0, fdzz = 0.0, fdxy = 0.0, fdxz = 0.0, fdyz = 0.0;
    double fx = 0.0, fy = 0.0, fz = 0.0;
    double sc = 0.0, l = 0.0;
};

// Set by the pass of species s that is under way (nullptr otherwise): the full pass records into
// record (by element table row, 1 .. vr_data::ne), the right-hand-side pass reads from replay.
extern ElementCoefficients* record;
extern const ElementCoefficients* replay;

// Assemblies of a species system since the start: full, and right-hand side alone.
extern long full_assemblies, rhs_assemblies;

// True when the solve of species s about to be assembled may build its right-hand side alone: the
// model uses only what the recorded path reproduces, species s has a kept matrix, and nothing
// that matrix was built from has changed since. Sets replay (true) or record (when s may keep
// its matrix) for the assembly that follows.
bool begin(int s);

// After the assembly that begin opened: a full pass keeps the assembled matrix (the system as
// built, before any scaling); a right-hand-side pass puts the kept matrix back into the system.
// Clears record and replay.
void end();

// The number of the matrix the last assembly kept or put back (a new one with every full assembly
// of other values; 0 when none is kept), and the kept matrix of a number while it stands (else
// nullptr): the values of the pattern's entries, the front of vr_data::r.
long last_matrix_id();
const std::vector<double>* matrix_of(long id);

}  // namespace tnw::species_matrix_reuse
