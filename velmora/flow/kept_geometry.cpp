// Element geometry kept between assemblies: computed from the coordinates once per coordinate
// version by the same routines the element routines call, so that a kept value is the computed one.
#include "velmora/flow/kept_geometry.h"

#include <algorithm>
#include <cstring>

#include "velmora/flow/element_geometry.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Folds one value into a running hash. The result depends on the order of the values, so the order
// in shape_key is part of the key.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t address(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// What the kept values depend on besides the coordinates' values.
std::uint64_t shape_key(int kind, int count) {
    // The kind keeps the keys of the 3D (3), overland (4) and fracture (2) stores apart. Arrays
    // enter by address, so a reallocated array changes the key, while coordinates rewritten in
    // place show only through coordinate_version.
    std::uint64_t h = static_cast<std::uint64_t>(kind);
    for (std::uint64_t v :
         {std::uint64_t(count), std::uint64_t(vd::nn), std::uint64_t(vd::ne), std::uint64_t(vd::nln),
          std::uint64_t(vd::tetra), std::uint64_t(vd::tetramesh), std::uint64_t(vd::gal_mode),
          std::uint64_t(vd::kgrid), std::uint64_t(vd::yvert), std::uint64_t(vd::density),
          address(vd::x.data()), address(vd::y.data()), address(vd::z.data()), address(vd::in.data()),
          address(vd::intet.data()), address(vd::inf.data()), address(vd::inolf.data())})
        h = mix(h, v);
    return h;
}

// Assigning empty arrays drops the storage. The early return makes repeated calls on an empty
// store cheap.
void release(KeptGeometry& k) {
    if (!k.ready && !k.v.allocated()) return;
    k.ready = false;
    k.v = rt::Array<double>();
    k.edges = rt::Array<float>();
}

// Whether count records of stride doubles (and edge floats) stay within the budget.
bool affordable(int count, int stride, bool edges) {
    // The 18 floats are six node pairs in three directions. A tetrahedron with edges takes 8 * 10
    // + 72 = 152 bytes, and the budget counts bytes per unknown.
    const double bytes = static_cast<double>(count) * (8.0 * stride + (edges ? 4.0 * 18 : 0.0));
    return bytes <= kept_geometry_budget * std::max(vd::nunk, 1);
}

// Whether k holds the values for this key and version; otherwise sized for count records of
// stride doubles (and edge floats) and marked for the caller to fill.
bool current(KeptGeometry& k, std::uint64_t key, int count, int stride, bool edges) {
    if (k.ready && k.key == key && k.version == vd::coordinate_version) return true;
    // The store stays not ready until the caller has filled every record and set the version.
    k.ready = false;
    // Storage of the same size is reused, so a mere change of coordinates refills it in place.
    if (k.count != count || k.stride != stride || !k.v.allocated()) {
        k.v = rt::Array<double>();
        // The product is taken in 64 bits, since 300 million records of 10 would overflow an int.
        // One entry is the least allocated, so an empty mesh still counts as allocated.
        k.v.allocate(static_cast<std::int64_t>(count) * stride > 0 ? static_cast<std::int64_t>(count) * stride
                                                                   : 1);
    }
    // This compares with the old count, so it must come before k.count is updated below.
    if (edges && (!k.edges.allocated() || k.count != count))
        k.edges.allocate(count > 0 ? static_cast<std::int64_t>(count) * 18 : 1);
    if (!edges) k.edges = rt::Array<float>();
    k.count = count;
    k.stride = stride;
    k.key = key;
    return false;
}

}  // namespace

double KeptGeometry::bytes_per_element() const {
    if (!ready || count == 0) return 0.0;
    return 8.0 * stride + (edges.allocated() ? 4.0 * 18 : 0.0);
}

