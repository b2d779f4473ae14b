// Sink nodes from the boundary fluxes of a step.
#include "velmora/particle/tagsink.h"

#include <gtest/gtest.h>

#include "particlemesh.h"

namespace tnw {
namespace {

using testing::makebox;
namespace vd = vr_data;
namespace tp = trace_particle;
namespace bd = bc_data;

// Conditions of the given types, equations and node lists on a one-block column of 2 sheets.
void conditions(const std::vector<int>& types, const std::vector<int>& equations,
                const std::vector<std::vector<int>>& nodes) {
    makebox(false, 1, 1, 1, 1.0, 1.0, 1.0);
    const int n = static_cast<int>(types.size());
    bd::nbc = n;
    bd::bc_type.allocate(n), bd::bc_equation.allocate(n), bd::bc_nodelist.allocate(n);
    for (int i = 1; i <= n; ++i) {
        bd::bc_type(i) = types[i - 1];
        bd::bc_equation(i) = equations[i - 1];
        auto& l = bd::bc_nodelist(i);
        l.size = static_cast<int>(nodes[i - 1].size());
        l.node.allocate(std::max(1, l.size));
        for (int k = 1; k <= l.size; ++k) l.node(k) = nodes[i - 1][k - 1];
    }
    for (auto* q : {&vd::qbc_head, &vd::qbc_fluxnodal, &vd::qbc_seepage, &vd::qbc_flux}) {
        q->allocate(vd::nn);
        q->fill(0.0);
    }
    tp::tr.sink.deallocate(), tp::tr.sinkbc.deallocate();
}

std::vector<int> sinkbcs() {
    std::vector<int> v;
    for (int n = 1; n <= vd::nn; ++n) {
        EXPECT_EQ(tp::tr.sink(n), tp::tr.sinkbc(n) != 0) << n;
        v.push_back(tp::tr.sinkbc(n));
    }
    return v;
}

TEST(TagSink, WellsForwardAndBackward) {
    // An extraction well on node 1 and an injection well on node 2, a node without flux on 3.
    for (bool backward : {false, true}) {
        conditions({11, 11}, {1, 1}, {{1, 3}, {2}});
        vd::backward_trace_particle = backward;
        vd::qbc_fluxnodal(1) = -2.0, vd::qbc_fluxnodal(2) = 3.0;
        tagsink();
        EXPECT_EQ(sinkbcs(), backward ? (std::vector<int>{0, 2, 0, 0, 0, 0, 0, 0})
                                      : (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST(TagSink, TheLargerIndexAndTheTypesAndEquationsThatCount) {
    // Heads on nodes 1 and 2, seepage on 2 and 5, a transport condition and the two head types
    // that never make sinks on 6, 7, 8; node 9 does not exist.
    conditions({1, 4, 1, 29, 32}, {1, 1, 2, 1, 1}, {{1, 2, 9}, {2, 5}, {6}, {7}, {8}});
    vd::qbc_head.fill(-1.0);
    vd::qbc_seepage.fill(-1.0);
    tagsink();
    EXPECT_EQ(sinkbcs(), (std::vector<int>{1, 2, 0, 0, 2, 0, 0, 0}));
    // Rebuilt on the next call.
    vd::qbc_head.fill(0.0);
    tagsink();
    EXPECT_EQ(sinkbcs(), (std::vector<int>{0, 2, 0, 0, 2, 0, 0, 0}));
}

TEST(TagSink, OverlandFlowMakesTheTopSheetSinks) {
    conditions({1}, {1}, {{5, 1}});
    vd::qbc_head.fill(-1.0);
    vd::overland_flow = true;
    tagsink();
    EXPECT_EQ(sinkbcs(), (std::vector<int>{1, 0, 0, 0, 2, 2, 2, 2}));
    vd::overland_flow = false;
}

}  // namespace
}  // namespace tnw
