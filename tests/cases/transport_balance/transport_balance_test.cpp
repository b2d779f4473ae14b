// Transport balances that close at the flow boundaries: water entering through held heads without
// a transport condition, and a third-type zone over part of an inflow face.
//
// A box of 3 x 2 x 6 nodes at unit spacing (2 x 1 x 5 bricks), conductivity 1 and porosity 0.25,
// heads 2.5 held on its bottom face and 0 on its top: a uniform upward flux q = 0.5 (v = 2). The
// held heads' nodal fluxes are q times each node's share of the face (1/4 of every brick face it
// touches), exact for the trilinear bricks under a uniform gradient. A tracer starts at 1
// everywhere; dispersivity 0.2, steps of 0.1 (Courant 0.2).
// - Without a transport condition the entering water carries no tracer: the balance books no mass
//   entering, the mass leaving at the top is q times the share times the step's time-weighted
//   concentration there, and each step's NET1 - NET2 stays at round-off (1e-9 of the stored mass
//   per step), for implicit and Crank-Nicolson weighting.
// - A third-type zone of concentration 2 over the bottom face of the first brick only: its rim
//   nodes (x = 1) take water through the second brick's face as well, which enters free of the
//   tracer; the balance closes to the same 1e-9.
// - Every kind at once: the zone, a held concentration inside the box, a nodal mass flux, a
//   removal record over the top, decay and sorption, bricks of conductivity 2 below z = 2 and 1
//   above; Galerkin and control volumes, implicit and Crank-Nicolson; and under control volumes
//   the same in a box of one material with a pumped well filled with it up one node column.
// - The zone's rim nodes in a second held-head record: the nodes' water is taken once.
// - The tracer transported backward (the age species of a backward run): it enters free of
//   itself where the water leaves through the top's held heads.
// - A coastal slice (below) under upstream control volumes with a third-type sea face where sea
//   water enters low and leaves high.
//
// Run alone: ctest -R TransportBalance (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kNx = 3, kNy = 2, kNz = 6, kSteps = 10;
constexpr double kDt = 0.1, kQ = 0.5, kC0 = 1.0;

int node(int i, int j, int k) {
    return i + kNx * (j - 1) + kNx * kNy * (k - 1);
}

std::vector<int> sheet(int k) {
    std::vector<int> v;
    for (int j = 1; j <= kNy; ++j)
        for (int i = 1; i <= kNx; ++i) v.push_back(node(i, j, k));
    return v;
}

// A node's share of the box's horizontal faces: a quarter of each brick face it touches.
double share(int i, int j) {
    const double a = (i == 1 || i == kNx) ? 0.5 : 1.0, b = (j == 1 || j == kNy) ? 0.5 : 1.0;
    return a * b;
}

// The face of element e whose nodes all lie at z = 0.
int bottom_face(int e) {
    for (int f = 1; f <= 6; ++f) {
        std::array<int, 4> pos{};
        const int m = faces::facepositions(f, pos);
        bool low = true;
        for (int a = 0; a < m; ++a) low = low && vd::z(vd::in(pos[static_cast<std::size_t>(a)], e)) == 0.0;
        if (low) return f;
    }
    return 0;
}

struct Box {
    double twc = 1.0;
    bool zone = false;  // the third-type zone under the first brick
    // Every other kind as well: a held concentration, a nodal mass flux and a removal record,
    // decay and sorption, bricks of two conductivities in series; Galerkin or control volumes.
    bool every_kind = false;
    bool control_volumes = false;
    bool lens = false;  // instead, conductivity 0.1 in the bricks x <= 1, 2 <= z <= 3, 1 elsewhere
    // The tracer as the age species of a backward run: its velocities reversed, it enters the box
    // where the water leaves it (the top) and leaves where the water enters.
    bool backward = false;
    // The bottom nodes x = 1 (the zone's rim) also in a second held-head record at the same head.
    bool second_inlet = false;
    // A well up the node column x = 1, y = 0, filled with the bricks' material, screened over the
    // whole box and pumped at its top node; the box then of one material (conductivity 1).
    bool well = false;
};

constexpr double kPumped = 0.05;

