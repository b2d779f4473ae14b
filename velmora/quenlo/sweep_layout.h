// The factor laid out for the preconditioner solve: L and U held apart, each in the order its
// sweep walks (see quenlo12::ilf .. dinvf), and the solve L U z = r on that layout.
#pragma once

#include "rt/array.h"

namespace tnw::quenlo_sweep {

// Lays out the column indices of L and U from the factor pattern iaf, jaf, idiagf of nblack
// rows, each array sized exactly; the values follow with fill_values or the factorisation.
void build_pattern(int nblack, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                   const rt::Array<int>& idiagf);

// Copies the values of the factor af (pattern as given to build_pattern) into the layout and
// inverts the pivots.
void fill_values(int nblack, const rt::Array<int>& iaf, const rt::Array<int>& idiagf,
                 const rt::Array<double>& af);

// After a factorisation that wrote its values into the layout (pivots in pivf): inverts the
// pivots and marks the layout as holding the factor of nblack rows and nfill entries.
void invert_pivots(int nblack, int nfill);

// The factor of the layout in row form: af (allocated when too small) on the pattern iaf,
// idiagf given to build_pattern, the pivots as such.
void row_values(int nblack, const rt::Array<int>& iaf, const rt::Array<int>& idiagf, rt::Array<double>& af);

// True when the layout is laid out for a pattern of nblack rows (its values may be stale).
bool laid_out(int nblack);

// Marks the layout as not matching the factor (a new analysis has begun).
void invalidate();

// Releases the layout's arrays, for a run whose solves never use it (the threaded solve holds
// its own); the next analysis lays it out again.
void release();

// True when the layout holds the current factor of nblack rows and nfill entries.
bool ready(int nblack, int nfill);

// z := (L U)^-1 r on the layout (z[0..n-1] for rows 1..n; z may not alias r). The products are
// taken in the same order as w0lu takes them on the combined rows, so both give the same z.
void apply(int n, const double* r, double* z);

}  // namespace tnw::quenlo_sweep
