// The 3-D transport element: patch tests of dispersion and advection on blocks, prisms and
// tetrahedra, control-volume advection against the flow element's nodal flows, and one element
// without flow against the decay, sorption, source and scaling rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/tempdir.h"
#include "trans_element_fixture.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using ts::Grid;

const char* kKind[4] = {"blocks", "prisms", "blocks split", "prisms split"};

// A 2 x 2 x 2 box of the kind, with the transport model on it.
void box(int kind, const Grid& g, int nsp = 1) {
    kind % 2 == 0 ? ts::block_grid(g) : ts::prism_grid(g);
    vd::tetra = kind >= 2;
    if (vd::tetra) tnw::tetrae();
    ts::element_model();
    ts::transport_model(nsp);
}

double coord(int d, int n) {
    return d == 0 ? vd::x(n) : d == 1 ? vd::y(n) : vd::z(n);
}

TEST(AssemblyElementTrans, DispersionPatchTest) {
    ts::TempDir dir;
    const Grid g{2, 2, 2, 1.0, 2.0, 0.5};
    const double len[3] = {2.0, 4.0, 1.0};
    for (int kind = 0; kind < 4; ++kind) {
        box(kind, g);
        // Diffusion only: D*_x = tort theta D0, y and z scaled by the tortuosity ratios.
        vd::diffrac(1) = 2.0;
        vd::tortratio(1, 1) = 0.6;
        vd::tortratio(1, 2) = 1.4;
        const double theta = 0.25, d[3] = {2.0 * theta, 1.2 * theta, 2.8 * theta};
        for (int dir = 0; dir < 3; ++dir) {
            const double grad = 0.7;
            ts::set_conc(1, [&](int n) { return 1.0 + grad * coord(dir, n); });
            const std::vector<double> r = ts::residual(1);
            const double area = len[0] * len[1] * len[2] / len[dir];
            double low = 0, high = 0;
            for (int i = 1; i <= vd::nn; ++i) {
                if (coord(dir, i) == 0.0) low += r[i - 1];
                if (std::fabs(coord(dir, i) - len[dir]) < 1e-12) high += r[i - 1];
            }
            EXPECT_NEAR(r[ts::grid_node(g, 1, 1, 1) - 1], 0.0, 1e-12) << kKind[kind] << " dir " << dir;
            EXPECT_NEAR(low, -d[dir] * grad * area, 1e-12) << kKind[kind] << " dir " << dir;
            EXPECT_NEAR(high, d[dir] * grad * area, 1e-12) << kKind[kind] << " dir " << dir;
        }
    }
    vd::tetra = false;
}

TEST(AssemblyElementTrans, GalerkinAdvectionOfALinearField) {
    ts::TempDir dir;
    const Grid g{2, 2, 2, 1.0, 2.0, 0.5};
    const double v[3] = {0.3, -0.2, 0.5}, grad[3] = {1.0, 2.0, 3.0};
    for (int kind = 0; kind < 4; ++kind) {
        box(kind, g);
        for (int e = 1; e <= vd::ne; ++e) {
            vd::vx(e) = v[0];
            vd::vy(e) = v[1];
            vd::vz(e) = v[2];
        }
        ts::set_conc(1, [&](int n) { return grad[0] * vd::x(n) + grad[1] * vd::y(n) + grad[2] * vd::z(n); });
        const std::vector<double> r = ts::residual(1);
        double s = 0;
        for (double x : r) s += x;
        const double vol = 2.0 * 4.0 * 1.0;
        EXPECT_NEAR(s, (v[0] * grad[0] + v[1] * grad[1] + v[2] * grad[2]) * vol, 1e-12) << kKind[kind];
    }
    vd::tetra = false;
}

