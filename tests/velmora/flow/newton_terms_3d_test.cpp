// The Newton form of the 3-D element against central differences of the conductance-form
// residual, over element kinds, relation kinds and the switches that add terms to it.
#include "velmora/flow/newton_terms_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "support/tempdir.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using ts::Grid;

enum Kind { kBlock, kPrism, kTetEdge, kTetGalerkin, kTetSplit };
enum Flag : unsigned {
    kUpstream = 1,
    kSwitching = 2,
    kFreezing = 4,
    kDual = 8,
    kCompaction = 16,
    kDensity = 32,
    kRemNeg = 64,
    kRelk = 128,
    kHeat = 256,
    kHarmonic = 512,
    kNoKzz = 1024,  // no vertical conductivity: positive couplings between the node sheets
};

struct Row {
    const char* what;
    Kind kind;
    int relation;  // 1 pseudo-soil, 2 tables, 3 van Genuchten, 4 Brooks-Corey
    unsigned flags;
};

void set_relation(int relation) {
    vd::mprops_unsat_type(1) = relation == 4 ? 3 : relation;
    vd::unsat_functype(1) = relation == 4 ? 1 : 0;
    vd::trans_press(1) = -3.0;
    vd::aentry(1) = -0.2;
    if (relation == 4) vd::beta(1) = 0.9, vd::expn(1) = 1.2;
    vd::npstab_size.allocate(1);
    vd::nsktab_size.allocate(1);
    vd::ntctab_size.allocate(1);
    vd::npstab_size(1) = vd::nsktab_size(1) = 4;
    vd::ntctab_size(1) = 3;
    for (auto* t :
         {&vd::pstab_pw, &vd::pstab_sw, &vd::sktab_sw, &vd::sktab_krw, &vd::tctab_te, &vd::tctab_hc})
        t->allocate(4, 1);
    const double pw[4] = {-5, -2, -1, 0}, sw[4] = {0.15, 0.35, 0.6, 1.0}, kr[4] = {0.001, 0.05, 0.3, 1.0};
    const double te[3] = {-5, -1, 0}, hc[3] = {0.5, 0.8, 1.0};
    for (int i = 1; i <= 4; ++i) {
        vd::pstab_pw(i, 1) = pw[i - 1];
        vd::pstab_sw(i, 1) = sw[i - 1];
        vd::sktab_sw(i, 1) = sw[i - 1];
        vd::sktab_krw(i, 1) = kr[i - 1];
        if (i <= 3) vd::tctab_te(i, 1) = te[i - 1], vd::tctab_hc(i, 1) = hc[i - 1];
    }
}

void single_tet() {
    const double p[4][3] = {{0, 0, 0}, {1.2, 0.1, 0}, {0.2, 0.9, 0.1}, {0.1, 0.3, 0.8}};
    ts::reset_switches();
    vd::nln = 4;
    vd::ne = 1;
    vd::nn = 4;
    vd::tetra = vd::tetramesh = true;
    for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(4);
    vd::in.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) {
        vd::x(k) = p[k - 1][0];
        vd::y(k) = p[k - 1][1];
        vd::z(k) = p[k - 1][2];
        vd::in(k, 1) = k;
    }
    ts::set_zones_and_porosity({}, 0.3f);
}