void write_box(const Box& b) {
    write_case([=] {
        vd::prefix = "a";
        block_model(kNx, kNy, kNz);
        // A filled pipe takes its material's zone values: the box with the well is one zone.
        if (!b.well) elementwise_properties(false);
        if (b.well) add_wells(1, {{2, 1}});
        finish_model();
        run_settings();
        if (b.well) vd::wellcplcond(1) = 1.0, vd::wellcpllngth(1) = 0.1;
        // Every kind: conductivity 2 below z = 2, 1 above; the flux is q = 2.5 / (2 / 2 + 3 / 1).
        const double kb = b.every_kind && !b.lens && !b.well ? 2.0 : 1.0, q = 2.5 / (2.0 / kb + 3.0);
        for (int e = 1; e <= (b.well ? 1 : vd::ne); ++e) {
            const bool below = vd::z(vd::in(5, e)) <= 2.0;
            const bool in_lens = b.lens && vd::x(vd::in(2, e)) <= 1.0 && vd::z(vd::in(1, e)) == 2.0;
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = in_lens ? 0.1 : below ? kb : 1.0;
            vd::stor(e) = 1.0e-6;
            vd::por(e) = 0.25f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        // The steady heads from the start: the flow is the same in every step.
        for (int n = 1; n <= vd::nn; ++n) {
            const double z = vd::z(n);
            vd::hold(n) = z <= 2.0 ? 2.5 - q * z / kb : 2.5 - q * 2.0 / kb - q * (z - 2.0);
        }
        if (b.well)
            for (int i = 1; i <= vd::wellpmlink.size(); ++i)
                vd::hold(vd::pmwelllink(vd::wellpmlink(i))) = vd::hold(vd::wellpmlink(i));
        vd::steady_state = false;
        vd::nts = kSteps;
        vd::target_time.allocate(kSteps);
        for (int i = 1; i <= kSteps; ++i) vd::target_time(i) = kDt * i;
        vd::nts_out = kSteps;
        vd::output_time.allocate(kSteps);
        for (int i = 1; i <= kSteps; ++i) vd::output_time(i) = kDt * i;
        Solute s;
        s.al = s.at = 0.2;
        std::vector<FixedConcentration> fixed;
        if (b.every_kind) {
            s.decay = 0.05, s.kd = 0.2;
            fixed.push_back({{node(3, 2, 3)}, 1, 2.0});
        }
        if (b.zone) vd::nbc3_zones = 1, vd::max_sum_nbc3 = 1, vd::max_nbc3_conc = 1;
        if (b.backward) {
            vd::travel_time = vd::backward = vd::travel_time_cdf = true;
            vd::age_isp = 1;
            vd::gauss_quad_prec = 1;
        }
        add_transport({s}, kC0, fixed, b.twc);
        vd::cvolume = vd::upstrvel = b.control_volumes;
        if (b.control_volumes) vd::almax = vd::betmax = vd::gammax = 1.0;
        if (b.zone) {
            vd::nbc3tot = 1;
            vd::nbc3(1) = 1, vd::nbc3_conc(1) = 1, vd::nbc3_case(1) = 1;
            vd::giveflux(1) = 0, vd::flushing(1) = 0;
            vd::iel_bc3(1) = 1, vd::iface_bc3(1) = bottom_face(1);
            vd::ton_bc3(1, 1, 1) = 0.0, vd::toff_bc3(1, 1, 1) = 1.0e30, vd::conc_bc3(1, 1, 1) = 2.0;
            for (int j = 1; j <= kNy; ++j)
                for (int i = 1; i <= 2; ++i) vd::type3(node(i, j, 1)) = 1;
        }
        CaseModel m;
        m.nodesets = {{"bottom", sheet(1)}, {"top", sheet(kNz)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 2.5), held_condition("outlet", 1, "top", 0.0)};
        if (b.every_kind) {
            m.nodesets.push_back({"source", {node(1, 1, 4)}});
            BcCondition source = held_condition("source", 34, "source", 0.01);
            source.equation = 2;
            // Removal over the top 0.5 of the top layer, at the nodes' concentration.
            BcCondition removal = held_condition("removal", 41, "top", 0.5);
            removal.equation = 2;
            removal.parameters[9] = 1.0;
            m.conditions.push_back(source);
            m.conditions.push_back(removal);
        }
        if (b.second_inlet) {
            m.nodesets.push_back({"rim", {node(2, 1, 1), node(2, 2, 1)}});
            m.conditions.push_back(held_condition("rim", 1, "rim", 2.5));
        }
        if (b.well) {
            m.nodesets.push_back({"well top", {node(2, 1, kNz)}});
            BcCondition pump = held_condition("pump", 11, "well top", -kPumped);
            pump.domain = 6;
            pump.parameters[2] = pump.parameters[3] = -1.0e30;           // extraction on at any head
            pump.parameters[4] = -2.0e30, pump.parameters[5] = -1.0e30;  // and never reduced
            m.conditions.push_back(pump);
        }
        return m;
    });
}

// Each step's |NET1 - NET2| dt over the mass stored, the largest of the run.
double worst_error() {
    const Series summary = read_series("ao.mass_balance_summary.tracer.dat");
    const std::vector<double> stored = summary.column("Tmass"), error = summary.column("error");
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(kSteps));
    double worst = 0.0;
    for (std::size_t k = 0; k < stored.size() && k < error.size(); ++k)
        worst = std::max(worst, std::fabs(error[k]) * kDt / stored[k]);
    return worst;
}

