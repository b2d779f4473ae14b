#include "velmora/model/vr_data/polygontrackingmod.h"

#include <gtest/gtest.h>

#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
namespace pt = tnw::polygontrackingmod;
using tnw::testing::RecordFile;
using tnw::testing::Text;

// One layer of two unit blocks in a row: sheet nodes 1-3 at y = 0 and 4-6 at y = 1, the top
// sheet 7-12 one unit higher; element c on 2-D nodes c, c+1, c+4, c+3. Both carry an overland
// element on their top face.
struct PolygonTracking : tnw::testing::ModelFileTest {
    PolygonTracking() {
        clear();
        vd::nn = 12;
        vd::nz = 2;
        vd::nln = 8;
        vd::ne = vd::ne2d = 2;
        vd::blockel = true;
        // The top elements stand for the surface: no overland domain of an earlier test.
        vd::overland_flow = false;
        vd::nolfe = 0;
        vd::x.allocate(12);
        vd::y.allocate(12);
        vd::z.allocate(12);
        for (int i = 1; i <= 12; ++i) {
            vd::x(i) = (i - 1) % 3;
            vd::y(i) = ((i - 1) / 3) % 2;
            vd::z(i) = (i - 1) / 6;
        }
        vd::in.allocate(8, 2);
        vd::inolf.allocate(4, 2);
        vd::iolf_3d_elem_map.allocate(2);
        for (int c = 1; c <= 2; ++c) {
            const int q[4] = {c, c + 1, c + 4, c + 3};
            for (int k = 0; k < 4; ++k) {
                vd::in(k + 1, c) = q[k];
                vd::in(k + 5, c) = q[k] + 6;
                vd::inolf(k + 1, c) = q[k] + 6;
            }
            vd::iolf_3d_elem_map(c) = c;
        }
        vd::channelsexist = true;
        vd::channe = 2;
        vd::chanin.allocate(2, 2);
        vd::chanin(1, 1) = 1;
        vd::chanin(2, 1) = 2;
        vd::chanin(1, 2) = 10;
        vd::chanin(2, 2) = 4;
    }
    void read() { readwith(pt::initpolygontracking); }
    ~PolygonTracking() override { clear(); }
    // No areas and no per-area arrays, as before the model file is read.
    static void clear() {
        pt::dopolygontracking = false;
        pt::npoly = 0;
        pt::idname.deallocate();
        pt::sheetbot.deallocate();
        pt::sheettop.deallocate();
        pt::activenode.deallocate();
        pt::activeelem.deallocate();
        pt::activeelemchan.deallocate();
        pt::polyareacv.deallocate();
        pt::filebuff.deallocate();
        for (auto* a : {&pt::precip, &pt::pettot, &pt::excholfpmpos, &pt::excholfpmneg, &pt::exchchanpmpos,
                        &pt::exchchanpmneg, &pt::exchchanolfpos, &pt::exchchanolfneg})
            a->deallocate();
        for (auto* a : {&pt::aetval, &pt::qbcin, &pt::qbcout, &pt::storage, &pt::hfluxpos, &pt::hfluxneg,
                        &pt::vfluxuppos, &pt::vfluxupneg, &pt::vfluxdownpos, &pt::vfluxdownneg, &pt::residual,
                        &pt::watervol, &pt::nodevol, &pt::avgsat})
            a->deallocate();
    }
};

TEST_F(PolygonTracking, NoAreas) {
    gen.rec(0);
    read();
    EXPECT_FALSE(pt::dopolygontracking);
    EXPECT_FALSE(pt::precip.allocated());
}

TEST_F(PolygonTracking, AreasElementsAndControlVolumeAreas) {
    // Area 1: 2-D node 1; area 2: nodes 2, 3, 5, 6; area 3: nothing.
    gen.rec(3).rec(Text("a", 40), Text("b", 40), Text("c", 40)).rec(std::vector<int>{1, 1, 2});
    gen.rec(std::vector<int>{2, 2, 2}).rec(std::vector<int>{0b1, 0b110110, 0});
    read();
    EXPECT_TRUE(pt::dopolygontracking);
    EXPECT_EQ(pt::nn2d, 6);
    EXPECT_EQ(pt::kolf, 3);
    EXPECT_EQ(pt::kchan, 4);
    EXPECT_TRUE(pt::nodeisactive(1, 1));
    EXPECT_FALSE(pt::nodeisactive(1, 2));
    EXPECT_TRUE(pt::nodeisactive(2, 6));
    EXPECT_FALSE(pt::nodeisactive(2, 4));
    EXPECT_EQ(pt::activeelem.vec(), (std::vector<std::uint8_t>{1, 1}));
    // Channel 2 joins nodes whose 2-D node 4 lies in no area.
    EXPECT_EQ(pt::activeelemchan.vec(), (std::vector<std::uint8_t>{1, 0}));
    // Quarter shares of the unit top faces: area 1 one share, area 2 two of element 1 and four of
    // element 2, area 3 none.
    EXPECT_DOUBLE_EQ(pt::polyareacv(1), 0.25);
    EXPECT_DOUBLE_EQ(pt::polyareacv(2), 1.5);
    EXPECT_DOUBLE_EQ(pt::polyareacv(3), 0.0);
    EXPECT_EQ(pt::aetval.size(1), 3);
    EXPECT_EQ(pt::qbcin.size(1), 4);
    EXPECT_EQ(pt::vfluxdownneg.size(1), 2);
    EXPECT_EQ(pt::exchchanolfneg.size(), 3);
    ASSERT_EQ(pt::filebuff.size(), 3);
    EXPECT_EQ(pt::filebuff(1).unit, 0);
    pt::storage(4, 3) = 1.0;
    pt::exchchanpmpos(2) = 1.0;
    pt::zeropolygontracking();
    EXPECT_EQ(pt::storage(4, 3), 0.0);
    EXPECT_EQ(pt::exchchanpmpos(2), 0.0);
}

using PolygonTrackingDeath = PolygonTracking;

TEST_F(PolygonTrackingDeath, SheetsOutsideTheMeshAreInputErrors) {
    vd::prefix = "a";
    struct Row {
        std::vector<int> bot, top;
        const char* message;
    };
    const Row rows[] = {
        {{0}, {2}, "Lowest sheet of a tracked area is 0, outside 1..2, in file ao.gen"},
        {{1}, {3}, "Highest sheet of a tracked area is 3, outside 1..2, in file ao.gen"},
    };
    for (const Row& r : rows) {
        RecordFile f("bad.gen", 63);
        f.rec(1).rec(Text("a", 40)).rec(r.bot).rec(r.top).rec(std::vector<int>{1});
        vd::igen = f.reopen();
        EXPECT_EXIT(pt::initpolygontracking(), testing::ExitedWithCode(1), r.message);
    }
}

}  // namespace
