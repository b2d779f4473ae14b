#include "velmora/transport/global_assembly_1d_trans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "../flow/line_fixture.h"
#include "support/transportsystem.h"
#include "velmora/flow/properties_1d.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::conc;
using tnw::testing::conc_old;
using tnw::testing::entry_value;
constexpr double pi = std::numbers::pi;

// One well (or tile, channel) element between porous-medium nodes 1, 2 (elevations 1, 0, length
// sqrt(17)) with line unknowns 3, 4; extra unknowns 5, 6 serve as overland partners. nsp species.
void line(int domain, int nsp = 1) {
    tnw::testing::line_model(domain);
    tnw::testing::transport_system(6, nsp);
    vd::delta = 10.0;
    vd::diffrac.allocate(nsp);
    vd::diffrac.fill(1e-3);
    vd::is_temperature.allocate(nsp);
    vd::is_temperature.fill(0);
    vd::do_dstar.allocate(nsp);
    vd::do_dstar.fill(0);
    vd::wellvlong = {0.2};
    vd::tilevlong = {0.2};
    vd::chanvlong = {0.2};
    vd::wellcpldispersivity = {0.0};
    vd::al = {0.5};
    vd::tort = {0.4};
    vd::backward = vd::flux_limiter = vd::assemble_advection_only = vd::cvolume = false;
    vd::first_timestep = vd::reactive_transport = false;
    vd::overland_flow = false;
    vd::age_isp = 0;
    vd::mtwell = vd::mtdrain = vd::mtchan = 0.0;
    for (auto* m : {&vd::mitwell, &vd::mitile, &vd::mitchan}) {
        m->allocate(nsp);
        m->fill(0.0);
    }
    for (auto* a : {&vd::welladvtrans, &vd::welldisptrans, &vd::tileadvtrans, &vd::tiledisptrans,
                    &vd::chanadvtrans, &vd::chandisptrans, &vd::chanolfadvtrans, &vd::chanolfdisptrans}) {
        a->allocate(3, 4, 1, nsp);
        a->fill(0.0);
    }
    vd::link_pm2olf = {5, 6};
    // Full pipes with a driving-head drop from node 1 (head 2 + elevation 1) to node 2 (0 + 0).
    vd::hnew(3) = vd::hold(3) = 2.0;
    vd::hnew(4) = vd::hold(4) = 0.0;
}

struct Elem {
    int nodes[2], unk[2], p[2], o[2];
    double em[8][8], b[8], c[2], q[2], d[2], cp[2], qo[2], dol[2], cw[2];
};
Elem element(int s, bool pm = false, bool olf = false) {
    Elem r{};
    tnw::assembly_element_1d_trans(s, 1, r.nodes, r.unk, r.em, r.b, r.c, pm, r.p, r.q, r.d, r.cp, olf, r.o,
                                   r.qo, r.dol, r.cw);
    return r;
}

struct Props {
    int zone = 0, nodes[8] = {}, unk[8] = {}, up[8][8] = {};
    double volume = 0, length = 0, f = 0;
    float phi = 0;
    double h[8] = {}, ho[8] = {}, hp[8] = {}, z[8] = {}, kr[8] = {}, k[8] = {}, a[8] = {}, krp[8] = {},
           kp[8] = {}, ap[8] = {}, s[8] = {}, so[8] = {}, sp[8] = {}, per[8] = {}, pp[8] = {}, x[8] = {},
           xp[8] = {};
};
Props props() {
    Props r;
    tnw::get_1d_prop(1, r.zone, r.nodes, r.unk, r.volume, r.phi, r.h, r.ho, r.hp, r.z, r.kr, r.k, r.a,
                     r.length, r.krp, r.kp, r.ap, r.s, r.so, r.sp, r.up, r.per, r.pp, r.f, r.x, r.xp);
    return r;
}