// Nodal flows sum_j A(i, j) H_j of the flow element at the heads hnew, per element and node.
std::vector<double> flow_element_flows(int el) {
    ts::ElementCall c = ts::element_nodes(el);
    tnw::assembly_element_3d(el, c.unk, c.a, c.b, c.storage, c.volume, c.vdt, c.diag, c.dualc, c.dualq,
                             c.dual, c.dualdq, c.nodes, c.wallc, c.wallq, c.walldq);
    std::vector<double> q(static_cast<size_t>(c.n), 0.0);
    for (int i = 1; i <= c.n; ++i)
        for (int j = 1; j <= c.n; ++j) q[i - 1] += c.a(i, j) * vd::hnew(c.unk(j));
    return q;
}

// Control-volume advection with c = 1 carries the flow element's nodal flows. Elements without a
// positive coupling of their own (isotropic cubes, tetrahedra) carry them in any head field; the
// others (bricks 1 x 2 x 0.5 of anisotropic conductivity, prisms over right triangles) take the
// two-point pairs, whose flows are the flow element's where the heads are linear.
TEST(AssemblyElementTrans, ControlVolumeAdvectionCarriesTheFlowElementsNodalFlows) {
    ts::TempDir dir;
    for (const bool cubes : {false, true})
        for (int kind = 0; kind < 4; ++kind) {
            box(kind, cubes ? Grid{2, 2, 2, 1.0, 1.0, 1.0} : Grid{2, 2, 2, 1.0, 2.0, 0.5});
            vd::kxx(1) = cubes ? 1.0 : 1.3;
            vd::kyy(1) = cubes ? 1.0 : 0.6;
            vd::kzz(1) = cubes ? 1.0 : 2.1;
            const double bend = vd::tetra || (cubes && kind == 0) ? 0.05 : 0.0;
            for (int k = 1; k <= vd::nn; ++k)
                vd::hnew(k) =
                    3.0 + 0.4 * vd::x(k) - 0.3 * vd::y(k) + 0.2 * vd::z(k) + bend * vd::x(k) * vd::y(k);
            ts::set_conc(1, [](int) { return 1.0; });
            vd::cvolume = true;
            for (int weighting = 0; weighting < 2; ++weighting) {
                vd::upstrvel = weighting == 1;
                for (int el = 1; el <= ts::trans_element_count(); ++el) {
                    const std::vector<double> q = flow_element_flows(el);
                    const ts::TransCall c = ts::run_trans(1, el);
                    for (int i = 1; i <= c.n; ++i) {
                        // With c = 1 the storage cancels: the rest of the row is the advective term.
                        double row = -c.b(i), col = -c.sc;
                        for (int j = 1; j <= c.n; ++j) {
                            row += c.a(i, j);
                            col += c.a(j, i);
                        }
                        EXPECT_NEAR(row, q[i - 1], 1e-12) << kKind[kind] << (cubes ? " cubes" : "")
                                                          << " weighting " << weighting << " el " << el;
                        EXPECT_NEAR(col, 0.0, 1e-12) << kKind[kind] << " column " << i;
                    }
                }
            }
            vd::cvolume = vd::upstrvel = false;
        }
    vd::tetra = false;
}

// One unit block (nodes at x from x0), one species, c_old = c0 at every node.
void one_block(double c0, double x0 = 0.0, int nsp = 1) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
    for (int k = 1; k <= vd::nn; ++k) vd::x(k) += x0;
    ts::element_model();
    ts::transport_model(nsp);
    for (int s = 1; s <= nsp; ++s) ts::set_conc(s, [c0](int) { return c0; });
}

// The new concentration of local node i when every node shares the value.
double uniform_solution(const ts::TransCall& c, int i) {
    double s = 0;
    for (int j = 1; j <= c.n; ++j) s += c.a(i, j);
    return c.b(i) / s;
}

