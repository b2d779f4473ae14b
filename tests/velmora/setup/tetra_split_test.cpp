/*
 * Checks how tetrae divides the block and prism elements of a mesh into tetrahedra and writes the
 * result to a plot file. The mesh and its split both live in the global arrays of vr_data: a test
 * fills them by hand or from a grid fixture, calls tetrae, and then reads netet, intet and the
 * flux arrays back. Single elements are compared with exact node lists, while grids are judged by
 * their faces and volumes. Renumbering of nodes has to happen between building a mesh and
 * splitting it.
 */
#include "velmora/setup/tetra_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Grid;

// Keeps the order of the tetrahedra and of the nodes in each, so an equality test also fixes the
// order in which the split is written.
std::vector<std::array<int, 4>> tetrahedra() {
    std::vector<std::array<int, 4>> t;
    for (int i = 1; i <= vd::netet; ++i)
        t.push_back({vd::intet(1, i), vd::intet(2, i), vd::intet(3, i), vd::intet(4, i)});
    return t;
}

// The number of nodes given decides the element type: 8 for a block, 6 for a prism, 4 for a
// tetrahedron. Coordinates stay 0, so this suits tests that look at node numbers and not at
// volumes.
void single_element(const std::vector<int>& nodes) {
    tnw::testing::reset_switches();
    vd::nln = static_cast<int>(nodes.size());
    vd::ne = 1;
    // The largest node number, not the count. A prism with nodes 10 to 12 and 20 to 22 needs
    // arrays of length 22, though it has six nodes.
    vd::nn = *std::max_element(nodes.begin(), nodes.end());
    for (auto* c : {&vd::x, &vd::y, &vd::z}) {
        c->allocate(vd::nn);
        c->fill(0.0);
    }
    vd::in.allocate(vd::nln, 1);
    for (int k = 1; k <= vd::nln; ++k) vd::in(k, 1) = nodes[k - 1];
    vd::iprop = {1};
}

// Renumbers the nodes of the mesh in vr_data by a fixed random permutation, so that the split of
// the prisms meets every order of node numbers around a face.
void shuffle_nodes(unsigned seed) {
    std::vector<int> perm(vd::nn);
    std::iota(perm.begin(), perm.end(), 1);
    std::mt19937 rng(seed);
    std::shuffle(perm.begin(), perm.end(), rng);
    for (auto* c : {&vd::x, &vd::y, &vd::z}) {
        // A copy is needed, because writing in place would overwrite coordinates that have not
        // been moved yet.
        tnw::rt::Array<double> old = *c;
        for (int n = 1; n <= vd::nn; ++n) (*c)(perm[n - 1]) = old(n);
    }
    // The elements follow the same map as the coordinates, so the shape of the mesh stays as it
    // was and only the numbers differ.
    for (int e = 1; e <= vd::ne; ++e)
        for (int k = 1; k <= vd::nln; ++k) vd::in(k, e) = perm[vd::in(k, e) - 1];
}

