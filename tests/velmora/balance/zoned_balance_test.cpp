/*
 * Compares the flow balance by surface zone with the balance of the whole domain, then checks the
 * text row written from it. A small box with an uneven head field is assembled twice, once for the
 * total storage change and once split by zone and layer, and the two must agree. The setup leaves
 * its state in global arrays, so zoned_box has to run before either pass, and the balance flags
 * are cleared at the end of the tests that use it.
 */
#include "velmora/balance/zoned_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/flow/element_fixture.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"

namespace tnw {
namespace {

namespace ts = testing;
namespace vd = vr_data;
using ts::Grid;

// A transient saturated box of 3 x 2 columns and 3 layers with a varied head field, surface
// elements on the top layer and the given zone of each surface element.
void zoned_box(const std::vector<int>& zones) {
    ts::block_grid(Grid{3, 2, 3, 1.0, 1.5, 0.8});
    vd::tetra = false;
    vd::nunk = vd::nn;
    ts::element_model(1);
    vd::stor(1) = 1e-2;
    vd::kxx(1) = 1.2;
    vd::kzz(1) = 0.5;
    vd::inactive.allocate(vd::ne);
    vd::inactive.fill(0);
    vd::nodelay_compaction = vd::do_n_flow_check = false;
    vd::steady_state = false;
    vd::delta = 0.5;
    // The sine makes neighbouring heads differ, so water moves across zone edges; the cosine makes
    // old and new heads differ, so storage changes.
    for (int k = 1; k <= vd::nn; ++k) {
        vd::hnew(k) = 3.0 + 0.3 * std::sin(1.7 * k) + 0.1 * vd::x(k);
        vd::hold(k) = vd::hnew(k) - 0.05 * std::cos(0.9 * k);
    }
    vd::ne2d = 6;
    vd::nolfe = 6;
    // Raised to the largest zone number in the loop below. The zone arrays take their first
    // dimension from it, so they are allocated after the loop.
    vd::nzones_oprop = 0;
    vd::inolf.allocate(4, 6);
    vd::iolf_3d_elem_map.allocate(6);
    vd::iolf_id_elem.allocate(6);
    vd::ipm_olf_elem_map.allocate(vd::ne);
    vd::inactive_olfe.allocate(6);
    for (int k = 1; k <= 6; ++k) {
        // Each layer has six elements, so surface element k lies on element k + 12 of the third,
        // topmost layer; its nodes are the upper four, 5 to 8, of that element.
        const int e = k + 2 * vd::ne2d;
        vd::iolf_3d_elem_map(k) = e;
        vd::ipm_olf_elem_map(e) = k;
        for (int j = 1; j <= 4; ++j) vd::inolf(j, k) = vd::in(j + 4, e);
        vd::iolf_id_elem(k) = zones[k - 1];
        vd::nzones_oprop = std::max(vd::nzones_oprop, zones[k - 1]);
    }
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos,
                    &vd::zoned_mbal_hflux_neg, &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg}) {
        a->allocate(vd::nzones_oprop, vd::nz);
        a->fill(0.0);
    }
    vd::zoned_mbal_precip.allocate(vd::nzones_oprop);
    vd::zoned_mbal_precip.fill(0.0);
    vd::zoned_flow_mass_balance = true;
    vd::do_mass_balance = true;
    vd::processing_3d = 1;
}

double storage_of_all_zones() {
    double s = 0.0;
    // nz counts node sheets, one more than the element layers, so the storage rows end at nz - 1.
    for (int z = 1; z <= vd::nzones_oprop; ++z)
        for (int r = 1; r < vd::nz; ++r) s += vd::zoned_mbal_storage(z, r);
    return s;
}

double totmacc_of_the_balance_pass() {
    // The pass needs these nodal and element arrays at full size. The total is set to 0 first
    // because the assembly accumulates into it, and do_mass_balance must already be on, as
    // zoned_box leaves it.
    ts::sized(vd::qbc_head, vd::nunk, 0.0);
    ts::sized(vd::volwatercontentpm, vd::nn, 0.0);
    ts::sized(vd::nodal_3d_volume, vd::nn, 1.0);
    ts::sized(vd::vwaterpmelem, vd::ne, 0.0);
    vd::totmacc_pm = 0.0;
    vd::numthread = 1;
    global_assembly_3d();
    return vd::totmacc_pm;
}

