// Degenerate elements of every domain end the reading with an input error naming the element, its
// nodes and its file, before set-up and the threaded assembly meet them; elements of any
// orientation that the assembly can measure pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/read_velmora_files.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;

struct Shape {
    const char* what;
    std::function<void()> domains;  // builders before finish_model
    std::function<void()> damage;   // changes of the finished state before it is written
    const char* message;            // empty: the model is read
};

class ElementGeometry : public ::testing::TestWithParam<Shape> {};

TEST_P(ElementGeometry, DegenerateElementsStopAndOthersAreRead) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const Shape& s = GetParam();
    testing::TempDir dir;
    ChildResult w = run_in_child([&s] {
        vd::prefix = "a";
        s.domains();
        testing::finish_model();
        s.damage();
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    ChildResult r = run_in_child([] {
        vd::prefix = "a";
        read_velmora_files();
    });
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status << "\n" << r.err;
    if (*s.message == '\0') {
        EXPECT_EQ(r.status, 0) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(s.message), std::string::npos) << r.err;
}

// The 3 x 3 x 3 node grid: node (i, j, k) is i + 3 (j - 1) + 9 (k - 1), unit spacing.
int node(int i, int j, int k) {
    return i + 3 * (j - 1) + 9 * (k - 1);
}

void blocks() {
    testing::block_model(3, 3, 3);
}
void prisms() {
    testing::prism_model(3, 3, 3);
}
void overland() {
    blocks();
    testing::add_overland(1);
}
void fracture() {
    blocks();
    testing::add_fracture(1);
}
void channel() {
    blocks();
    testing::add_channel(1);
}
void well() {
    blocks();
    testing::add_well(1);
}

void place(int n, double x, double y, double z) {
    vd::x(n) = x, vd::y(n) = y, vd::z(n) = z;
}
void onto(int n, int m) {
    place(n, vd::x(m), vd::y(m), vd::z(m));
}
// The second sheet of nodes lowered by d (onto the first with d = 1).
void lower_sheet_2(double d) {
    for (int n = node(1, 1, 2); n <= node(3, 3, 2); ++n) vd::z(n) -= d;
}
// The whole model turned on its side: y and z exchanged, the node sheets now standing upright.
void on_its_side() {
    for (int n = 1; n <= vd::nn; ++n) std::swap(vd::y(n), vd::z(n));
}
void nothing() {}

const Shape shapes[] = {
    // Porous-medium blocks and prisms: no volume, a volume of the wrong sign, volumes too thin for
    // their conductances, a repeated node.
    {"flat_block", blocks, [] { lower_sheet_2(1.0); },
     "Porous-medium element 1 (nodes 1 2 5 4 10 11 14 13) has volume 0:"},
    {"block_too_thin_for_finite_conductances", blocks, [] { lower_sheet_2(1.0 - 1e-320); },
     "Porous-medium element 1 (nodes 1 2 5 4 10 11 14 13) has volume"},
    {"block_with_a_repeated_node", blocks, [] { vd::in(2, 1) = vd::in(1, 1); },
     "Porous-medium element 1 (nodes 1 1 5 4 10 11 14 13) repeats node 1: its nodes must be distinct, in "
     "file "
     "ao.elements_pm"},
    {"mirrored_block_on_a_regular_grid", blocks,
     [] {
         vd::kgrid = 1;
         for (int n = 1; n <= vd::nn; ++n) vd::x(n) = -vd::x(n);
     },
     "Porous-medium element 1 (nodes 1 2 5 4 10 11 14 13) has volume -1"},
    {"block_mesh_of_an_unknown_grid_kind", blocks, [] { vd::kgrid = 5; },
     "Grid kind (kgrid) of a block mesh is 5, outside 0..1, in file ao.gen"},
    {"prism_over_a_straight_base", prisms,
     [] {
         place(vd::in(3, 1), 0.5 * (vd::x(vd::in(1, 1)) + vd::x(vd::in(2, 1))),
               0.5 * (vd::y(vd::in(1, 1)) + vd::y(vd::in(2, 1))), 0.0);
     },
     "Porous-medium element 1 (nodes "},
    {"flat_prism", prisms, [] { lower_sheet_2(1.0); },
     "has volume 0: its nodes must span a positive volume, in file ao.elements_pm"},
    // Overland elements are measured in plan, fractures in their own plane, line elements along.
    {"overland_element_with_a_repeated_node", overland, [] { vd::inolf(3, 1) = vd::inolf(2, 1); },
     "Overland element 1 (nodes 19 20 20 22) repeats node 20: its nodes must be distinct, in file "
     "ao.elements_olf"},
    {"upright_overland_element", overland, on_its_side,
     "Overland element 1 (nodes 19 20 23 22) has area 0 in plan, below 1e-10 m2, in file ao.elements_olf"},
    {"fracture_triangle_on_a_line", fracture,
     [] {
         vd::inf(3, 1) = node(3, 1, 2);
         vd::inf(4, 1) = 0;
     },
     "Fracture element 1 (nodes 10 11 12) has area 0 in its plane, below 1e-10 m2, in file ao.elements_frac"},
    {"fracture_with_its_nodes_met_in_pairs", fracture,
     [] {
         onto(node(2, 1, 2), node(1, 1, 2));
         onto(node(2, 2, 2), node(1, 2, 2));
     },
     "Fracture element 1 (nodes 10 11 14 13) has area 0 in its plane"},
    {"channel_element_of_no_length", channel, [] { onto(node(2, 1, 3), node(1, 1, 3)); },
     "Channel element 1 (nodes 19 20) has length 0: its two nodes must lie apart, in file ao.elements_chan"},
    {"well_element_with_a_repeated_node", well, [] { vd::wellin(2, 1) = vd::wellin(1, 1); },
     "Well element 1 (nodes 1 1) repeats node 1"},
    // Legitimate elements of other orientations.
    {"mirrored_blocks_on_a_general_grid", blocks,
     [] {
         for (int n = 1; n <= vd::nn; ++n) vd::x(n) = -vd::x(n);
     },
     ""},
    {"upright_fracture", fracture, on_its_side, ""},
    {"inclined_fracture", fracture, [] { vd::z(node(2, 2, 2)) += 0.4; }, ""},
    {"inclined_overland_element", overland, [] { vd::z(node(3, 3, 3)) += 0.5; }, ""},
    {"overland_on_a_model_whose_vertical_is_y", overland,
     [] {
         on_its_side();
         vd::yvert = true;
     },
     ""},
    {"unchanged_prisms", prisms, nothing, ""},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ElementGeometry, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.what); });

