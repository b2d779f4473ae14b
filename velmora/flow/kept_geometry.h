// Element geometry kept between assemblies: what the 3-D and planar element routines derive from
// the node coordinates alone, computed once per coordinate version of the model state and read
// back by every assembly while that version stands.
#pragma once

#include <cstdint>

#include "rt/array.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/element_local.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/modelrun.h"
#include "velmora/model/vr_data/numbering.h"

namespace tnw {

// The kept values of one pass's elements. A record per element, of `stride` doubles (and, for the
// edge form of native tetrahedra, 18 floats):
//   blocks      dx, dy, dz                                                        24 bytes
//   prisms      base area, gradients b(1..3), c(1..3), height                     64 bytes
//   tetrahedra  gradients bx, by, bz of nodes 1-3 (node 4's are minus their sum),
//               signed volume                                                     80 bytes
//               edge form also the off-diagonal edxx, edyy, edzz (i < j)         +72 bytes
//   planar      area, bx(1..3) (quadrilaterals xl, yl, angle), by(1..3), and with
//               density the triangles' angle, f, g                                56 or 80 bytes
// Nothing else is kept: the tables and coefficients built from these values cost little beside
// reading them, and keeping them would cost several times the memory.
struct KeptGeometry {
    bool ready = false;
    std::uint64_t key = 0;  // the model's shape and switches the values were computed for
    std::uint64_t version = 0;
    int count = 0;
    int stride = 0;
    rt::Array<double> v;
    rt::Array<float> edges;  // 18 per element, edge-form tetrahedra only
    // Record of element j, or nullptr when the values are not kept or are stale.
    const double* record(int j) const {
        if (!ready || version != vr_data::coordinate_version) return nullptr;
        return v.data() + static_cast<std::int64_t>(j - 1) * stride;
    }
    const float* edge_record(int j) const { return edges.data() + static_cast<std::int64_t>(j - 1) * 18; }
    // Bytes held per element.
    double bytes_per_element() const;
};

// The most bytes per unknown the kept geometry of one pass may hold; a pass whose elements would
// need more computes their geometry in every call. The kept geometry saves a part of the element
// call, and the memory per unknown has a target of its own: blocks (24 bytes per element, about
// one per unknown) and layered prisms (about two per unknown) keep theirs, tetrahedra (five or
// six per unknown, 400 to 900 bytes) compute theirs.
inline double kept_geometry_budget = 160.0;

// The 3-D elements of the pass (split tetrahedra by tetrahedron number), the fracture and the
// overland elements.
inline KeptGeometry kept_3d, kept_fracture, kept_overland;

// Serially before a pass: computes the pass's geometry (on vr_data::numthread threads) where
// vr_data::keep_element_geometry is set and the kept values are missing or stale; releases them
// where it is not set. Element kinds that cannot be kept (a block mesh of another grid kind than 0
// or 1) are left to the element routines.
void keep_geometry_3d();
void keep_geometry_2d(bool overland);

// The 3-D element routine's geometry of pass element j of n nodes (a kept record or nullptr).
inline const double* kept_geometry_3d(int j) {
    return kept_3d.record(j);
}
inline const double* kept_geometry_2d(int m, bool overland) {
    return (overland ? kept_overland : kept_fracture).record(m);
}

// The lengths of block element e as elemdim gives them: read from the kept geometry of the 3-D pass
// while the geometry is kept and holds the block mesh's current values, else computed.
inline void elemdim_kept(int e, double& dx, double& dy, double& dz) {
    if (vr_data::keep_element_geometry && kept_3d.stride == 3 && !vr_data::tetra &&
        kept_3d.count == vr_data::ne && e >= 1 && e <= kept_3d.count)
        if (const double* k = kept_3d.record(e)) {
            dx = k[0], dy = k[1], dz = k[2];
            return;
        }
    elemdim(e, dx, dy, dz);
}

// The planar geometry of freldim (see element_geometry_2d.h) from a kept record: the same outputs,
// the per-element offsets d1, d2, d3 read as freldim reads them.
void freldim_kept(const double* k, int n, double& xl, double& yl, double& area, Vec8& bx, Vec8& by,
                  double& angle, double& d1, double& d2, double& d3, int e, double& f, double& g,
                  bool projected);

}  // namespace tnw
