/*
 * Checks the node-pair tables for completeness and the segment geometry on a single unit cube,
 * whose lengths and midpoints are known exactly. The cube is built in the vr_data globals, which
 * getsegmentinfo reads.
 */
#include "velmora/segments/segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

// Puts the smaller node first, so 1-7 and 7-1 count as one pair. A full table then gives n(n-1)/2
// pairs: 28 for eight nodes, 15 for six, 6 for four.
template <std::size_t N>
std::set<std::pair<int, int>> pairs(const std::array<std::array<int, 2>, N>& t) {
    std::set<std::pair<int, int>> s;
    for (const auto& r : t) s.insert({std::min(r[0], r[1]), std::max(r[0], r[1])});
    return s;
}

// Every table holds each node pair of its element kind once.
TEST(SegmentsTest, TablesHoldEveryNodePairOnce) {
    EXPECT_EQ(pairs(segments::segid_block).size(), 28u);
    EXPECT_EQ(pairs(segments::segid_prism).size(), 15u);
    EXPECT_EQ(pairs(segments::segid_tetra).size(), 6u);
}

TEST(SegmentsTest, UnitCubeBodyDiagonal) {
    vr_data::blockel = true;
    vr_data::nn = 8;
    vr_data::ne = 1;
    vr_data::in.allocate(8, 1);
    const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    vr_data::x.allocate(8);
    vr_data::y.allocate(8);
    vr_data::z.allocate(8);
    for (int k = 1; k <= 8; ++k) {
        vr_data::in(k, 1) = k;
        vr_data::x(k) = c[k - 1][0];
        vr_data::y(k) = c[k - 1][1];
        vr_data::z(k) = c[k - 1][2];
    }
    int count = 0;
    std::array<int, 2> nodes{};
    double x, y, z, len, hlen;
    // Segment 13 joins nodes 1 and 7, from (0,0,0) to (1,1,1).
    segments::getsegmentinfo(1, 13, count, nodes, x, y, z, len, hlen);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(nodes, (std::array<int, 2>{1, 7}));
    EXPECT_NEAR(len, std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(hlen, std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(z, 0.5, 1e-14);
    // A vertical edge has no horizontal length; with y vertical it has.
    segments::getsegmentinfo(1, 5, count, nodes, x, y, z, len, hlen);
    EXPECT_NEAR(hlen, 0.0, 1e-14);
    vr_data::yvert = true;
    segments::getsegmentinfo(1, 5, count, nodes, x, y, z, len, hlen);
    EXPECT_NEAR(hlen, 1.0, 1e-14);
    // The flag is global and would change horizontal lengths in later tests.
    vr_data::yvert = false;
}

}  // namespace
}  // namespace tnw