// Brings kept_3d up to date, or empties it when keeping is off, the element shape is unsupported
// or the budget is exceeded. A store that is already current returns before the loop.
void keep_geometry_3d() {
    KeptGeometry& k = kept_3d;
    if (!vd::keep_element_geometry) {
        release(k);
        return;
    }
    // When elements are split into tetrahedra, the nodes come from intet and the count from netet.
    // In a tetrahedral mesh the nodes come from in.
    const bool split = vd::tetra && !vd::tetramesh;
    const int n = vd::tetra ? 4 : vd::nln;
    const int count = vd::tetra ? vd::netet : vd::ne;
    // Blocks of any other grid kind keep the lengths of the element before: nothing to keep.
    if (n == 8 && vd::kgrid != 0 && vd::kgrid != 1) {
        release(k);
        return;
    }
    if (n != 8 && n != 6 && n != 4) {
        release(k);
        return;
    }
    const bool osc = n == 4 && vd::tetramesh && !vd::gal_mode;
    // Doubles per record: three lengths for a block; one base value, two triples and a height for
    // a prism; three triples and vol[0] for a tetrahedron.
    const int stride = n == 8 ? 3 : n == 6 ? 8 : 10;
    if (!affordable(count, stride, osc)) {
        release(k);
        return;
    }
    if (current(k, shape_key(3, count), count, stride, osc)) return;
    double* out = k.v.data();
    float* edges = osc ? k.edges.data() : nullptr;
    const int nthreads = vd::numthread > 0 ? vd::numthread : 1;
#pragma omp parallel for num_threads(nthreads) schedule(static)
    for (int j = 1; j <= count; ++j) {
        // Each element writes only its own slice, so the threads need no locking.
        double* r = out + static_cast<std::int64_t>(j - 1) * stride;
        if (n == 8) {
            elemdim(j, r[0], r[1], r[2]);
        } else if (n == 6) {
            prism_base(j, r[0], r + 1, r + 4);
            r[7] = prism_height(j);
        } else {
            int nd[4];
            for (int q = 0; q < 4; ++q) nd[q] = split ? vd::intet(q + 1, j) : vd::in(q + 1, j);
            double bx[4], by[4], bz[4], vol[3];
            coeftet(bx, by, bz, vol, nd);
            // Of the four coefficients per direction only the first three are kept.
            for (int q = 0; q < 3; ++q) {
                r[q] = bx[q];
                r[3 + q] = by[q];
                r[6 + q] = bz[q];
            }
            r[9] = vol[0];
            if (edges != nullptr) {
                TetEdgeCoefficients t;
                coeftet_osc(nd, t);
                float* s = edges + static_cast<std::int64_t>(j - 1) * 18;
                // Pairs run (0,1), (0,2), (0,3), (1,2), (1,3), (2,3). Pair (1,2) has p = 3 and
                // lands in s[3], s[9] and s[15].
                int p = 0;
                for (int a = 0; a < 4; ++a)
                    for (int b = a + 1; b < 4; ++b, ++p) {
                        s[p] = t.edxx[a][b];
                        s[6 + p] = t.edyy[a][b];
                        s[12 + p] = t.edzz[a][b];
                    }
            }
        }
    }
    // Set only after the loop, so the store becomes ready once all records are written.
    k.version = vd::coordinate_version;
    k.ready = true;
}

// Does the same for the overland or the fracture faces, with records that freldim_kept reads back.
void keep_geometry_2d(bool overland) {
    KeptGeometry& k = overland ? kept_overland : kept_fracture;
    if (!vd::keep_element_geometry) {
        release(k);
        return;
    }
    const int count = overland ? vd::nolfe : vd::nfe;
    // Seven doubles hold the area and two triples. Density adds the angle, f and g.
    const int stride = vd::density ? 10 : 7;
    if (!affordable(count, stride, false)) {
        release(k);
        return;
    }
    if (current(k, shape_key(overland ? 4 : 2, count), count, stride, false)) return;
    double* out = k.v.data();
    const int nthreads = vd::numthread > 0 ? vd::numthread : 1;
#pragma omp parallel for num_threads(nthreads) schedule(static)
    for (int m = 1; m <= count; ++m) {
        double* r = out + static_cast<std::int64_t>(m - 1) * stride;
        IVec8 nodes;
        int n = 0;
        if (overland) {
            // A zero fourth node marks a triangle.
            n = vd::inolf(4, m) == 0 ? 3 : 4;
            for (int q = 1; q <= n; ++q) nodes(q) = vd::inolf(q, m);
        } else {
            n = vd::inf(4, m) == 0 || vd::tetramesh ? 3 : 4;
            for (int q = 1; q <= n; ++q) nodes(q) = vd::inf(q, m);
        }
        double xl = 0.0, yl = 0.0, area = 0.0, angle = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, f = 0.0, g = 0.0;
        Vec8 bx, by;
        bx.fill(0.0);
        by.fill(0.0);
        freldim(n, nodes, xl, yl, area, bx, by, angle, d1, d2, d3, m, f, g, overland);
        r[0] = area;
        // Slots 1 to 3 depend on the shape: two lengths and the angle for four nodes, the bx
        // values for three. Slots 4 to 6 are zero for four nodes, so no entry is left unset.
        if (n == 4) {
            r[1] = xl;
            r[2] = yl;
            r[3] = angle;
        } else {
            for (int q = 0; q < 3; ++q) r[1 + q] = bx(q + 1);
        }
        for (int q = 0; q < 3; ++q) r[4 + q] = n == 4 ? 0.0 : by(q + 1);
        if (stride == 10) {
            r[7] = angle;
            r[8] = f;
            r[9] = g;
        }
    }
    k.version = vd::coordinate_version;
    k.ready = true;
}

// Unpacks one record in place of a freldim call. n must match the node count the record was filled
// with, because it decides what slots 1 to 3 mean. Outputs that a branch does not assign keep the
// caller's values.
void freldim_kept(const double* k, int n, double& xl, double& yl, double& area, Vec8& bx, Vec8& by,
                  double& angle, double& d1, double& d2, double& d3, int e, double& f, double& g,
                  bool projected) {
    if (n != 3 && n != 4) return;
    area = k[0];
    const bool density = vd::density;
    if (n == 4) {
        xl = k[1];
        yl = k[2];
        angle = k[3];
        return;
    }
    for (int q = 0; q < 3; ++q) {
        bx(q + 1) = k[1 + q];
        by(q + 1) = k[4 + q];
    }
    // Without density a record ends at slot 6, and reading k[7] would run into the next one.
    if (projected || !density) return;
    angle = k[7];
    f = k[8];
    g = k[9];
    // These differences are not stored but formed again from the local x coordinates. For 0, 4 and
    // 1 they are -3, -1 and 4, and they sum to zero.
    d1 = vd::x3_(e) - vd::x2_(e);
    d2 = vd::x1_(e) - vd::x3_(e);
    d3 = vd::x2_(e) - vd::x1_(e);
}

}  // namespace tnw
