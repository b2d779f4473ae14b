// A vertical coastal slice, two nodes thick across, under transport with the density loop: block
// elements of cell x dy x cell over cx x cz cells (length cx cell, height cz cell), conductivity
// 864, porosity 0.35, no specific storage. The sea face x = cx cell is held at the freshwater heads
// of a sea standing at the top, h = B + kSea (B - z) (B the top), by one held-head record for each
// node pair (the two nodes of a height), or made a seepage face; the inland face x = 0 takes a face
// flux of fresh water, its nodes held at c = 0. Every node starts at c = 1; a third-type zone of
// concentration 1 may lie over the sea face. Used by the transport cases and the benchmarks.
#pragma once

#include <vector>

namespace tnw::testing {

inline constexpr int kSeaSteps = 5;
inline constexpr double kSeaCell = 0.025;  // the cells' size along and up
inline constexpr double kSea = 0.0245;     // the sea water's excess density over fresh water, relative
inline constexpr double kSeaDt = 0.001;

struct SeaSlice {
    int cx = 20, cz = 10;    // cells along and up
    double cell = kSeaCell;  // their size
    bool zone = true;        // the third-type zone over the sea face
    bool limiter = false;    // the flux limiter instead of plain upstream weighting
    double gamma = 0.0;      // density coupling
    double dy = 1.0;         // the slice's thickness
    bool galerkin = false;   // the Galerkin scheme instead of control volumes
    int steps = kSeaSteps;   // steps of dt, each written out
    double dt = kSeaDt;
    std::vector<int> outputs{};  // the steps written out (none given: every step)
    double toldens_conc = 0.0;   // the density loop's tolerance in c (0: as the coupling sets it)
    double inland = 1.0;         // the inland face flux, m/d
    double diffusion = 1.0e-4;
    bool seepage = false;      // the sea face a seepage face instead of held heads
    double restol = 1.0e-13;   // the flow solver's residual tolerance, absolute and relative
    double restolc = 1.0e-14;  // the transport solver's, absolute and relative
    int maxfit = 0;            // the flow solver's iterations (0: the writer's default)
    int nja_per_node = 0;      // matrix entries a node, room for the fill (0: the writer's default)
    bool flux_series = true;  // the flow conditions' flux at the sea face's first sheet, ao.flux_node.sea.csv
};

// Node (i, j, k), 1-based along, across (1 or 2) and up.
int sea_slice_node(const SeaSlice& s, int i, int j, int k);

int sea_slice_nodes(const SeaSlice& s);

// The sea's freshwater head at height z.
double sea_head(const SeaSlice& s, double z);

// The sea face's nodes of one sheet across, from the foot up.
std::vector<int> sea_face_nodes(const SeaSlice& s, int j);

// The local face of element e of the model in the state whose nodes all lie at x; 0 if none.
int sea_face_at(int e, double x);

// Writes the slice's model files in the current folder.
void write_sea_slice(const SeaSlice& s);

}  // namespace tnw::testing