TEST(ZonedBalance, ZonesTilingTheSurfaceShareTheStorageAndOneZoneHasNoLateralFlow) {
    zoned_box({1, 2, 2, 1, 1, 2});
    const double total = totmacc_of_the_balance_pass();
    // Guards the checks below, whose tolerance is relative: with a total near 0 they would say
    // little.
    ASSERT_GT(std::abs(total), 1e-6);
    // Argument 0 handles all zones in one pass; a zone number restricts the pass to that zone.
    global_assembly_3d_zoned_mbal(0);
    EXPECT_NEAR(storage_of_all_zones(), total, 1e-12 * std::abs(total));
    // Both zones see flow across their edge in every layer.
    for (int r = 1; r < vd::nz; ++r)
        for (int z = 1; z <= 2; ++z)
            EXPECT_GT(vd::zoned_mbal_hflux_pos(z, r) - vd::zoned_mbal_hflux_neg(z, r), 0.0);
    // One zone alone gives the same rows as the pass over all zones.
    const auto storage = vd::zoned_mbal_storage;
    // Rows of the full pass are kept before the arrays are zeroed. With zeros in place, zone 1
    // staying at exactly 0 shows that a pass for zone 2 leaves its neighbour's rows alone.
    const auto hpos = vd::zoned_mbal_hflux_pos;
    const auto vneg = vd::zoned_mbal_vflux_neg;
    for (auto* a : {&vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos, &vd::zoned_mbal_hflux_neg,
                    &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg})
        a->fill(0.0);
    global_assembly_3d_zoned_mbal(2);
    for (int r = 1; r < vd::nz; ++r) {
        EXPECT_EQ(vd::zoned_mbal_storage(1, r), 0.0);
        EXPECT_NEAR(vd::zoned_mbal_storage(2, r), storage(2, r), 1e-14);
        EXPECT_NEAR(vd::zoned_mbal_hflux_pos(2, r), hpos(2, r), 1e-14);
        EXPECT_NEAR(vd::zoned_mbal_vflux_neg(2, r), vneg(2, r), 1e-14);
    }

    // The heads do not depend on the zones, so the total of the first box still applies. With one
    // zone there is no inner edge, and the outer sides of the box must not count as lateral flow.
    zoned_box({1, 1, 1, 1, 1, 1});
    global_assembly_3d_zoned_mbal(0);
    EXPECT_NEAR(storage_of_all_zones(), total, 1e-12 * std::abs(total));
    for (int r = 1; r <= vd::nz; ++r) {
        EXPECT_EQ(vd::zoned_mbal_hflux_pos(1, r), 0.0);
        EXPECT_EQ(vd::zoned_mbal_hflux_neg(1, r), 0.0);
    }
    // The vertical flow of the top layer has both directions somewhere in the varied field.
    EXPECT_NE(vd::zoned_mbal_vflux_pos(1, 1) + vd::zoned_mbal_vflux_neg(1, 1), 0.0);
    // These flags are global and would otherwise stay on for later tests.
    vd::do_mass_balance = false;
    vd::zoned_flow_mass_balance = false;
}

