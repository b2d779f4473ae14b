/*
 * Checks how the water-age output choices are read: node selections for mean ages, control
 * volumes, and control volume reports. The three groups follow each other in the input, and the
 * report count is present only when there are control volumes. Node sets arrive as 32-bit words
 * with one bit per node. Names are checked on reading, and a bad one ends the process, so those
 * cases run in a child.
 */
#include "velmora/water_age/trackwaterageoutputmod.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/childprocess.h"
#include "support/wateragestate.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

namespace vd = tnw::vr_data;
namespace wo = tnw::trackwaterageoutputmod;
using tnw::testing::L4;
using tnw::testing::RecordFile;
using tnw::testing::Text;

// With 33 nodes a node set needs two words, so a mix-up of word and column shows. Tracking must be
// on, or the reader takes no record at all.
struct WaterAgeOutput : tnw::testing::ModelFileTest {
    WaterAgeOutput() {
        tnw::testing::clearwateragestate();
        vd::nn = 33;
        tnw::trackwateragemod::trackwaterage = true;
    }
    void read() { readwith(wo::trackwaterageoutputinit); }
};

TEST_F(WaterAgeOutput, NothingIsReadWithoutWaterAge) {
    tnw::trackwateragemod::trackwaterage = false;
    read();
    EXPECT_EQ(wo::wateragemeannum, 0);
}

TEST_F(WaterAgeOutput, NoSelectionsAndNoControlVolumesAreTwoRecords) {
    // Without control volumes there is no report count record.
    gen.rec(0).rec(0);
    read();
    EXPECT_FALSE(wo::wateragemeanid.allocated());
    EXPECT_FALSE(wo::wateragecvmask.allocated());
    EXPECT_EQ(wo::wateragecvobsnum, 0);
}

TEST_F(WaterAgeOutput, SelectionsControlVolumesAndReports) {
    // The words are grouped by selection: 0, 1 sets bit 0 of the second word, node 33, and 4, 0
    // sets bit 2 of the first, node 3.
    gen.rec(2).rec(Text("top", 40), Text("bottom", 40)).rec(std::vector<int>{0, 1, 4, 0});
    std::vector<int> mask(33, 0);
    mask[0] = 1;
    mask[32] = -1;
    gen.rec(1).rec(L4{true}).rec(Text("cv", 40)).rec(mask);
    gen.rec(1).rec(L4{false}).rec(Text("outlet", 40)).rec(std::vector<int>{0, 1});
    read();
    // The blank after the name shows that it keeps its padding.
    EXPECT_EQ(wo::wateragemeanid(2).substr(0, 7), "bottom ");
    EXPECT_EQ(wo::wateragemeanunits.vec(), (std::vector<int>{0, 0}));
    // Node 33 is bit 0 of the second word of each column.
    using tnw::bitarraymod::bitarraytest;
    EXPECT_TRUE(bitarraytest({wo::wateragemeanchosen.column(1), 2}, 33));
    EXPECT_TRUE(bitarraytest({wo::wateragemeanchosen.column(2), 2}, 3));
    EXPECT_EQ(wo::wateragecvlumptime(1), 1);
    EXPECT_EQ(wo::wateragecvmask(33), -1);
    EXPECT_EQ(wo::wateragecvobsnum, 1);
    EXPECT_EQ(wo::wateragecvobslumptime(1), 0);
    EXPECT_EQ(wo::wateragecvobsid(1).substr(0, 7), "outlet ");
    EXPECT_TRUE(bitarraytest({wo::wateragecvobschosen.column(1), 2}, 33));
}

TEST_F(WaterAgeOutput, NamesThatCouldLeaveTheFolderStop) {
    const struct {
        int group;  // 1 selection, 2 control volume, 3 report
        // A std::string with a given length is needed because one name holds a NUL, at which a
        // plain literal would end.
        std::string name;
        const char* message;
    } cases[] = {
        {1, "../up", "the water age mean age selection 2 is named \"../up\""},
        {2, "a/b", "the water age control volume 1 is named \"a/b\""},
        {3, std::string("x\0y", 3), "the water age control volume report 1 is named \"x?y\""},
        {3, "tab\there", "the water age control volume report 1 is named \"tab?here\""},
    };
    for (const auto& c : cases) {
        tnw::testing::RecordFile f("names.gen", 62);
        // The bad name goes into the second selection, so the message must count to 2.
        std::string sel = c.group == 1 ? c.name : "ok";
        // All three groups are written in every case, with valid names in the other two, so the
        // reader gets as far as the group under test.
        f.rec(2).rec(Text("fine", 40), Text(sel, 40)).rec(std::vector<int>{0, 0, 0, 0});
        f.rec(1).rec(L4{false}).rec(Text(c.group == 2 ? c.name : "cv", 40)).rec(std::vector<int>(33, 0));
        f.rec(1).rec(L4{false}).rec(Text(c.group == 3 ? c.name : "rep", 40)).rec(std::vector<int>{0, 0});
        vd::igen = f.reopen();
        auto r = tnw::testing::run_in_child([] { wo::trackwaterageoutputinit(); });
        EXPECT_EQ(r.status, 1) << c.name;
        // Characters that cannot be printed appear as "?" in the message.
        EXPECT_NE(r.err.find(std::string("Input error reading file names.gen: ") + c.message),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("may not hold \"/\", \"..\", NUL or control characters."), std::string::npos);
    }
}

}  // namespace
