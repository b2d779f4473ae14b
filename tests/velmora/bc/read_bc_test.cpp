/*
 * Writes boundary condition input files into the test folder, runs read_bc on them and compares
 * what it leaves in the bc_data arrays, which count from 1 and take the panel before the
 * condition. The valid cases build BcCondition objects, collect them in a BcFile and read them
 * back; where the text layout itself matters, the file is written or edited by hand first. Set,
 * mapping and time-value files must be in place before the read, because read_bc loads them along
 * with the conditions. Bad input ends the program, so those reads run under EXPECT_EXIT, whose
 * child process leaves the arrays of the test process untouched.
 */
#include "velmora/bc/read_bc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bcfixture.h"
#include "velmora/bc/bc_data.h"

namespace tnw::testing {
namespace {

using namespace bc_data;

// Wraps a single condition in a file. A case whose failure depends on a capacity passes its own;
// the others leave both at -1.
BcFile onecondition(const BcCondition& c, int max_npanel = -1, int max_npanel_pq = -1) {
    BcFile f;
    f.max_npanel = max_npanel;
    f.max_npanel_pq = max_npanel_pq;
    f.conditions = {c};
    return f;
}

// Conditions of every value source written and read back, value for value.
TEST_F(BcTest, EveryValueSourceReadsBack) {
    writenodeset("run", "top", {10, 11, 12});
    writefaceset("run", "roof", {{1, 2}, {2, 2}});
    writesegset("run", "line", {{1, 1}});
    // One row per node of "top": node 1 draws on sources 1 and 3, node 2 on source 5, and node 3
    // has no source, which must read back as a count of 0 rather than as an error.
    writemappingfile("map.dat", 5, {{{1, 3}, {0.25, 0.75}}, {{5}, {1.0}}, {{}, {}}});
    writevaluelines("tv.dat", {{0.0, 1.5, 0.5}, {100.0, 2.5, 0.7}});

    BcFile f;
    // Both capacities lie above what the conditions use, so the counts read back must come from
    // the conditions and not from these two numbers.
    f.max_npanel = 4;
    f.max_npanel_pq = 3;
    BcCondition c1 = condition("a_name_that_is_longer_than_forty_characters_xyz", 1, "top");
    c1.id = 7;
    c1.interpolate = true;
    c1.plot = true;
    c1.cvweight = true;
    c1.nodata_val = -5.0;
    c1.times = {0.0, 10.0, 20.0};
    c1.values = {1.0, 2.0, 3.0};
    // The parameters count from 0 here and from 1 in bc_data: index 9 returns as bc_parameters(10,
    // 1), and index 10 returns as the scaling factor.
    c1.parameters[9] = 0.5;
    c1.parameters[10] = 2.0;
    c1.charparam = "Outlet";
    c1.charparam2 = "none";

    BcCondition c2 = condition("river", 14, "top");
    c2.values2 = {4.0, 5.0};
    c2.pq = {{0.5, 1.5}, {1.0, 3.0}};
    c2.stagedischargetype = 2;
    c2.onoff.push(1.0, 5.0);
    c2.tvscale.push(0.0, 3.0);
    c2.tvscale.push(10.0, 4.0);
    // Equation 2 makes this a transport condition, which is why its flow record is expected to
    // stay empty.
    c2.equation = 2;

    BcCondition c3 = condition("roofflux", 10, "roof");
    // Code 8 is not kept as such: the condition reads back with input type 2, the code of the
    // plain data-file source.
    c3.source = 8;
    c3.nodata_file = "skip.dat";
    c3.times = {0.0, 100.0};
    c3.files = {"dir/first.dat", "skip.dat"};

    BcCondition c4 = condition("rasterriver", 14, "top");
    c4.source = 3;
    c4.nodata_raster = "nodata.tif";
    c4.rasters = {"dir with blank/r1.tif", "r2.tif"};
    c4.bands = {2, 3};
    c4.rasters2 = {"s1.tif", "nodata.tif"};
    c4.bands2 = {4, 5};

    BcCondition c5 = condition("snow", 25, "roof");
    c5.source = 4;
    c5.rasters = {"a.tif", "b.tif"};
    c5.bands = {1, 1};

    BcCondition c6 = condition("mapped", 1, "top");
    c6.source = 7;
    // The mapping table is loaded during the read and checked entry by entry below, while the data
    // file, which this test does not write, is expected back as a name.
    c6.mapping = "map.dat";
    c6.datain = "values.dat";
    c6.headout_nset = "hset";
    c6.headout_name = "hout";
    c6.fluxout = "fout";

    BcCondition c7 = condition("fromtable", 15, "top");
    c7.source = 9;
    // Three panels for a file of two lines: the reader takes one line fewer than the panel count
    // and adds the closing panel itself.
    c7.npanel = 3;
    c7.times.clear();
    c7.values_per_line = 2;
    c7.tvfile = "tv.dat";

    BcCondition c8 = condition("nosource", 1, "top");
    c8.source = 0;
    c8.times.clear();

    BcCondition c9 = condition("tunnel", 36, "line");
    c9.times = {0.0, 1.0};
    c9.values2 = {6.0, 7.0};

    f.conditions = {c1, c2, c3, c4, c5, c6, c7, c8, c9};
    readfile(f);

    ASSERT_EQ(nbc, 9);
    EXPECT_EQ(bc_id(1), 7);
    // The name is cut to its first 40 characters.
    EXPECT_EQ(bc_name(1), "a_name_that_is_longer_than_forty_charact");
    EXPECT_EQ(bc_type(1), 1);
    EXPECT_TRUE(bc_interpolate(1));
    EXPECT_TRUE(bc_plot(1));
    EXPECT_FALSE(bc_csv(1));
    EXPECT_TRUE(bc_uniform_cv_weight(1));
    EXPECT_EQ(bc_npanel(1), 3);
    EXPECT_EQ(bc_nodata_val(1), -5.0);
    EXPECT_EQ(bc_time(3, 1), 20.0);
    EXPECT_EQ(bc_val(2, 1), 2.0);
    EXPECT_EQ(bc_parameters(10, 1), 0.5);
    EXPECT_EQ(bc_scaling_factor(1), 2.0);
    EXPECT_EQ(bc_char_param(1), "Outlet");
    EXPECT_EQ(bc_flux_weight(1).size(), 3);

    EXPECT_EQ(bc_val2(2, 2), 5.0);
    EXPECT_EQ(bc_equation(2), 2);
    EXPECT_EQ(bcstagedischargetype(2), 2);
    EXPECT_EQ(bc_npanel_pq(2), 2);
    EXPECT_EQ(bc_tab_p(2, 2), 1.0);
    EXPECT_EQ(bc_tab_q(2, 2), 3.0);
    // One on/off interval was pushed, yet n is 2, so n must not be taken for the number of
    // intervals. The scale table below differs: its size equals its two pushes.
    EXPECT_EQ(bc_ton_toff(2).n, 2);
    EXPECT_EQ(bc_ton_toff(2).toff(1), 5.0);
    EXPECT_EQ(bc_tvscalefactor(2).tsize(), 2);
    EXPECT_TRUE(bc_tvtab1(2).empty());
    EXPECT_EQ(bc_flow(2).size(), 0);  // a transport condition gets no flow record

    EXPECT_EQ(bc_input_type(3), 2);
    EXPECT_EQ(bc_nodata_file(3), "skip.dat");
    EXPECT_EQ(bc_time(1, 3), 0.0);
    EXPECT_EQ(bc_time(2, 3), 100.0);
    EXPECT_EQ(bc_file_name(1, 3), "dir/first.dat");
    EXPECT_EQ(bc_nodelist(3).size, 6);

    EXPECT_EQ(bc_nodata_raster(4), "nodata.tif");
    EXPECT_EQ(bc_raster_name(1, 4), "dir with blank/r1.tif");
    EXPECT_EQ(bc_raster_band(2, 4), 3);
    EXPECT_EQ(bc_raster2_name(1, 4), "s1.tif");
    EXPECT_EQ(bc_raster2_band(2, 4), 5);
    EXPECT_TRUE(bc_raster3.allocated());
    // One entry per condition, nine here, whether or not the condition uses rasters.
    EXPECT_EQ(bc_raster3.size(), 9);

    EXPECT_EQ(bc_input_type(5), 4);
    EXPECT_EQ(bc_raster_name(2, 5), "b.tif");
    EXPECT_EQ(bc_raster2_name(1, 5), "none");

    EXPECT_EQ(bc_mapping_name(6), "map.dat");
    EXPECT_EQ(bc_datain_name(6), "values.dat");
    EXPECT_EQ(bc_headout_nset(6), "hset");
    EXPECT_EQ(bc_headout_name(6), "hout");
    EXPECT_EQ(bc_fluxout_name(6), "fout");
    const bcmappingdata& m = bc_maptnw(6);
    EXPECT_EQ(m.nnode, 3);
    EXPECT_EQ(m.maxsrc, 2);
    EXPECT_EQ(m.nvalues, 5);
    EXPECT_EQ(m.count(1), 2);
    EXPECT_EQ(m.srcnode(1, 2), 3);
    EXPECT_EQ(m.weight(1, 2), 0.75);
    EXPECT_EQ(m.srcnode(2, 1), 5);
    EXPECT_EQ(m.count(3), 0);

    EXPECT_EQ(bc_input_type(7), 1);
    EXPECT_EQ(bc_time(2, 7), 100.0);
    // The closing panel gets the time 1e60 and repeats the values of the last line (100.0, 2.5,
    // 0.7), so the last values of the table go on holding after time 100.
    EXPECT_EQ(bc_time(3, 7), 1e60);
    EXPECT_EQ(bc_val(3, 7), 2.5);
    EXPECT_EQ(bc_val2(3, 7), 0.7);
    EXPECT_EQ(bc_val2(1, 7), 0.5);

    EXPECT_EQ(bc_input_type(8), 0);
    EXPECT_EQ(bc_npanel(8), 0);

    EXPECT_EQ(bc_val2(2, 9), 7.0);
    EXPECT_EQ(bc_nodelist(9).size, 2);
}

// The panel capacity sizes nothing: under room for 10^9 panels, panels read from the file, panels
// read from a time-value file and the panels of a value source without a block read as under a
// capacity that fits, the panels that no source fills at their defaults.
TEST_F(BcTest, PanelCapacitySizesNothing) {
    writenodeset("run", "top", {10, 11, 12});
    writevaluelines("tv.dat", {{0.0, 1.5}, {100.0, 2.5}, {200.0, 3.5}});
    BcCondition three = condition("three", 1, "top");
    three.times = {0.0, 10.0, 20.0};
    three.values = {1.0, 2.0, 3.0};
    BcCondition none = condition("nosource", 1, "top");
    none.source = 0;
    none.npanel = 2;
    none.times.clear();
    BcCondition tv = condition("tv", 1, "top");
    tv.source = 9;
    tv.npanel = 4;
    tv.times.clear();
    tv.tvfile = "tv.dat";
    BcFile f;
    f.max_npanel = 1000000000;
    f.conditions = {three, none, tv};
    readfile(f);

    ASSERT_EQ(nbc, 3);
    EXPECT_EQ(bc_time(3, 1), 20.0);
    EXPECT_EQ(bc_val(2, 1), 2.0);
    // Panel 4 lies beyond the three panels of this condition. It exists because the arrays are as
    // long as the longest condition, and it must hold the default.
    EXPECT_EQ(bc_file_name(4, 1), "none");
    EXPECT_EQ(bc_time(2, 2), 0.0);
    EXPECT_EQ(bc_raster_name(2, 2), "none");
    EXPECT_EQ(bc_raster2_band(2, 2), 1);
    EXPECT_EQ(bc_time(3, 3), 200.0);
    // Three lines fill panels 1 to 3; panel 4 closes the table at 1e60 with the last value, 3.5.
    EXPECT_EQ(bc_time(4, 3), 1e60);
    EXPECT_EQ(bc_val(4, 3), 3.5);
    // Room for the longest condition's panels, not for the capacity.
    for (auto s : {bc_time.size(1), bc_val2.size(1), bc_raster_band.size(1), bc_file_name.size(1)})
        EXPECT_EQ(s, 4);
}

TEST_F(BcTest, NoConditionsLeavesEverythingEmpty) {
    // The three counts are the conditions, the panel capacity and the stage-discharge capacity.
    // With none of them set, the name array is still allocated at size 0, while the
    // stage-discharge table is not allocated at all.
    dir.write("runo.boundary_conditions", "0\n0\n0\n");
    read_bc();
    EXPECT_EQ(nbc, 0);
    EXPECT_TRUE(bc_name.allocated());
    EXPECT_EQ(bc_name.size(), 0);
    EXPECT_FALSE(bc_tab_p.allocated());
    EXPECT_EQ(vr_data::nrsv, 0);
    EXPECT_FALSE(vr_data::existbc_head);
    EXPECT_FALSE(vr_data::qbc_head.allocated());
}

// A panel line of a data-file source holds a time, blanks and the file name; free texts may be
// quoted; a scaling raster name beginning with "none" names no raster.
TEST_F(BcTest, PanelLinesAndFreeTexts) {
    writenodeset("run", "s", {1});
    BcCondition c = condition("name, with comma", 1, "s");
    c.source = 2;
    c.times = {0.0, 100.0};
    c.files = {"x.dat", "y.dat"};
    c.interpolate = true;
    c.charparam2 = "nonexistent/dir.tif";
    writebcfileforprefix("run", onecondition(c));
    std::string text = dir.read("runo.boundary_conditions");
    // Replaces the first match. The line ends around each pattern tie it to whole lines, and each
    // replacement puts them back so that a neighbouring line can still be matched. A failed
    // ASSERT_NE leaves the lambda but not the test.
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto k = text.find(from);
        ASSERT_NE(k, std::string::npos) << from;
        text.replace(k, from.size(), to);
    };
    replace("\n0   x.dat\n", "\n0.0 x.dat\n");
    // A Fortran style exponent, so the time must read as 150, and the blanks after the file name
    // must not become part of it.
    replace("\n100   y.dat\n", "\n1.5D2   dir/name.dat  \n");
    // The closing 2 is the value source code; the leading T is the interpolation flag, here
    // respelled as .true. to check that the long form is accepted.
    replace("\nT\nF\nF\nF\n2\n", "\n.true.\nF\nF\nF\n2\n");
    dir.write("runo.boundary_conditions", text);
    read_bc();
    EXPECT_EQ(bc_name(1), "name, with comma");
    EXPECT_EQ(bc_time(1, 1), 0.0);
    EXPECT_EQ(bc_file_name(1, 1), "x.dat");
    EXPECT_EQ(bc_time(2, 1), 150.0);
    EXPECT_EQ(bc_file_name(2, 1), "dir/name.dat");
    EXPECT_TRUE(bc_interpolate(1));
    EXPECT_EQ(bc_scaling_rname(1), "nonexistent/dir.tif");
    EXPECT_TRUE(bc_scaling_raster(1).empty());
}

// The message is inserted into a regular expression, so characters special to it keep their
// special meaning: the dots in "0..2" match any character.
struct BadInput {
    const char* what;
    BcFile file;
    const char* message;
};

// Bad input stops with an input error that names the condition and the file.
TEST_F(BcTest, BadInputStopsNamingConditionAndFile) {
    writenodeset("run", "top", {10, 11, 12});
    writenodeset("run", "outside", {10, 99});
    writefaceset("run", "badface", {{1, 69}});
    // Five items need at least 9 characters, a digit each and four separators, and exactly 9
    // follow the count. The size check therefore passes, and the read fails at item 4.
    dir.write("runo.node_set.short", "5\n10\n11\n12\n");
    writemappingfile("toomany.dat", 3, {{{1, 2}, {0.5, 0.5}}});
    // Replaces the file written just above: the header now allows one source per row, but the row
    // names two.
    dir.write("toomany.dat", "1 1 3\n2 1 2 0.5 0.5\n");
    writevaluelines("short.dat", {{0.0, 1.0}});

    BcCondition unknown = condition("bad", 7, "top");
    BcCondition toomanypanels = condition("many", 1, "top");
    toomanypanels.times = {0.0, 1.0, 2.0};
    BcCondition outside = condition("far", 1, "outside");
    BcCondition shortset = condition("short", 1, "short");
    BcCondition badface = condition("face", 10, "badface");
    BcCondition mapping = condition("map", 1, "top");
    mapping.source = 7;
    mapping.mapping = "toomany.dat";
    BcCondition pairs = condition("pairs", 33, "top");
    pairs.pq = {{1.0, 2.0}};
    BcCondition tvshort = condition("tv", 1, "top");
    tvshort.source = 9;
    // Three panels call for two lines, and short.dat holds one.
    tvshort.npanel = 3;
    tvshort.times.clear();
    tvshort.tvfile = "short.dat";
    BcCondition shiftpanels = condition("shift", 1, "top");
    // Declares more panels than the condition writes, so the reader takes the lines after them as
    // panels and loses its place. The error surfaces only later, at a parameter.
    shiftpanels.npanel = 4;
    BcCondition nopanels = condition("nopanels", 1, "top");
    nopanels.source = 0;
    nopanels.npanel = 3;
    nopanels.times.clear();

    // The capacities are chosen so that the intended check fires: 4 lets the shifted count pass
    // the capacity check, and 1000000000 leaves the limit of 2 panels for source 0 as the one that
    // stops. A stage-discharge capacity of 1 admits no pairs, hence the range 0..0.
    const BadInput cases[] = {
        {"unknown type code", onecondition(unknown), "Unknown boundary condition type code 7"},
        {"panel count above capacity", onecondition(toomanypanels, 2), "Panel count 3 outside 0..2"},
        {"count larger than what follows", onecondition(shiftpanels, 4), "Error reading parameter 17"},
        {"panels of a source that reads none", onecondition(nopanels, 1000000000),
         "Panel count 3 of value source 0, which reads no panels: at most 2"},
        {"node outside the mesh", onecondition(outside), "holds node 99 outside 1..18"},
        {"set count larger than its items", onecondition(shortset), "Error reading item 4 of a set"},
        {"face number outside the table", onecondition(badface), "holds local face 69 outside 1..68"},
        {"mapping row above its capacity", onecondition(mapping), "names 2 sources; at most 1"},
        {"pairs without tables", onecondition(pairs, -1, 1), "pair count 1 outside 0..0"},
        {"short time-value file", onecondition(tvshort), "Error reading line 2 of file: short.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writebcfileforprefix("run", c.file);
        const std::string name = c.file.conditions[0].name;
        // The child process ends with code 1, so the loop can go on to the next case. The pattern
        // wants the message before the condition name and lets line breaks lie between them.
        EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                    std::string("INPUT ERROR(.|\n)*") + c.message + "(.|\n)*" + name);
    }
}

// Counts are checked against what is left of the file before they size anything: a condition count
// of a million in a file of three lines, or a set count beyond its items, stops at once.
TEST_F(BcTest, CountsBeyondTheRestOfTheFileStopBeforeAllocating) {
    dir.write("runo.boundary_conditions", "1000000\n2\n0\n1\nbc\n");
    // The check charges 64 characters per condition less one for the last line end: 64 * 1000000 -
    // 1 = 63999999.
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "INPUT ERROR(.|\n)*Input error reading file runo.boundary_conditions: number of boundary "
                "conditions = 1000000 needs 63999999 characters but [0-9]+ remain in the file");
    // The stage-discharge capacity is checked even with no conditions, unlike the panel capacity,
    // for which a huge number is accepted.
    dir.write("runo.boundary_conditions", "0\n2\n90000000\n");
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1), "stage-discharge capacity = 90000000 needs");

    dir.write("runo.node_set.big", "400000000\n10\n11\n");
    writebcfileforprefix("run", onecondition(condition("big", 1, "big")));
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "Input error reading file runo.node_set.big: number of items of a set = 400000000 needs "
                "799999999 characters but 6 remain in the file\nBoundary condition: big");
    // Exactly as many items as the text can hold: the last needs no line end.
    dir.write("runo.node_set.big", "3\n1\n2\n3");
    // Three items need 2 * 3 - 1 = 5 characters, and "1\n2\n3" has exactly 5, so a stricter check
    // would reject a valid file. This read runs in the test process because it must succeed.
    read_bc();
    EXPECT_EQ(bc_nodelist(1).size, 3);
}

