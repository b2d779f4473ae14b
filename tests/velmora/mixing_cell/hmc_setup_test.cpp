// Set-up of the mixing cells from the set-up file over a hand-filled interpreted model: zones,
// initial fractions, the fraction lookup and the input errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "hmc_fixture.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

class HmcSetupTest : public ::testing::Test {
  protected:
    void SetUp() override { build_chain(4); }
    tnw::testing::TempDir dir;
    hydraulicmixingcell h;
};

TEST_F(HmcSetupTest, ZonesInitialFractionsAndLookup) {
    auto s = chain_setup(4);
    s.fractions = {{"Z1_initial", 1, false},
                   {"Z1_rain", 1, false},
                   {"Z2_initial", 2, false},
                   {"Z1_rain", 1, false},
                   {"z3_initial", 3, false}};
    // Cell 3 listed by zones 1 and 2 ends in zone 2; cell 4 after the first 0 of zone 1's list
    // is not in it but in zone 3, whose fraction differs in case only.
    s.zones[0].cells = {1, 2, 3, 0, 4};
    s.zones.push_back({"Z2", {3}, false, false});
    s.zones.push_back({"Z3", {4}, false, false});
    write_setup(s);
    setup(h);
    EXPECT_EQ(h.nfrac, 5);
    EXPECT_EQ(h.nzones, 3);
    EXPECT_EQ(h.zone_name[1], "Z2");
    EXPECT_EQ(h.frac_name[0], "Z1_initial");
    for (int u : {1, 2, 3, 4}) EXPECT_EQ(h.node_zone(u), h.node_zone_orig(u));
    EXPECT_EQ(h.node_zone(1), 1);
    EXPECT_EQ(h.node_zone(3), 2);
    EXPECT_EQ(h.node_zone(4), 3);
    const double want[4][5] = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}};
    for (int u = 1; u <= 4; ++u)
        for (int f = 1; f <= 5; ++f) EXPECT_EQ(h.frac(u, f), want[u - 1][f - 1]) << u << " " << f;
    // The first of two equal names is found; a zone without a fraction of a condition has 0.
    ASSERT_EQ(h.frac_lookup.size(), 3 * 2);
    EXPECT_EQ(h.frac_lookup(1), 2);
    EXPECT_EQ(h.frac_lookup(2), 0);
    EXPECT_EQ(h.frac_lookup(3), 0);
    EXPECT_EQ(h.node_domain_link(2), 1);
    EXPECT_EQ(h.substep_method, 2);
    EXPECT_EQ(h.class_limit, 1000);
    EXPECT_TRUE(std::filesystem::is_directory("hmc"));
}

TEST_F(HmcSetupTest, InitialFractionsFromTheFileAndOutputZones) {
    auto s = chain_setup(4);
    s.initial_fractions = true;
    s.initial = {{0.25, 0.5, 1, 0}, {0.75, 0.5, 0, 1}};
    s.use_output_zones = true;
    s.output_zones = {{"outlet", {4, 0, 1}}};
    s.use_time_points = true;
    s.time_points = {10, 20};
    s.use_downward_flux = true;
    s.downward_entries = {3, 4};
    write_setup(s);
    setup(h);
    EXPECT_EQ(h.frac(1, 1), 0.25);
    EXPECT_EQ(h.frac(4, 2), 1.0);
    EXPECT_EQ(h.time_points.size(), 2);
    EXPECT_EQ(h.time_points(2), 20.0);
    EXPECT_FALSE(h.frac_lookup.allocated());
    EXPECT_EQ(h.outzone_nodes(1, 1), 1 << 3);
    EXPECT_TRUE(h.use_downward_flux);
    EXPECT_TRUE(std::filesystem::exists("abco.hmc_fractions.outlet.pm.dat"));
}

