// Small accumulation helpers of the assembly passes in balance mode, safe on the assembly threads.
#include "velmora/flow/balance_accumulations.h"

#include "velmora/flow/thread_sums.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// The sign picks one target and the whole value goes there, so pos_sum and neg_sum keep inflow and
// outflow apart and their total is the net sum.
void atomicupdate(double value, double& pos_sum, double& neg_sum) {
    thread_sums::add(value > 0.0 ? pos_sum : neg_sum, value);
}

// Depth grows downwards. In a layered element nodes[half..n-1] are the top nodes, and each pairs
// with the bottom node half places before it.
void watervolaccumatdepth(int n, const int* nodes, const double* volumes, double depth, double& sum) {
    using namespace vr_data;
    // Collected locally so that the shared sum is touched once per element.
    double add = 0.0;
    if (tetra) {
        for (int k = 0; k < n; ++k)
            if (depth >= nodal_depth(nodes[k])) add += volumes[k];
    } else {
        const int half = n / 2;
        for (int i = half; i < n; ++i) {
            const int j = i - half;
            const double e = nodal_depth(nodes[i]);
            const double f = nodal_depth(nodes[j]);
            const double mid = (e + f) / 2.0;
            // Leaving here also guarantees e < depth below, so mid - e is positive whenever it
            // divides.
            if (e >= depth) continue;
            // With e = 2, f = 4 and mid = 3, depth 2.5 takes half of volumes[i]; depth 3.5 takes
            // all of volumes[i] and half of volumes[j].
            if (depth <= mid) {
                add += volumes[i] * (depth - e) / (mid - e);
            } else {
                add += volumes[i];
                add += f >= depth ? volumes[j] * (depth - mid) / (f - mid) : volumes[j];
            }
        }
    }
    thread_sums::add(sum, add);
}

}  // namespace tnw
