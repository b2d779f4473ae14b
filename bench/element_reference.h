// An element routine alone on cached data, the machine's own figure for a threaded pass over the
// porous-medium elements: each thread calls it a quarter as often as its block holds elements,
// over one window of 2000 elements in the middle of the mesh that stays in the core's caches.
#pragma once

#include <omp.h>

#include <algorithm>
#include <chrono>

#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace bench {

// Seconds of the calls over the pass's split on the given thread count. Element is default
// constructed once per thread and called as e(j, node, unk) for element j of the window.
template <class Element>
double element_window(int threads) {
    namespace vd = tnw::vr_data;
    const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads)
    {
        int first = 1, count = 0;  // only the count is used
        tnw::thread_block(vd::ne, omp_get_num_threads(), omp_get_thread_num(), first, count);
        const int window = std::min(vd::ne, 2000), start = (vd::ne - window) / 2 + 1;
        tnw::IVec8 node, unk;
        Element element;
        for (int i = 0; i < count / 4; ++i) {
            const int j = start + i % window;
            for (int k = 1; k <= vd::nln; ++k) {
                node(k) = vd::in(k, j);
                unk(k) = vd::getpmunknown(node(k), j);
            }
            element(j, node, unk);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The flow element routine in its assembly form.
struct FlowElement {
    tnw::IVec8 partner;
    tnw::Mat8 a;
    tnw::Vec8 b, stor, vol, diag, dualc, dualq, wallc, wallq;
    tnw::Mat8x2 dualdq, walldq;
    void operator()(int j, const tnw::IVec8& node, const tnw::IVec8& unk) {
        double vdt = 0.0;
        tnw::assembly_element_3d(j, unk, a, b, stor, vol, vdt, diag, dualc, dualq, partner, dualdq, node,
                                 wallc, wallq, walldq);
    }
};

inline double element_reference(int threads) {
    return element_window<FlowElement>(threads);
}

}  // namespace bench
