// A small transport model for the tests of the species solution: a row of brick elements on the
// built sparse pattern, every array the assembly, the species solve and the drivers touch, and an
// element of known terms put in place of the transport element routines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tnwcommon/error/errorfileunitmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/coupling_tables.h"
#include "velmora/solver/mesh_fixtures.h"
#include "velmora/solver/precondmod.h"
#include "velmora/transport/global_assembly_trans.h"

namespace tnw::testing {

// Terms of the test element: storage S(j) = storage (1 + 0.001 j) and a conductance that couples
// every node pair, b(i) = S cold + source(unknown), limiter correction qcorr (i - 4.5); the
// immobile-zone coefficients (when imm_a != 0) at every node's row; Peclet numbers pec(j) and
// Courant numbers cour(j) when set, and work-record values from the element number.
struct TestElement {
    static inline double storage = 1.0;
    static inline double conduct = 1.0;
    static inline double qcorr = 0.0;
    static inline bool couple = true;
    static inline std::vector<double> source;
    static inline double imm_a = 0.0, imm_b = 0.0, imm_c = 0.0, imm_f = 0.0;
    static inline double (*pec)(int j, int d) = nullptr;
    static inline double (*cour)(int j, int d) = nullptr;
    static inline int calls = 0;
};

inline void test_element_3d(int s, int j, int n, const IVec8& unk, Mat8& em, Vec8& b, double&, double* pec,
                            double* cour, Vec8& q, int, const IVec8&, const IVec8&, Mat8x2& T, Mat8x2& A,
                            Vec8& D, double, vr_data::transportelemparams& w) {
    using namespace vr_data;
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
    const double S = TestElement::storage * (1.0 + 0.001 * j);
    const double K = TestElement::couple ? TestElement::conduct : 0.0;
#pragma omp atomic
    ++TestElement::calls;
    for (int i = 1; i <= 8; ++i) {
        for (int k = 1; k <= 8; ++k) em(i, k) = 0.0;
        b(i) = q(i) = D(i) = 0.0;
        T(i, 1) = T(i, 2) = A(i, 1) = A(i, 2) = 0.0;
    }
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= n; ++k) em(i, k) = i == k ? S + K * (n - 1) / n : -K / n;
        const int u = unk(i);
        b(i) = S * cold(offset + u) +
               (static_cast<std::size_t>(u) < TestElement::source.size() ? TestElement::source[u] : 0.0);
        q(i) = TestElement::qcorr * (i - 4.5);
        if (TestElement::imm_a != 0.0) {
            const int loc = pmunknownlinkloc(u);
            vaim(loc) = TestElement::imm_a;
            vbim(loc) = TestElement::imm_b;
            vcim(loc) = TestElement::imm_c;
            vfim(loc) = TestElement::imm_f * loc;
        }
    }
    for (int d = 0; d < 3; ++d) {
        pec[d] = TestElement::pec ? TestElement::pec(j, d + 1) : 0.0;
        cour[d] = TestElement::cour ? TestElement::cour(j, d + 1) : 0.0;
    }
    for (int k = 1; k <= 35; ++k) w(k) = 0.0;
    for (int k = 17; k <= 27; ++k) w(k) = 0.1 * k + 0.01 * j;
    for (int i = 1; i <= n; ++i) w(27 + i) = 0.001 * i * j;
}

inline void test_element_2d(int s, int e, int n, const IVec8&, const IVec8& unk, Mat8& em, Vec8& b, Vec8& q,
                            vr_data::transportelemparams& w) {
    using namespace vr_data;
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
    for (int i = 1; i <= 8; ++i) {
        for (int k = 1; k <= 8; ++k) em(i, k) = 0.0;
        b(i) = q(i) = 0.0;
    }
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= n; ++k) em(i, k) = i == k ? 0.5 + 0.5 * (n - 1) / n : -0.5 / n;
        b(i) = 0.5 * cold(offset + unk(i)) + 0.01 * e;
        q(i) = TestElement::qcorr;
    }
    for (int k = 1; k <= 35; ++k) w(k) = 0.0;
    for (int k = 17; k <= 25; ++k) w(k) = 0.2 * k + 0.01 * e;
}