// Builds the model of one row and returns the element to test.
int build(const Row& r) {
    vd::gal_mode = false;
    switch (r.kind) {
        case kBlock:
            ts::block_grid(Grid{1, 1, 1, 1.0, 1.5, 0.8}, {}, 0.3f);
            break;
        case kPrism:
            ts::prism_grid(Grid{1, 1, 1, 1.0, 1.5, 0.8}, {}, 0.3f);
            break;
        case kTetEdge:
        case kTetGalerkin:
            single_tet();
            vd::gal_mode = r.kind == kTetGalerkin;
            break;
        case kTetSplit:
            ts::block_grid(Grid{1, 1, 1, 1.0, 1.5, 0.8}, {}, 0.3f);
            vd::tetra = true;
            tnw::tetrae();
            break;
    }
    const bool dual = r.flags & kDual;
    vd::dual_continuum = dual;
    const int nn = vd::nn;
    ts::element_model(1, dual ? 2 * nn : nn);
    set_relation(r.relation);
    vd::saturated = false;
    vd::delta = 0.5;
    vd::stor(1) = 1e-3;
    vd::kxx(1) = 1.2;
    vd::kyy(1) = 0.8;
    vd::kzz(1) = r.flags & kNoKzz ? 0.0 : 0.5;
    vd::upstream = r.flags & kUpstream;
    vd::uwharmonic = r.flags & kHarmonic;
    vd::upwfactor = 0.3;
    vd::rem_neg_c = r.flags & kRemNeg;
    vd::relk_xy(1) = (r.flags & kRelk) ? 1 : 0;
    vd::temp_heat_flow = r.flags & kHeat;
    for (int k = 1; k <= nn; ++k) {
        vd::hnew(k) = -0.33 - 0.137 * k;
        vd::hold(k) = vd::hnew(k) + 0.08;
    }
    vd::do_primary_variable_switching = r.flags & kSwitching;
    if (vd::do_primary_variable_switching) {
        vd::sat_solve(2) = 1;
        vd::hnew(2) = 0.55;
    }
    vd::freezing_thawing = r.flags & kFreezing;
    ts::sized(vd::nodal_ice_sat, nn, 0.2);
    ts::sized(vd::nodal_ice_sat_old, nn, 0.1);
    if (dual) {
        vd::iprop_dual.allocate(vd::ne);
        vd::iprop_dual.fill(1);
        ts::sized(vd::flexch, 1, 0.5);
        ts::sized(vd::kkint, 1, 2.0);
        ts::sized(vd::dprops_int_unsat_type, 1, 3);
        ts::sized(vd::aentryint, 1, 0.0);
        ts::sized(vd::swrint, 1, 0.05);
        ts::sized(vd::swrminint, 1, 0.95);
        ts::sized(vd::alphaint, 1, 2.0);
        ts::sized(vd::betaint, 1, 1.4);
        ts::sized(vd::gammaint, 1, 1.0 - 1.0 / 1.4);
        ts::sized(vd::expnint, 1, 1.0);
        ts::sized(vd::pore_connectint, 1, 0.5);
        ts::sized(vd::unsat_functypeint, 1, 0);
        ts::sized(vd::krwminint, 1, 1e-9);
        vd::link_pm2d.allocate(nn);
        for (int k = 1; k <= nn; ++k) {
            vd::link_pm2d(k) = nn + k;
            vd::hnew(nn + k) = vd::hnew(k) + (k % 2 ? 0.21 : -0.17);
            vd::hold(nn + k) = vd::hnew(nn + k);
        }
    }
    vd::nodelay_compaction = r.flags & kCompaction;
    if (vd::nodelay_compaction) {
        ts::sized(vd::ibedfrac, 1, 0.3);
        ts::sized(vd::sske, 1, 2e-3);
        ts::sized(vd::sskv, 1, 9e-3);
        vd::preconhead.allocate(vd::hnew.size());
        for (int k = 1; k <= nn; ++k) vd::preconhead(k) = vd::hnew(k) + (k % 2 ? 0.1 : -0.1);
        ts::sized(vd::compdt, static_cast<int>(vd::hnew.size()), 0.0);
        ts::sized(vd::compdt2, static_cast<int>(vd::hnew.size()), 0.0);
    }
    vd::density = r.flags & kDensity;
    if (vd::density) {
        vd::rho = 1000.0;
        vd::visc = 1e-3;
        vd::const_visc = false;
        vd::irelconc = 0;
        vd::oberbeck_boussinesq = 0;
        const int nu = static_cast<int>(vd::hnew.size());
        vd::rhof.allocate(nu);
        vd::rhof_old.allocate(nu);
        vd::viscf.allocate(nu);
        for (int k = 1; k <= nu; ++k) {
            vd::rhof(k) = 1000.0 + 3.0 * k;
            vd::rhof_old(k) = vd::rhof(k) - 1.5;
            vd::viscf(k) = 1e-3 * (1.0 + 0.02 * k);
        }
    }
    return r.kind == kTetSplit ? 3 : 1;
}