// The balance passes re-assemble the converged state: the step's compaction terms stay as the flow
// assembly left them, however many passes run, while the storage keeps its interbed share.
TEST(ZonedBalance, BalancePassesLeaveTheCompactionTermsOfTheStepAlone) {
    zoned_box({1, 2, 2, 1, 1, 2});
    vd::nodelay_compaction = true;
    vd::ibedfrac_variable = false;
    ts::sized(vd::preconhead, vd::nn, 3.0);  // elastic above, inelastic below
    // Arbitrary values that stand for the result of the flow assembly. Both passes below must
    // leave them exactly as they are, hence the comparison without tolerance.
    ts::sized(vd::compdt, vd::nn, 0.25);
    ts::sized(vd::compdt2, vd::nn, 0.5);
    ts::sized(vd::sske, 1, 1.0e-3);
    ts::sized(vd::sskv, 1, 1.0e-2);
    ts::sized(vd::ibedfrac, 1, 0.5);
    const double total = totmacc_of_the_balance_pass();
    global_assembly_3d_zoned_mbal(0);
    EXPECT_NEAR(storage_of_all_zones(), total, 1e-12 * std::abs(total));
    for (int n = 1; n <= vd::nn; ++n) {
        EXPECT_EQ(vd::compdt(n), 0.25) << n;
        EXPECT_EQ(vd::compdt2(n), 0.5) << n;
    }
    vd::nodelay_compaction = false;
    vd::do_mass_balance = false;
    vd::zoned_flow_mass_balance = false;
}

TEST(ZonedBalance, RowFromTheTopRowDown) {
    testing::TempDir dir;
    vd::nz = 2;
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos,
                    &vd::zoned_mbal_hflux_neg, &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg}) {
        a->allocate(1, 2);
        a->fill(0.0);
    }
    vd::zoned_mbal_precip.allocate(1);
    // The row starts with the time, the precipitation and the sum of the et values, -1.0 - 0.5 =
    // -1.5. Six values per sheet follow, from sheet 2 down to sheet 1, in the order et, storage,
    // lateral in both signs, vertical in both signs.
    vd::zoned_mbal_precip(1) = 1234.5;
    vd::zoned_mbal_et(1, 1) = -1.0;
    vd::zoned_mbal_et(1, 2) = -0.5;
    vd::zoned_mbal_storage(1, 2) = 2.0;
    vd::zoned_mbal_vflux_neg(1, 1) = -3.0;
    vd::sim_time = 4.0;
    const int unit = newfileunitmod::getunit();
    rt::open(unit, "zone.dat");
    filebuffermod::FileBuffer buf;
    buf.openfilebuf(unit);
    // Two calls at the same time through one buffer leave a single row, as the expected text
    // shows. Further down, a fresh buffer gets its row although the time is unchanged.
    zoned_mbal_output(buf, 1);
    zoned_mbal_output(buf, 1);
    buf.flushfilebuf();
    rt::close(unit);
    const std::string z = "   0.0000000000E+000";
    EXPECT_EQ(dir.read("zone.dat"),
              " 4.000000000000000E+000   1.2345000000E+003  -1.5000000000E+000"
              "  -5.0000000000E-001   2.0000000000E+000" +
                  z + z + z + z + "  -1.0000000000E+000" + z + z + z + z + "  -3.0000000000E+000\n");
    // The time takes 23 characters and the two values after it 20 each, 63 together; a sheet adds
    // 6 * 20 = 120 and the line end 1. Two sheets make 304 characters, forty make 4864.
    EXPECT_EQ(63 + 120 * vd::nz + 1, static_cast<int>(dir.read("zone.dat").size()));

    // Forty node sheets: the buffer that the opening binds, sized to the row's variables, holds a
    // row longer than the default capacity on one line.
    vd::nz = 40;
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos,
                    &vd::zoned_mbal_hflux_neg, &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg}) {
        a->allocate(1, vd::nz);
        a->fill(0.0);
    }
    const int wide = newfileunitmod::getunit();
    rt::open(wide, "zone40.dat");
    filebuffermod::FileBuffer row;
    // Three leading values plus six per sheet: 3 + 6 * 40 = 243 variables. A change to the row
    // layout must change this count as well.
    row.openfilebuf(wide, openfilesmod::rowbuffercapacity(3 + 6 * vd::nz));
    zoned_mbal_output(row, 1);
    row.flushfilebuf();
    rt::close(wide);
    const std::string text = dir.read("zone40.dat");
    EXPECT_EQ(63 + 120 * vd::nz + 1, static_cast<int>(text.size()));
    // The first line end is also the last character, so the long row was not split.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

}  // namespace
}  // namespace tnw
