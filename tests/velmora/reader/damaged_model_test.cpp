// Damaged model files end the run with an input error that names the file, the item and its value,
// before a damaged count sizes anything: counts against the data that follow, the mesh files
// against each other, node numbers and widths against their ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/read_velmora_files.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;

void set_int(std::string& record, std::size_t item, std::int32_t v) {
    ASSERT_GE(record.size(), 4 * (item + 1));
    std::memcpy(record.data() + 4 * item, &v, 4);
}

struct Damage {
    const char* what;
    std::function<void()> build;
    const char* file;
    std::size_t record;  // 0-based record of the file
    std::size_t item;    // 0-based 4-byte item of the record
    std::int32_t value;
    const char* message;
};

class DamagedModel : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedModel, StopsWithAnInputErrorNamingFileItemAndValue) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const Damage& d = GetParam();
    testing::TempDir dir;
    ChildResult w = run_in_child([&d] {
        vd::prefix = "a";
        d.build();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    std::vector<std::string> recs = testing::read_records(d.file);
    ASSERT_LT(d.record, recs.size());
    set_int(recs[d.record], d.item, d.value);
    testing::write_records(d.file, recs);

    ChildResult r = run_in_child([] {
        vd::prefix = "a";
        read_velmora_files();
    });
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status << "\n" << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(d.message), std::string::npos) << r.err;
}

void block() {
    testing::block_model(3, 3, 3);
    testing::write_model();
}

void dual() {
    testing::block_model(3, 3, 3);
    testing::add_dual_continuum();
    testing::write_model();
}

void overland() {
    testing::block_model(3, 3, 3);
    testing::add_overland(1);
    testing::write_model();
}

void well() {
    testing::block_model(3, 3, 3);
    testing::add_well(1);
    testing::write_model();
}

void fracture() {
    testing::block_model(3, 3, 3);
    testing::add_fracture(1);
    testing::write_model();
}

void channel() {
    testing::block_model(3, 3, 3);
    testing::add_channel(1);
    testing::write_model();
}

void tile() {
    testing::block_model(3, 3, 3);
    testing::add_tile(1);
    testing::write_model();
}

void cutoff_wall() {
    testing::block_model(3, 3, 3);
    testing::add_cutoff_wall(false);
    testing::write_model();
}

// A block with a small initial concentration file beside it.
void block_with_concentrations() {
    block();
    std::ofstream("ao.ci", std::ios::binary) << std::string(100, '\0');
}