// The slice of a coastal aquifer: 11 x 2 x 6 nodes (10 x 1 x 5 bricks), fresh water held at head
// 1.5 on the land face x = 0, the sea face x = 10 held at 1.3 over its lower three node rows and
// at 1.0 over the upper three, so that sea water enters low and leaves high; a third-type zone of
// concentration 1 over every brick face of the sea face. Twenty steps of 1.
constexpr int kSx = 11, kSz = 6;

int slice_node(int i, int j, int k) {
    return i + kSx * (j - 1) + kSx * 2 * (k - 1);
}

void write_slice(bool control_volumes, double twc) {
    write_case([=] {
        vd::prefix = "a";
        block_model(kSx, 2, kSz);
        elementwise_properties(false);
        finish_model();
        run_settings();
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 1.0;
            vd::stor(e) = 1.0e-10;
            vd::por(e) = 0.25f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        vd::hold.fill(1.3);
        even_steps(20, 1.0);
        vd::nts_out = 1;
        Solute s;
        s.al = s.at = 0.5;
        vd::nbc3_zones = 1, vd::max_nbc3_conc = 1;
        // One brick face per element of the sea-side column of bricks.
        std::vector<int> sea_elements;
        for (int e = 1; e <= vd::ne; ++e)
            if (vd::x(vd::in(2, e)) == kSx - 1.0 || vd::x(vd::in(1, e)) == kSx - 1.0)
                sea_elements.push_back(e);
        vd::max_sum_nbc3 = static_cast<int>(sea_elements.size());
        add_transport({s}, 0.0, {}, twc);
        vd::cvolume = control_volumes;
        vd::upstrvel = control_volumes;
        if (control_volumes) vd::almax = vd::betmax = vd::gammax = 1.0;
        vd::nbc3tot = static_cast<int>(sea_elements.size());
        vd::nbc3(1) = vd::nbc3tot, vd::nbc3_conc(1) = 1, vd::nbc3_case(1) = 1;
        vd::giveflux(1) = 0, vd::flushing(1) = 0;
        for (std::size_t k = 0; k < sea_elements.size(); ++k) {
            const int e = sea_elements[k];
            int face = 0;
            for (int f = 1; f <= 6 && face == 0; ++f) {
                std::array<int, 4> pos{};
                const int m = faces::facepositions(f, pos);
                bool sea = true;
                for (int a = 0; a < m; ++a)
                    sea = sea && vd::x(vd::in(pos[static_cast<std::size_t>(a)], e)) == kSx - 1.0;
                if (sea) face = f;
            }
            vd::iel_bc3(static_cast<int>(k) + 1) = e, vd::iface_bc3(static_cast<int>(k) + 1) = face;
        }
        vd::ton_bc3(1, 1, 1) = 0.0, vd::toff_bc3(1, 1, 1) = 1.0e30, vd::conc_bc3(1, 1, 1) = 1.0;
        std::vector<int> land, low, high;
        for (int k = 1; k <= kSz; ++k)
            for (int j = 1; j <= 2; ++j) {
                land.push_back(slice_node(1, j, k));
                (k <= 3 ? low : high).push_back(slice_node(kSx, j, k));
                vd::type3(slice_node(kSx, j, k)) = 1;
            }
        CaseModel m;
        m.nodesets = {{"land", land}, {"sealow", low}, {"seahigh", high}};
        m.conditions = {held_condition("land", 1, "land", 1.5), held_condition("sealow", 1, "sealow", 1.3),
                        held_condition("seahigh", 1, "seahigh", 1.0)};
        return m;
    });
}

