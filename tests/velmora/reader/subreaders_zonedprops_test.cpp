/*
 * Runs the reader of zoned material properties. Three override switches come first, then up to
 * three blocks for conductivity, porosity and storage, each read only if its switch is on and the
 * element-wise property exists. The fixture clears switches and arrays in the shared model data;
 * the tests set the remaining flags, which decide the record layout, before calling read().
 */
#include "velmora/reader/subreaders_zonedprops.h"

#include <gtest/gtest.h>

#include <vector>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::L4;
using tnw::testing::RecordFile;

struct ZonedProps : tnw::testing::ModelFileTest {
    // Nothing of a model read before.
    ZonedProps() {
        vd::overwriteelemk = false;
        vd::overwriteelempor = false;
        vd::overwriteelemstor = false;
        vd::overwriteelemkzonalonly = false;
        vd::overwriteelemporzonalonly = false;
        vd::overwriteelemstorzonalonly = false;
        vd::kzonedmask.deallocate();
        vd::porzonedmask.deallocate();
        vd::storzonedmask.deallocate();
        vd::kzoned.deallocate();
        vd::kscale.deallocate();
        vd::porscale.deallocate();
        vd::porzoned.deallocate();
        vd::storzoned.deallocate();
        // 33 elements need two mask words of 32 bits, one element more than a single word holds.
        vd::ne = 33;
        vd::nzones_prop = 2;
    }
    void read() { readwith(tnw::readzonedmprops); }
};

TEST_F(ZonedProps, SwitchesOnlyWhenNoBlockApplies) {
    // Conductivity override asked for without element conductivities: its block is absent.
    vd::k_variable = false;
    vd::por_variable = true;
    vd::stor_variable = true;
    // Storage shows the opposite case: its property varies by element, but its switch is off, so
    // there is no block either.
    gen.rec(L4{true}).rec(L4{false}).rec(L4{false});
    read();
    EXPECT_TRUE(vd::overwriteelemk);
    EXPECT_FALSE(vd::kzoned.allocated());
    EXPECT_FALSE(vd::porzoned.allocated());
    EXPECT_FALSE(vd::storzonedmask.allocated());
}

TEST_F(ZonedProps, AllThreeBlocks) {
    vd::k_variable = vd::por_variable = vd::stor_variable = true;
    vd::kxterms = true;
    std::vector<double> kz(12), ks(33, 2.0), ps(33, 0.5);
    // Twelve values are six components for two zones. Zone z of component c is value 2(c - 1) + z,
    // so (1, 6) is the eleventh.
    for (int k = 0; k < 12; ++k) kz[k] = k + 1;
    gen.rec(L4{true}).rec(L4{true}).rec(L4{true});
    // Element 33 is bit 0 of the second mask word.
    gen.rec(L4{true}).rec(std::vector<int>{0, 1}).rec(kz).rec(ks);
    // Mask word 5 has bits 0 and 2 set, which are elements 1 and 3. The zone values are single
    // precision while the scale factors are double; writing doubles here would change the record
    // length.
    gen.rec(L4{false}).rec(std::vector<int>{5, 0}).rec(std::vector<float>{0.25f, 0.35f}).rec(ps);
    // The word -1 has its 32 bits set and the second word adds element 33, so the whole mesh is
    // selected. Unlike the other two blocks, this one has no scale record.
    gen.rec(L4{true}).rec(std::vector<int>{-1, 1}).rec(std::vector<double>{1e-4, 2e-4});
    read();
    EXPECT_TRUE(vd::overwriteelemkzonalonly);
    EXPECT_EQ(vd::kzonedmask.size(), 2);
    EXPECT_TRUE(tnw::bitarraymod::bitarraytest(vd::kzonedmask, 33));
    EXPECT_FALSE(tnw::bitarraymod::bitarraytest(vd::kzonedmask, 1));
    // Column by column: Kxx of both zones, then Kyy, ..., Kzx.
    EXPECT_EQ(vd::kzoned.size(2), 6);
    EXPECT_EQ(vd::kzoned(2, 1), 2.0);
    EXPECT_EQ(vd::kzoned(1, 6), 11.0);
    EXPECT_EQ(vd::kscale(33), 2.0);
    EXPECT_FALSE(vd::overwriteelemporzonalonly);
    EXPECT_TRUE(tnw::bitarraymod::bitarraytest(vd::porzonedmask, 3));
    EXPECT_EQ(vd::porzoned(2), 0.35f);
    EXPECT_EQ(vd::porscale(1), 0.5);
    EXPECT_TRUE(vd::overwriteelemstorzonalonly);
    EXPECT_EQ(vd::storzoned(2), 2e-4);
}

TEST_F(ZonedProps, ThreeConductivityComponentsWithoutCrossTerms) {
    vd::k_variable = true;
    vd::kxterms = false;
    gen.rec(L4{true}).rec(L4{false}).rec(L4{false});
    gen.rec(L4{false})
        .rec(std::vector<int>{0, 0})
        .rec(std::vector<double>{1, 2, 3, 4, 5, 6})
        .rec(std::vector<double>(33, 1.0));
    read();
    EXPECT_EQ(vd::kzoned.size(2), 3);
    EXPECT_EQ(vd::kzoned(2, 3), 6.0);
}

}  // namespace