const Damage damages[] = {
    {"species_count_below_zero", block, "ao.coordinates_pm", 2, 3, -5,
     "Input error reading file ao.coordinates_pm: species count = -5 is below 0"},
    {"species_count_beyond_the_initial_concentrations", block_with_concentrations, "ao.coordinates_pm", 2, 3,
     1000000,
     "Input error reading file ao.coordinates_pm: species count = 1000000 needs 215999784 bytes of initial "
     "concentrations but ao.ci holds 100"},
    {"species_count_with_no_initial_concentrations", block, "ao.coordinates_pm", 2, 3, 2000000000,
     "Input error reading file ao.coordinates_pm: species count = 2000000000 is outside 0..1000, the most "
     "species a model carries, with no initial concentrations in ao.ci"},
    {"overland_element_over_another_3d_element", overland, "ao.elements_olf", 4, 0, 1,
     "Input error reading file ao.elements_olf: 3-D element below overland element 1 = 1 (record 5) does not "
     "hold node"},
    {"element_count_minus_one", block, "ao.elements_pm", 1, 0, -1,
     "Input error reading file ao.elements_pm: Element count = -1 (record 2) is below 1"},
    {"surface_elements_above_element_count", block, "ao.coordinates_pm", 3, 0, 9,
     "Input error reading file ao.coordinates_pm: surface element count = 9 (record 4) is outside 0..8, "
     "the element count of the element file"},
    {"surface_elements_beyond_the_layers", block, "ao.coordinates_pm", 3, 0, 5,
     "surface element count = 5 (record 4) in 2 element layers is more than the 8 elements"},
    {"dual_element_node_out_of_range", dual, "ao.elements_dual", 2, 0, 28,
     "Element node number (record 3) is 28, outside 1..27, in file ao.elements_dual"},
    {"grid_line_count_beyond_the_nodes", block, "ao.coordinates_pm", 2, 0, 28,
     "Input error reading file ao.coordinates_pm: node count nx = 28 (record 3) is outside 0..27"},
    {"nodes_per_element_zero", block, "ao.elements_pm", 0, 0, 0,
     "Input error reading file ao.elements_pm: nodes per element = 0 (record 1), but elements have 8 "
     "(blocks) or 6 (prisms)"},
    {"node_count_of_1e8_in_a_small_file", block, "ao.coordinates_pm", 0, 0, 100000000,
     "Input error reading file ao.coordinates_pm: Node count = 100000000 (record 1) needs 2400000000 bytes "
     "but "},
    {"overland_element_count_without_elements", overland, "ao.elements_olf", 1, 0, 50000000,
     "Input error reading file ao.elements_olf: Overland element count = 50000000 (record 2) needs"},
    // Numbers checked in one pass after the reader: they index set-up and assembly arrays.
    {"element_zone_out_of_range", block, "ao.elements_pm", 3, 1, 99, "Zone of element 2 is 99, outside 1.."},
    {"element_zone_zero", block, "ao.elements_pm", 3, 0, 0, "Zone of element 1 is 0, outside 1.."},
    {"overland_node_out_of_range", overland, "ao.elements_olf", 2, 0, 28,
     "Node of overland element 1 is 28, outside 1..27, in file ao.elements_olf"},
    {"fracture_node_negative", fracture, "ao.elements_frac", 2, 1, -3,
     "Node of fracture element 1 is -3, outside 1..27, in file ao.elements_frac"},
    {"well_node_out_of_range", well, "ao.elements_well", 2, 1, 1000,
     "Node of well element 1 is 1000, outside 1..27"},
    {"well_zone_out_of_range", well, "ao.elements_well", 3, 0, 7, "Zone of well element 1 is 7, outside 1.."},
    {"well_node_link_out_of_range", well, "ao.coordinates_well", 2, 0, 0,
     "Porous-medium node of well node 1 is 0, outside 1..27, in file ao.coordinates_well"},
    {"channel_zone_out_of_range", channel, "ao.elements_chan", 3, 0, 9,
     "zone of element 1 is 9, outside 1..2, in file ao.elements_chan"},
    {"channel_node_link_zero", channel, "ao.coordinates_chan", 2, 0, 0,
     "Porous-medium node of channel node 1 is 0, outside 1..27, in file ao.coordinates_chan"},
    {"tile_zone_out_of_range", tile, "ao.elements_tile", 3, 0, 7, "Zone of tile element 1 is 7, outside 1.."},
    // Porous-medium node 10 carries fracture node 1, an unknown of the fracture's own block.
    {"fracture_link_zero", fracture, "ao.coordinates_frac", 3, 9, 0,
     "Unknown of the fracture node at porous-medium node 10 of fracture element 1 is 0, outside 28..36, in "
     "file "
     "ao.coordinates_frac"},
    {"fracture_nodes_per_element_below_the_incidences", fracture, "ao.elements_frac", 0, 0, 3,
     "Input error reading file ao.elements_frac: Fracture element incidences (record 3) holds"},
    // The high word of a coordinate (record 2 holds x, y, z of each node in turn): a NaN in node 1's
    // x, about 1e300 in its z, which would make every length and area formed from it overflow.
    {"node_coordinate_not_a_number", block, "ao.coordinates_pm", 1, 1, 2146959360,
     "Input error reading file ao.coordinates_pm: the real at byte 0 of record 2 (at byte offset 12, 648 "
     "bytes) is nan, not a finite number"},
    {"node_coordinate_beyond_any_extent", block, "ao.coordinates_pm", 1, 5, 2117592124,
     ", outside -1e12..1e12 m, in file ao.coordinates_pm"},
    {"wall_node_link_zero", cutoff_wall, "ao.wall_coordinates_pm", 4, 0, 0,
     "Porous-medium node of wall node 1 is 0, outside 1..27, in file ao.wall_coordinates_pm"},
};

INSTANTIATE_TEST_SUITE_P(Sites, DamagedModel, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.what); });

// The output counter width of section 1 cuts the ten-digit form of a counter: a width outside
// 1..10 is an input error, not an exception of the text helpers.
TEST(DamagedGeneralModelFile, OutputTimeIndexWidthOutsideItsRange) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        // Marks for finding the records around the width: its two neighbours before it.
        vd::mass_balance_format = 12345;
        vd::time_format = 23456;
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    const std::vector<std::string> recs = testing::read_records("ao.gen");
    std::size_t at = 0;
    for (std::size_t k = 0; k + 2 < recs.size() && at == 0; ++k) {
        std::int32_t a = 0, b = 0;
        if (recs[k].size() != 4 || recs[k + 1].size() != 4) continue;
        std::memcpy(&a, recs[k].data(), 4);
        std::memcpy(&b, recs[k + 1].data(), 4);
        if (a == 12345 && b == 23456) at = k + 2;
    }
    ASSERT_NE(at, 0u);
    for (int width : {0, 11, -3}) {
        std::vector<std::string> damaged = recs;
        set_int(damaged[at], 0, width);
        testing::write_records("ao.gen", damaged);
        ChildResult r = run_in_child([] {
            vd::prefix = "a";
            read_velmora_files();
        });
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(
            r.err.find("Input error reading file ao.gen: Output time index width = " + std::to_string(width) +
                       " (record " + std::to_string(at + 1) + ") is outside 1..10"),
            std::string::npos)
            << r.err;
    }
}

