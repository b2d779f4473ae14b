/*
 * Runs the reader of the overland mass-balance areas on a small layered mesh. The area count comes
 * from gen, while names, layer ranges and element bit sets come from a second file written by
 * areafile(), which has to be complete before the reader runs. From the element sets and the
 * connectivity the reader derives node sets and active elements, and it sizes the result arrays by
 * the number of areas. The death tests check the messages for a missing file and for bad
 * connectivity.
 */
#include "velmora/reader/subreaders_mbalareas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::RecordFile;
using tnw::testing::Text;

// Looks up one node in the bit set of one area. An area's set is one column of activenodes_mb, so
// the column start and the words per column describe it completely; both numbers count from 1.
bool nodein(int area, int node) {
    return tnw::bitarraymod::bitarraytest({vd::activenodes_mb.column(area), vd::activenodes_mb.size(1)},
                                          node);
}

// Two layers of three 2-D quadrilaterals in a row: first-sheet nodes 1-4 at the bottom edge and
// 5-8 at the top edge, element e on nodes e, e+1, e+5, e+4.
struct MbalAreas : tnw::testing::ModelFileTest {
    // Nothing of a model read before.
    MbalAreas() {
        vd::nareas_mb = 0;
        vd::gomassbalanceselectarea = false;
        vd::ambunit.deallocate();
        vd::areaid_mb.deallocate();
        vd::layerstart_mb.deallocate();
        vd::layerend_mb.deallocate();
        vd::iselectarea_mb.deallocate();
        vd::activenodes_mb.deallocate();
        vd::activeelems_mb.deallocate();
        vd::zoned_mbal_precip.deallocate();
        vd::zoned_mbal_et.deallocate();
        vd::zoned_mbal_storage.deallocate();
        vd::zoned_mbal_hflux_pos.deallocate();
        vd::zoned_mbal_hflux_neg.deallocate();
        vd::zoned_mbal_vflux_pos.deallocate();
        vd::zoned_mbal_vflux_neg.deallocate();
        vd::zoned_mbal_volume.deallocate();
        vd::prefix = "m";
        // Three sheets of 8 nodes give the 24 nodes and enclose two layers of three elements. The
        // values depend on each other and have to be changed together.
        vd::nz = 3;
        vd::nn = 24;
        vd::nln = 8;
        vd::ne2d = 3;
        vd::in.allocate(8, 6);
        for (int e = 1; e <= 6; ++e) {
            // c is the position in the row and off the node offset of the layer. Element 5 gives c
            // = 2 and off = 8, so its lower nodes are 10, 11, 15, 14 and its upper nodes 18, 19,
            // 23, 22. The division must come before the multiplication by 8, as it drops the
            // remainder.
            const int c = (e - 1) % 3 + 1, off = (e - 1) / 3 * 8;
            const int q[4] = {c, c + 1, c + 5, c + 4};
            for (int k = 0; k < 4; ++k) {
                vd::in(k + 1, e) = q[k] + off;
                vd::in(k + 5, e) = q[k] + off + 8;
            }
        }
    }
    // The area file with the element bit sets of each area (one word each).
    static void areafile(const std::vector<int>& words) {
        RecordFile a("mo.olf.ElemArea_MB", 62);
        a.rec(Text("field", 40), Text("empty", 40), Text("also", 40)).rec(std::vector<int>{1, 2, 1});
        // The names and first layers are followed by the last layers, then the bit sets. Three
        // areas are fixed here, so words needs three entries and a test that reads this file gives
        // 3 in gen.
        a.rec(std::vector<int>{2, 2, 1}).rec(words);
        a.finish();
    }
    void read() { readwith(tnw::readmbalolfareas); }
};

TEST_F(MbalAreas, NoAreasNeedsNoFile) {
    // No area file is written in this test, so an attempt to open one would end the run with an
    // error.
    gen.rec(0);
    read();
    EXPECT_FALSE(vd::gomassbalanceselectarea);
    EXPECT_FALSE(vd::ambunit.allocated());
    EXPECT_FALSE(vd::zoned_mbal_volume.allocated());
}