// The model: nb bricks in a row (4 (nb + 1) nodes, every node its own unknown), ns species, a
// converging solver, a listing and a debug unit.
class SpeciesModel : public SolverState {
  protected:
    // walls: node 2 (between bricks 1 and 2) has the wall duplicate nn + 1 on the side of brick 2.
    void build(int nb, int ns, bool walls = false) {
        using namespace vr_data;
        bc_data::nbc = 0;  // no boundary condition of another test
        brick_row(nb);
        if (walls) {
            cutoffwallpm = true;
            linkpmwallnode.allocate(nn, 2);
            linkpmwallnode(2, 1) = 2;
            linkpmwallnode(2, 2) = nn + 1;
            linkpmwallelem.allocate(ne);
            for (int e = 1; e <= ne; ++e) linkpmwallelem(e) = e == 1 ? 1 : 2;
            wallnodestartpm = nn + 1;
            wallnodeendpm = nn + 1;
            linkwallnodepm = {2};
            nunk = nn + 1;
        }
        nja = 64 * nb + 16 * nunk;
        coupling_tables();
        precondmod::setup_iaja();
        gb.allocate(nunk);
        inactive.allocate(ne);
        iprop.allocate(ne);
        iprop.fill(1);
        iprop_dual.allocate(ne);
        nsptot = nspeciesmob = ns;
        const std::int64_t all = static_cast<std::int64_t>(nunk) * ns;
        for (auto* a : {&cnew, &cold, &cimnew, &cimold, &conc_nonlin, &conc_dens, &redox_capacity_nodal,
                        &redox_capacity_nodal_old})
            a->allocate(all);
        for (auto* a : {&gb2, &delconc, &rdiag, &qbc_head}) a->allocate(nunk);
        for (auto* a : {&vaim, &vbim, &vcim, &vfim}) a->allocate(nn + (walls ? 1 : 0));
        nodtyp_t.allocate(nunk);
        for (auto* a : {&icc, &fracnode, &wellnode, &type3}) a->allocate(nunk);
        link_pm2d.allocate(nn);
        dc_max.allocate(ns);
        i_dc_max.allocate(ns);
        inactnode.allocate(nunk);
        bdlinktype.allocate(nunk);
        transbcflux.allocate(nunk, ns);
        masssorbedpm.allocate(nn, ns);
        csolid.allocate(nn, ns);
        csolid_old.allocate(nn, ns);
        for (auto* a : {&peccnt, &pecelem, &courcnt, &courelem}) a->allocate(3, ns);
        for (auto* a : {&pecmax, &courmax}) a->allocate(3, ns);
        for (auto* a : {&massipm,
                        &massidual,
                        &misorbed,
                        &midp,
                        &massif,
                        &massio,
                        &misorbedf,
                        &misorbedo,
                        &mitchan,
                        &mitile,
                        &mitwell,
                        &massi_solidpm,
                        &massi_soliddual,
                        &mass_solidpm,
                        &mass_soliddual,
                        &cflbc3,
                        &cflbc3m,
                        &cflbcmf,
                        &cflbcmf_flowbcformat,
                        &mflux_temp_flowbcformat,
                        &mflux_unifout_dissolved,
                        &mflux_unifout_adsorbed,
                        &root_uptake_partition,
                        &immiscible_source_decay_lambda})
            a->allocate(ns);
        for (auto* a : {&is_colloid, &is_temperature, &affects_fluid_props, &do_solve_trans, &specmob})
            a->allocate(ns);
        do_solve_trans.fill(1);
        numthread = 1;
        maxtit = 500;
        restolc = 1e-13;
        resreltolc = 0.0;
        isolv_infoc = 0;
        first_timestep = false;
        delta = 1.0;
        sign_velo = 1;
        errorfileunitmod::ierrlogunit = listing_unit;
        element_trans_3d = &test_element_3d;
        element_trans_2d = &test_element_2d;
        TestElement::source.assign(static_cast<std::size_t>(nunk) + 1, 0.0);
        // The switches the tests of the solve and the drivers turn on, off again.
        dual_porosity = flux_limiter = assemble_advection_only = dissolve = density = lockedtds = false;
        dobdlinktrans = existbc_fluxnodaloutlet = lcheck_solve_c = rand_conc_used = backward = false;
        gosnapshotmage = steady_state = fractures = porim_variable = false;
        channelsexist = wellsexist = tilesexist = isotope_fractionation = simulate_redox_capacity = false;
        travel_time_pdf = impmat = biogeo_module = chem_equil_module = density_transport_failed = false;
        nbdlink = ndisnod = nbc1tot = nbc2tot = nbc3tot = nbc1_zones = nbc2_zones = nbc3_zones = 0;
        maxiter_flim = 0;
        age_isp = 0;
        checkinitconvc = false;
        // The element's terms as described above, whatever an earlier test made of them.
        TestElement::storage = TestElement::conduct = 1.0;
        TestElement::qcorr = 0.0;
        TestElement::couple = true;
        TestElement::imm_a = TestElement::imm_b = TestElement::imm_c = TestElement::imm_f = 0.0;
        TestElement::pec = TestElement::cour = nullptr;
        TestElement::calls = 0;
    }
    // The wall duplicates a test built go with it.
    void TearDown() override {
        using namespace vr_data;
        cutoffwallpm = false;
        wallnodestartpm = 0;
        wallnodeendpm = -1;
        linkpmwallnode.deallocate();
        linkpmwallelem.deallocate();
        SolverState::TearDown();
    }
    double diag(int i) const { return vr_data::r(vr_data::iadpiv(i)); }
    std::vector<double> values(const rt::Array<double>& a) const { return {a.begin(), a.end()}; }
};

}  // namespace tnw::testing