// Upstream control volumes, implicit and Crank-Nicolson: the concentrations stay within those of
// the two waters, and every step's NET1 - NET2 is round-off against the step's throughflow (the
// larger of what entered and what left, from the raw file's IN and OUT columns).
TEST(TransportBalance, ThirdTypeSeaFaceUnderControlVolumes) {
    for (double twc : {1.0, 0.5}) {
        SCOPED_TRACE("time weighting " + std::to_string(twc));
        TempDir dir;
        write_slice(true, twc);
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        ASSERT_NO_FATAL_FAILURE(expect_steps_closed_against_throughflow("tracer", 20, 1e-9));
        for (double c : read_concentrations("tracer", 1)) {
            EXPECT_GE(c, -1e-12);
            EXPECT_LE(c, 1.0 + 1e-12);
        }
    }
}

TEST(TransportBalance, HeldHeadInflowWithoutConditionEntersFreeOfSolute) {
    for (double twc : {1.0, 0.5}) {
        SCOPED_TRACE("time weighting " + std::to_string(twc));
        TempDir dir;
        write_box({twc, false});
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_LT(worst_error(), 1e-9);

        // The held heads' row of the raw file: IN and OUT rates, the first two numbers after time.
        const Series raw = read_series("ao.mass_balance_raw.tracer.dat");
        ASSERT_EQ(raw.rows.size(), static_cast<std::size_t>(kSteps));
        std::vector<double> before(static_cast<std::size_t>(kNx * kNy * kNz), kC0);
        for (int k = 1; k <= kSteps; ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            const std::vector<double> c = read_concentrations("tracer", k);
            ASSERT_EQ(c.size(), before.size());
            double out = 0.0;
            for (int j = 1; j <= kNy; ++j)
                for (int i = 1; i <= kNx; ++i) {
                    const auto n = static_cast<std::size_t>(node(i, j, kNz) - 1);
                    out -= kQ * share(i, j) * ((1.0 - twc) * before[n] + twc * c[n]);
                }
            const std::vector<double>& row = raw.rows[static_cast<std::size_t>(k - 1)];
            ASSERT_GE(row.size(), 3u);
            EXPECT_EQ(row[1], 0.0);
            // To the flow solution's convergence.
            EXPECT_NEAR(row[2], out, 1e-7 * std::fabs(out));
            before = c;
        }
    }
}

TEST(TransportBalance, ThirdTypeZoneOverPartOfAnInflowFace) {
    for (double twc : {1.0, 0.5}) {
        SCOPED_TRACE("time weighting " + std::to_string(twc));
        TempDir dir;
        write_box({twc, true});
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_LT(worst_error(), 1e-9);
    }
}

