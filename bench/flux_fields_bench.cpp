// Flux fields after a flow solution on 10^6 elements, each beside the constitutive calls it cannot
// do without, timed in the same run:
//   compute_flux on blocks and on prisms (one unsat_function per element node),
//   comfltet on the tetrahedral split of blocks, 10^6 tetrahedra (four nodal sw_from_pw and
//   kr_from_sw per tetrahedron),
//   compute_sat on blocks (one unsat_function per element node),
//   compute_fluxo on overland rectangles (one relative_k_olf and one power per edge).
// All unsaturated, van Genuchten functions.
//
// Run:  bench_flux_fields
//
// Each benchmark reports elements per second and heap allocations per call (counted by the global
// allocation operators of this program). They run in alternating rounds; after the runs a table
// gives, over the rounds, the minimum and median of each routine's time over its calls' time
// (targets: 1.5, compute_fluxo 2).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "rounds.h"
#include "velmora/balance/compute_flux.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/balance/saturations.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using bench_rounds::measure;

// Pressure head of node (x, y, z): unsaturated, varying across the model.
double head(double x, double y, double z) {
    return -0.2 - 0.01 * x - 0.02 * y - 0.03 * z;
}

// nx x ny x nz unit elements: blocks (nln 8), or two prisms per block column cell (nln 6). Zone 1
// of van Genuchten type.
void mesh(int nx, int ny, int nz, int nln) {
    const int px = nx + 1, py = ny + 1, pz = nz + 1;
    vd::nn = px * py * pz;
    vd::nunk = vd::nn;
    vd::nln = nln;
    vd::ne = nln == 8 ? nx * ny * nz : 2 * nx * ny * nz;
    for (auto* a : {&vd::x, &vd::y, &vd::z, &vd::elev, &vd::hnew}) a->allocate(vd::nn);
    auto node = [&](int i, int j, int k) { return 1 + i + px * (j + py * k); };
    for (int k = 0; k < pz; ++k)
        for (int j = 0; j < py; ++j)
            for (int i = 0; i < px; ++i) {
                const int n = node(i, j, k);
                vd::x(n) = i;
                vd::y(n) = j;
                vd::z(n) = vd::elev(n) = k;
                vd::hnew(n) = head(i, j, k);
            }
    vd::in.allocate(nln, vd::ne);
    int e = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int b[4] = {node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k)};
                const int t = px * py;
                if (nln == 8) {
                    ++e;
                    for (int m = 0; m < 4; ++m) {
                        vd::in(m + 1, e) = b[m];
                        vd::in(m + 5, e) = b[m] + t;
                    }
                } else {
                    for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                        ++e;
                        for (int m = 0; m < 3; ++m) {
                            vd::in(m + 1, e) = b[tri[m]];
                            vd::in(m + 4, e) = b[tri[m]] + t;
                        }
                    }
                }
            }
    vd::iprop.allocate(vd::ne);
    vd::iprop.fill(1);
    vd::iprop_dual.allocate(vd::ne);
    vd::iprop_dual.fill(0);
    vd::inactive.allocate(2 * vd::ne);
    vd::inactive.fill(0);
    for (auto* a : {&vd::vx, &vd::vy, &vd::vz, &vd::satpm}) a->allocate(vd::ne);
    vd::satpm_nod.allocate(vd::nn);
    vd::kxx = {1.0};
    vd::kyy = {2.0};
    vd::kzz = {0.5};
    vd::kxterms = false;
    vd::k_variable = false;
    vd::isilica = 0;
    vd::saturated = false;
    vd::density = false;
    vd::fluid_pressure = false;
    vd::tetra = false;
    vd::tetramesh = false;
    vd::dual_continuum = false;
    vd::cutoffwallpm = false;
    vd::processing_3d = 1;
    vd::mprops_unsat_type = {3};
    vd::aentry = {0.0};
    vd::swr = {0.05};
    vd::swrmin = {0.05};
    vd::alpha = {3.0};
    vd::beta = {1.6};
    vd::gamma = {1.0 - 1.0 / 1.6};
    vd::expn = {1.0};
    vd::pore_connect = {0.5};
    vd::unsat_functype = {0};
    vd::krwmin = {0.0};
    vd::ds_max = 0.0;
}

