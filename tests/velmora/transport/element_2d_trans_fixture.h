// Transport on fracture and overland elements set straight into the global model state: the
// flow fixture's nodes and elements, nsp species without sorption, decay or dispersion, the
// rectangle tables in either form, and one call of the element routine with its outputs.
#pragma once

#include <initializer_list>
#include <vector>

#include "velmora/flow/flow2d_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_element_2d_trans.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw::testing {

// Rectangle tables: finite-difference (fd) or finite-element form, as the set-up leaves them.
inline void rectangle_tables(bool fd) {
    auto set = [](rt::Array2<double>& t, const double(&r)[4][4], double f) {
        t.allocate(4, 4);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) t(i, j) = r[i - 1][j - 1] * f;
    };
    if (fd) {
        const double ll[4][4] = {{1, -1, 0, 0}, {-1, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, -1, 1}};
        const double tt[4][4] = {{1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {-1, 0, 0, 1}};
        const double zero[4][4] = {};
        const double vl[4][4] = {{-1, 1, 0, 0}, {-1, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, 1, -1}};
        const double vt[4][4] = {{-1, 0, 0, 1}, {0, -1, 1, 0}, {0, -1, 1, 0}, {-1, 0, 0, 1}};
        set(vd::edll, ll, 0.5);
        set(vd::edtt, tt, 0.5);
        set(vd::edlt, zero, 1.0);
        set(vd::evlf, vl, 0.5);
        set(vd::evtf, vt, 0.5);
    } else {
        const double ll[4][4] = {{2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}};
        const double tt[4][4] = {{2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
        const double lt[4][4] = {{1, 0, -1, 0}, {0, -1, 0, 1}, {-1, 0, 1, 0}, {0, 1, 0, -1}};
        const double vl[4][4] = {{-2, 2, 1, -1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {-1, 1, 2, -2}};
        const double vt[4][4] = {{-2, -1, 1, 2}, {-1, -2, 2, 1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
        set(vd::edll, ll, 1.0 / 6.0);
        set(vd::edtt, tt, 1.0 / 6.0);
        set(vd::edlt, lt, 0.5);
        set(vd::evlf, vl, 1.0 / 6.0);
        set(vd::evtf, vt, 1.0 / 6.0);
    }
}

// The flow fixture over pts with nsp transported species: no storage (retardation 0), no decay,
// no dispersion, no velocity, fully implicit, unit step, element tables, every switch off.
inline void transport2d_model(const std::vector<Point>& pts, int nsp = 1) {
    flow2d_model(pts);
    pseudo_soil_zones(-1.0);
    const int nn = vd::nn;
    vd::nsptot = vd::nspeciesmob = nsp;
    for (auto* a : {&vd::cnew, &vd::cold}) {
        a->allocate(nn * nsp);
        a->fill(0.0);
    }
    vd::nodtyp_t.allocate(nn);
    vd::nodtyp_t.fill(0);
    vd::iups2.allocate(nn);
    for (int k = 1; k <= nn; ++k) vd::iups2(k) = k;
    for (auto* a : {&vd::diffrac}) {
        a->allocate(nsp);
        a->fill(0.0);
    }
    for (auto* a : {&vd::is_reactive_silica, &vd::is_temperature, &vd::kd2rf_frac}) {
        a->allocate(nsp);
        a->fill(0);
    }
    for (auto* a : {&vd::npa, &vd::nkdsc, &vd::kd_scaling_species}) {
        a->allocate(nsp);
        a->fill(0);
    }
    vd::kparen.allocate(nsp, 2);
    vd::kparen.fill(0);
    vd::aparen.allocate(nsp, 2);
    vd::aparen.fill(0.0);
    for (auto* a : {&vd::rfrac, &vd::rolf, &vd::kdfrac, &vd::clambda_f, &vd::clambda_o}) {
        a->allocate(nsp, 1);
        a->fill(0.0);
    }
    vd::max_nkdsc = 0;
    for (auto* a : {&vd::alfrac, &vd::atfrac, &vd::alolf, &vd::atolf}) {
        a->allocate(1);
        a->fill(0.0);
    }
    for (auto* a : {&vd::vflong, &vd::vflat, &vd::satfrac, &vd::volong, &vd::volat}) {
        a->allocate(1);
        a->fill(0.0);
    }
    vd::satfrac(1) = 1.0;
    rectangle_tables(false);
    vd::twc = 1.0;
    vd::cvolume = vd::upstrvel = vd::flux_limiter = vd::mean_age = vd::backward = vd::tracecontsource = false;
    vd::first_timestep = vd::flux_volume_calc = vd::do_flux_volume_calc = vd::xterms = false;
    vd::mech_heat_dispersion = vd::const_visc = false;
    vd::age_isp = 0;
    vd::irelconc = 0;
    vd::nln = 8;
    vd::c_l = 4180.0;
    vd::k_l = 0.6;
    vd::n_fvol = 0;
    vd::processing_2d = 2;
    nodalmassstoragemod::nodalmsobscount = 0;
}

// One element call over the given nodes (unknown = node) with its outputs.
struct Transport2d {
    IVec8 node{}, u{};
    int n = 0;
    Mat8 a{};
    Vec8 b{}, v{};
    vr_data::transportelemparams rec{};

    Transport2d(std::initializer_list<int> ns) {
        for (int k : ns) {
            ++n;
            node(n) = k;
            u(n) = k;
        }
    }
    void run(int isp = 1, int iel = 1) { assembly_element_2d_trans(isp, iel, n, node, u, a, b, v, rec); }
    // Row i of a times the values c(node) of the nodes.
    template <class F>
    double row_times(int i, F&& c) const {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) s += a(i, j) * c(node(j));
        return s;
    }
    double row_sum(int i) const {
        return row_times(i, [](int) { return 1.0; });
    }
};

}  // namespace tnw::testing