// The general model file gives the grid counts again, replacing the node file's: they are held to
// the nodes of the mesh as those are, before the sheets size the per-layer arrays of set-up.
TEST(DamagedGeneralModelFile, GridCountsBeyondTheNodes) {
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    const std::vector<std::string> recs = testing::read_records("ao.gen");
    const std::string counts("\3\0\0\0\3\0\0\0\3\0\0\0", 12);
    const auto it = std::find(recs.begin(), recs.end(), counts);
    ASSERT_NE(it, recs.end());
    const std::size_t at = static_cast<std::size_t>(it - recs.begin());
    const struct {
        std::size_t item;
        std::int32_t value;
        const char* what;
    } cases[] = {{2, 1310720005, "node sheet count nz = 1310720005"},
                 {0, 28, "node count nx = 28"},
                 {1, -1, "node count ny = -1"}};
    for (const auto& c : cases) {
        std::vector<std::string> damaged = recs;
        set_int(damaged[at], c.item, c.value);
        testing::write_records("ao.gen", damaged);
        ChildResult r = run_in_child([] {
            vd::prefix = "a";
            read_velmora_files();
        });
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(std::string("Input error reading file ao.gen: ") + c.what + " (record " +
                             std::to_string(at + 1) + ") is outside 0..27"),
                  std::string::npos)
            << r.err;
    }
}

// Index of the record after the first record holding exactly the 8-byte mark.
std::size_t record_after_mark(const std::vector<std::string>& recs, double mark) {
    for (std::size_t k = 0; k + 1 < recs.size(); ++k) {
        double v = 0.0;
        if (recs[k].size() != 8) continue;
        std::memcpy(&v, recs[k].data(), 8);
        if (v == mark) return k + 1;
    }
    return 0;
}