TEST(AssemblyElementTrans, OneElementDecayAndSorption) {
    struct Case {
        double twc, lambda, kd;
        const char* what;
    };
    const Case cases[] = {{1.0, 0.2, 0.0, "implicit"},
                          {0.5, 0.2, 0.0, "Crank-Nicolson"},
                          {1.0, 0.2, 0.5, "implicit, sorbed"},
                          {0.5, 0.7, 0.5, "Crank-Nicolson, sorbed"}};
    for (const Case& k : cases) {
        one_block(2.0);
        vd::twc = k.twc;
        vd::delta = 0.8;
        vd::clambda(1, 1) = k.lambda;
        vd::dkd(1, 1) = k.kd;
        vd::bdens(1) = 1.6;
        vd::diffrac(1) = 1.0;  // uniform values: dispersion does nothing
        const ts::TransCall c = ts::run_trans(1, 1);
        const double ld = k.lambda * vd::delta;
        const double expect = 2.0 * (1.0 - (1.0 - k.twc) * ld) / (1.0 + k.twc * ld);
        for (int i = 1; i <= 8; ++i) EXPECT_NEAR(uniform_solution(c, i), expect, 1e-13) << k.what;
        const double r = 1.0 + k.kd * 1.6 / 0.25;
        EXPECT_NEAR(c.sc, r * 0.25 / 8.0 / 0.8, 1e-14) << k.what;
    }
}

// The element wetting in the step (saturation 0.5 at the old level, 1 at the new): control volumes
// keep the old mass with the old water content, V_n phi S_old c_old / dt on the right-hand side;
// the finite-element form takes the new water content at both levels. At rest, uniform c_old.
TEST(AssemblyElementTrans, ControlVolumeStorageKeepsTheOldWaterContent) {
    for (const bool cv : {true, false}) {
        one_block(2.0);
        vd::delta = 0.5;
        vd::cvolume = cv;
        vd::satpm(1) = 1.0;
        vd::satpm_old(1) = 0.5;
        const ts::TransCall c = ts::run_trans(1, 1);
        const double vn = 1.0 / 8.0, phi = 0.25;
        EXPECT_NEAR(c.sc, vn * phi * 1.0 / 0.5, 1e-15) << "control volumes " << cv;
        for (int i = 1; i <= 8; ++i)
            EXPECT_NEAR(c.b(i), 2.0 * vn * phi * (cv ? 0.5 : 1.0) / 0.5, 1e-14) << "control volumes " << cv;
        vd::cvolume = false;
    }
}

// Storage coefficient of the one block under the isotherm set by `set`, at c = c0.
template <class F>
double storage_with(double c0, F set) {
    one_block(c0);
    vd::bdens(1) = 1.6;
    set();
    return ts::run_trans(1, 1).sc;
}

TEST(AssemblyElementTrans, IsothermsAndDecayLaws) {
    const double vn_theta = 0.25 / 8.0;
    // Langmuir: the slope of the isotherm at the element mean.
    double sc = storage_with(0.5, [] {
        vd::langmuir_pm(1) = 1;
        vd::langmuir_capacity(1, 1) = 2.0;
        vd::langmuir_affinity(1, 1) = 3.0;
    });
    EXPECT_NEAR(sc, (1.0 + 2.0 * 3.0 / (2.5 * 2.5) * 1.6 / 0.25) * vn_theta, 1e-14);
    // Freundlich at c = 0: exponent 0.5 gives no sorption, -0.5 the floor concentration's value.
    sc = storage_with(0.0, [] {
        vd::freundlich_pm(1) = 1;
        vd::freundlich_coeff(1, 1) = 0.8;
        vd::freundlich_exp(1, 1) = 0.5;
    });
    EXPECT_NEAR(sc, vn_theta, 1e-15);
    sc = storage_with(0.0, [] {
        vd::freundlich_pm(1) = 1;
        vd::freundlich_coeff(1, 1) = 0.8;
        vd::freundlich_exp(1, 1) = -0.5;
    });
    EXPECT_NEAR(sc, (1.0 + 0.8 * std::pow(vd::freundlich_cmin, -0.5) * 1.6 / 0.25) * vn_theta, 1e-6 * sc);
    // A negative mean sorbs as 0 (Freundlich with exponent 0.5 stays finite).
    sc = storage_with(-0.3, [] {
        vd::freundlich_pm(1) = 1;
        vd::freundlich_coeff(1, 1) = 0.8;
        vd::freundlich_exp(1, 1) = 0.5;
    });
    EXPECT_NEAR(sc, vn_theta, 1e-15);
    // A dry element: theta = 1e-20, the storage coefficient stays finite.
    sc = storage_with(1.0, [] {
        vd::dkd(1, 1) = 0.5;
        vd::satpm(1) = vd::satpm_old(1) = 0.0;
    });
    EXPECT_TRUE(std::isfinite(sc));
    EXPECT_NEAR(sc, 0.5 * 1.6 / 8.0, 1e-14);

    // Decay laws, read from the one block's solution: saturation law capped at the reference
    // saturation, temperature law, both multiplied.
    auto lambda_of = [](auto set) {
        one_block(1.0);
        set();
        const ts::TransCall c = ts::run_trans(1, 1);
        return 1.0 / uniform_solution(c, 1) - 1.0;
    };
    auto sat_law = [] {
        vd::nonlin_decay_coeff(1, 1) = 0.3;
        vd::nonlin_decay_ref_sat(1, 1) = 0.5;
        vd::nonlin_decay_exp(1, 1) = 2.0;
    };
    EXPECT_NEAR(lambda_of(sat_law), 0.3, 1e-14);
    const double tk = static_cast<double>(273.15f), tref = 283.15,
                 kt = 0.1 * std::exp(1000.0 * (tk - tref) / (tk * tref));
    auto temp_law = [] {
        vd::nonlin_decay_coeff_temp(1, 1) = 0.1;
        vd::nonlin_decay_ref_temp(1) = 283.15;
        vd::nonlin_decay_act_energy(1) = 1000.0;
    };
    EXPECT_NEAR(lambda_of(temp_law), kt, 1e-14);
    EXPECT_NEAR(lambda_of([&] {
                    sat_law();
                    temp_law();
                    vd::satpm(1) = 0.25;
                }),
                0.25 * kt, 1e-14);
}