TEST(LineTransport, FullWellPipeAgainstHandValues) {
    const double r = 0.1, area = pi * r * r, len = std::sqrt(17.0);
    const double k = r * r * 1000.0 * 9.81 / (8.0 * 1e-3);  // laminar full pipe
    const double g = 3.0 * area * k / len;                  // flow from node 1 to node 2
    // The element's discharge, held in single precision, over the pipe's section: its mean velocity.
    const double v = 0.2f / area;
    const double disp = v * v * r * r / (48.0 * 1e-3) + 1e-3;  // Taylor-Aris: r^2 v^2 / (48 D0) + D0
    const double dc = disp * area / len;
    const double st = 0.5 * len * area / 10.0;
    const struct {
        const char* name;
        double tw;
        bool backward_age;
    } cases[] = {{"implicit", 1.0, false}, {"crank-nicolson", 0.5, false}, {"backward age", 1.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line(6);
        vd::twc = c.tw;
        vd::backward = c.backward_age;
        vd::age_isp = c.backward_age ? 1 : 0;
        conc(1, 3) = 1.0;
        conc(1, 4) = 2.0;
        conc_old(1, 3) = 0.5;
        conc_old(1, 4) = 1.5;
        const Elem e = element(1);
        const double tw = c.tw;
        const double co1 = 0.5, co2 = 1.5;
        if (!c.backward_age) {
            // Upstream node 1 carries its concentration to node 2.
            EXPECT_NEAR(e.em[0][0], tw * g + tw * dc + st, 1e-9 * g);
            EXPECT_NEAR(e.em[1][0], -tw * g - tw * dc, 1e-9 * g);
            EXPECT_NEAR(e.em[0][1], -tw * dc, 1e-12);
            EXPECT_NEAR(e.em[1][1], tw * dc + st, 1e-12);
            EXPECT_NEAR(e.b[0], -(1 - tw) * g * co1 + (1 - tw) * dc * (co2 - co1) + st * co1, 1e-9 * g);
            EXPECT_NEAR(e.b[1], (1 - tw) * g * co1 - (1 - tw) * dc * (co2 - co1) + st * co2, 1e-9 * g);
        } else {
            // Reversed flow runs from node 2 to node 1 and takes node 2's concentration.
            EXPECT_NEAR(e.em[0][1], -tw * g - tw * dc, 1e-9 * g);
            EXPECT_NEAR(e.em[1][1], tw * g + tw * dc + st, 1e-9 * g);
            EXPECT_NEAR(e.em[0][0], tw * dc + st, 1e-12);
            EXPECT_NEAR(e.em[1][0], -tw * dc, 1e-12);
        }
        EXPECT_EQ(e.unk[0], 3);
        EXPECT_EQ(e.unk[1], 4);
        EXPECT_EQ(e.c[1], 2.0);
    }
}

TEST(LineTransport, EqualDrivingHeadsAdvectNothing) {
    line(6);
    // Heads 1 and 2 at elevations 1 and 0: both driving heads are 2, node 1 is upstream.
    vd::hnew(3) = 1.0;
    vd::hnew(4) = 2.0;
    EXPECT_EQ(props().up[0][1], 1);
    const Elem e = element(1);
    // Only dispersion couples the nodes: the off-diagonals are equal.
    EXPECT_DOUBLE_EQ(e.em[0][1], e.em[1][0]);
}

TEST(LineTransport, DispersionForms) {
    // v: the elements' discharge (single precision) over the pipes' section, the mean velocity.
    const double r = 0.1, d0 = 1e-3, len = std::sqrt(17.0), area = pi * r * r, v = 0.2f / area;
    // Dispersion alone: equal driving heads.
    auto dc_of = [](const Elem& e) { return -e.em[0][1]; };
    {
        SCOPED_TRACE("filled well: al |v| + theta Sm tort D0");
        line(6);
        vd::hnew(3) = vd::hnew(4) = 1.0;  // saturated: driving heads without elevation
        vd::wellinfilled = {1};
        vd::stor = {1e-4};
        vd::kxx = {1e-3};
        vd::por = {0.25f};
        vd::saturated = true;
        const Props p = props();
        const double disp = std::abs(v) * 0.5 + 0.25 * 1.0 * 0.4 * d0;
        EXPECT_NEAR(dc_of(element(1)), disp * (p.a[0] + p.a[1]) / (2 * p.length), 1e-13);
    }
    {
        SCOPED_TRACE("channel: r^2 v^2 / (48 D0) + D0 with r^2 = V / L / pi");
        line(5);
        vd::hnew(3) = 1.0;
        vd::hnew(4) = 2.0;
        const Props p = props();
        const double section = p.volume / p.length, vc = 0.2f / section;
        const double disp = section / pi * vc * vc / (48 * d0) + d0;
        EXPECT_NEAR(dc_of(element(1)), disp * (p.a[0] + p.a[1]) / (2 * p.length), 1e-12);
    }
    {
        SCOPED_TRACE("tile, part-full pipe: Sm scales Taylor-Aris");
        line(7);
        vd::hnew(3) = 0.1 - 1.0;  // driving heads 0.1 at both nodes; node 1's pipe is part full
        vd::hnew(4) = 0.1;
        const Props p = props();
        const double sm = 0.5 * (p.s[0] + p.s[1]);
        EXPECT_LT(sm, 0.99);
        const double disp = sm * (r * r * v * v / (48 * d0) + d0);
        EXPECT_NEAR(dc_of(element(1)), disp * (p.a[0] + p.a[1]) / (2 * len), 1e-13);
        EXPECT_LT(p.a[0], area);
    }
}

TEST(LineTransport, HeatCapacityFollowsTheDensityModel) {
    const double r = 0.1, area = pi * r * r, len = std::sqrt(17.0);
    const struct {
        const char* name;
        int irelconc;
        double rho_new, rho_old;
    } cases[] = {
        {"constant density", -1, 1000.0, 1000.0},
        // Species 1 at 2 (new) and 1 (old) with gamdens 0.1, cmax 10.
        {"relative concentration", 1, 1000.0 * (1 + 0.1 * 2.0 / 10.0), 1000.0 * (1 + 0.1 * 1.0 / 10.0)},
        {"fluid densities", 0, 1010.0, 1005.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line(6, 2);
        vd::is_temperature = {0, 1};
        vd::c_l = 4000.0;
        vd::rho_air = 1.2;
        vd::c_air = 1000.0;
        vd::k_l = 0.6;
        vd::k_air = 0.025;
        vd::density = c.irelconc >= 0;
        vd::irelconc = std::max(c.irelconc, 0);
        vd::gamdens = 0.1;
        vd::cmax = 10.0;
        vd::rhof = {0, 0, 1000.0, 1020.0, 0, 0};
        vd::rhof_old = {0, 0, 1000.0, 1010.0, 0, 0};
        conc(1, 3) = conc(1, 4) = 2.0;
        conc_old(1, 3) = conc_old(1, 4) = 1.0;
        conc_old(2, 3) = 8.0;
        vd::hnew(3) = 1.0;  // equal driving heads, full pipes
        vd::hnew(4) = 2.0;
        vd::hold(3) = 1.0;
        vd::hold(4) = 2.0;
        const Elem e = element(2);
        const double cap = 4000.0 * c.rho_new;
        const double st = 0.5 * len * area * cap / 10.0;
        const double sto = 0.5 * len * area * 4000.0 * c.rho_old / 10.0;
        const double v = 0.2f / area;
        const double disp =
            (v * v * r * r / (48e-3) + 1e-3) * cap + 0.6;  // full pipe: liquid conduction only
        EXPECT_NEAR(-e.em[0][1], disp * area / len, 1e-9 * disp);
        EXPECT_NEAR(e.em[0][0] + e.em[0][1], st, 1e-9 * st);
        EXPECT_NEAR(e.b[0], sto * 8.0, 1e-9 * sto);
    }
}

// Porous-medium heads 3 at node 1 (above the well's 2) and -1 at node 2 (below 0): water enters
// the well at node 1 and leaves it at node 2.
void exchanging_well() {
    line(6);
    vd::saturated = true;
    vd::hnew(1) = 3.0;
    vd::hnew(2) = -1.0;
    vd::wellcpldispersivity = {0.5};
    for (int u = 1; u <= 6; ++u) conc(1, u) = u;
}

TEST(LineTransport, ExchangeWithThePorousMedium) {
    exchanging_well();
    const Elem e = element(1, true);
    const double len = std::sqrt(17.0), ac = 2 * pi * 0.1 * len / 2;
    const double q1 = 1e-3 * ac * (3.0 - 2.0) / 0.05, q2 = 1e-3 * ac * (-1.0 - 0.0) / 0.05;
    EXPECT_EQ(e.p[0], 1);
    EXPECT_EQ(e.p[1], 2);
    EXPECT_NEAR(e.q[0], q1, 1e-15);
    EXPECT_NEAR(e.q[1], q2, 1e-15);
    // The coupling dispersivity takes the size of the flux, also for outflow.
    EXPECT_NEAR(e.d[0], (0.5 * q1 + 1e-3 * ac) / 0.05, 1e-15);
    EXPECT_NEAR(e.d[1], (0.5 * -q2 + 1e-3 * ac) / 0.05, 1e-15);
    EXPECT_EQ(e.cp[1], 2.0);

    for (bool cv : {false, true}) {
        SCOPED_TRACE(cv ? "control volumes" : "finite elements");
        exchanging_well();
        vd::cvolume = cv;
        vd::wellcplscheme = 1;
        tnw::global_assembly_1d_trans(1);
        double want[7][7] = {};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) want[3 + i][3 + j] += e.em[i][j];
        // Node 1 (u 3, p 1) receives q1; node 2 (u 4, p 2) loses -q2.
        want[3][1] -= q1;
        (cv ? want[1][1] : want[3][3]) += q1;
        if (cv) {
            want[4][4] -= q2;
            want[2][4] += q2;
        } else {
            want[2][4] += q2;
            want[2][2] -= q2;
        }
        for (int k = 0; k < 2; ++k) {
            const int u = 3 + k, p = 1 + k;
            want[u][u] += e.d[k];
            want[p][p] += e.d[k];
            want[u][p] -= e.d[k];
            want[p][u] -= e.d[k];
        }
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) EXPECT_NEAR(entry_value(i, j), want[i][j], 1e-12) << i << "," << j;
        EXPECT_NEAR(vd::gb(3), e.b[0], 1e-15);
    }
}