struct Form {
    tnw::Element3dState e;
    tnw::Mat8 a;
    tnw::Vec8 b, d, dualq, res;
    tnw::Mat8x2 dualdq;
};

// Conductance form at the current model state and its residual.
Form conductance(int iel) {
    ts::ElementCall c = ts::element_nodes(iel);
    Form f;
    tnw::Vec8 st, vol, dc, wc, wq;
    tnw::Mat8x2 wdq;
    tnw::element_3d_conductance_form(f.e, iel, c.unk, c.dual, c.nodes, f.a, f.b, st, vol, f.d, dc, f.dualq,
                                     wc, wq, wdq);
    for (int i = 1; i <= c.n; ++i) {
        double s = f.d(i) * f.e.h(i) - f.b(i);
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            s += f.a(i, j) * (f.e.h(j) + f.e.zt(j));
        }
        f.res(i) = s;
    }
    return f;
}

// Conductance form with the unknown of local node i moved by dv, the ice of its node held.
Form moved(int iel, int u, int g, double dv, double ice0, int i) {
    const double keep = vd::hnew(u);
    vd::hnew(u) = keep + dv;
    Form f = conductance(iel);
    if (vd::freezing_thawing) {
        const double total = f.e.s(i) + f.e.ice(i);
        const double frac = vd::nodal_ice_sat(g);
        vd::nodal_ice_sat(g) = ice0 / total;
        f = conductance(iel);
        vd::nodal_ice_sat(g) = frac;
    }
    vd::hnew(u) = keep;
    return f;
}

struct Mismatch {
    double jac = 0, dual = 0, scale = 0, dscale = 0;
};

Mismatch mismatch(int iel, double eps) {
    vd::epsilon = eps;
    vd::epsinv = 1.0 / eps;
    Form f = conductance(iel);
    const int n = f.e.n;
    tnw::Mat8 jac = f.a;
    tnw::Vec8 bn = f.b;
    tnw::compute_jacobian_3d(f.e, jac, bn, f.d, f.dualq, f.dualdq);
    Mismatch m;
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(bn(i), -f.res(i), 1e-12 * (1 + std::fabs(f.res(i))));
    const double dlt = 1e-6;
    for (int i = 1; i <= n; ++i) {
        const int u = f.e.unk(i), g = f.e.nodes(i);
        const Form up = moved(iel, u, g, dlt, f.e.ice(i), i), dn = moved(iel, u, g, -dlt, f.e.ice(i), i);
        for (int j = 1; j <= n; ++j) {
            const double cd = (up.res(j) - dn.res(j)) / (2 * dlt);
            m.jac = std::max(m.jac, std::fabs(jac(j, i) - cd));
            m.scale = std::max(m.scale, std::fabs(cd));
        }
        if (f.e.dual) {
            // Exchange flux derivatives: by the porous-medium head and by the dual head.
            const double cdp = -(up.dualq(i) - dn.dualq(i)) / (2 * dlt);
            const Form du = moved(iel, f.e.dualunk(i), g, dlt, 0, i),
                       dd = moved(iel, f.e.dualunk(i), g, -dlt, 0, i);
            const double cdd = -(du.dualq(i) - dd.dualq(i)) / (2 * dlt);
            EXPECT_EQ(f.dualq(i), f.e.c(i) * f.e.kri(i) * (vd::hnew(f.e.dualunk(i)) - vd::hnew(u)));
            m.dual = std::max({m.dual, std::fabs(f.dualdq(i, 1) - cdp), std::fabs(f.dualdq(i, 2) - cdd)});
            m.dscale = std::max({m.dscale, std::fabs(cdp), std::fabs(cdd)});
        }
    }
    return m;
}