// One sixth of the determinant of the three edges that leave the first node. The sign depends on
// the node order, so the caller takes the absolute value.
double signed_volume(const std::array<int, 4>& t) {
    auto d = [&](int a, int b, int axis) {
        const auto& c = axis == 0 ? vd::x : axis == 1 ? vd::y : vd::z;
        return c(t[b]) - c(t[a]);
    };
    const double ax = d(0, 1, 0), ay = d(0, 1, 1), az = d(0, 1, 2);
    const double bx = d(0, 2, 0), by = d(0, 2, 1), bz = d(0, 2, 2);
    const double cx = d(0, 3, 0), cy = d(0, 3, 1), cz = d(0, 3, 2);
    return (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6.0;
}

// The split is conforming when every triangular face is shared by exactly two tetrahedra, except
// those on the outside of the box, and the tetrahedra fill the box.
void expect_conforming_split(const Grid& g) {
    std::map<std::array<int, 3>, int> faces;
    double total = 0.0;
    for (const auto& t : tetrahedra()) {
        const double v = std::abs(signed_volume(t));
        // A flat tetrahedron would not change the total volume, so it has to be caught by itself.
        EXPECT_GT(v, 1e-12);
        total += v;
        for (int skip = 0; skip < 4; ++skip) {
            std::array<int, 3> f{};
            int m = 0;
            for (int k = 0; k < 4; ++k)
                if (k != skip) f[m++] = t[k];
            // Sorting gives a face the same key from both of its sides, whatever order the two
            // tetrahedra list its nodes in.
            std::sort(f.begin(), f.end());
            ++faces[f];
        }
    }
    // Matched faces alone would not reveal a missing or doubled part; the sum of the volumes does.
    EXPECT_NEAR(total, tnw::testing::grid_volume(g), 1e-9);
    const double ext[3] = {g.nx * g.dx, g.ny * g.dy, g.nzl * g.dz};
    auto on_outside = [&](const std::array<int, 3>& f) {
        for (int axis = 0; axis < 3; ++axis) {
            const auto& c = axis == 0 ? vd::x : axis == 1 ? vd::y : vd::z;
            for (double plane : {0.0, ext[axis]})
                if (std::all_of(f.begin(), f.end(), [&](int n) { return std::abs(c(n) - plane) < 1e-12; }))
                    return true;
        }
        return false;
    };
    // A count of 1 inside the box means that two neighbours cut their common face along different
    // diagonals.
    for (const auto& [f, count] : faces) {
        EXPECT_LE(count, 2);
        if (count == 1) {
            EXPECT_TRUE(on_outside(f)) << "unmatched inner face " << f[0] << " " << f[1] << " " << f[2];
        }
    }
}

TEST(TetraSplit, BlockGivesSixTetrahedraAroundTheDiagonal) {
    tnw::testing::TempDir dir;
    single_element({1, 2, 3, 4, 5, 6, 7, 8});
    tnw::tetrae();
    EXPECT_EQ(vd::netet, 6);
    // Nodes 5 and 3 occur in all six: they are the ends of the diagonal.
    const std::vector<std::array<int, 4>> want = {{5, 6, 7, 3}, {5, 6, 2, 3}, {5, 8, 7, 3},
                                                  {5, 8, 4, 3}, {5, 1, 2, 3}, {5, 1, 4, 3}};
    EXPECT_EQ(tetrahedra(), want);
}

// Each four-sided face is cut through its smallest node number. Two elements that share a face see
// the same numbers there, and so choose the same diagonal without knowing of each other.
TEST(TetraSplit, PrismFollowsItsSmallestNode) {
    tnw::testing::TempDir dir;
    struct Case {
        std::vector<int> nodes;
        std::vector<std::array<int, 4>> want;
    };
    const Case cases[] = {
        // Smallest at local 1; min(11, 22) < min(12, 21).
        {{10, 11, 12, 20, 21, 22}, {{10, 11, 12, 22}, {10, 11, 22, 21}, {10, 21, 22, 20}}},
        // Smallest at local 5: r = 1, 3, 5, 8, 7, 9 by column 5; min(3, 9) < min(5, 7).
        {{7, 8, 9, 3, 1, 5}, {{1, 3, 5, 9}, {1, 3, 9, 7}, {1, 7, 9, 8}}},
        // Smallest at local 1 with min(r2, r6) > min(r3, r5): the other diagonal.
        {{1, 6, 2, 4, 5, 3}, {{1, 6, 2, 5}, {1, 5, 2, 3}, {1, 5, 3, 4}}},
        // Smallest at local 6: column 6 reverses the local order, r = 1, 2, 3, 4, 5, 6.
        {{6, 5, 4, 3, 2, 1}, {{1, 2, 3, 6}, {1, 2, 6, 5}, {1, 5, 6, 4}}},
    };
    for (const Case& c : cases) {
        single_element(c.nodes);
        tnw::tetrae();
        EXPECT_EQ(vd::netet, 3);
        EXPECT_EQ(tetrahedra(), c.want) << "prism " << c.nodes[0] << " " << c.nodes[4];
    }
}

TEST(TetraSplit, NeighbouringElementsMeetFaceToFace) {
    tnw::testing::TempDir dir;
    // Three different spacings, so that a mix-up of axes shows in the volumes.
    const Grid g{3, 2, 2, 1.0, 1.5, 0.5};
    tnw::testing::block_grid(g);
    tnw::tetrae();
    EXPECT_EQ(vd::netet, 6 * vd::ne);
    expect_conforming_split(g);
    for (unsigned seed : {1u, 2u, 3u}) {
        // Built anew for every seed, so each permutation starts from the regular numbering.
        tnw::testing::prism_grid(g);
        shuffle_nodes(seed);
        tnw::tetrae();
        EXPECT_EQ(vd::netet, 3 * vd::ne);
        expect_conforming_split(g);
    }
}

TEST(TetraSplit, FluxArraysAreZeroedAndDualOnesOnlyWithADualContinuum) {
    tnw::testing::TempDir dir;
    single_element({1, 2, 3, 4, 5, 6, 7, 8});
    tnw::tetrae();
    EXPECT_EQ(vd::vxtet.size(), 6);
    EXPECT_EQ(vd::vztet.size(), 6);
    EXPECT_TRUE(std::all_of(vd::vytet.begin(), vd::vytet.end(), [](double v) { return v == 0.0; }));
    EXPECT_FALSE(vd::vxtetd.allocated());

    single_element({1, 2, 3, 4, 5, 6});
    // Must follow single_element, which resets the switches first.
    vd::dual_continuum = true;
    tnw::tetrae();
    EXPECT_EQ(vd::vxtetd.size(), 3);
    EXPECT_EQ(vd::vztetd.size(), 3);

    // Tetrahedral elements are not split: three empty slots per element.
    single_element({1, 2, 3, 4});
    tnw::tetrae();
    EXPECT_EQ(vd::netet, 3);
    EXPECT_TRUE(
        std::all_of(vd::intet.data(), vd::intet.data() + vd::intet.size(), [](int n) { return n == 0; }));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

TEST(TetraSplit, PlotFileOfTheSplitMesh) {
    tnw::testing::TempDir dir;
    // The trailing blanks must not reach the file name, which is read back as
    // caseo.split_tetra_mesh.dat.
    vd::prefix = "case  ";
    tnw::testing::block_grid(Grid{2, 1, 1, 0.05, 1.0, 2.5}, {7, 3});
    vd::title = {"Split test"};
    tnw::tetrae();
    const std::vector<std::string> l = lines_of(dir.read("caseo.split_tetra_mesh.dat"));
    // Three header lines, three axes of a label and three rows, the zone label with three rows,
    // and 2 * 6 = 12 tetrahedra.
    ASSERT_EQ(l.size(), 3u + 3 * 4 + 1 + 3 + 12);
    EXPECT_EQ(l[0], "Title = \"Split test" + std::string(50, ' ') + "\"");
    EXPECT_EQ(l[1], "VARIABLES = \"X\", \"Y\", \"Z\", \"PropNum\"");
    EXPECT_EQ(l[2],
              "ZONE N= 12 , E= 12 ,DATAPACKING=BLOCK,ZONETYPE=FETETRAHEDRON, VARLOCATION=([4]=CELLCENTERED)");

    // Coordinates: five fields of 26 characters to a line, 17 significant digits.
    const char* labels[3] = {"# x", "# y", "# z"};
    const tnw::rt::Array<double>* axes[3] = {&vd::x, &vd::y, &vd::z};
    for (int a = 0; a < 3; ++a) {
        // Each axis takes four lines, so the y label is at 3 + 4 = 7. Twelve nodes fill rows of 5,
        // 5 and 2.
        const std::size_t at = 3 + 4 * a;
        EXPECT_EQ(l[at], labels[a]);
        int n = 1;
        for (std::size_t r = at + 1; r <= at + 3; ++r) {
            const std::string& row = l[r];
            ASSERT_EQ(row.size() % 26, 0u) << row;
            EXPECT_EQ(row.size() / 26, r < at + 3 ? 5u : 2u);
            for (std::size_t f = 0; f < row.size(); f += 26, ++n) {
                const std::string field = row.substr(f, 26);
                // Exact equality is fair, since 17 significant digits bring a double back
                // unchanged.
                EXPECT_EQ(std::strtod(field.c_str(), nullptr), (*axes[a])(n)) << field;
            }
        }
    }
    // 0.05 lies below 0.1 and takes the exponent form; 0.1 and 1 are fixed with trailing blanks.
    EXPECT_NE(l[4].substr(26, 26).find('E'), std::string::npos);
    EXPECT_EQ(l[4].substr(52, 26).find('E'), std::string::npos);
    // The fourth field is node 4, the first node of the second row, where y is 1.
    EXPECT_EQ(l[8].substr(78, 26), "    1.0000000000000000    ");

    EXPECT_EQ(l[15], "# zone");
    // Each tetrahedron takes the zone of its element: six times 7, then six times 3.
    EXPECT_EQ(l[16], " 7  7  7  7  7");
    EXPECT_EQ(l[17], " 7  3  3  3  3");
    EXPECT_EQ(l[18], " 3  3");
    // Element 1: bottom 1, 2, 5, 4 and top 7, 8, 11, 10.
    EXPECT_EQ(l[19], " 7  8  11  5");
    // The sixth tetrahedron takes local nodes 5, 1, 4 and 3, which are 7, 1, 4 and 5 here.
    EXPECT_EQ(l[24], " 7  1  4  5");
    EXPECT_EQ(l[30], " 8  2  5  6");
    // The unit went back to the pool.
    EXPECT_EQ(tnw::getunit(), tnw::newfileunitmod::minunit);
}

}  // namespace
