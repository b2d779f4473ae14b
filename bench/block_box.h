// A variably saturated block box and the matrix pattern of its grid for the benchmarks that
// assemble the global flow system, and the machine's load average printed around their rounds.
#pragma once

#include <fstream>

#include "velmora/flow/element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace bench_box {

namespace vd = tnw::vr_data;

// The pattern of a structured block grid: every node couples with the nodes of its 3 x 3 x 3
// neighbourhood, diagonal first, the rest in increasing order.
inline void grid_pattern(int nx, int ny, int nz) {
    const int px = nx + 1, py = ny + 1, pz = nz + 1;
    const int nunk = px * py * pz;
    vd::nunk = nunk;
    vd::ia.allocate(nunk + 1);
    vd::iadpiv.allocate(nunk);
    long count = 0;
    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                const int cx = (i > 0) + 1 + (i < px - 1), cy = (j > 0) + 1 + (j < py - 1),
                          cz = (k > 0) + 1 + (k < pz - 1);
                count += cx * cy * cz;
            }
    vd::nja = static_cast<int>(count);
    vd::ja.allocate(count);
    int p = 1, row = 0;
    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                ++row;
                vd::ia(row) = p;
                vd::iadpiv(row) = p;
                vd::ja(p++) = row;
                for (int c = -1; c <= 1; ++c)
                    for (int b = -1; b <= 1; ++b)
                        for (int a = -1; a <= 1; ++a) {
                            const int ii = i + a, jj = j + b, kk = k + c;
                            if (ii < 0 || jj < 0 || kk < 0 || ii >= px || jj >= py || kk >= pz) continue;
                            const int col = 1 + ii + px * (jj + py * kk);
                            if (col != row) vd::ja(p++) = col;
                        }
            }
    vd::ia(nunk + 1) = p;
    vd::r.allocate(count);
    vd::gb.allocate(nunk);
}

// An n x n x layers box of blocks (0.5 m high) of one van Genuchten soil in the Newton form, the
// water table half-way up (saturated below, unsaturated above), a transient step of 0.5, every
// element active, and the pattern of its grid.
inline void variably_saturated_box(int n, int layers) {
    namespace ts = tnw::testing;
    ts::block_grid(ts::Grid{n, n, layers, 1.0, 1.0, 0.5}, {}, 0.3f);
    vd::tetra = false;
    vd::dual_continuum = false;
    ts::element_model();
    vd::saturated = false;
    vd::upstream = true;
    vd::stor(1) = 1e-4;
    vd::delta = 0.5;
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    const double top = layers * 0.5;
    for (int i = 1; i <= vd::nn; ++i) {
        vd::hnew(i) = 0.5 * top - vd::z(i) + 0.01 * ((i * 7919) % 13);
        vd::hold(i) = vd::hnew(i) + 0.02;
    }
    grid_pattern(n, n, layers);
}

inline double load_average() {
    std::ifstream f("/proc/loadavg");
    double a = 0.0;
    f >> a;
    return a;
}

}  // namespace bench_box