// The mismatch of a one-sided difference halves with its increment (or is already at rounding).
void expect_first_order(double m1, double m2, double scale, const std::string& what) {
    if (m1 <= 1e-9 * (1 + scale)) {
        EXPECT_LE(m2, 1e-9 * (1 + scale)) << what;
        return;
    }
    EXPECT_LT(m1, 1e-2 * (1 + scale)) << what;
    EXPECT_NEAR(m2 / m1, 0.5, 0.08) << what << " mismatch " << m1 << " then " << m2;
}

TEST(NewtonTerms3d, JacobianColumnsAreFirstOrderDifferencesOfTheResidual) {
    ts::TempDir dir;
    const Row rows[] = {
        {"block vG central", kBlock, 3, 0},
        {"block vG upstream", kBlock, 3, kUpstream},
        {"block vG upstream harmonic", kBlock, 3, kUpstream | kHarmonic},
        {"block vG upstream, no kzz", kBlock, 3, kUpstream | kNoKzz},
        {"block vG upstream harmonic, no kzz", kBlock, 3, kUpstream | kHarmonic | kNoKzz},
        {"block pseudo-soil", kBlock, 1, kUpstream},
        {"block tables", kBlock, 2, kUpstream},
        {"block Brooks-Corey", kBlock, 4, kUpstream},
        {"block switching", kBlock, 3, kUpstream | kSwitching},
        {"block switching tables", kBlock, 2, kSwitching},
        {"block switching pseudo-soil", kBlock, 1, kSwitching},
        {"block freezing", kBlock, 3, kUpstream | kFreezing},
        {"block freezing tables", kBlock, 2, kFreezing},
        {"block dual", kBlock, 3, kUpstream | kDual},
        {"block compaction", kBlock, 3, kUpstream | kCompaction},
        {"block density", kBlock, 3, kUpstream | kDensity},
        {"block relk and rem_neg_c", kBlock, 3, kUpstream | kRelk | kRemNeg},
        {"block heat tables", kBlock, 2, kUpstream | kHeat},
        {"prism vG upstream", kPrism, 3, kUpstream},
        {"prism central compaction density", kPrism, 3, kCompaction | kDensity},
        {"prism Brooks-Corey dual", kPrism, 4, kDual},
        {"native tet edge form", kTetEdge, 3, kUpstream},
        {"native tet edge form central tables", kTetEdge, 2, 0},
        {"native tet Galerkin", kTetGalerkin, 3, kUpstream | kFreezing},
        {"split tet", kTetSplit, 3, kUpstream | kDual | kDensity},
    };
    for (const Row& r : rows) {
        const int iel = build(r);
        const Mismatch m1 = mismatch(iel, 1e-4), m2 = mismatch(iel, 5e-5);
        expect_first_order(m1.jac, m2.jac, m1.scale, std::string(r.what) + " (element)");
        if (r.flags & kDual) expect_first_order(m1.dual, m2.dual, m1.dscale, std::string(r.what) + " (dual)");
    }
}