TEST(AssemblyElementTrans, ElementWiseDecayConstantsWithZoneLaws) {
    // Three elements of one zone with their own first-order constants; the laws are per zone.
    ts::block_grid(Grid{3, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    ts::set_conc(1, [](int) { return 1.0; });
    vd::clambda_variable = true;
    vd::clambda.allocate(1, 3);
    const double lam[3] = {0.1, 0.2, 0.45};
    for (int e = 1; e <= 3; ++e) vd::clambda(1, e) = lam[e - 1];
    for (int e = 1; e <= 3; ++e)
        EXPECT_NEAR(1.0 / uniform_solution(ts::run_trans(1, e), 1) - 1.0, lam[e - 1], 1e-14)
            << "element " << e;
    vd::nonlin_decay_coeff(1, 1) = 0.3;
    vd::nonlin_decay_ref_sat(1, 1) = 0.5;
    EXPECT_NEAR(1.0 / uniform_solution(ts::run_trans(1, 3), 1) - 1.0, 0.3, 1e-14);
    vd::clambda_variable = false;
}

TEST(AssemblyElementTrans, ZeroOrderSourceByPanelAndSaturation) {
    struct Case {
        double kappa, time;
        bool active;
        const char* what;
    };
    const Case cases[] = {{-1.0, 5.0, true, "no partition"},
                          {1.0, 5.0, true, "kappa 1"},
                          {2.0, 5.0, true, "kappa 2"},
                          {2.0, 0.0, false, "at the panel start"},
                          {2.0, 10.0, true, "at the panel end"}};
    const double sat[8] = {1.0, 0.5, 0.2, 0.05, 0.5, 0.8, 1.2, 0.3};
    for (const Case& k : cases) {
        one_block(0.0);
        ts::zero_source_panel(4.0, k.kappa, 0.1);
        vd::sim_time = k.time;
        for (int i = 1; i <= 8; ++i) vd::satpm_nod(i) = sat[i - 1];
        const ts::TransCall c = ts::run_trans(1, 1);
        const double g = k.active ? 4.0 / 8.0 : 0.0;
        for (int i = 1; i <= 8; ++i) {
            const double s = sat[c.unk(i) - 1];
            double gi = 0;
            if (s >= 0.1)
                gi = k.kappa < 0 || s >= 1 ? g
                     : k.kappa == 1        ? s * g
                                           : k.kappa * s * g / (1 + (k.kappa - 1) * s);
            EXPECT_NEAR(c.b(i), gi, 1e-15) << k.what << " node " << i;
        }
    }
    // The age source: each unit volume of water ages at rate 1.
    one_block(0.0);
    vd::mean_age = true;
    vd::age_isp = 1;
    const ts::TransCall c = ts::run_trans(1, 1);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(c.b(i), 0.25 / 8.0, 1e-15);
    vd::mean_age = false;
}

TEST(AssemblyElementTrans, AxisymmetricScalingDropsTheYTerms) {
    one_block(1.0, 1.0);
    vd::diffrac(1) = 1.0;
    const double plain = ts::run_trans(1, 1).sc;
    vd::axisym = true;
    EXPECT_NEAR(ts::run_trans(1, 1).sc, plain * 4.0 * M_PI * 1.5, 1e-12);
    // A gradient in y is not felt; one in x is.
    ts::set_conc(1, [](int n) { return vd::y(n); });
    for (double r : ts::residual(1)) EXPECT_NEAR(r, 0.0, 1e-13);
    ts::set_conc(1, [](int n) { return vd::x(n); });
    double low = 0;
    const std::vector<double> r = ts::residual(1);
    for (int n = 1; n <= vd::nn; ++n)
        if (vd::x(n) == 1.0) low += r[n - 1];
    EXPECT_NEAR(low, -0.25 * 4.0 * M_PI * 1.5, 1e-12);
    vd::axisym = false;
}

TEST(AssemblyElementTrans, RemovingPositiveCouplings) {
    // Strongly anisotropic diffusion: the x term couples the nodes of a y edge positively.
    one_block(1.0);
    vd::diffrac(1) = 1.0;
    vd::tortratio(1, 1) = vd::tortratio(1, 2) = 0.01;
    ts::set_conc(1, [](int n) { return n; });
    for (int rem = 0; rem < 2; ++rem) {
        vd::rem_neg_c = rem == 1;
        const ts::TransCall c = ts::run_trans(1, 1);
        double largest = -1;
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j)
                if (i != j) largest = std::max(largest, c.a(i, j));
        if (rem) {
            EXPECT_LE(largest, 0.0);
        } else {
            EXPECT_GT(largest, 0.0);
        }
    }
    vd::rem_neg_c = false;
}

TEST(AssemblyElementTrans, ClosedChainPassesTheParentsDecayToTheDaughter) {
    for (int freundlich = 0; freundlich < 2; ++freundlich) {
        one_block(0.0, 0.0, 2);
        vd::npa(2) = 1;
        vd::kparen(2, 1) = 1;
        vd::aparen(2, 1) = 1.0;
        vd::clambda(1, 1) = 0.3;
        vd::clambda(2, 1) = 0.1;
        vd::bdens(1) = 1.6;
        vd::dkd(1, 1) = 0.4;
        if (freundlich) {
            vd::freundlich_pm(1) = 1;
            vd::freundlich_coeff(1, 1) = 0.7;
            vd::freundlich_exp(1, 1) = 0.6;
        }
        ts::set_conc(1, [](int n) { return 1.0 + 0.5 * n; });
        ts::set_conc(2, [](int n) { return 0.1 * n * n; });
        vd::do_mass_balance = true;
        const ts::TransCall parent = ts::run_trans(1, 1), daughter = ts::run_trans(2, 1);
        const double decayed = parent.rec(21) + parent.rec(23);
        EXPECT_GT(decayed, 0.0);
        EXPECT_NEAR(daughter.rec(25), decayed, 1e-14 * decayed) << (freundlich ? "Freundlich" : "linear");
        vd::do_mass_balance = false;
    }
}

// Both phases decay at the species' rate: under a nonlinear isotherm the element decays the mass
// the isotherm holds, lambda (theta c + rho_b S(c)) V, and books the same, in the porous medium
// and in the dual continuum. One block at rest, uniform c = 0.5, implicit step.
TEST(AssemblyElementTrans, NonlinearSorbedMassDecaysAtTheSpeciesRate) {
    struct Case {
        const char* what;
        int pass;
        bool langmuir;
        double p1, p2;  // Langmuir capacity and affinity; Freundlich coefficient and slope exponent
        double sorbed(double c) const {
            return langmuir ? p1 * p2 * c / (1.0 + p2 * c) : p1 * std::pow(c, p2 + 1.0) / (p2 + 1.0);
        }
    };
    const Case cases[] = {{"Langmuir", 1, true, 2.0, 3.0},
                          {"Freundlich", 1, false, 0.8, 0.5},
                          {"Freundlich, dual continuum", 3, false, 0.8, 0.5}};
    constexpr double c0 = 0.5, lambda = 0.2, rhob = 1.6, theta = 0.25;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
        ts::element_model();
        ts::transport_model(1, k.pass == 3);
        for (int u = 1; u <= vd::nunk; ++u) vd::cnew(u) = vd::cold(u) = c0;
        vd::clambda(1, 1) = lambda;
        vd::bdens(1) = rhob;
        if (k.pass == 3) {
            vd::iprop_dual(1) = 1;
            vd::freundlich_dual(1) = 1;
        } else {
            (k.langmuir ? vd::langmuir_pm : vd::freundlich_pm)(1) = 1;
        }
        (k.langmuir ? vd::langmuir_capacity : vd::freundlich_coeff)(1, 1) = k.p1;
        (k.langmuir ? vd::langmuir_affinity : vd::freundlich_exp)(1, 1) = k.p2;
        vd::processing_3d = k.pass;
        const double decayed = lambda * (theta * c0 + rhob * k.sorbed(c0));  // per unit volume
        const ts::TransCall c = ts::run_trans(1, 1);
        for (int i = 1; i <= 8; ++i) {
            double row = -c.sc;
            for (int j = 1; j <= 8; ++j) row += c.a(i, j);
            EXPECT_NEAR(row * c0, decayed / 8.0, 1e-14) << "node " << i;
        }
        vd::do_mass_balance = true;
        const ts::TransCall m = ts::run_trans(1, 1);
        vd::do_mass_balance = false;
        EXPECT_NEAR(m.rec(22), rhob * k.sorbed(c0), 1e-14);
        EXPECT_NEAR(m.rec(21) + m.rec(23), decayed, 1e-14);
        vd::processing_3d = 1;
    }
}

