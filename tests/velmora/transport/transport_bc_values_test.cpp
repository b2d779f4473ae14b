// Boundary values of the transport zones at the current time and the set-up checks of their input.
#include "velmora/transport/transport_bc_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "transport_bc_fixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace vr_data;
using testing::first_type_zones;

// Runs the set-up of transport boundary values on six nodes and two species at time 5. The tests
// fill zone tables, call set_concentrations_transport_bc for one species at a time, then read back
// node marks, concentrations, zone activity and the zones' current values. All of this is shared
// namespace state, so zone counts start at zero here, and a test must set its tables and sim_time
// before the call. The derived fixtures add second-type panels and a small valid input that the
// set-up checks then reject one fault at a time.
class BcValues : public ::testing::Test {
  protected:
    void SetUp() override {
        nunk = nn = 6;
        testing::transport_state(2);
        nbc1tot = nbc2tot = nbc3tot = nbc3frac = 0;
        nbc1_zones = nbc2_zones = nbc3_zones = 0;
        sim_time = 5.0;
    }
};

// Panel ends belong to the panel; -100 is a value, below it nothing is imposed.
TEST_F(BcValues, FirstTypePanelsAndTheNotSetMarker) {
    struct Case {
        double t;
        double value;
        bool active;
        double expect;
    };
    const Case cases[] = {
        {2.0, 7.0, true, 7.0},   // start of the panel
        {4.0, 7.0, true, 7.0},   // end of the panel
        {4.5, 7.0, false, 0.0},  // between panels
        {3.0, -100.0, true, -100.0}, {3.0, -100.5, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // The 0 between nodes 2 and 3 is an entry without a node: it has to be skipped without
        // ending the list, so node 3 is still held.
        first_type_zones({{2, 0, 3}}, {{{2.0, 4.0, c.value}, {5.0, 6.0, 9.0}}});
        cnew.fill(0.0);
        // Every node starts with a first-type mark, so an inactive zone passes only if the call
        // clears marks left from before.
        nodtyp_t.fill(1);
        sim_time = c.t;
        set_concentrations_transport_bc(2);
        EXPECT_EQ(zone_bc1_active(1) != 0, c.active);
        // Concentrations are stored species after species: with nunk = 6, nodes 2 and 3 of species
        // 2 are entries 8 and 9.
        for (int n : {2, 3}) {
            EXPECT_EQ(nodtyp_t(n), c.active ? 1 : 0);
            EXPECT_EQ(cnew(nunk + n), c.expect);
        }
        EXPECT_EQ(cnew(2), 0.0) << "species 1 untouched";
    }
}

// At time 5 both panels are active and the first gives the value, 1. Fracture edges go the other
// way: there the last active panel wins.
TEST_F(BcValues, OverlappingPanelsTakeTheLowerNumber) {
    first_type_zones({{1}}, {{{0.0, 10.0, 1.0}, {4.0, 6.0, 2.0}}});
    set_concentrations_transport_bc(1);
    EXPECT_EQ(cnew(1), 1.0);
}

TEST_F(BcValues, InitialValueZonesAreMarkedButNotWritten) {
    first_type_zones({{1}, {2}}, {{{0.0, 10.0, 1.0}}, {{0.0, 10.0, 2.0}}});
    nbc1_init(1) = 1;
    first_timestep = true;
    restart_sim = 0;
    // Old and new values differ from each other and from the panel's 1.0, so a write to either one
    // would show.
    cold(1) = 0.5;
    cnew(1) = 0.25;
    set_concentrations_transport_bc(1);
    EXPECT_EQ(nodtyp_t(1), 1);
    EXPECT_EQ(cnew(1), 0.25);
    EXPECT_EQ(cold(1), 0.5);
    EXPECT_EQ(cnew(2), 2.0);
    EXPECT_EQ(cold(2), 2.0) << "first step: old value from the panel at tinit";
}

// Each node is held at its own perturbed value; two zones share the k-th random number.
TEST_F(BcValues, RandomValuesPerNode) {
    // Neither panel covers time 5, so the zones can only be active because of the random values.
    first_type_zones({{1, 2}, {3, 4}}, {{{20.0, 30.0, 1.0}}, {{20.0, 30.0, 1.0}}});
    rand_conc_used = true;
    c_sat = 10.0;
    c_ref = 6.0;
    c_rand_percent = 0.5;
    my_random_number(1) = 0.25;
    my_random_number(2) = 1.0;
    // If numbering ran on across zones, node 3 would take this 0.0 and be held at 9 instead of
    // 9.5.
    my_random_number(3) = 0.0;
    set_concentrations_transport_bc(1);
    // The spread is half of c_sat - c_ref = 4, centred on c_sat: 0.25 gives 10 - 0.5 = 9.5, and
    // 1.0 gives 10 + 1 = 11.
    const double v1 = 10.0 + (0.25 - 0.5) * 4.0 * 0.5, v2 = 10.0 + 0.5 * 4.0 * 0.5;
    EXPECT_TRUE(zone_bc1_active(1) && zone_bc1_active(2)) << "active without a panel";
    EXPECT_DOUBLE_EQ(cnew(1), v1);
    EXPECT_DOUBLE_EQ(cnew(2), v2);
    EXPECT_DOUBLE_EQ(cnew(3), v1);
    EXPECT_DOUBLE_EQ(cnew(4), v2);
    // The zone has a single current value, which ends as that of its last node, 11. Node 1's 9.5
    // has to come from bc1_entry_value.
    EXPECT_DOUBLE_EQ(current_bc1_conc(1, 1), v2);
    EXPECT_DOUBLE_EQ(bc1_entry_value(1, 1, 1), v1);
    EXPECT_DOUBLE_EQ(bc1_entry_value(2, 2, 1), v2);
}

TEST_F(BcValues, RelaxedSaltHasNoFirstTypeNodeWhileTemperatureKeepsThem) {
    first_type_zones({{1, 2}}, {{{0.0, 10.0, 3.0}}});
    relax_salt_bc1 = true;
    itemperature = 2;
    // A second-type mark on a node outside the zone: the relaxed species must clear this one too.
    nodtyp_t(5) = 2;
    set_concentrations_transport_bc(1);
    for (int i = 1; i <= nunk; ++i) EXPECT_EQ(nodtyp_t(i), 0);
    EXPECT_EQ(cnew(1), 0.0);
    set_concentrations_transport_bc(2);
    EXPECT_EQ(nodtyp_t(1), 1);
    EXPECT_EQ(cnew(nunk + 1), 3.0);
}

class BcValuesSecondType : public BcValues {
  protected:
    // Both panels are always filled in, whatever npanel says; only the count in nbc2_mflux tells
    // the code how many to use. Table indices are zone, panel, species.
    void zones(int npanel) {
        nbc2_zones = 1;
        nbc2tot = 1;
        nbc2_mflux.allocate(1);
        nbc2_mflux(1) = npanel;
        for (auto* a : {&ton_bc2, &toff_bc2, &mflux_bc2, &mflux_temp}) a->allocate(1, 2, 2);
        for (int s = 1; s <= 2; ++s) {
            ton_bc2(1, 1, s) = 2.0;
            toff_bc2(1, 1, s) = 3.0;
            mflux_bc2(1, 1, s) = 10.0;
            mflux_temp(1, 1, s) = 4.0;
            ton_bc2(1, 2, s) = 6.0;
            toff_bc2(1, 2, s) = 7.0;
            mflux_bc2(1, 2, s) = 30.0;
            mflux_temp(1, 2, s) = 4.0;
        }
        current_bc2_rate.allocate(1, 2);
        current_bc2_rate.fill(0.0);
        zone_bc2_active.allocate(1);
        is_temperature(2) = 1;
    }
};

TEST_F(BcValuesSecondType, InterpolatedRatesAndTheirLog) {
    testing::TempDir dir;
    zones(2);
    interp_mass_flux = true;
    imfinterp = 91;
    ASSERT_EQ(rt::open(imfinterp, (dir.path() / "mf").string(), {rt::OpenStatus::replace}), 0);
    struct Case {
        double t;
        bool active;
        double rate;
    };
    // Interpolation runs between panel start times, so the gap from 3 to 6 is active: at 5 the
    // rate is 10 + 20 * 3/4 = 25. It ends at the last start, so 6.5 is inactive although that
    // panel lasts until 7.
    for (const Case c : {Case{1.0, false, 0.0}, Case{2.0, true, 10.0}, Case{5.0, true, 25.0},
                         Case{6.0, true, 30.0}, Case{6.5, false, 0.0}}) {
        sim_time = c.t;
        current_bc2_rate.fill(0.0);
        set_concentrations_transport_bc(2);
        EXPECT_EQ(zone_bc2_active(1) != 0, c.active) << c.t;
        EXPECT_DOUBLE_EQ(current_bc2_rate(1, 2), c.rate) << c.t << ": no temperature factor";
    }
    rt::close(imfinterp);
    const std::string text = dir.read("mf");
    // One line for each active time (2, 5 and 6), none for the two inactive ones.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.substr(0, 1), " ");
    interp_mass_flux = false;
}

// With one panel there is nothing to interpolate, so the flag has no effect: the panel's own rate
// holds up to and including its end at 3, and the temperature species gets its factor, 10 * 4 =
// 40.
TEST_F(BcValuesSecondType, OnePanelAndTemperatureFactor) {
    zones(1);
    interp_mass_flux = true;
    sim_time = 3.0;
    set_concentrations_transport_bc(1);
    EXPECT_DOUBLE_EQ(current_bc2_rate(1, 1), 10.0);
    set_concentrations_transport_bc(2);
    EXPECT_DOUBLE_EQ(current_bc2_rate(1, 2), 40.0);
    interp_mass_flux = false;
}

// A first-type zone would be inactive at -200, being below -100; a third-type zone imposes it, and
// only the end of the panel switches it off.
TEST_F(BcValues, ThirdTypeValueHasNoMarker) {
    testing::third_type_zones({{{{1, 1}}, 1, {0.0, 10.0, -200.0}}});
    set_concentrations_transport_bc(1);
    EXPECT_TRUE(zone_bc3_active(1));
    EXPECT_EQ(current_bc3_conc(1, 1), -200.0);
    sim_time = 11.0;
    set_concentrations_transport_bc(1);
    EXPECT_FALSE(zone_bc3_active(1));
}

// Under a decay chain the zones hold the chain's values of the step, which the per-species refresh
// keeps: the nodes are held at them, not at the panel's value.
TEST_F(BcValues, DecayChainValuesOutlastThePerSpeciesRefresh) {
    first_type_zones({{2, 3}}, {{{0.0, 10.0, 1.0}}});
    testing::third_type_zones({{{{1, 1}}, 1, {0.0, 10.0, 1.0}}});
    for (bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain" : "no chain");
        bateman = chain;
        // 0.25 stands in for the chain's value of the step. Without a chain the refresh overwrites
        // it with the panel's 1.0.
        current_bc1_conc(1, 1) = current_bc3_conc(1, 1) = 0.25;
        cnew.fill(0.0);
        set_concentrations_transport_bc(1);
        const double held = chain ? 0.25 : 1.0;
        EXPECT_EQ(current_bc1_conc(1, 1), held);
        EXPECT_EQ(current_bc3_conc(1, 1), held);
        EXPECT_EQ(cnew(2), held);
        EXPECT_EQ(nodtyp_t(3), 1);
        EXPECT_TRUE(zone_bc3_active(1));
    }
    bateman = false;
}

// Input errors found once at set-up, each naming its item.
class BcInputCheck : public BcValues {
  protected:
    void SetUp() override {
        BcValues::SetUp();
        nbc1tot = nbc1_zones = 0;
        nfe = 1;
        inf.allocate(4, 1);
        inf(1, 1) = 1;
        // The fourth node is 0, which makes the element a triangle with edges 1 to 3.
        inf(2, 1) = 2;
        inf(3, 1) = 3;
        inf(4, 1) = 0;
        npa.allocate(2);
        npa.fill(0);
        kparen.allocate(2, 1);
        bc_data::nbc = 0;
    }
    // The count is shared state; left at 1 it would make later tests look at this edge list.
    void TearDown() override { nbc3frac = 0; }
};

// Uses values at the edge of what is accepted: node 6 = nunk, an empty entry, the triangle's last
// edge and a parent within the two species.
TEST_F(BcInputCheck, ValidInputPasses) {
    first_type_zones({{1, 0, 6}}, {{{0.0, 1.0, 1.0}}});
    testing::third_type_zones({{{{1, 1}}, 4}});
    nbc3frac = 1;
    bc3frac_id.allocate(2, 1);
    bc3frac_id(1, 1) = 1;
    bc3frac_id(2, 1) = 3;
    npa(2) = 1;
    kparen(2, 1) = 1;
    check_transport_bc_input();
}

TEST_F(BcInputCheck, NodeAboveNunk) {
    first_type_zones({{1}, {2, 7}}, {{{0.0, 1.0, 1.0}}, {{0.0, 1.0, 1.0}}});
    // The check ends the process, so it runs in a child process and the message is matched from
    // its error output. Node 7 is nunk + 1, and zone 1 is valid, so the message must name zone 2.
    EXPECT_EXIT(check_transport_bc_input(), ::testing::ExitedWithCode(1),
                "First-type transport zone 2: node 7");
}

TEST_F(BcInputCheck, ThirdTypeCase) {
    testing::third_type_zones({{{{1, 1}}, 1}, {{{1, 2}}, 2}});
    EXPECT_EXIT(check_transport_bc_input(), ::testing::ExitedWithCode(1),
                "Third-type transport zone 2: case 2");
}

TEST_F(BcInputCheck, FractureEdgeOutsideItsTriangle) {
    nbc3frac = 1;
    bc3frac_id.allocate(2, 1);
    bc3frac_id(1, 1) = 1;
    // Edge 4 exists only on a quadrilateral element.
    bc3frac_id(2, 1) = 4;
    EXPECT_EXIT(check_transport_bc_input(), ::testing::ExitedWithCode(1),
                "fracture edge 1: edge 4 is outside 1..3 of fracture element 1");
}

TEST_F(BcInputCheck, ChainParentOutsideTheMobileSpecies) {
    npa(2) = 1;
    // Species 3 is beyond the two of this set-up. The "parent 1" in the message is the position in
    // the parent list, not the species.
    kparen(2, 1) = 3;
    EXPECT_EXIT(check_transport_bc_input(), ::testing::ExitedWithCode(1),
                "Decay chain of species 2: parent 1");
}

TEST_F(BcInputCheck, UniformRemovalOption) {
    bc_data::nbc = 1;
    bc_data::bc_equation.allocate(1);
    bc_data::bc_equation(1) = 2;
    bc_data::bc_type.allocate(1);
    bc_data::bc_type(1) = 41;
    bc_data::bc_parameters.allocate(20, 1);
    bc_data::bc_parameters.fill(0.0);
    bc_data::bc_parameters(10, 1) = 4.0;
    EXPECT_EXIT(check_transport_bc_input(), ::testing::ExitedWithCode(1),
                "invalid approximation option.\nCondition 1: option 4");
    // The exit happened in the child process, so the condition count is still 1 here.
    bc_data::nbc = 0;
}

}  // namespace
}  // namespace tnw