TEST(LineTransport, BalancePassBooksExchangeMassAndResiduals) {
    exchanging_well();
    const Elem e = element(1, true);
    exchanging_well();
    vd::welladvtrans(3, 1) = vd::welldisptrans(4, 1) = 99.0;  // cleared first
    vd::nodtyp_t(3) = 1;
    vd::gb(3) = 0.5;
    vd::do_mass_balance = true;
    tnw::global_assembly_1d_trans(1);
    // Inflow carries the partner's concentration, outflow the node's own.
    EXPECT_NEAR(vd::welladvtrans(3, 1), e.q[0] * 1.0, 1e-15);
    EXPECT_NEAR(vd::welladvtrans(4, 1), e.q[1] * 4.0, 1e-15);
    EXPECT_NEAR(vd::welldisptrans(3, 1), e.d[0] * (1.0 - 3.0), 1e-15);
    EXPECT_NEAR(vd::welldisptrans(4, 1), e.d[1] * (2.0 - 4.0), 1e-15);
    // First-type node: the residual of its row is added.
    EXPECT_NEAR(vd::gb(3), 0.5 + e.em[0][0] * 3.0 + e.em[0][1] * 4.0 - e.b[0], 1e-9);
    EXPECT_EQ(vd::gb(4), 0.0);
    // The matrix is left alone.
    for (int x = 1; x <= static_cast<int>(vd::r.size()); ++x) EXPECT_EQ(vd::r(x), 0.0);
}