TEST(AssemblyElementTrans, EvapoConcentrationStaysFiniteWhenDry) {
    // The water the step removed leaves its solute: V_n phi (S_old - S) c_old / dt per node.
    for (double s : {0.5, 0.0}) {
        one_block(2.0);
        vd::evapotranspiration = true;
        vd::satpm(1) = s;
        vd::satpm_old(1) = 0.8;
        ts::set_conc(1, [](int) { return 0.0; });
        for (int k = 1; k <= vd::nn; ++k) vd::cold(k) = 2.0;
        const ts::TransCall c = ts::run_trans(1, 1);
        const double sco = std::max(0.25 * s, 1e-20) / 8.0 * 2.0;  // storage of the old mass
        EXPECT_NEAR(c.b(1) - sco, 0.25 / 8.0 * (0.8 - s) * 2.0, 1e-14) << "S = " << s;
        EXPECT_TRUE(std::isfinite(c.b(1)));
        vd::evapotranspiration = false;
    }
}

TEST(AssemblyElementTrans, QuartzSourceAndSinkCancelAtSolubility) {
    for (int pass : {1, 3}) {
        ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
        ts::element_model();
        ts::transport_model(1, pass == 3);
        vd::itemperature = vd::isalt = 0;
        // The silica activity takes its molalities per mass of water.
        vd::rho = 1000.0;
        vd::is_reactive_silica(1) = 1;
        vd::processing_3d = pass;
        vd::iprop_dual(1) = 1;
        for (auto* a : {&vd::nodal_surfarea, &vd::nodal_surfarea_old, &vd::qz_fraction, &vd::qz_fraction_old})
            ts::sized(*a, vd::nn, 0.0);
        for (int k = 1; k <= vd::nn; ++k) {
            vd::nodal_surfarea(k) = vd::nodal_surfarea_old(k) = 2.0 + 0.1 * k;
            vd::qz_fraction(k) = vd::qz_fraction_old(k) = 0.6;
        }
        const double sat = tnw::qz_solubility("new", 1) / tnw::activity_coeff_silica("new", 1);
        double r[2] = {};
        for (int k = 0; k < 2; ++k) {
            const double c = (1 + k) * sat;
            for (int u = 1; u <= vd::nunk; ++u) vd::cnew(u) = vd::cold(u) = c;
            const ts::TransCall t = ts::run_trans(1, 1);
            r[k] = -t.b(1);
            for (int j = 1; j <= 8; ++j) r[k] += t.a(1, j) * c;
        }
        // Twice the solubility precipitates at the dissolution rate.
        EXPECT_GT(r[1], 0.0) << "pass " << pass;
        EXPECT_NEAR(r[0], 0.0, 1e-9 * r[1]) << "pass " << pass;
        vd::processing_3d = 1;
    }
}

