// Small layered meshes set straight into the global model state: regular block grids, prism grids
// (each cell cut into two triangles) and single tetrahedra. Nodes are numbered sheet after sheet
// from the bottom, x fastest within a sheet, so that the column through node k of the first sheet
// is k, k + nn / nz, ...
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

struct Grid {
    int nx = 1, ny = 1, nzl = 1;  // cells in x, y and layers
    double dx = 1.0, dy = 1.0, dz = 1.0;
};

// Node number of grid point (i, j, k), all from 0.
inline int grid_node(const Grid& g, int i, int j, int k) {
    return 1 + i + (g.nx + 1) * (j + (g.ny + 1) * k);
}

// Clears the switches that the set-up routines read, so that each mesh starts from a plain model.
inline void reset_switches() {
    vd::tetra = vd::tetramesh = vd::gal_mode = vd::yvert = vd::dual_continuum = false;
    vd::overland_flow = vd::fractures = vd::wellsexist = vd::tilesexist = vd::channelsexist = false;
    vd::netet = 0;
    vd::intet.deallocate();
    vd::por_variable = false;
    vd::processing_3d = 1;
    vd::nolfe = vd::nfe = 0;
}

inline void set_nodes(const Grid& g) {
    reset_switches();
    vd::nn = (g.nx + 1) * (g.ny + 1) * (g.nzl + 1);
    vd::nz = g.nzl + 1;
    vd::x.allocate(vd::nn);
    vd::y.allocate(vd::nn);
    vd::z.allocate(vd::nn);
    for (int k = 0; k <= g.nzl; ++k)
        for (int j = 0; j <= g.ny; ++j)
            for (int i = 0; i <= g.nx; ++i) {
                const int n = grid_node(g, i, j, k);
                vd::x(n) = i * g.dx;
                vd::y(n) = j * g.dy;
                vd::z(n) = k * g.dz;
            }
}

// Zones: every element zone 1 unless zones holds one per element; porosity by zone.
inline void set_zones_and_porosity(const std::vector<int>& zones, float porosity) {
    vd::iprop.allocate(vd::ne);
    int nzone = 1;
    for (int e = 1; e <= vd::ne; ++e) {
        vd::iprop(e) = zones.empty() ? 1 : zones[e - 1];
        nzone = std::max(nzone, vd::iprop(e));
    }
    vd::por_variable = false;
    vd::por.allocate(nzone);
    vd::por.fill(porosity);
}

inline void block_grid(const Grid& g, const std::vector<int>& zones = {}, float porosity = 0.25f) {
    set_nodes(g);
    vd::nln = 8;
    vd::blockel = true;
    vd::tetramesh = false;
    vd::kgrid = 1;
    vd::ne = g.nx * g.ny * g.nzl;
    vd::in.allocate(8, vd::ne);
    int e = 0;
    for (int k = 0; k < g.nzl; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                ++e;
                const int b[4] = {grid_node(g, i, j, k), grid_node(g, i + 1, j, k),
                                  grid_node(g, i + 1, j + 1, k), grid_node(g, i, j + 1, k)};
                for (int l = 0; l < 4; ++l) {
                    vd::in(l + 1, e) = b[l];
                    vd::in(l + 5, e) = b[l] + (g.nx + 1) * (g.ny + 1);
                }
            }
    set_zones_and_porosity(zones, porosity);
}

inline void prism_grid(const Grid& g, const std::vector<int>& zones = {}, float porosity = 0.25f) {
    set_nodes(g);
    vd::nln = 6;
    vd::blockel = false;
    vd::tetramesh = false;
    vd::ne = 2 * g.nx * g.ny * g.nzl;
    vd::in.allocate(6, vd::ne);
    int e = 0;
    for (int k = 0; k < g.nzl; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const int a = grid_node(g, i, j, k), b = grid_node(g, i + 1, j, k),
                          c = grid_node(g, i + 1, j + 1, k), d = grid_node(g, i, j + 1, k);
                for (const auto& t : {std::vector<int>{a, b, c}, std::vector<int>{a, c, d}}) {
                    ++e;
                    for (int l = 0; l < 3; ++l) {
                        vd::in(l + 1, e) = t[l];
                        vd::in(l + 4, e) = t[l] + (g.nx + 1) * (g.ny + 1);
                    }
                }
            }
    set_zones_and_porosity(zones, porosity);
}

// Total volume of the grid's box.
inline double grid_volume(const Grid& g) {
    return g.nx * g.dx * g.ny * g.dy * g.nzl * g.dz;
}

// Sum of entries 1..n (all entries when n < 0).
inline double sum(const rt::Array<double>& a, int n = -1) {
    double s = 0.0;
    const int m = n < 0 ? static_cast<int>(a.size()) : n;
    for (int i = 1; i <= m; ++i) s += a(i);
    return s;
}

}  // namespace tnw::testing
