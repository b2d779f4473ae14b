// Small accumulation helpers of the assembly passes in balance mode, safe on the assembly threads.
#pragma once

namespace tnw {

// Adds value to pos_sum when it is > 0, otherwise (0, negative or not a number) to neg_sum. Both
// helpers add by thread_sums::add: into the running pass's per-thread partials when the sum is one
// of its totals, atomically otherwise.
void atomicupdate(double value, double& pos_sum, double& neg_sum);

// Adds to sum the part of an element's water that lies above `depth`: nodes[0..n-1] are
// the element's porous-medium nodes and volumes[0..n-1] their water volumes. A tetrahedron counts
// each node whose depth is at most `depth`; a layered element splits each vertical edge at its
// mid-point, giving the top node's volume to the upper half and the bottom node's to the lower.
void watervolaccumatdepth(int n, const int* nodes, const double* volumes, double depth, double& sum);

}  // namespace tnw
