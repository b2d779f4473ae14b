// Layered prism and block meshes for the point-location tests: a footprint of nx x ny columns of
// squares (blocks) or of two triangles per square (prisms), nz node sheets numbered sheet by sheet
// from the bottom and elements layer by layer, in either orientation of the footprint nodes.
#pragma once

#include <functional>
#include <random>
#include <utility>

#include "rt/array.h"

namespace tnw::testing {

struct LayeredMesh {
    int ne = 0, ne2d = 0, nln = 0, nz = 0, ntopond = 0;
    rt::Array<double> x, y, z;
    rt::Array2<int> in;
};

// elev(sheet, x, y) gives the elevation of a node of sheet 1..nz; jitter moves interior footprint
// nodes by up to that fraction of a cell.
inline LayeredMesh layered_mesh(bool prisms, bool clockwise, int nx, int ny, int nz,
                                const std::function<double(int, double, double)>& elev, double jitter = 0.0,
                                unsigned seed = 1) {
    LayeredMesh m;
    m.nln = prisms ? 6 : 8;
    m.nz = nz;
    m.ntopond = (nx + 1) * (ny + 1);
    m.ne2d = (prisms ? 2 : 1) * nx * ny;
    m.ne = m.ne2d * (nz - 1);
    const int nn = m.ntopond * nz;
    m.x.allocate(nn);
    m.y.allocate(nn);
    m.z.allocate(nn);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jit(-jitter, jitter);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const bool inner = i > 0 && i < nx && j > 0 && j < ny;
            const double px = i + (inner ? jit(rng) : 0.0), py = j + (inner ? jit(rng) : 0.0);
            for (int k = 1; k <= nz; ++k) {
                const int n = (k - 1) * m.ntopond + j * (nx + 1) + i + 1;
                m.x(n) = px;
                m.y(n) = py;
                m.z(n) = elev(k, px, py);
            }
        }
    m.in.allocate(m.nln, m.ne);
    const int half = m.nln / 2;
    auto put = [&](int e, std::initializer_list<int> foot) {
        int q[4];
        int c = 0;
        for (int f : foot) q[c++] = f;
        if (clockwise) std::swap(q[1], q[c - 1]);
        for (int layer = 1; layer <= nz - 1; ++layer) {
            const int el = e + (layer - 1) * m.ne2d;
            for (int k = 0; k < half; ++k) {
                m.in(k + 1, el) = q[k] + (layer - 1) * m.ntopond;
                m.in(k + 1 + half, el) = q[k] + layer * m.ntopond;
            }
        }
    };
    int e = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = j * (nx + 1) + i + 1, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            if (prisms) {
                put(++e, {a, b, c});
                put(++e, {a, c, d});
            } else {
                put(++e, {a, b, c, d});
            }
        }
    return m;
}

}  // namespace tnw::testing
