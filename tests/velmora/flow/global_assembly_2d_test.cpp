/*
 * Runs the 2-D assembly on the global model state to check that a pass for one domain spares the
 * other's leakage arrays, and that the matrix and right-hand side do not depend on the thread
 * count. processing_2d picks the domain: 2 for fractures, 4 for overland flow. The second test
 * builds its mesh and sparse pattern by hand before assembling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "flow2d_fixture.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

// The overland pass clears its own arrays only: the fracture leakage areas that the fracture
// pass has just filled survive it.
TEST(GlobalAssembly2d, EachDomainClearsItsOwnArrays) {
    ts::flow2d_model({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // Without elements nothing is added to the arrays, so a change from the preset nonzero values
    // can only come from the clearing step.
    vd::nfe = vd::nolfe = 0;
    vd::fractures = vd::overland_flow = true;
    vd::frac_scheme = 1;
    vd::numthread = 2;
    for (auto* a : {&vd::frac_leakage_flux, &vd::bottom_leakage_flux}) a->allocate(vd::nn);
    vd::frac_leakage_area.fill(5.0);
    vd::frac_leakage_flux.fill(5.0);
    vd::bottom_leakage_area.fill(5.0);
    vd::bottom_leakage_flux.fill(5.0);
    vd::processing_2d = 2;
    tnw::global_assembly_2d();
    EXPECT_EQ(vd::frac_leakage_area(1), 0.0);
    EXPECT_EQ(vd::bottom_leakage_area(1), 5.0);
    vd::frac_leakage_area.fill(3.0);
    vd::frac_leakage_flux.fill(5.0);
    vd::processing_2d = 4;
    tnw::global_assembly_2d();
    EXPECT_EQ(vd::frac_leakage_area(2), 3.0);
    EXPECT_EQ(vd::frac_leakage_flux(2), 5.0);
    EXPECT_EQ(vd::bottom_leakage_area(3), 0.0);
    EXPECT_EQ(vd::bottom_leakage_flux(3), 0.0);
}

// A 3 x 3 sheet of overland elements sharing the porous-medium unknowns, unsaturated, on 1, 2, 4
// and 8 threads.
TEST(GlobalAssembly2d, SameSystemOnEveryThreadCount) {
    std::vector<ts::Point> pts;
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 3; ++i) pts.push_back({1.0 * i, 1.3 * j, 0.1 * i - 0.05 * j});
    ts::flow2d_model(pts);
    ts::pseudo_soil_zones(-1.0);
    const int nolfe = 9;
    vd::nolfe = nolfe;
    vd::nfe = 0;
    vd::inolf.allocate(4, nolfe);
    int e = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            ++e;
            // Nodes are numbered along rows of four, and the corners run around the element:
            // element 1 has nodes 1, 2, 6, 5.
            const int b = 1 + i + 4 * j;
            vd::inolf(1, e) = b;
            vd::inolf(2, e) = b + 1;
            vd::inolf(3, e) = b + 5;
            vd::inolf(4, e) = b + 4;
        }
    vd::iolf_id_elem.allocate(nolfe);
    vd::iolf_id_elem.fill(1);
    vd::iolf_3d_elem_map.allocate(nolfe);
    vd::iolf_3d_elem_map.fill(1);
    vd::inactive_olfe.allocate(nolfe);
    vd::inactive_olfe.fill(0);
    vd::xyfrictionsave.allocate(nolfe, 2);
    vd::xyfrictionsave.fill(0.05);
    vd::olf_scheme = 0;
    vd::overland_flow = true;
    vd::processing_2d = 4;
    for (int k = 1; k <= vd::nn; ++k) {
        // Heads vary from 0.01 to 0.022 without following the node order, so neighbouring nodes
        // differ.
        vd::hnew(k) = 0.01 + 0.003 * ((k * 7) % 5);
        vd::hold(k) = 0.012;
    }
    for (auto* a : {&vd::bottom_leakage_flux}) a->allocate(vd::nn);
    // Pattern: every pair of each element, diagonal first.
    std::vector<std::set<int>> rows(vd::nn + 1);
    for (int m = 1; m <= nolfe; ++m)
        for (int a = 1; a <= 4; ++a)
            for (int b = 1; b <= 4; ++b) rows[vd::inolf(a, m)].insert(vd::inolf(b, m));
    int nja = 0;
    for (int i = 1; i <= vd::nn; ++i) nja += static_cast<int>(rows[i].size());
    vd::ia.allocate(vd::nn + 1);
    vd::ja.allocate(nja);
    vd::iadpiv.allocate(vd::nn);
    int p = 1;
    // The diagonal goes first in its row, so iadpiv equals ia, and the set supplies the rest in
    // ascending order. Corner, edge and interior nodes have 4, 6 and 9 entries, 100 in total.
    for (int i = 1; i <= vd::nn; ++i) {
        vd::ia(i) = vd::iadpiv(i) = p;
        vd::ja(p++) = i;
        for (int c : rows[i])
            if (c != i) vd::ja(p++) = c;
    }
    vd::ia(vd::nn + 1) = p;
    vd::r.allocate(nja);
    vd::gb.allocate(vd::nn);

    // Returns a copy of r followed by gb, so later runs cannot overwrite it; an index of 100 or
    // more in a failure message is a gb entry.
    auto run = [](int t) {
        vd::numthread = t;
        vd::r.fill(0.0);
        vd::gb.fill(0.0);
        tnw::global_assembly_2d();
        std::vector<double> out(vd::r.data(), vd::r.data() + vd::r.size());
        out.insert(out.end(), vd::gb.data(), vd::gb.data() + vd::gb.size());
        return out;
    };
    const auto one = run(1);
    // Threads may change the order of summation and so the rounding, hence a tolerance scaled by
    // the largest entry. The assertion rules out an all-zero system, which would match trivially.
    double big = 0.0;
    for (double v : one) big = std::max(big, std::abs(v));
    ASSERT_GT(big, 0.0);
    for (int t : {2, 4, 8}) {
        const auto m = run(t);
        for (std::size_t i = 0; i < one.size(); ++i) EXPECT_NEAR(one[i], m[i], 1e-12 * big) << t << " " << i;
    }
}

}  // namespace
