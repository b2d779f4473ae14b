// Nodal volumes of every flow domain: each node's share of the 3-D element volumes, of the overland
// and fracture face areas and of the line-segment lengths.
#include "velmora/setup/nodal_volumes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_geometry.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The model reader creates the result arrays; a missing or short one is created here so that the
// shares never land outside it.
void ensure_size(rt::Array<double>& a, int n, std::string_view label) {
    // An array that is already 1-based and long enough is kept with its old contents, even if it
    // is longer than n, so a caller that accumulates into it has to clear it first.
    if (a.allocated() && a.lbound() == 1 && a.size() >= n) return;
    // A negative count is requested as length 0.
    check_alloc(a.allocate(std::max(n, 0)), label);
}

double element_porosity(int e) {
    // por has one entry per element when por_variable is set and one per zone otherwise, so the
    // index must switch with the flag.
    const int l = vd::por_variable ? e : vd::iprop(e);
    return static_cast<double>(vd::por(l));
}

// Tetrahedra per element when the element matrices of a block or prism mesh are formed on its
// tetrahedral split and the split is in place; 0 otherwise.
int split_tetrahedra_per_element() {
    if (!vd::tetra || vd::tetramesh) return 0;
    // A block of 8 nodes splits into six tetrahedra and a prism of 6 nodes into three; other node
    // counts have no split.
    const int per = vd::nln == 8 ? 6 : (vd::nln == 6 ? 3 : 0);
    if (per == 0 || !vd::intet.allocated() || vd::intet.size(1) < 4) return 0;
    // The product is formed in 64 bits so that a large mesh cannot wrap it. A table too short for
    // every element gives 0, and the caller then uses the whole-element formulas.
    if (vd::intet.size(2) < static_cast<std::int64_t>(per) * vd::ne) return 0;
    return per;
}

}  // namespace

double tetra_volume(int p1, int p2, int p3, int p4) {
    const double ax = vd::x(p2) - vd::x(p1), ay = vd::y(p2) - vd::y(p1), az = vd::z(p2) - vd::z(p1);
    const double bx = vd::x(p3) - vd::x(p1), by = vd::y(p3) - vd::y(p1), bz = vd::z(p3) - vd::z(p1);
    const double cx = vd::x(p4) - vd::x(p1), cy = vd::y(p4) - vd::y(p1), cz = vd::z(p4) - vd::z(p1);
    // For the corners (0,0,0), (1,0,0), (0,1,0) and (0,0,1) this is 1, giving a volume of 1/6.
    // Four nodes in one plane give 0.
    const double triple = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    return std::abs(triple) / 6.0;
}