// Every kind of boundary at once, each scheme and weighting: each step's reported error, and the
// error formed again from the raw file's rows (the rates in and out, the stored, sorbed and
// decayed masses), stay at round-off against the mass stored: 1e-9 with Galerkin elements (the
// bricks' velocities are flux-continuous in this flow through layers in series), 1e-8 with
// control volumes.
// With control volumes also around a lens of conductivity 0.1 (the flow turns about it, where
// the Galerkin elements' velocities are not flux-continuous), from heads that are not its steady
// ones (the first steps' flow fills the storage).
// The same closes with the pumped well (scheme 3, control volumes, whose exchange between the
// line rows and the porous medium moves the mass out of one row into the other): the mass the well
// stores, what it takes from the box along its screen and what leaves through its pump.
void expect_every_kind_closes(int scheme, double twc) {
    const bool cv = scheme > 0, well = scheme == 3;
    SCOPED_TRACE(std::string(cv ? "control volumes" : "Galerkin") + (scheme == 2 ? ", lens" : "") +
                 (well ? ", well" : "") + ", time weighting " + std::to_string(twc));
    TempDir dir;
    Box b;
    b.twc = twc, b.zone = true, b.every_kind = true, b.control_volumes = cv, b.lens = scheme == 2;
    b.well = well;
    write_box(b);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const double tol = cv ? 1e-8 : 1e-9;
    EXPECT_LT(worst_error(), tol);
    const Series raw = read_series("ao.mass_balance_raw.tracer.dat");
    ASSERT_EQ(raw.rows.size(), static_cast<std::size_t>(kSteps));
    // Every kind shows in the table, each a column of rates before NET1.
    std::size_t net1_column = 0;
    while (net1_column < raw.names.size() && raw.names[net1_column].rfind("NET1", 0) != 0) ++net1_column;
    ASSERT_LT(net1_column, raw.names.size());
    std::vector<std::string> kinds = {"Fixed head+",
                                      "Third type+",
                                      "Fixed conc+",
                                      "Mass injection nodes",
                                      "Uniform mass removal (dissolved)",
                                      "Uniform mass removal (adsorbed)"};
    if (well) kinds.push_back("Flux Nodal-");
    for (const std::string& kind : kinds) {
        bool found = false;
        for (std::size_t j = 1; j < net1_column; ++j) found = found || raw.names[j] == kind;
        EXPECT_TRUE(found) << kind;
    }
    const std::vector<double> stored = raw.column("Porous media"), sorbed = raw.column("PM sorbed"),
                              decayed = raw.column("PM decayed"), sorbed_decayed = raw.column("PM srb/dk"),
                              initial = raw.column("Init Mass");
    const std::vector<double> in_well = well ? raw.column("Well") : std::vector<double>(raw.rows.size(), 0.0);
    ASSERT_EQ(in_well.size(), raw.rows.size());
    if (well) {
        // The pump takes tracer out at every step.
        const std::vector<double> pumped = raw.column("Flux Nodal-");
        ASSERT_EQ(pumped.size(), raw.rows.size());
        for (double m : pumped) EXPECT_LT(m, 0.0);
    }
    for (std::size_t k = 0; k < raw.rows.size(); ++k) {
        double net1 = 0.0;
        for (std::size_t j = 1; j < net1_column; ++j) net1 += raw.rows[k][j];
        const double now = stored[k] + sorbed[k] + in_well[k];
        const double net2 = (now + decayed[k] + sorbed_decayed[k] - initial[k]) / kDt;
        EXPECT_LT(std::fabs(net1 - net2) * kDt / now, tol) << "step " << k + 1;
    }
}

TEST(TransportBalance, EveryBoundaryKindCloses) {
    for (int scheme = 0; scheme < 3; ++scheme)
        for (double twc : {1.0, 0.5}) expect_every_kind_closes(scheme, twc);
}

TEST(TransportBalance, EveryBoundaryKindClosesWithAPumpedWell) {
    for (double twc : {1.0, 0.5}) expect_every_kind_closes(3, twc);
}

// Reversed velocities: the water leaving through the top's held heads is where the species
// enters, free of it, as the assembly takes it; the balance books nothing entering there.
TEST(TransportBalance, ReversedVelocitiesEnterFreeAtHeldHeads) {
    for (double twc : {1.0, 0.5}) {
        SCOPED_TRACE("time weighting " + std::to_string(twc));
        TempDir dir;
        Box b;
        b.twc = twc, b.backward = true;
        write_box(b);
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_LT(worst_error(), 1e-9);
        const Series raw = read_series("ao.mass_balance_raw.tracer.dat");
        ASSERT_EQ(raw.rows.size(), static_cast<std::size_t>(kSteps));
        for (const auto& row : raw.rows) {
            ASSERT_GE(row.size(), 3u);
            EXPECT_EQ(row[1], 0.0);
            EXPECT_LT(row[2], 0.0);
        }
    }
}

// The zone's rim nodes in a second held-head record: both records carry the nodes' reaction,
// which is one body of water; its zone share and the rest are taken once.
TEST(TransportBalance, RimNodesInTwoHeldHeadRecords) {
    for (double twc : {1.0, 0.5}) {
        SCOPED_TRACE("time weighting " + std::to_string(twc));
        TempDir dir;
        Box b;
        b.twc = twc, b.zone = true, b.second_inlet = true;
        write_box(b);
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_LT(worst_error(), 1e-9);
    }
}

}  // namespace
}  // namespace tnw
