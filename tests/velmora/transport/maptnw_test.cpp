// First-type values from another run: the weighted mapping, the data file read at every call and
// the errors of both files.
#include "velmora/transport/maptnw.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"
#include "transport_bc_fixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace vr_data;

class MapTnw : public ::testing::Test {
  protected:
    void SetUp() override {
        nunk = nn = 6;
        testing::transport_state(1);
        // Zone 1 from the other run (three entries), zone 2 not.
        testing::first_type_zones({{1, 2, 3}, {4}}, {{{0.0, 1.0, 1.0}}, {{0.0, 1.0, 1.0}}});
        nbc1_tnw(1) = 1;
        nbc1_mapping_file.allocate(2);
        nbc1_cdata_file.allocate(2);
        nbc1_mapping_file(1) = "map.txt";
        nbc1_cdata_file(1) = "conc.txt";
        nbc1_mapping_file(2) = "absent";
        bc_data::tbc_maptnw.deallocate();
        conctnw.allocate(3);
    }
    void TearDown() override { bc_data::tbc_maptnw.deallocate(); }
    testing::TempDir dir;
};

// Target 1 from sources 1 and 3, target 2 none, target 3 shares source 3; the weights are used as
// they stand and a second number on a data line is ignored.
TEST_F(MapTnw, MappedValuesOfTheLatestDataFile) {
    dir.write("map.txt", "3, 2\n4\n2 1 3 0.5 2.0\n0\n1 3 0.25\n");
    dir.write("conc.txt", "10.0 99\n20.0\n30.0\n40.0\n");
    allocate_and_read_maptnw();
    get_conc_tnw(1);
    EXPECT_DOUBLE_EQ(conctnw(1), 0.5 * 10.0 + 2.0 * 30.0);
    EXPECT_EQ(conctnw(2), 0.0);
    EXPECT_DOUBLE_EQ(conctnw(3), 0.25 * 30.0);
    // The partner writes a new file: the next call sees it.
    dir.write("conc.txt", "1.0\n2.0\n4.0\n8.0\n");
    get_conc_tnw(1);
    EXPECT_DOUBLE_EQ(conctnw(1), 0.5 + 8.0);
    // A second set-up call keeps the mapping.
    dir.write("map.txt", "garbage\n");
    allocate_and_read_maptnw();
    EXPECT_EQ(bc_data::tbc_maptnw(1).count(1), 2);
    EXPECT_EQ(bc_data::tbc_maptnw(2).nnode, 0);
}

TEST_F(MapTnw, FileErrors) {
    struct Case {
        const char* name;
        std::string map;
        const char* message;
    };
    const std::string longline = "1 1 " + std::string(1500, ' ') + "1.0\n";
    const Case cases[] = {
        {"missing", "", "Error opening file: map.txt"},
        {"count above width", "3 1 4\n2 1 2 1.0 1.0\n0\n0\n", "target 1: 2 sources, outside 0..1"},
        {"source outside", "3 2 4\n1 5 1.0\n0\n0\n", "target 1: source 5 outside 1..4"},
        {"targets", "2 2 4\n0\n0\n", "2 targets, but first-type zone 1 has 3 node entries"},
        {"long line", "3 1 1\n0\n" + longline + "0\n", "target 2: the line is longer than 1500 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bc_data::tbc_maptnw.deallocate();
        std::remove("map.txt");
        if (!c.map.empty()) dir.write("map.txt", c.map);
        EXPECT_EXIT(allocate_and_read_maptnw(), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(MapTnw, MissingDataFile) {
    dir.write("map.txt", "3 1 1\n0\n0\n0\n");
    allocate_and_read_maptnw();
    EXPECT_EXIT(get_conc_tnw(1), ::testing::ExitedWithCode(1), "Error opening file: conc.txt");
}

}  // namespace
}  // namespace tnw