// The six tetrahedra of each block around its diagonal 1-7.
void split() {
    constexpr int tets[6][4] = {{1, 2, 3, 7}, {1, 3, 4, 7}, {1, 4, 8, 7},
                                {1, 8, 5, 7}, {1, 5, 6, 7}, {1, 6, 2, 7}};
    vd::tetra = true;
    vd::netet = 6 * vd::ne;
    vd::intet.allocate(4, vd::netet);
    for (int e = 1; e <= vd::ne; ++e)
        for (int t = 0; t < 6; ++t)
            for (int m = 0; m < 4; ++m) vd::intet(m + 1, 6 * (e - 1) + t + 1) = vd::in(tets[t][m], e);
    for (auto* a : {&vd::vxtet, &vd::vytet, &vd::vztet}) a->allocate(vd::netet);
}

// nx x ny overland rectangles on a sloping wet surface with rills and obstructions.
void overland(int nx, int ny) {
    const int px = nx + 1, py = ny + 1;
    vd::nn = px * py;
    vd::nolfe = nx * ny;
    for (auto* a : {&vd::x, &vd::y, &vd::z, &vd::elev, &vd::hnew}) a->allocate(vd::nn);
    for (int j = 0; j < py; ++j)
        for (int i = 0; i < px; ++i) {
            const int n = 1 + i + px * j;
            vd::x(n) = i;
            vd::y(n) = j;
            vd::z(n) = vd::elev(n) = 100.0 - 0.01 * i - 0.002 * j + 0.001 * ((i * 7 + j * 3) % 5);
            vd::hnew(n) = 0.05 + 0.01 * ((i + 2 * j) % 7);
        }
    vd::inolf.allocate(4, vd::nolfe);
    for (int j = 0, e = 1; j < ny; ++j)
        for (int i = 0; i < nx; ++i, ++e) {
            const int n = 1 + i + px * j;
            vd::inolf(1, e) = n;
            vd::inolf(2, e) = n + 1;
            vd::inolf(3, e) = n + 1 + px;
            vd::inolf(4, e) = n + px;
        }
    vd::inactive_olfe.allocate(vd::nolfe);
    vd::inactive_olfe.fill(0);
    vd::iolf_id_elem.allocate(vd::nolfe);
    vd::iolf_id_elem.fill(1);
    vd::olf_scheme = 0;
    vd::olf_wall = false;
    vd::yvert = false;
    vd::rillstoragebyelement = false;
    vd::rillsh = {0.01};
    vd::obstsh = {0.08};
    vd::min_depth = 1e-6;
    vd::min_elem_eslope = 1e-6;
    vd::xyfrictionsave.allocate(vd::nolfe, 2);
    vd::xyfrictionsave.fill(0.04);
    vd::ifdm_olf = false;
    vd::density = false;
    vd::volong.allocate(vd::nolfe);
    vd::volat.allocate(vd::nolfe);
}

// One unsat_function per node of every element, at the element's nodes.
void element_functions(benchmark::State& state, int nln, int count) {
    const int ne = vd::ne;
    measure(state, count, [&] {
        double acc = 0.0;
        for (int e = 1; e <= ne; ++e)
            for (int j = 1; j <= nln; ++j) {
                double s = 0.0, kr = 0.0;
                tnw::unsat_function(vd::hnew(vd::in(j, e)), s, kr, vd::aentry(1), vd::swr(1), vd::swrmin(1),
                                    vd::alpha(1), vd::beta(1), vd::gamma(1), vd::expn(1), vd::pore_connect(1),
                                    vd::unsat_functype(1), vd::krwmin(1));
                acc += s + kr;
            }
        benchmark::DoNotOptimize(acc);
    });
}

constexpr int kBlocks = 100;  // 100^3 blocks
void block_flux(benchmark::State& state) {
    mesh(kBlocks, kBlocks, kBlocks, 8);
    measure(state, vd::ne, [] {
        tnw::compute_flux();
        benchmark::DoNotOptimize(vd::vx.data());
    });
}
void block_functions(benchmark::State& state) {
    mesh(kBlocks, kBlocks, kBlocks, 8);
    element_functions(state, 8, vd::ne);
}
void block_sat(benchmark::State& state) {
    mesh(kBlocks, kBlocks, kBlocks, 8);
    measure(state, vd::ne, [] {
        tnw::compute_sat();
        benchmark::DoNotOptimize(vd::satpm.data());
    });
}