// Counts of the general model file, found from a marked start time before them: the output time
// count, its time, then the target time count. A count beyond the rest of the file stops before
// anything is allocated for it, and fast.
TEST(DamagedGeneralModelFile, TimeCountsBeyondTheRestOfTheFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        vd::tinit = 1234.0625;
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    const std::vector<std::string> recs = testing::read_records("ao.gen");
    const std::size_t at = record_after_mark(recs, 1234.0625);
    ASSERT_NE(at, 0u);
    struct Case {
        std::size_t record;
        std::int32_t value;
        std::string message;
    };
    const Case cases[] = {
        {at, 100000000,
         "Output time count = 100000000 (record " + std::to_string(at + 1) + ") needs 800000000 bytes"},
        {at, -2, "Output time count = -2 (record " + std::to_string(at + 1) + ") is below 0"},
        {at + 2, 100000000,
         "Target time count = 100000000 (record " + std::to_string(at + 3) + ") needs 800000000 bytes"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> damaged = recs;
        set_int(damaged[c.record], 0, c.value);
        testing::write_records("ao.gen", damaged);
        ChildResult r = run_in_child([] {
            vd::prefix = "a";
            read_velmora_files();
        });
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Input error reading file ao.gen: " + c.message), std::string::npos) << r.err;
    }
}

// The capacities of the array-size file are read before the general model file: a negative one, or
// a list capacity beyond what the general model file or the mesh could hold, is an input error. A
// table capacity sizes nothing and may be any size.
TEST(DamagedArraySizeFile, CapacitiesBeyondTheModelFiles) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::prefix = "a";
        block();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    std::vector<std::string> lines;
    {
        std::ifstream in("ao.siz");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_GE(lines.size(), 19u);
    struct Case {
        std::size_t line;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {3, "-1", "Input error reading file ao.siz: max_table = -1 is below 0"},
        {11, "2000000000", "Input error reading file ao.siz: max_sum_nbc1 = 2000000000 is more than the "},
        {0, "-5", "Input error reading file ao.siz: nja = -5 is below 0"},
        // The matrix capacity is read before the mesh and held to what the mesh can give once every
        // domain is read: 8 elements of 8 nodes give at most 8 x 64 entries, 27 unknowns 128 each to spare.
        {0, "2000000000",
         "Input error reading file ao.siz: nja = 2000000000 is more than 3968, the 512 matrix "
         "entries the mesh can give and 128 per unknown for 27 unknowns"},
        {0, "3969", "Input error reading file ao.siz: nja = 3969 is more than 3968"},
    };
    auto read_with = [&](std::size_t line, const char* value) {
        std::vector<std::string> damaged = lines;
        damaged[line] = value;
        {
            std::ofstream out("ao.siz");
            for (const auto& l : damaged) out << l << "\n";
        }
        return run_in_child([] {
            vd::prefix = "a";
            read_velmora_files();
        });
    };
    for (const Case& c : cases) {
        ChildResult r = read_with(c.line, c.value);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A capacity up to the bound is the model's own choice.
    for (const auto& [line, value] : {std::pair<std::size_t, const char*>{0, "3968"}, {3, "1000000000"}}) {
        ChildResult r = read_with(line, value);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 0) << value << "\n" << r.err;
    }
}

// The wall tables are one record of max_table rows for every zone each: a table capacity that
// the rest of the general model file cannot hold four times over stops before they are sized.
TEST(DamagedArraySizeFile, WallTableCapacityBeyondTheRestOfTheFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    testing::TempDir dir;
    ChildResult w = run_in_child([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::unsaturated_zones({2, 3});
        testing::add_cutoff_wall(true);
        testing::write_model();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    std::vector<std::string> lines;
    {
        std::ifstream in("ao.siz");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_GE(lines.size(), 4u);
    lines[3] = "100000000";
    {
        std::ofstream out("ao.siz");
        for (const auto& l : lines) out << l << "\n";
    }
    ChildResult r = run_in_child([] {
        vd::prefix = "a";
        read_velmora_files();
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Input error reading file ao.gen: Wall table entries, max_table x zones = 200000000 "),
        std::string::npos)
        << r.err;
}

// Potential evapotranspiration walks down the element column of each face from the top layer and,
// with overland flow, takes surface water from the overland element on top of the face's element:
// a face on a lower layer (elements 1..4 of the 3 x 3 x 3 block; 5..8 form the top layer) or under
// no overland element stops, naming the face, its element and the file.
TEST(DamagedConditions, PotentialEvapotranspirationFacesOffTheLandSurface) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    struct Case {
        bool overland;
        int element;
        const char* message;  // nullptr: read
    } cases[] = {
        {true, 1,
         "Face 1 of potential evapotranspiration condition 1 lies on element 1, which has no overland "
         "element on "
         "top, in file ao.boundary_conditions"},
        {false, 2,
         "Face 1 of potential evapotranspiration condition 1 lies on element 2, below the top layer of "
         "elements "
         "5..8, in file ao.boundary_conditions"},
        {true, 6, nullptr},
        {false, 8, nullptr},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        ChildResult w = run_in_child([&c] {
            vd::prefix = "a";
            testing::block_model(3, 3, 3);
            if (c.overland) testing::add_overland(1);
            testing::write_model();
            testing::writefaceset("a", "land", {{c.element, 6}});
            testing::BcCondition pet;
            pet.name = "pet";
            pet.type = 22;
            pet.setname = "land";
            pet.times = {0.0, 10.0};
            pet.values = {1e-3, 1e-3};
            testing::BcFile f;
            f.conditions = {pet};
            testing::writebcfileforprefix("a", f);
        });
        ASSERT_TRUE(w.exited && w.status == 0) << w.err;
        ChildResult r = run_in_child([] {
            vd::prefix = "a";
            read_velmora_files();
        });
        ASSERT_TRUE(r.exited) << r.err;
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << c.element << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A flux nodal condition controlled by the head at an interpolated observation point (parameter 9
// set) names the point in parameter 7: a model without that point stops, naming the condition;
// without control (parameter 7 below 1) nothing is named.
TEST(DamagedConditions, TargetHeadControlAtAnObservationPointThatIsNotThere) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    for (double point : {1073741824.0, 1.0, 0.5}) {
        testing::TempDir dir;
        ChildResult w = run_in_child([point] {
            vd::prefix = "a";
            testing::block_model(3, 3, 3);
            testing::write_model();
            testing::writenodeset("a", "top", {19, 20, 21});
            testing::BcCondition c;
            c.name = "pump";
            c.type = 11;
            c.setname = "top";
            c.times = {0.0, 10.0};
            c.values = {-1e-3, -1e-3};
            c.parameters[6] = point, c.parameters[7] = 1.0, c.parameters[8] = 1.0;
            testing::BcFile f;
            f.conditions = {c};
            testing::writebcfileforprefix("a", f);
        });
        ASSERT_TRUE(w.exited && w.status == 0) << w.err;
        ChildResult r = run_in_child([] {
            vd::prefix = "a";
            read_velmora_files();
        });
        ASSERT_TRUE(r.exited) << r.err;
        if (point < 1.0) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << point;
        EXPECT_NE(
            r.err.find(
                "Observation point of the target-head control (parameter 7) of boundary condition 1 is " +
                std::to_string(static_cast<long>(point)) + ", outside 1..0, in file ao.boundary_conditions"),
            std::string::npos)
            << r.err;
    }
}

}  // namespace
}  // namespace tnw
