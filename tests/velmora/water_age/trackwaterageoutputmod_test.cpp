#include "velmora/water_age/trackwaterageoutputmod.h"

#include <gtest/gtest.h>

#include <vector>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/model/reader/recordfixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace wo = tnw::trackwaterageoutputmod;
using tnw::testing::L4;
using tnw::testing::RecordFile;
using tnw::testing::Text;

struct WaterAgeOutput : tnw::testing::ModelFileTest {
    WaterAgeOutput() {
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
    gen.rec(2).rec(Text("top", 40), Text("bottom", 40)).rec(std::vector<int>{0, 1, 4, 0});
    std::vector<int> mask(33, 0);
    mask[0] = 1;
    mask[32] = -1;
    gen.rec(1).rec(L4{true}).rec(Text("cv", 40)).rec(mask);
    gen.rec(1).rec(L4{false}).rec(Text("outlet", 40)).rec(std::vector<int>{0, 1});
    read();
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

}  // namespace
