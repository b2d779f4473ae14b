#include "velmora/bc/bc_transport_mass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/transportsystem.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace bd = tnw::bc_data;
using tnw::testing::conc;
using tnw::testing::conc_old;
using tnw::testing::entry_value;

// Entries: no unknown (skipped), unknowns 1..5. Unknown 1 takes water in, 2 is first-type, 3 has a
// third-type condition, 4 is second-type and a link node, 5 lets water out.
bd::bcflowdata record() {
    bd::bcflowdata f;
    f.node = {0, 1, 2, 3, 4, 5};
    f.inflow = {7.0, 2.0, 2.0, 2.0, 2.0, 0.0};
    f.outflow = {-7.0, 0.0, -1.0, -1.0, -1.0, -3.0};
    return f;
}

void model(bool heat) {
    tnw::testing::transport_system(5, 1);
    vd::nodtyp_t(2) = 1;
    vd::nodtyp_t(4) = 2;
    vd::bdlinktype(4) = 1;
    vd::type3(3) = 1;
    vd::is_temperature = {static_cast<std::uint8_t>(heat ? 1 : 0)};
    vd::density = false;
    vd::rho = 1000.0;
    vd::c_l = 4.0;
    for (int u = 1; u <= 5; ++u) {
        conc(1, u) = 10.0 * u;
        conc_old(1, u) = 10.0 * u - 2.0;
    }
    vd::sign_velo = 1;
    vd::cvolume = vd::assemble_advection_only = vd::spec_zero_conc_inflow = false;
}

std::vector<double> diagonal() {
    std::vector<double> d;
    for (int u = 1; u <= 5; ++u) d.push_back(entry_value(u, u));
    return d;
}
std::vector<double> rhs() {
    return {vd::gb(1), vd::gb(2), vd::gb(3), vd::gb(4), vd::gb(5)};
}