TEST_F(MbalAreas, NodeSetsAndActiveElements) {
    // Area 1: element 1; area 2: nothing; area 3: element 1 as well.
    areafile({1, 0, 1});
    gen.rec(3);
    read();
    EXPECT_TRUE(vd::gomassbalanceselectarea);
    EXPECT_EQ(vd::areaid_mb(2).substr(0, 5), "empty");
    EXPECT_EQ(vd::layerend_mb.vec(), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(vd::ambunit.vec(), (std::vector<int>{0, 0, 0}));
    for (int a : {1, 3})
        for (int m = 1; m <= 8; ++m)
            EXPECT_EQ(nodein(a, m), m == 1 || m == 2 || m == 5 || m == 6) << a << " " << m;
    for (int m = 1; m <= 8; ++m) EXPECT_FALSE(nodein(2, m));
    // Element 2 shares nodes 2 and 6 with element 1; element 3 touches no area node.
    EXPECT_EQ(vd::activeelems_mb.vec(), (std::vector<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(vd::zoned_mbal_et.size(1), 3);
    EXPECT_EQ(vd::zoned_mbal_et.size(2), 3);
    EXPECT_EQ(vd::zoned_mbal_volume.size(1), 3);
}

TEST_F(MbalAreas, ResultArraysOfTheZonedBalanceAreKeptWhenLargeEnough) {
    vd::zoned_mbal_precip.allocate(5);
    vd::zoned_mbal_et.allocate(5, 3);
    // The marker in entry 5, beyond the three areas, shows that the array was neither reallocated
    // nor cleared.
    vd::zoned_mbal_precip(5) = 7.0;
    areafile({1, 2, 4});
    gen.rec(3);
    read();
    EXPECT_EQ(vd::zoned_mbal_precip.size(), 5);
    EXPECT_EQ(vd::zoned_mbal_precip(5), 7.0);
    EXPECT_EQ(vd::zoned_mbal_volume.size(1), 3);
}

TEST_F(MbalAreas, ResultArraysTooSmallForTheAreasAreEnlarged) {
    // Room for two areas is one short of the three read, so the existing array has to be replaced.
    vd::zoned_mbal_precip.allocate(2);
    vd::zoned_mbal_et.allocate(2, 3);
    areafile({1, 2, 4});
    gen.rec(3);
    read();
    EXPECT_EQ(vd::zoned_mbal_precip.size(), 3);
    EXPECT_EQ(vd::zoned_mbal_vflux_neg.size(1), 3);
}

using MbalAreasDeath = MbalAreas;

TEST_F(MbalAreasDeath, MissingAreaFileIsReported) {
    gen.rec(1);
    // The unit is set by hand because EXPECT_EXIT needs the bare reader call, which it runs in a
    // child process.
    vd::igen = gen.reopen();
    EXPECT_EXIT(tnw::readmbalolfareas(), testing::ExitedWithCode(1),
                "Failed to open file: mo.olf.ElemArea_MB");
    // A failed open must not leave an empty file behind that a later run would find.
    EXPECT_FALSE(std::filesystem::exists("mo.olf.ElemArea_MB"));
}

TEST_F(MbalAreasDeath, ElementNodeOutsideTheFirstSheetStops) {
    // Node 9 is the first beyond the 8 nodes of a sheet. Element 2 belongs to no area in this
    // test, so the check has to cover unselected elements too.
    vd::in(3, 2) = 9;
    areafile({1, 0, 0});
    gen.rec(3);
    vd::igen = gen.reopen();
    EXPECT_EXIT(tnw::readmbalolfareas(), testing::ExitedWithCode(1),
                "node 9 of element 2 is not a node of the first node sheet");
}

}  // namespace
