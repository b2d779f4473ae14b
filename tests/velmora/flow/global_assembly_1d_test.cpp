#include <gtest/gtest.h>

#include <vector>

#include "line_fixture.h"
#include "velmora/flow/assembly_element_1d.h"
#include "velmora/flow/channel_sections.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/solver/precondmod.h"

namespace {

namespace vd = tnw::vr_data;

using tnw::testing::line_model;

// Rows of the line model's pattern, diagonal first: porous-medium nodes 1, 2 and the 1-D nodes 3,
// 4 coupled to them; drop_34 leaves the pair (3, 4) out.
void line_pattern(bool drop_34 = false) {
    std::vector<std::vector<int>> rows = {{1, 3}, {2, 4}, {3, 1, 4}, {4, 2, 3}};
    if (drop_34) rows[2] = {3, 1};
    vd::ia.allocate(5);
    vd::iadpiv.allocate(4);
    int n = 0;
    for (auto& r : rows) n += static_cast<int>(r.size());
    vd::ja.allocate(n);
    int p = 1;
    for (int i = 1; i <= 4; ++i) {
        vd::ia(i) = p;
        vd::iadpiv(i) = p;
        for (int c : rows[i - 1]) vd::ja(p++) = c;
    }
    vd::ia(5) = p;
    vd::r.allocate(n);
    vd::gb.allocate(4);
    vd::r.fill(0.0);
    vd::gb.fill(0.0);
}

double at(int i, int j) {
    const int p = tnw::precondmod::getmatrixindex(i, j);
    return p == 0 ? 0.0 : vd::r(p);
}

struct Element {
    int nodes[8], unk[8], pmu[2], olfu[2];
    double h[8], ho[8], a[8][8], b[8], d[8], pmh[2], gpm[8] = {}, qpm[8] = {}, jpm[8][2] = {}, olfh[2],
                                                     golf[8] = {}, qolf[8] = {}, jolf[8][2] = {}, len = 0,
                                                     g[8], hh[8];
};

Element element() {
    Element e;
    tnw::assembly_element_1d(1, e.nodes, e.unk, e.h, e.ho, e.a, e.b, e.d, true, e.pmu, e.pmh, e.gpm, e.qpm,
                             e.jpm, false, e.olfu, e.olfh, e.golf, e.qolf, e.jolf, e.len, e.g, e.hh);
    return e;
}

void well_state(bool saturated) {
    line_model(6);
    vd::saturated = saturated;
    vd::processing_1d = 6;
    vd::wellsexist = true;
    if (saturated) {
        vd::hnew = {4.0, 1.0, 3.0, 2.0};
        vd::hold = {4.0, 1.0, 2.5, 2.5};
    } else {
        vd::hnew = {-0.2, -1.5, -0.4, -0.7};
        vd::hold = {-0.2, -1.5, -0.5, -0.6};
    }
}

// Saturated: the screen exchange is a symmetric conductance with equal diagonals.
TEST(GlobalAssembly1d, SaturatedWellScatterAndLinearCoupling) {
    well_state(true);
    line_pattern();
    const Element e = element();
    tnw::global_assembly_1d();
    for (int i = 0; i < 2; ++i) {
        const int p = 3 + i, q = 1 + i;
        EXPECT_DOUBLE_EQ(at(p, p), e.a[i][i] + e.d[i] + e.gpm[i]);
        EXPECT_DOUBLE_EQ(at(p, 7 - p), e.a[i][1 - i]);
        EXPECT_DOUBLE_EQ(at(p, q), -e.gpm[i]);
        EXPECT_DOUBLE_EQ(at(q, p), -e.gpm[i]);
        EXPECT_DOUBLE_EQ(at(q, q), e.gpm[i]);
        EXPECT_DOUBLE_EQ(vd::gb(p), e.b[i]);
        EXPECT_EQ(vd::gb(q), 0.0);
    }
    EXPECT_GT(e.gpm[0], 0.0);
}

// Unsaturated: gb(P) += Q, diag(P) += a, (P, Q) += b, gb(Q) -= Q, diag(Q) -= b, (Q, P) -= a; the
// element's Jacobian holds the storage derivative, and no storage diagonal is added to it.
TEST(GlobalAssembly1d, NewtonCouplingSignsAndAbsentPair) {
    well_state(false);
    line_pattern(true);
    const Element e = element();
    tnw::global_assembly_1d();
    for (int i = 0; i < 2; ++i) {
        const int p = 3 + i, q = 1 + i;
        const double a = e.jpm[i][0], b = e.jpm[i][1];
        EXPECT_DOUBLE_EQ(at(p, p), e.a[i][i] + a);
        EXPECT_DOUBLE_EQ(at(p, q), b);
        EXPECT_DOUBLE_EQ(at(q, p), -a);
        EXPECT_DOUBLE_EQ(at(q, q), -b);
        EXPECT_DOUBLE_EQ(vd::gb(p), e.b[i] + e.qpm[i]);
        EXPECT_DOUBLE_EQ(vd::gb(q), -e.qpm[i]);
    }
    // The pair (3, 4) is not in the pattern: it is dropped, row 4 still holds its entry (4, 3).
    EXPECT_EQ(at(3, 4), 0.0);
    EXPECT_DOUBLE_EQ(at(4, 3), e.a[1][0]);
    // One hand-checked pair: the well head well below the porous medium (-0.4 against -0.2), the
    // rate into the well is positive, and raising the well head lowers it.
    EXPECT_GT(e.qpm[0], 0.0);
    EXPECT_GT(e.jpm[0][0], 0.0);
    EXPECT_LT(e.jpm[0][1], 0.0);
}

TEST(GlobalAssembly1d, ChannelStorageDiagonalAndFirstTypeBalance) {
    line_model(5);
    vd::channelsexist = true;
    vd::overland_flow = false;
    vd::saturated = false;
    vd::hnew = {0.2, 0.1, 0.4, 0.3};
    vd::hold = {0.2, 0.1, 0.35, 0.3};
    line_pattern();
    Element e;
    tnw::assembly_element_1d(1, e.nodes, e.unk, e.h, e.ho, e.a, e.b, e.d, true, e.pmu, e.pmh, e.gpm, e.qpm,
                             e.jpm, false, e.olfu, e.olfh, e.golf, e.qolf, e.jolf, e.len, e.g, e.hh);
    tnw::global_assembly_1d();
    const double f = e.len / (2.0 * vd::delta);
    // The Newton form: the element's Jacobian holds the derivative of the flow area (the storage
    // diagonal of the linear form) already.
    EXPECT_DOUBLE_EQ(at(3, 3), e.a[0][0] + e.jpm[0][0]);
    EXPECT_GT(e.a[0][0], tnw::chanflowareaderiv(1, 0.4) * f);

    // Balance mode: the first-type flux of node 3 from the conductance form less what flows in
    // from its porous-medium partner, which that partner (node 1, held too) supplies, and the
    // node's share of the element in the channel arrays.
    vd::do_mass_balance = true;
    vd::ic = {1, 0, 1, 0};
    vd::qbc_head = {0.0, 0.0, 0.0, 0.0};
    vd::first_timestep = false;
    vd::totmacc_chan = vd::stor_chan = 0.0;
    Element c;
    tnw::assembly_element_1d(1, c.nodes, c.unk, c.h, c.ho, c.a, c.b, c.d, true, c.pmu, c.pmh, c.gpm, c.qpm,
                             c.jpm, false, c.olfu, c.olfh, c.golf, c.qolf, c.jolf, c.len, c.g, c.hh);
    tnw::global_assembly_1d();
    vd::do_mass_balance = false;
    const double s = c.a[0][0] * c.hh[0] + c.a[0][1] * c.hh[1];
    EXPECT_NEAR(vd::qbc_head(3), s - c.b[0] + tnw::chanflowarea(1, 0.4) * f - c.qpm[0], 1e-15);
    EXPECT_DOUBLE_EQ(vd::qbc_head(1), c.qpm[0]);
    EXPECT_NE(c.qpm[0], 0.0);
    EXPECT_EQ(vd::qbc_head(4), 0.0);
    EXPECT_DOUBLE_EQ(vd::channodelength(3), 0.5 * c.len);
    EXPECT_DOUBLE_EQ(vd::pm2chanexchflux(4), c.qpm[1]);
    EXPECT_NEAR(vd::chanfluidmass(3), (tnw::chanflowarea(1, 0.4) - tnw::chanflowarea(1, 0.35)) * f, 1e-15);
    EXPECT_NEAR(vd::totmacc_chan, c.g[0] + c.g[1], 1e-15);
}

}  // namespace