TEST(BcTransportTerms, AdvectiveTermsByDiscretisationAndDirection) {
    const struct {
        const char* name;
        bool cv, reversed;
        std::vector<double> diag;
    } cases[] = {
        // Finite elements: inflow on the diagonal; first-type (2) skipped, third-type (3) all of
        // whose inflow came through its zone's faces skipped.
        {"fe", false, false, {2, 0, 0, 2, 0}},
        // Reversed: the outflow takes the inflow's place; a third-type node is skipped.
        {"fe reversed", false, true, {0, 0, 0, 1, 3}},
        // Control volumes: minus the outflow; first-, second-type and link nodes (2, 4) skipped.
        {"cv", true, false, {0, 0, 1, 0, 3}},
        {"cv reversed", true, true, {2, 0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool explicit_adv : {false, true}) {
            model(false);
            bd::bc3_face_inflow.allocate(5);
            bd::bc3_face_inflow.fill(0.0);
            bd::bc3_face_inflow(3) = 2.0;
            vd::cvolume = c.cv;
            vd::sign_velo = c.reversed ? -1 : 1;
            vd::assemble_advection_only = explicit_adv;
            bd::set_flowbc_contribution_to_transport(1, record());
            std::vector<double> want_diag = c.diag, want_gb(5, 0.0);
            if (explicit_adv) {
                // The same rates times the current concentration, moved to the right-hand side.
                for (int u = 1; u <= 5; ++u) want_gb[u - 1] = -c.diag[u - 1] * conc(1, u);
                want_diag.assign(5, 0.0);
            }
            EXPECT_EQ(diagonal(), want_diag);
            EXPECT_EQ(rhs(), want_gb);
            bd::bc3_face_inflow.deallocate();
        }
    }
}

TEST(BcTransportTerms, InflowIsCancelledAtTheSolvesTimeWeighting) {
    // Finite elements, Crank-Nicolson: half the rate on the diagonal, the old level's half on the
    // right-hand side (and in the explicit part kept for the limiter rounds).
    model(false);
    vd::twc = 0.5;
    if (!vd::gb2.allocated()) vd::gb2.allocate(5);
    vd::gb2.fill(0.0);
    bd::set_flowbc_contribution_to_transport(1, record());
    // Node 1: inflow 2, old 8. Node 3 is third-type with no zone inflow recorded: its whole
    // inflow came through faces outside any zone. Node 4: inflow 2, old 38.
    EXPECT_EQ(diagonal(), (std::vector<double>{1, 0, 1, 1, 0}));
    EXPECT_EQ(rhs(), (std::vector<double>{-8, 0, -28, -38, 0}));
    EXPECT_EQ(vd::gb2(1), -8.0);

    // A rim node of a third-type zone: a quarter of its inflow came through the zone's faces, the
    // rest is cancelled; its zone share is left to the third-type term.
    model(false);
    bd::bc3_face_inflow.allocate(5);
    bd::bc3_face_inflow.fill(0.0);
    bd::bc3_face_inflow(3) = 0.5;
    bd::set_flowbc_contribution_to_transport(1, record());
    EXPECT_EQ(entry_value(3, 3), 1.5);
    // More entering through the zone than the condition carries: nothing is cancelled.
    model(false);
    bd::bc3_face_inflow(3) = 3.0;
    bd::set_flowbc_contribution_to_transport(1, record());
    EXPECT_EQ(entry_value(3, 3), 0.0);
    bd::bc3_face_inflow.deallocate();
}

// Finite elements: at a node on an active zone face the condition's inflow beyond the faces'
// share is the zone's water too. It is cancelled on the diagonal as elsewhere and enters at the
// zone's concentration, into the right-hand side and the third-type total, at either time
// weighting; a limiter round books it alike and adds only the cancellation's residual.
TEST(BcTransportTerms, RestOfTheInflowAtAZoneNodeEntersAtTheZonesConcentration) {
    for (const double twc : {1.0, 0.5})
        for (const bool round : {false, true}) {
            SCOPED_TRACE("twc " + std::to_string(twc) + (round ? ", limiter round" : ""));
            model(false);
            vd::twc = twc;
            vd::assemble_advection_only = round;
            if (!vd::gb2.allocated()) vd::gb2.allocate(5);
            vd::gb2.fill(0.0);
            if (!vd::cflbc3.allocated()) vd::cflbc3.allocate(1);
            vd::cflbc3(1) = 0.0;
            for (auto* a : {&bd::bc3_face_inflow, &bd::bc3_face_area, &bd::bc3_face_conc}) {
                a->allocate(5);
                a->fill(0.0);
            }
            // Unknown 3 takes in 2, 0.5 of it through its zone's faces (at 4).
            bd::bc3_face_inflow(3) = 0.5, bd::bc3_face_area(3) = 0.25, bd::bc3_face_conc(3) = 4.0;
            bd::set_flowbc_contribution_to_transport(1, record());
            const double rest = 1.5;
            if (round) {
                EXPECT_EQ(entry_value(3, 3), 0.0);
                EXPECT_DOUBLE_EQ(vd::gb(3), -twc * rest * conc(1, 3));
            } else {
                EXPECT_DOUBLE_EQ(entry_value(3, 3), twc * rest);
                EXPECT_DOUBLE_EQ(vd::gb(3), rest * 4.0 - (1.0 - twc) * rest * conc_old(1, 3));
                EXPECT_DOUBLE_EQ(vd::gb2(3), vd::gb(3));
            }
            EXPECT_DOUBLE_EQ(vd::cflbc3(1), rest * 4.0);
            EXPECT_DOUBLE_EQ(vd::transbcflux(3, 1), rest * 4.0);
            for (auto* a : {&bd::bc3_face_inflow, &bd::bc3_face_area, &bd::bc3_face_conc}) a->deallocate();
            vd::assemble_advection_only = false;
            vd::twc = 1.0;
        }
}

TEST(BcTransportTerms, HeatRatesCarryTheFluidHeatCapacity) {
    model(true);
    bd::set_flowbc_contribution_to_transport(1, record());
    EXPECT_DOUBLE_EQ(entry_value(1, 1), 2.0 * 1000.0 * 4.0);
}

TEST(BcTransportTerms, ZeroConcentrationInflowBecomesFirstType) {
    for (bool explicit_adv : {false, true}) {
        model(false);
        vd::spec_zero_conc_inflow = true;
        vd::assemble_advection_only = explicit_adv;
        vd::gb(1) = vd::gb(5) = 9.0;
        bd::set_specheadbc_contribution_to_transport(1, record());
        // Only unknown 1 is free of other types and takes water in.
        EXPECT_EQ(entry_value(1, 1), explicit_adv ? 0.0 : 1e20);
        EXPECT_EQ(vd::gb(1), 0.0);
        EXPECT_EQ(vd::nodtyp_t(1), 1);
        EXPECT_EQ(vd::nodtyp_t(5), 0);
        EXPECT_EQ(vd::gb(5), 9.0);
        EXPECT_EQ(vd::nodtyp_t(3), 0);  // third-type keeps its condition
    }
    // Reversed, the outflow node is the one that receives water.
    model(false);
    vd::spec_zero_conc_inflow = true;
    vd::sign_velo = -1;
    bd::set_specheadbc_contribution_to_transport(1, record());
    EXPECT_EQ(vd::nodtyp_t(5), 1);
    EXPECT_EQ(entry_value(5, 5), 1e20);
    EXPECT_EQ(vd::nodtyp_t(1), 0);
}

TEST(BcTransportMass, SpecifiedHeadMassSplitsInAndOut) {
    // Finite elements: first-type flow nodes 1, 3 (third-type) and 5.
    model(false);
    vd::ic(1) = vd::ic(3) = vd::ic(5) = 1;
    vd::twc = 0.5;
    double in = 1.0, out = -1.0;
    bd::bcspecifiedheadmass(1, record(), in, out);
    // The assembly cancelled the inflow of nodes 1 and 3: that water entered free of solute. Their
    // outflow leaves at the mean of the old and new levels: node 3 -1 at (28 + 30) / 2, node 5 -3 at
    // (48 + 50) / 2.
    EXPECT_DOUBLE_EQ(in, 1.0);
    EXPECT_DOUBLE_EQ(out, -1.0 - 29.0 - 3.0 * 49.0);
    EXPECT_DOUBLE_EQ(vd::transbcflux(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(vd::transbcflux(3, 1), -29.0);
    EXPECT_DOUBLE_EQ(vd::transbcflux(2, 1), 0.0);  // not a first-type flow node

    // A first-type transport node books the net water at its concentration; its held-node
    // residual carries the rest.
    model(false);
    vd::ic(2) = 1;
    vd::twc = 1.0;
    in = out = 0.0;
    bd::bcspecifiedheadmass(1, record(), in, out);
    EXPECT_DOUBLE_EQ(in, 1.0 * 20.0);
    EXPECT_DOUBLE_EQ(out, 0.0);

    // Heat under finite elements without the zero-inflow switch has no cancelling term: entering
    // water brings the node's temperature, booked with the fluid heat capacity, fully implicit.
    model(true);
    vd::ic(1) = vd::ic(5) = 1;
    in = out = 0.0;
    bd::bcspecifiedheadmass(1, record(), in, out);
    EXPECT_DOUBLE_EQ(in, 4000.0 * 2.0 * 10.0);
    EXPECT_DOUBLE_EQ(out, -4000.0 * 3.0 * 50.0);
    // With the switch, the entering water is free of heat.
    model(true);
    vd::ic(1) = 1;
    vd::spec_zero_conc_inflow = true;
    in = out = 0.0;
    bd::bcspecifiedheadmass(1, record(), in, out);
    EXPECT_DOUBLE_EQ(in, 0.0);

    // Reversed velocities: the assembly cancels the water leaving at node 5, which the species
    // enters by: it enters free of it. The species leaves where water enters (node 1); the
    // third-type node 3 books its net water, which leaves.
    model(false);
    vd::ic(1) = vd::ic(3) = vd::ic(5) = 1;
    vd::twc = 0.5;
    vd::sign_velo = -1;
    in = out = 0.0;
    bd::bcspecifiedheadmass(1, record(), in, out);
    EXPECT_DOUBLE_EQ(in, 0.0);
    EXPECT_DOUBLE_EQ(out, -2.0 * 9.0 - 29.0);
    EXPECT_DOUBLE_EQ(vd::transbcflux(5, 1), 0.0);

    // Control volumes: leaving water at the new concentration, first-type transport nodes skipped.
    model(false);
    vd::cvolume = true;
    in = out = 0.0;
    bd::bcspecifiedheadmass(1, record(), in, out);
    EXPECT_DOUBLE_EQ(in, 0.0);
    EXPECT_DOUBLE_EQ(out, -3.0 * 50.0);
}

// A node listed by several records: a third-type node's zone share is taken once over all of
// them; a held node's reaction, which every held-head record listing it carries whole, is taken by
// the first record of the pass, in the assembly and the balance alike.
TEST(BcTransportTerms, NodeInSeveralRecordsIsTakenOnce) {
    model(false);
    bd::bc3_face_inflow.allocate(5);
    bd::bc3_face_inflow.fill(0.0);
    bd::bc3_face_inflow(3) = 3.0;
    bd::bcflowdata rim;
    rim.node = {3};
    rim.inflow = {2.0};
    rim.outflow = {0.0};
    bd::set_flowbc_contribution_to_transport(1, rim);
    bd::set_flowbc_contribution_to_transport(1, rim);
    // 4 entered, 3 of it through the zone's faces.
    EXPECT_EQ(entry_value(3, 3), 1.0);
    bd::bc3_face_inflow.deallocate();

    model(false);
    {
        const bd::held_head_pass pass(bd::held_head_pass::assembly);
        bd::set_specheadbc_contribution_to_transport(1, record());
        bd::set_specheadbc_contribution_to_transport(1, record());
    }
    EXPECT_EQ(diagonal(), (std::vector<double>{2, 0, 2, 2, 0}));
    // Outside a pass every call counts.
    bd::set_specheadbc_contribution_to_transport(1, record());
    EXPECT_EQ(entry_value(1, 1), 4.0);

    model(false);
    vd::ic(1) = vd::ic(3) = vd::ic(5) = 1;
    double in = 0.0, out = 0.0;
    {
        const bd::held_head_pass pass(bd::held_head_pass::balance);
        bd::bcspecifiedheadmass(1, record(), in, out);
        bd::bcspecifiedheadmass(1, record(), in, out);
    }
    EXPECT_DOUBLE_EQ(in, 0.0);
    EXPECT_DOUBLE_EQ(out, -30.0 - 3.0 * 50.0);
    EXPECT_DOUBLE_EQ(vd::transbcflux(5, 1), -150.0);
}

TEST(BcTransportMass, OutflowProceduresSkipTheirNodes) {
    using Proc = void (*)(int, const bd::bcflowdata&, double&);
    // Every node lets water out: unknowns 2 (first-type), 3, 4 (link), 5.
    const struct {
        const char* name;
        Proc proc;
        bool cv, heat;
        std::vector<int> counted;
    } cases[] = {
        {"outflow", bd::bcoutflowmass, false, false, {2, 3, 4, 5}},
        {"bdlink", bd::bcbdlinkoutflowmass, false, false, {3, 5}},
        {"free drainage fe", bd::bcfreedrainagemass, false, false, {2, 3, 4, 5}},
        {"free drainage cv", bd::bcfreedrainagemass, true, false, {3, 4, 5}},
        {"et heat", bd::bcpotentialetmass, false, true, {3, 4, 5}},
        {"et solute", bd::bcpotentialetmass, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model(c.heat);
        vd::cvolume = c.cv;
        double mass = 5.0;
        c.proc(1, record(), mass);
        const double f = c.heat ? 4000.0 : 1.0;
        double want = 5.0;
        for (int u = 1; u <= 5; ++u) {
            const double q = record().outflow(u + 1);
            bool counted = false;
            for (int k : c.counted) counted = counted || k == u;
            const double m = counted ? f * q * conc(1, u) : 0.0;
            want += m;
            EXPECT_DOUBLE_EQ(vd::transbcflux(u, 1), m) << u;
        }
        EXPECT_DOUBLE_EQ(mass, want);
    }
}

}  // namespace