// Bricks without one component (kzz: positive pairs between the sheets, kxx: in them), in the plain
// upstream form and the weighted one, at states that move the least relative permeability, which
// weights every positive pair, and the upstream choices: the least at an upper or a lower node,
// shared by two nodes (each node's column then carries half of its change, as a central difference
// of the least gives), within the increment of the next least, and pairs whose total heads lie
// within the increment, in a sheet and across the brick. The columns keep the choices of the
// unperturbed state, so they follow the branch of the state itself.
TEST(NewtonTerms3d, BrickWithoutOneComponentColumnsAtTheLeastAndUpstreamChoices) {
    ts::TempDir dir;
    // Nodes of the unit grid's brick: 1 (0, 0, 0), 2 (1, 0, 0), 5 above 1, 8 opposite 1.
    // Below both increments and near the smaller, above the central difference's: a column that
    // took the perturbed state's choice would be off by a part that does not halve with them.
    const double gap = 4e-5;
    struct State {
        const char* what;
        double h0, slope;  // h(k) = h0 + slope k, then the node set below
        int node, from;    // node's head set from that of node from (0: none)
        double shift;
    };
    const State states[] = {
        {"least at the upper node 8", -0.33, -0.137, 0, 0, 0.0},
        {"least at the lower node 1", -1.3, 0.09, 0, 0, 0.0},
        {"least shared by node 1 and node 5 above it", -1.3, 0.09, 5, 1, 0.0},
        {"least at node 8 within the increment of node 7", -0.33, -0.137, 7, 8, gap},
        {"total heads of nodes 1 and 2 within the increment", -0.33, -0.137, 2, 1, -gap},
        {"total heads of nodes 8 and 1 within the increment", -1.3, 0.09, 8, 1, -0.8 - gap},
    };
    for (const int zero : {1, 3})
        for (const unsigned form : {unsigned{kUpstream}, unsigned{kUpstream | kHarmonic}})
            for (const State& st : states) {
                const int iel = build(Row{"", kBlock, 3, form});
                vd::kxx(1) = zero == 1 ? 0.0 : 1.2;
                vd::kzz(1) = zero == 3 ? 0.0 : 0.5;
                for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = st.h0 + st.slope * k;
                if (st.node) vd::hnew(st.node) = vd::hnew(st.from) + st.shift;
                const std::string what = std::string(zero == 1 ? "no kxx, " : "no kzz, ") +
                                         (form & kHarmonic ? "weighted, " : "plain, ") + st.what;
                ASSERT_NE(conductance(iel).e.positive_pairs, 0u) << what;
                const Mismatch m1 = mismatch(iel, 1e-4), m2 = mismatch(iel, 5e-5);
                expect_first_order(m1.jac, m2.jac, m1.scale, what);
            }
}

// The plain brick's conductances and Newton columns in two lanes and in four (where the processor
// takes four) are the same to the bit, with and without one component.
TEST(NewtonTerms3d, BrickInTwoLanesAsInFour) {
    ts::TempDir dir;
    for (const Row& r : {Row{"block vG upstream", kBlock, 3, kUpstream},
                         Row{"block vG upstream, no kzz", kBlock, 3, kUpstream | kNoKzz}}) {
        const int iel = build(r);
        vd::epsilon = 1e-4;
        vd::epsinv = 1e4;
        std::vector<double> forms[2];
        for (const bool two : {false, true}) {
            tnw::two_lanes_only = two;
            Form f = conductance(iel);
            tnw::Mat8 jac = f.a;
            tnw::Vec8 bn = f.b;
            tnw::compute_jacobian_3d(f.e, jac, bn, f.d, f.dualq, f.dualdq);
            std::vector<double>& v = forms[two ? 1 : 0];
            for (int i = 1; i <= 8; ++i) {
                v.push_back(bn(i));
                v.push_back(f.res(i));
                for (int j = 1; j <= 8; ++j) v.push_back(f.a(j, i)), v.push_back(jac(j, i));
            }
        }
        tnw::two_lanes_only = false;
        ASSERT_EQ(forms[0].size(), forms[1].size());
        for (std::size_t k = 0; k < forms[0].size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(forms[0][k]), std::bit_cast<std::uint64_t>(forms[1][k]))
                << r.what << " entry " << k;
    }
}

