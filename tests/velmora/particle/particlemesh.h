// Small meshes in the global model state for the particle tests: a box of unit-layered blocks or
// prisms with uniform Darcy flux, the particle settings, and particles placed by hand.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/particletrackerhelpers.h"
#include "velmora/particle/trace_particle.h"

namespace tnw::testing {

namespace vd = vr_data;
namespace tp = trace_particle;

// nx x ny x nl elements of size dx x dy x dz; prisms split each block footprint along the diagonal
// from its (i, j) corner to its (i + 1, j + 1) corner. Node (i, j, k), 0-based, is
// 1 + i + (nx + 1) (j + (ny + 1) k). Every element gets Darcy flux q, porosity por, saturation 1.
inline void makebox(bool prisms, int nx, int ny, int nl, double dx, double dy, double dz,
                    std::initializer_list<double> q = {0.0, 0.0, 0.0}, float por = 0.25f) {
    const int sheet = (nx + 1) * (ny + 1);
    vd::nz = nl + 1;
    vd::nn = sheet * vd::nz;
    vd::nln = prisms ? 6 : 8;
    vd::ne2d = nx * ny * (prisms ? 2 : 1);
    vd::ne = vd::ne2d * nl;
    vd::x.allocate(vd::nn), vd::y.allocate(vd::nn), vd::z.allocate(vd::nn);
    for (int k = 0; k <= nl; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const int n = 1 + i + (nx + 1) * (j + (ny + 1) * k);
                vd::x(n) = i * dx, vd::y(n) = j * dy, vd::z(n) = k * dz;
            }
    vd::in.allocate(vd::nln, vd::ne);
    int e = 0;
    for (int k = 0; k < nl; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int a = 1 + i + (nx + 1) * (j + (ny + 1) * k), b = a + 1, c = b + nx + 1,
                          d = a + nx + 1;
                if (prisms) {
                    for (auto t : {std::vector<int>{a, b, c}, std::vector<int>{a, c, d}}) {
                        ++e;
                        for (int m = 0; m < 3; ++m) vd::in(m + 1, e) = t[m], vd::in(m + 4, e) = t[m] + sheet;
                    }
                } else {
                    ++e;
                    const int ring[4] = {a, b, c, d};
                    for (int m = 0; m < 4; ++m)
                        vd::in(m + 1, e) = ring[m], vd::in(m + 5, e) = ring[m] + sheet;
                }
            }
    vd::iprop.allocate(vd::ne), vd::iprop.fill(1);
    vd::por_variable = false;
    vd::por.allocate(1), vd::por(1) = por;
    vd::satpm.allocate(vd::ne), vd::satpm.fill(1.0);
    const auto qv = std::vector<double>(q);
    vd::vx.allocate(vd::ne), vd::vx.fill(qv[0]);
    vd::vy.allocate(vd::ne), vd::vy.fill(qv[1]);
    vd::vz.allocate(vd::ne), vd::vz.fill(qv[2]);
    vd::backward_trace_particle = false;
    vd::overland_flow = false;
    bc_data::nbc = 0;
    elementsearchmod::initelementsearch(vd::ne, vd::ne2d, vd::nln, vd::nz, vd::in, vd::x, vd::y, vd::z);
    particletrackerhelpers::initfaces();
}

// Settings for tracing: generous limits, no sinks yet, one black-hole column per thread.
inline void settracing(int maxtracecount = 1000, double maxtracetime = 1e30, int maxreflections = 5) {
    tp::tr.maxtracecount = maxtracecount;
    tp::tr.maxtracetime = maxtracetime;
    tp::tr.mininterval = 0.0;
    tp::tr.maxreflections = maxreflections;
    tp::tr.sink.allocate(vd::nn), tp::tr.sink.fill(false);
    tp::tr.sinkbc.allocate(vd::nn), tp::tr.sinkbc.fill(0);
    tp::blackhole.allocate(bitarraymod::bitarraysize(vd::ne), tp::trace_threads);
    tp::blackhole.fill(0);
}

// Nodes whose x is at least xmin become sinks of condition bc.
inline void sinksat(double xmin, int bc = 1) {
    for (int n = 1; n <= vd::nn; ++n)
        if (vd::x(n) >= xmin) tp::tr.sink(n) = true, tp::tr.sinkbc(n) = bc;
}

// n particles with one path point each: moving (released), at the given points in element e.
inline void makeparticles(const std::vector<std::vector<double>>& starts, const std::vector<int>& elements,
                          int status = tp::status_moving, double release = 0.0) {
    const int n = static_cast<int>(starts.size());
    tp::tr.nparticles = n;
    tp::ptc.allocate(n);
    for (int i = 1; i <= n; ++i) {
        auto& p = tp::ptc(i);
        p = tp::particle{};
        p.time.allocate(1), p.time(1) = release;
        p.xyz.allocate(1, 3);
        for (int j = 1; j <= 3; ++j) p.xyz(1, j) = starts[i - 1][j - 1];
        p.element.allocate(1), p.element(1) = elements[i - 1];
        p.face.allocate(1), p.face(1) = 0;
        p.status.allocate(1), p.status(1) = status;
        p.npoints = 1;
    }
}

}  // namespace tnw::testing