// Low-face residual sum of c = coordinate d over the one unit block.
double low_face(int d) {
    ts::set_conc(1, [d](int n) { return coord(d, n); });
    const std::vector<double> r = ts::residual(1);
    double low = 0;
    for (int n = 1; n <= vd::nn; ++n)
        if (coord(d, n) == 0.0) low += r[n - 1];
    return low;
}

TEST(AssemblyElementTrans, DispersionTensorOfAFlowAlongX) {
    one_block(0.0);
    const double v = 0.02, theta = 0.25, d0 = 0.01;
    vd::vx(1) = v;
    vd::diffrac(1) = d0;
    vd::tortratio(1, 1) = 0.5;
    vd::tortratio(1, 2) = 2.0;
    // Advection alone, then with dispersion: the difference is the dispersive flux.
    const double adv = low_face(0);
    vd::al(1) = 0.5;
    vd::at(1) = 0.1;
    vd::atv(1) = 0.05;
    EXPECT_NEAR(adv - low_face(0), 0.5 * v + theta * d0 - theta * d0, 1e-15) << "along: alpha_L |v|";
    vd::al(1) = vd::at(1) = vd::atv(1) = 0.0;
    const double dy0 = -low_face(1), dz0 = -low_face(2);
    EXPECT_NEAR(dy0, 0.5 * theta * d0, 1e-15);
    EXPECT_NEAR(dz0, 2.0 * theta * d0, 1e-15);
    vd::al(1) = 0.5;
    vd::at(1) = 0.1;
    vd::atv(1) = 0.05;
    EXPECT_NEAR(-low_face(1), 0.1 * v + 0.5 * theta * d0, 1e-15) << "horizontal transverse";
    EXPECT_NEAR(-low_face(2), 0.05 * v + 2.0 * theta * d0, 1e-15) << "vertical transverse";
}

TEST(AssemblyElementTrans, DensityOfControlVolumeFlowFollowsTheRelativeConcentrationSpecies) {
    // Equal pressure heads: only the density of species 2 drives the flow through the element.
    auto advective_row = [](double c2) {
        one_block(0.0, 0.0, 2);
        vd::cvolume = vd::density = vd::upstrvel = true;
        vd::const_visc = true;
        vd::irelconc = 2;
        vd::gamdens = 0.2;
        vd::cmax = 1.0;
        for (int k = 1; k <= vd::nn; ++k) vd::cnew(vd::nunk + k) = c2;
        const ts::TransCall c = ts::run_trans(1, 1);
        double s = 0;
        for (int j = 1; j <= 8; ++j) s += std::fabs(c.a(5, j));
        vd::cvolume = vd::density = vd::upstrvel = false;
        vd::irelconc = 0;
        return s - c.sc;
    };
    const double one = advective_row(0.5), two = advective_row(1.0);
    EXPECT_GT(one, 0.0);
    EXPECT_NEAR(two, 2.0 * one, 1e-12);
}

}  // namespace
