// Colouring of the unknowns for the parallel ordering: the unknowns are split into nb subdomains
// (colours), one per thread, each made of whole node columns of a layered mesh (or grid lines of
// a structured brick mesh) together with their domain partners. Each colouring fills the colour
// of every unknown, the unknowns in colouring order (temporder, subdomain after subdomain) and
// the position range of subdomain c in temporder, tid_start(c, 1) .. tid_end(c, 1).
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw {

// Appends unknown u to the colouring order with colour c: n := n + 1, temporder(p) := u,
// colour(u) := c, p := p + 1.
void add_to_clist(int u, int c, rt::Array<int>& temporder, rt::Array<int>& color, int& p, int& n);

// Colours from a file holding one subdomain per node of the first mesh layer (0 meaning nb),
// carried down each node's column. A missing, short or malformed file, a value outside 0..nb or
// unknowns the file cannot reach stop the run naming the file.
void read_color_input(int nunk, int nn, int nz, int nb, const std::string& file, rt::Array<int>& color,
                      rt::Array<int>& temporder, rt::Array2<int>& tid_start, rt::Array2<int>& tid_end);

// Slab colouring: the first-layer nodes in order of the horizontal coordinate of the longer
// extent, each with its neighbours' columns. failed is set (with a warning) when an unknown stays
// uncoloured.
void w2prismel_coloring(int nunk, const rt::Array<int>& ia, const rt::Array<int>& ja, int nn, int nz,
                        const rt::Array<double>& x, const rt::Array<double>& y, int nb, int block_node,
                        rt::Array<int>& temporder, rt::Array<int>& color, rt::Array2<int>& tid_start,
                        rt::Array2<int>& tid_end, bool& failed);

// Block-grid colouring of an nx x ny x nz brick mesh: grid lines along the direction with the
// fewest nodes, swept over the other two directions. failed as for the slab colouring.
void w2blockel_coloring(int nunk, const rt::Array<int>& ia, const rt::Array<int>& ja, int nb, int block_node,
                        int nx, int ny, int nz, rt::Array<int>& color, rt::Array2<int>& tid_start,
                        rt::Array2<int>& tid_end, rt::Array<int>& temporder, bool& failed);

// Writes the colour of every porous-medium node with the mesh as a plot file and ends the run
// normally. A diagnostic that no run calls.
[[noreturn]] void write_color(const rt::Array<int>& color, const std::string& file);

}  // namespace tnw