void compute_3d_elemental_nodal_volumes() {
    ensure_size(vd::nodal_3d_volume, vd::nn, "Nodal 3D fluid volume");
    ensure_size(vd::nodal_3d_volume_voids, vd::nn, "Nodal 3D fluid volume");
    ensure_size(vd::elemental_3d_volume, vd::ne, "Elemental 3D fluid volume");
    ensure_size(vd::elemental_3d_volume_voids, vd::ne, "Elemental 3D fluid volume");
    // The nodal arrays are summed with += over the elements, so without this reset a repeated call
    // would add to the previous result. The elemental arrays are assigned once per element and
    // need no reset.
    vd::nodal_3d_volume.fill(0.0);
    vd::nodal_3d_volume_voids.fill(0.0);

    // Decided once for the whole mesh, so all elements take the same branch below.
    const int per_split = split_tetrahedra_per_element();
    for (int e = 1; e <= vd::ne; ++e) {
        const double porosity = element_porosity(e);
        if (per_split > 0) {
            // Split mesh: the element is the sum of its tetrahedra, and each tetrahedron's volume
            // goes to its own four nodes, as the element matrices see it.
            double v = 0.0;
            // The tetrahedra of one element are stored consecutively: with six per element,
            // element 2 owns 7 to 12.
            for (int t = per_split * (e - 1) + 1; t <= per_split * e; ++t) {
                const int p1 = vd::intet(1, t), p2 = vd::intet(2, t), p3 = vd::intet(3, t),
                          p4 = vd::intet(4, t);
                const double vt = tetra_volume(p1, p2, p3, p4);
                v += vt;
                for (int p : {p1, p2, p3, p4}) {
                    // A tetrahedron of volume 2.4 and porosity 0.25 adds 0.6 here and 0.15 to the
                    // voids. A node in several tetrahedra of the element collects from each, so
                    // the shares within one element can differ.
                    vd::nodal_3d_volume(p) += vt / 4.0;
                    vd::nodal_3d_volume_voids(p) += porosity * vt / 4.0;
                }
            }
            vd::elemental_3d_volume(e) = v;
            vd::elemental_3d_volume_voids(e) = porosity * v;
            // The shares are already handed out; going on to the equal division below would count
            // the element twice.
            continue;
        }

        const int n = vd::nln;
        // Stays 0 for a node count without a formula below, so such an element adds nothing to its
        // nodes.
        double v = 0.0;
        if (n == 8) {
            double dx = 0.0, dy = 0.0, dz = 0.0;
            elemdim(e, dx, dy, dz);
            v = dx * dy * dz;
        } else if (n == 6) {
            double area = 0.0, height = 0.0;
            elemdimpr(e, area, height);
            v = area * height;
        } else if (n == 4) {
            v = tetra_volume(vd::in(1, e), vd::in(2, e), vd::in(3, e), vd::in(4, e));
        }
        vd::elemental_3d_volume(e) = v;
        vd::elemental_3d_volume_voids(e) = porosity * v;
        // A block of 2 by 3 by 4 has volume 24 and gives each of its 8 nodes 3; at porosity 0.25
        // the pore share is 0.75.
        const double share = v / static_cast<double>(n);
        const double share_voids = porosity * v / static_cast<double>(n);
        for (int k = 1; k <= n; ++k) {
            const int node = vd::in(k, e);
            vd::nodal_3d_volume(node) += share;
            vd::nodal_3d_volume_voids(node) += share_voids;
        }
    }
}

void compute_olf_nodal_volumes() {
    ensure_size(vd::nodal_olf_volume, vd::nn, "overland flow nodal volume array");
    // The first dimension of inolf is passed as the number of node slots per face. The shares are
    // indexed by porous-medium node, even when the overland domain has unknowns of its own.
    utilsmod::computenodalareas(vd::nolfe, static_cast<int>(vd::inolf.size(1)), vd::inolf, vd::x, vd::y,
                                vd::z, vd::nodal_olf_volume);
}

// The result is a face area per porous-medium node; no aperture is multiplied in here.
void compute_frac_nodal_volumes() {
    ensure_size(vd::nodal_frac_volume, vd::nn, "fracture nodal volume array");
    utilsmod::computenodalareas(vd::nfe, static_cast<int>(vd::inf.size(1)), vd::inf, vd::x, vd::y, vd::z,
                                vd::nodal_frac_volume);
}

// The result is a length per porous-medium node, without any cross-section, as for the tile drains
// and channels below.
void compute_well_nodal_volumes() {
    ensure_size(vd::nodal_well_volume, vd::nn, "well nodal volume array");
    utilsmod::computenodallengths(vd::wellne, vd::wellin, vd::x, vd::y, vd::z, vd::nodal_well_volume);
}

void compute_tile_nodal_volumes() {
    ensure_size(vd::nodal_tile_volume, vd::nn, "tile nodal volume array");
    utilsmod::computenodallengths(vd::tilene, vd::tilein, vd::x, vd::y, vd::z, vd::nodal_tile_volume);
}

void compute_chan_nodal_volumes() {
    ensure_size(vd::nodal_chan_volume, vd::nn, "channel nodal volume array");
    utilsmod::computenodallengths(vd::channe, vd::chanin, vd::x, vd::y, vd::z, vd::nodal_chan_volume);
}

void compute_nodal_volumes() {
    vd::processing_3d = 1;
    compute_3d_elemental_nodal_volumes();
    // A domain that is switched off is skipped entirely: its array is neither created nor cleared
    // here, so it may be unallocated or hold earlier values.
    if (vd::overland_flow) compute_olf_nodal_volumes();
    if (vd::fractures) compute_frac_nodal_volumes();
    if (vd::wellsexist) compute_well_nodal_volumes();
    if (vd::tilesexist) compute_tile_nodal_volumes();
    if (vd::channelsexist) compute_chan_nodal_volumes();
}

}  // namespace tnw
