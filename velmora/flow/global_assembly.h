// Assembly passes of the flow system: each runs the element routine of one domain over all its
// elements and scatters the results into the global sparse system (vr_data::r, gb) with the
// domain's couplings, or, with vr_data::do_mass_balance set, accumulates the balance quantities of
// the domain instead.
#pragma once

namespace tnw {

// 3-D elements of the domain vr_data::processing_3d (1 porous medium, 3 dual continuum), on
// vr_data::numthread threads, each taking one contiguous block of elements.
void global_assembly_3d();
// Before the porous-medium Newton pass into a matrix vr_data::r not yet cleared (the next
// global_assembly_3d, with vr_data::processing_3d = 1 and no balance, and nothing else adding into
// the matrix before it): clears the values no element of the pass adds into and leaves the rest to
// that pass, which clears each row just before its first element adds into it. False,
// with nothing cleared, where the pass is not the first or the only 3-D pass to add into the
// matrix (dual continuum, cut-off walls, impermeable matrix) or has no pattern.
bool clear_matrix_around_3d_pass();
// Fracture (vr_data::processing_2d = 2) or overland (4) elements, threaded like the 3-D pass.
void global_assembly_2d();
// Line elements of the domain vr_data::processing_1d (5 channels, 6 wells, 7 tiles), serially.
void global_assembly_1d();

// First element (1-based) and element count of thread t (0-based) when e elements are split over
// nthreads threads: the first e mod nthreads threads take one element more.
void thread_block(int e, int nthreads, int t, int& first, int& count);

// The per-unknown nonlinear terms of a 3-D pass (global_assembly_3d, and the flow interpreter's
// extraction, which reruns the element routine): begin_unknown_terms, serially before the
// parallel region, sets the table the elements read when it applies (returns false otherwise);
// fill_unknown_terms, called by every thread of the region with the pass's elements, fills it
// (ends with a barrier); end_unknown_terms, after the region, clears it. The extraction takes
// only begin_unknown_terms and end_unknown_terms from here: it fills a table of its own as it
// begins each row, and points unknown_terms_table at it.
bool begin_unknown_terms(int e_count);
void fill_unknown_terms(int e_count, int n);
void end_unknown_terms();

}  // namespace tnw