// A file that ends inside the serialised records of a condition names the condition.
TEST_F(BcTest, TruncatedRecordsNameTheCondition) {
    writenodeset("run", "top", {10});
    writebcfileforprefix("run", onecondition(condition("cut", 1, "top")));
    std::string text = dir.read("runo.boundary_conditions");
    // The lines just before the serialised records. Keeping three characters beyond them ends the
    // file inside the first record rather than between two fields.
    const std::string beforerecords = "none\nnone\n0\n0\n";
    const auto k = text.find(beforerecords);
    ASSERT_NE(k, std::string::npos);
    dir.write("runo.boundary_conditions", text.substr(0, k + beforerecords.size() + 3));
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "INPUT ERROR(.|\n)*Boundary condition: 1 cut\nFile: runo.boundary_conditions");
}

TEST_F(BcTest, MissingFilesAreReportedAndNotCreated) {
    writebcfileforprefix("run", onecondition(condition("lost", 1, "nosuch")));
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "Error opening file: runo.node_set.nosuch\nBoundary condition: lost");
    // The child process shares the folder, so a file created by its failed open would show up
    // here.
    EXPECT_FALSE(std::filesystem::exists("runo.node_set.nosuch"));

    // The file written above has to go first; without it no condition is known yet, so the message
    // names the file alone.
    std::filesystem::remove("runo.boundary_conditions");
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1), "Failed to open file: runo.boundary_conditions");
    EXPECT_FALSE(std::filesystem::exists("runo.boundary_conditions"));
}

}  // namespace
}  // namespace tnw::testing

namespace tnw::testing {
namespace {

// Names become parts of output file names, so a name that leads out of the working folder stops.
TEST_F(BcTest, NamesThatLeadOutOfTheFolderStop) {
    // The set "s" is not written in this test, so the name has to be refused before the set is
    // opened; otherwise the missing set would be reported instead. The last name shows that two
    // dots are refused inside a name too.
    for (const std::string name : {"a/b", "..", "up..name"}) {
        writebcfileforprefix("run", onecondition(condition(name, 1, "s")));
        EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                    "INPUT ERROR(.|\n)*Boundary condition name (.|\n)*must not hold");
    }
}

}  // namespace
}  // namespace tnw::testing