// 2 x 100 x 100 x 50 prisms.
void prism_flux(benchmark::State& state) {
    mesh(kBlocks, kBlocks, kBlocks / 2, 6);
    measure(state, vd::ne, [] {
        tnw::compute_flux();
        benchmark::DoNotOptimize(vd::vx.data());
    });
}
void prism_functions(benchmark::State& state) {
    mesh(kBlocks, kBlocks, kBlocks / 2, 6);
    element_functions(state, 6, vd::ne);
}

// 6 x 100 x 100 x 28 = 1.68 10^6 tetrahedra of the split.
void split_model() {
    mesh(kBlocks, kBlocks, 28, 8);
    split();
}
void tet_flux(benchmark::State& state) {
    split_model();
    measure(state, vd::netet, [] {
        tnw::comfltet();
        benchmark::DoNotOptimize(vd::vxtet.data());
    });
}
void tet_functions(benchmark::State& state) {
    split_model();
    const int nt = vd::netet;
    measure(state, nt, [&] {
        double acc = 0.0;
        for (int t = 1; t <= nt; ++t)
            for (int j = 1; j <= 4; ++j)
                acc += tnw::kr_from_sw(1, tnw::sw_from_pw(1, vd::hnew(vd::intet(j, t))));
        benchmark::DoNotOptimize(acc);
    });
}

// 1000 x 1000 overland rectangles.
void olf_flux(benchmark::State& state) {
    overland(1000, 1000);
    measure(state, vd::nolfe, [] {
        double exponent = 5.0 / 3.0;
        tnw::compute_fluxo(exponent, vd::volong, vd::volat);
        benchmark::DoNotOptimize(vd::volong.data());
    });
}
void olf_functions(benchmark::State& state) {
    overland(1000, 1000);
    const int ne = vd::nolfe;
    measure(state, ne, [&] {
        double acc = 0.0;
        for (int e = 1; e <= ne; ++e)
            for (int j = 1; j <= 4; ++j) {
                const double d = std::max(0.0, vd::hnew(vd::inolf(j, e)) - vd::rillsh(1));
                acc += tnw::relative_k_olf(d, vd::obstsh(1)) * std::pow(d, 5.0 / 3.0);
            }
        benchmark::DoNotOptimize(acc);
    });
}

}  // namespace

int main(int argc, char** argv) {
    struct Pair {
        const char* routine;
        void (*run)(benchmark::State&);
        const char* calls;
        void (*ref)(benchmark::State&);
        const char* target;
    };
    const Pair pairs[] = {
        {"compute_flux_blocks", block_flux, "unsat_function_block_nodes", block_functions, "target <= 1.5"},
        {"compute_sat_blocks", block_sat, "unsat_function_block_nodes", block_functions, "target <= 1.5"},
        {"compute_flux_prisms", prism_flux, "unsat_function_prism_nodes", prism_functions, "target <= 1.5"},
        {"comfltet_split", tet_flux, "kr_of_sw_of_pw_tet_nodes", tet_functions, "target <= 1.5"},
        {"compute_fluxo_rectangles", olf_flux, "relative_k_olf_and_pow_edges", olf_functions, "target <= 2"},
    };
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round)
        for (const Pair& p : pairs) {
            benchmark::RegisterBenchmark(p.routine, p.run)->Unit(benchmark::kMillisecond)->Iterations(3);
            if (p.run != block_sat)
                benchmark::RegisterBenchmark(p.calls, p.ref)->Unit(benchmark::kMillisecond)->Iterations(3);
        }
    benchmark::Initialize(&argc, argv);
    bench_rounds::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios over %d rounds (routine / its constitutive calls)\n", rounds);
    for (const Pair& p : pairs) bench_rounds::ratio_line(p.routine, p.routine, p.calls, p.target);
    benchmark::Shutdown();
    return 0;
}