// The element call, which lets the plain brick's conductances hand A t to the Newton form instead
// of writing A, gives what the conductance form followed by the Newton form gives, to the bit,
// whatever A held before, in two lanes and in four, with the storage terms plain and otherwise.
TEST(NewtonTerms3d, ElementCallGivesTheNewtonFormOfItsConductanceForm) {
    ts::TempDir dir;
    for (const Row& r :
         {Row{"block vG upstream", kBlock, 3, kUpstream}, Row{"block pseudo-soil", kBlock, 1, kUpstream},
          Row{"block vG upstream, no kzz", kBlock, 3, kUpstream | kNoKzz},
          Row{"block compaction", kBlock, 3, kUpstream | kCompaction},
          Row{"block density", kBlock, 3, kUpstream | kDensity},
          Row{"block dual", kBlock, 3, kUpstream | kDual},
          Row{"block heat tables", kBlock, 2, kUpstream | kHeat}}) {
        const int iel = build(r);
        vd::epsilon = 1e-4;
        vd::epsinv = 1e4;
        for (const bool two : {false, true}) {
            tnw::two_lanes_only = two;
            Form f = conductance(iel);
            tnw::compute_jacobian_3d(f.e, f.a, f.b, f.d, f.dualq, f.dualdq);
            const ts::ElementCall c = ts::element_nodes(iel);
            tnw::Element3dState e;
            tnw::Mat8 a;
            a.fill(std::numeric_limits<double>::quiet_NaN());
            tnw::Vec8 b, st, vol, d, dc, dq, wc, wq;
            tnw::Mat8x2 ddq, wdq;
            double vdt = 0.0;
            tnw::assembly_element_3d_kept(e, iel, c.unk, a, b, st, vol, vdt, d, dc, dq, c.dual, ddq, c.nodes,
                                          wc, wq, wdq);
            const std::string what = std::string(r.what) + (two ? ", two lanes" : ", four lanes");
            for (int i = 1; i <= 8; ++i) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(b(i)), std::bit_cast<std::uint64_t>(f.b(i)))
                    << what << " b " << i;
                for (int j = 1; j <= 8; ++j)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(a(j, i)), std::bit_cast<std::uint64_t>(f.a(j, i)))
                        << what << " entry " << j << ", " << i;
            }
        }
        tnw::two_lanes_only = false;
    }
}

// A brick without one conductivity component above a water table that flows down into it: the
// lower sheet saturated, the upper one drier and upstream. Whatever the weights, the element's
// form must stay positive semi-definite (its conductance matrix has a Cholesky factor).
TEST(NewtonTerms3d, BrickWithoutOneComponentAtTheWaterTableKeepsASemiDefiniteForm) {
    ts::TempDir dir;
    for (int zero = 1; zero <= 3; ++zero) {
        const int iel = build(Row{"", kBlock, 3, kUpstream});
        vd::kxx(1) = zero == 1 ? 0.0 : 1.2;
        vd::kyy(1) = zero == 2 ? 0.0 : 0.8;
        vd::kzz(1) = zero == 3 ? 0.0 : 0.5;
        for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = vd::z(k) > 0.4 ? -0.6 : 0.0;
        const Form f = conductance(iel);
        ASSERT_LT(f.e.kr(8), 0.5 * f.e.kr(1)) << "the upper sheet is not drier";
        double s[8][8], scale = 0.0;
        for (int i = 0; i < 8; ++i) scale = std::max(scale, std::fabs(f.a(i + 1, i + 1)));
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) s[i][j] = f.a(i + 1, j + 1) + (i == j ? 1e-12 * scale : 0.0);
        for (int j = 0; j < 8; ++j) {
            for (int k = 0; k < j; ++k) s[j][j] -= s[j][k] * s[j][k];
            ASSERT_GT(s[j][j], 0.0) << "component " << zero << " zero, pivot " << j + 1;
            s[j][j] = std::sqrt(s[j][j]);
            for (int i = j + 1; i < 8; ++i) {
                for (int k = 0; k < j; ++k) s[i][j] -= s[i][k] * s[j][k];
                s[i][j] /= s[j][j];
            }
        }
    }
}

TEST(NewtonTerms3d, SwitchedUnknownBelowResidualIsRaisedAndReported) {
    ts::TempDir dir;
    const Row r{"", kBlock, 3, kSwitching};
    build(r);
    vd::hnew(2) = 0.05;  // below swr = 0.1
    const Form f = conductance(1);
    EXPECT_EQ(f.e.s(2), 0.1);
    EXPECT_EQ(f.e.h(2), tnw::pw_from_sw(1, 0.1));
    // The saturation unknown's column is taken with respect to the saturation.
    EXPECT_TRUE(vd::sat_solve(2));
}

}  // namespace