// A prism mesh gives its overland and fracture elements three incidences each in the files; the
// model holds them with a fourth row of 0, as triangles in a table of quadrilaterals, since the
// assembly and the balances look at the fourth incidence of every planar element.
TEST(PlanarIncidences, TablesOfTrianglesHoldAFourthRowOfZero) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::prefix = "a";
        testing::prism_model(3, 3, 3);
        testing::add_overland(2);
        testing::add_fracture(2);
        testing::write_model();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    ChildResult r = run_in_child([] {
        vd::prefix = "a";
        read_velmora_files();
        // Exit status 10 + k tells which expectation failed.
        for (const rt::Array2<int>* t : {&vd::inolf, &vd::inf}) {
            if (t->size(1) != 4 || t->size(2) != 8) std::exit(11);
            for (int e = 1; e <= t->size(2); ++e) {
                if ((*t)(4, e) != 0) std::exit(12);
                for (int k = 1; k <= 3; ++k)
                    if ((*t)(k, e) < 1 || (*t)(k, e) > vd::nn) std::exit(13);
            }
        }
        // The top faces of the prisms below: overland element 1 is the top of prism 9.
        for (int k = 1; k <= 3; ++k)
            if (vd::inolf(k, 1) != vd::in(k + 3, 9)) std::exit(14);
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace tnw