TEST(LineTransport, MassesEqualTheStorageTerms) {
    for (int domain : {5, 6, 7}) {
        SCOPED_TRACE(domain);
        line(domain);
        vd::hnew(3) = vd::hold(3) = 1.0;  // equal driving heads: no advection
        vd::hnew(4) = vd::hold(4) = 2.0;
        conc(1, 3) = conc(1, 4) = 3.0;
        conc_old(1, 3) = conc_old(1, 4) = 2.0;
        const Props p = props();
        const Elem e = element(1);
        // Storage terms: the diagonal less the dispersion; mass = dt (s1 c1 + s2 c2).
        const double s1 = e.em[0][0] + e.em[0][1], s2 = e.em[1][1] + e.em[1][0];
        vd::do_mass_balance = true;
        element(1);
        const double mt = domain == 6 ? vd::mtwell : (domain == 7 ? vd::mtdrain : vd::mtchan);
        EXPECT_NEAR(mt, 10.0 * (s1 + s2) * 3.0, 1e-12);
        // First step of an assembly pass: the old mass into the initial mass of the species.
        vd::do_mass_balance = false;
        vd::first_timestep = true;
        element(1);
        const double mi = domain == 6 ? vd::mitwell(1) : (domain == 7 ? vd::mitile(1) : vd::mitchan(1));
        EXPECT_NEAR(mi, 10.0 * (e.b[0] + e.b[1]), 1e-12);
        (void)p;
    }
}