// Names built from time windows and runoff mechanisms; only overland cells take a mechanism.
TEST(HmcLookup, TimeWindowAndRunoffNames) {
    build_chain(4);
    hydraulicmixingcell h;
    h.nnodes = 4;
    h.nfrac = 4;
    h.frac_name = {"Z1_rain_t0001", "Z1_rain_t0002", "Z1_rain_t0002_se", "Z1_rain"};
    h.zone_name = {"Z1"};
    h.zone_runoff_split = {false};
    h.node_zone = {1, 1, 1, 0};
    h.use_time_points = true;
    h.time_points = {10.0, 20.0};
    struct Case {
        double time;
        bool split;
        int want;
    } cases[] = {{5, false, 1},  {10, false, 1}, {15, false, 2},
                 {20, false, 2}, {25, false, 2}, {15, true, 2}};
    for (const auto& c : cases) {
        ifmm::model.time = c.time;
        h.zone_runoff_split(1) = c.split;
        EXPECT_EQ(get_frac_number(h, 2, 1, "rain                                    "), c.want) << c.time;
    }
    // An overland cell of a split zone that is vertically saturated takes "_se".
    int olf_s = vr_data::olf_s;
    vr_data::olf_s = 3;
    h.vertically_saturated = {true, false};
    ifmm::model.time = 15;
    EXPECT_EQ(get_frac_number(h, 3, 1, "rain"), 3);
    EXPECT_EQ(get_frac_number(h, 2, 1, "rain"), 2);
    vr_data::olf_s = olf_s;
    // A cell outside every zone has no fraction.
    EXPECT_EQ(get_frac_number(h, 4, 1, "rain"), 0);
    h.use_time_points = false;
    h.zone_runoff_split(1) = false;
    h.frac_lookup = {4, 0};
    EXPECT_EQ(get_frac_number(h, 1, 1, "rain"), 4);
    EXPECT_EQ(get_frac_number(h, 1, 2, "out"), 0);
}

TEST(HmcLookup, FixedFractionsAndReset) {
    hydraulicmixingcell h;
    h.nnodes = 3;
    h.nfrac = 3;
    h.frac.allocate(3, 3);
    h.frac.fill(0.4);
    h.frac_zone = {2, 2, 2};
    h.zone_fixed = {false, true};
    h.node_zone = {2, 1, 2};
    h.frac_zone(1) = 0;
    set_fixed_fraction(h);
    // The later fraction of the fixed zone wins; other cells are untouched.
    for (int u : {1, 3}) {
        EXPECT_EQ(h.frac(u, 1), 0.0);
        EXPECT_EQ(h.frac(u, 2), 0.0);
        EXPECT_EQ(h.frac(u, 3), 1.0);
    }
    EXPECT_EQ(h.frac(2, 1), 0.4);
    fraction_reset(h, 2);
    EXPECT_EQ(h.frac(2, 1), 1.0);
    EXPECT_EQ(h.frac(2, 2), 0.0);
    EXPECT_EQ(h.frac(2, 3), 0.0);
}

using HmcSetupDeath = HmcSetupTest;

