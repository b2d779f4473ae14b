// An assembled flow system for the tests of the boundary conditions: a vertical column of block,
// prism or tetrahedral elements in the global model state, the global sparse pattern built for it, arbitrary
// matrix, right-hand side and unknown values in the head or the update form, and snapshots of
// everything a flow condition may write, so that a test can check that exactly the expected entries
// changed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tnw::testing {

enum class ColumnKind { block, prism, tetra };

// A column of `layers` unit elements. Block: 4 nodes per sheet at (0,0), (1,0), (1,1), (0,1);
// prism: 3 nodes per sheet at (0,0), (1,0), (0,1). Sheet k (from 1 at the bottom) is at z = k - 1;
// node j of sheet k is j + (k - 1) m with m nodes per sheet; every node is its own unknown.
// Tetrahedra: the nodes of the prism column, each layer split into the three tetrahedra
// (b1, b2, b3, t1), (b2, b3, t1, t2), (b3, t1, t2, t3) of its bottom nodes b and top nodes t, so
// element 3 l holds the top face of layer l as its face 1 and element 3 l - 1 the sloping face
// (b3, t1, t2) as its face 1. Elevations equal z. One zone with conductivities 1.
void makecolumn(ColumnKind kind, int layers);

// Builds the pattern of the column, allocates and fills r, gb, hnew, hold, delu and ic with
// arbitrary values (ic false) and selects the head form (saturated) or the update form.
void fillsystem(bool headform, unsigned seed = 7);

// Position of column j in row i of the pattern.
int entry(int i, int j);

// Copies of r, gb, hnew, delu, ic, every allocated per-unknown flux and activity array of the flow
// conditions, and the inflow and outflow of every flow record ("flow.in.<ibc>", "flow.out.<ibc>").
struct Snapshot {
    std::map<std::string, std::vector<double>> arrays;
};
Snapshot snapshot();

// One entry that differs between two snapshots (index 1-based).
struct Change {
    std::string name;
    int index = 0;
    double before = 0.0;
    double after = 0.0;
};
std::vector<Change> changes(const Snapshot& before, const Snapshot& after);
// The changes as lines "name(index): before -> after", for failure messages.
std::string describe(const std::vector<Change>& c);

}  // namespace tnw::testing