TEST(LineTransport, FluxLimiterAssemblesResidualFormWithExchange) {
    exchanging_well();
    tnw::global_assembly_1d_trans(1);
    const std::vector<double> r0(vd::r.begin(), vd::r.end());
    const std::vector<double> b0(vd::gb.begin(), vd::gb.end());
    for (bool adv_only : {false, true}) {
        SCOPED_TRACE(adv_only ? "advection only" : "full");
        exchanging_well();
        vd::flux_limiter = true;
        vd::assemble_advection_only = adv_only;
        tnw::global_assembly_1d_trans(1);
        for (int i = 1; i <= 6; ++i) {
            // gb = b - (element and exchange entries) c, also at the porous-medium rows.
            double rc = 0.0;
            for (int x = vd::ia(i); x < vd::ia(i + 1); ++x) rc += r0[x - 1] * conc(1, vd::ja(x));
            EXPECT_NEAR(vd::gb(i), b0[i - 1] - rc, 1e-9) << i;
        }
        for (int x = 1; x <= static_cast<int>(r0.size()); ++x)
            EXPECT_EQ(vd::r(x), adv_only ? 0.0 : r0[x - 1]);
    }
}

TEST(LineTransport, OnlyChannelsExchangeWithOverlandFlow) {
    for (int domain : {5, 6, 7}) {
        SCOPED_TRACE(domain);
        line(domain);
        vd::overland_flow = true;
        vd::hnew(5) = vd::hnew(6) = 3.0;  // overland water above the banks
        vd::impmat = true;                // no porous-medium exchange
        tnw::global_assembly_1d_trans(1);
        double olf = 0.0;
        for (int j = 5; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) olf += std::abs(entry_value(i, j)) + std::abs(entry_value(j, i));
        if (domain == 5)
            EXPECT_GT(olf, 0.0);
        else
            EXPECT_EQ(olf, 0.0);
    }
    // The channel's overland exchange by hand: q = fo C vo Ao (Ho - h) / 1 with fo = 1 (the overland
    // side is upstream), vo = sqrt(g (Ho - h)) and Ao = (Ho - bank) L above both water levels.
    line(5);
    vd::overland_flow = true;
    vd::impmat = true;
    vd::hnew(3) = vd::hnew(4) = 1.0;
    vd::hnew(5) = vd::hnew(6) = 3.0;
    const Props p = props();
    const Elem e = element(1, false, true);
    const double ao = (3.0 - 0.5) * p.length, vo = std::sqrt(9.81 * 2.0);
    EXPECT_EQ(e.o[0], 5);
    EXPECT_NEAR(e.qo[0], vo * ao * 2.0, 1e-12);
    EXPECT_NEAR(e.dol[0], 1e-3 * ao, 1e-15);
}

TEST(LineTransportDeathTest, CouplingLengthAndDispersivityAreChecked) {
    const struct {
        const char* name;
        double length, alpha;
        const char* message;
    } cases[] = {
        {"zero length", 0.0, 0.0, "Well zone 1: coupling length 0.000000 must be greater than 0"},
        {"nan length", std::numeric_limits<double>::quiet_NaN(), 0.0, "Well zone 1: coupling length"},
        {"negative dispersivity", 0.05, -1.0,
         "Well zone 1: coupling dispersivity -1.000000 must not be negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                exchanging_well();
                vd::wellcpllngth = {c.length};
                vd::wellcpldispersivity = {c.alpha};
                tnw::global_assembly_1d_trans(1);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