// Each bad set-up file stops the run as an input error naming the file and the item, before
// any output file of the analysis is touched.
TEST_F(HmcSetupDeath, BadSetupFilesAreInputErrors) {
    using tnw::testing::HmcSetup;
    struct Case {
        const char* what;
        std::function<void(HmcSetup&)> change;
        std::size_t keep;  // records written, 0 = all
        bool cut;
        const char* message;
    };
    const Case cases[] = {
        // A file cut after its counts is refused by the count check before the records are read.
        {"missing record", [](HmcSetup&) {}, 6, false,
         "abco.hmc: number of fractions = 2 needs 576 bytes but 12 remain"},
        {"short record", [](HmcSetup&) {}, 8, true,
         "abco.hmc: number of fractions = 2 needs 576 bytes but 287 remain"},
        {"cell beyond nnodes",
         [](HmcSetup& s) {
             s.zones[0].cells = {1, 5};
         },
         0, false, "abco.hmc: cell 5 of zone 1 outside 1..4"},
        {"output node beyond nn",
         [](HmcSetup& s) {
             s.use_output_zones = true;
             s.output_zones = {{"o", {1, 9}}};
         },
         0, false, "abco.hmc: node 9 of output zone 1 outside 1..4"},
        // One column a condition of the model, refused as soon as it is read.
        {"too few condition columns", [](HmcSetup& s) { s.nbcs = 1; }, 0, false,
         "Input error reading file abco.hmc: number of boundary-condition columns = 1 is outside 2..2"},
        {"condition columns beyond the model's", [](HmcSetup& s) { s.nbcs = 1073741824; }, 0, false,
         "abco.hmc: number of boundary-condition columns = 1073741824 is outside 2..2, one column a "
         "boundary"},

        {"relabel beyond the list", [](HmcSetup& s) { s.fractions[0].relabel = true; }, 0, false,
         "abco.hmc: relabel target of fraction 1 beyond the 2 fractions"},
        {"method 4", [](HmcSetup& s) { s.substep_method = 4; }, 0, false,
         "abco.hmc: sub-step method 4 is not 1, 2 or 3"},
        {"negative cutoff", [](HmcSetup& s) { s.error_cutoff = -1; }, 0, false,
         "abco.hmc: error cutoff must not be negative or NaN"},
        {"NaN volume", [](HmcSetup& s) { s.min_volume = std::nan(""); }, 0, false,
         "abco.hmc: minimum volume must not be negative or NaN"},
        {"negative limit", [](HmcSetup& s) { s.class_limit = -2; }, 0, false,
         "abco.hmc: class limit must not be negative or NaN"},
        {"slash in a fraction name", [](HmcSetup& s) { s.fractions[1].name = "../x"; }, 0, false,
         "abco.hmc: Fraction name \"../x\" holds"},
        {"dots in a zone name", [](HmcSetup& s) { s.zones[0].name = "a..b"; }, 0, false,
         "abco.hmc: Zone name \"a..b\" holds"},
        {"control character", [](HmcSetup& s) { s.fractions[0].name = std::string("a\tb"); }, 0, false,
         "abco.hmc: Fraction name"},
        {"NUL", [](HmcSetup& s) { s.zones[0].name = std::string("a\0b", 3); }, 0, false,
         "abco.hmc: Zone name"},
    };
    std::ofstream("abco.hmc_info.dat") << "earlier output\n";
    for (const auto& c : cases) {
        auto s = chain_setup(4);
        c.change(s);
        tnw::testing::write_hmc_setup("abco.hmc", tnw::testing::hmc_setup_records(s),
                                      c.keep ? c.keep : SIZE_MAX, c.cut);
        EXPECT_EXIT(setup(h), ::testing::ExitedWithCode(1), literal(c.message)) << c.what;
        std::ifstream in("abco.hmc_info.dat");
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "earlier output") << c.what;
    }
}

// The count of time points sizes their array: it is held to the records the file still holds.
TEST_F(HmcSetupDeath, TimePointCountBeyondTheFile) {
    auto s = chain_setup(4);
    s.use_time_points = true;
    s.time_points = {0.0, 1.0};
    std::vector<std::string> records = tnw::testing::hmc_setup_records(s);
    // The count follows the 7 leading records, 3 a fraction, the zone count, 6 a zone and the
    // output-zone and initial-fraction flags.
    const std::size_t at = 7 + 3 * 2 + 1 + 6 + 2;
    ASSERT_EQ(records[at], std::string("\x02\0\0\0", 4));
    records[at] = std::string("\0\xca\x9a\x3b", 4);  // 1000000000
    tnw::testing::write_hmc_setup("abco.hmc", records);
    EXPECT_EXIT(setup(h), ::testing::ExitedWithCode(1),
                literal("Input error reading file abco.hmc: number of time points = 1000000000 needs"));
}

TEST_F(HmcSetupDeath, UnknownReportedByTwoDomainsOrNone) {
    write_setup(chain_setup(4));
    pm().setunknown(4, 3);  // cell 4 no longer reported, cell 3 twice
    EXPECT_EXIT(setup(h), ::testing::ExitedWithCode(1), literal("abco.hmc: unknown 3 is reported by"));
}

}  // namespace
}  // namespace tnw::hmc_mod
