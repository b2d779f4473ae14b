// The per-step update allocates nothing at a step without a panel change. This program counts
// every allocation made through the global operator new while a flag is set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/update/preprocess_all.h"
#include "velmora/update/updatefixture.h"
#include "velmora/update/uplift_data.h"

// The replacement pair below allocates with malloc and frees with free; the compiler's check for
// mismatched new and delete does not see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Every form of the plain and array operators is replaced, so that no block passes between these
// and the runtime's own.
void* operator new(std::size_t n) {
    if (counting) ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace tnw {
namespace {

namespace vd = vr_data;

// Every update the driver runs, on a column mesh: zonation files (panel already applied), surface
// changes, uplift, the conductivity modifiers, the mine plan, temperature-raster reduction, the
// leaf-area index from rasters, cut-off walls, reservoir storage and topography.
void all_updates(const testing::TempDir& dir) {
    testing::update_mesh(2, 2, 3, 1.0);
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) += 40.0;
        vd::y(n) += 40.0;
    }
    vd::prefix.assign(1, 'm');
    testing::register_gdal_for_tests();
    const std::string r1 = (dir.path() / "r1.tif").string(), r2 = (dir.path() / "r2.tif").string();
    testing::write_constant(r1, -5.0);
    testing::write_constant(r2, -4.0);
    const double rt_times[] = {0.0, 100.0};
    const std::string rt_files[] = {r1, r2};

    vd::tv_pm_npanel = 2;
    vd::tv_pm_times = {0.0, 100.0};
    vd::tv_pm_files = {"never", "never"};
    vd::tv_pm_icache = 1;

    vd::zmod = true;
    vd::num_zmod_nodes = vd::ntopond;
    vd::nintzmod.allocate(vd::ntopond);
    vd::nintzmod.fill(1);
    vd::tonzmod.allocate(vd::ntopond, 1);
    vd::toffzmod.allocate(vd::ntopond, 1);
    vd::znew.allocate(vd::ntopond, 1);
    vd::tonzmod.fill(0.0);
    vd::toffzmod.fill(100.0);
    vd::znew.fill(3.0);

    vd::upliftexists = true;
    dir.write("mo.uplift_conditions", "1\nrise\nT\nF\n1\n2\n-99999\n0.0 0.0\n100.0 0.0\n");
    upliftread();

    vd::num_perm_elems = 1;
    vd::jperm = {1};
    vd::nintperm = {1};
    vd::tonperm.allocate(1, 1);
    vd::toffperm.allocate(1, 1);
    vd::perm_flag.allocate(1, 1);
    vd::tonperm(1, 1) = 0.0;
    vd::toffperm(1, 1) = 100.0;
    vd::perm_flag(1, 1) = 1;
    vd::perm_k = {1e-9, 1e-9, 1e-9};
    vd::perm_k_init.allocate(3, 1);
    vd::perm_k_init.fill(1e-5);
    vd::permafrost_3d_element.allocate(vd::ne);

    vd::num_soilfrost_elems = 1;
    vd::jsoilfrost = {2};
    vd::nintsoilfrost = {1};
    vd::ton_soilfrost.allocate(1, 1);
    vd::toff_soilfrost.allocate(1, 1);
    vd::k_soilfrost.allocate(1, 1);
    vd::ton_soilfrost(1, 1) = 0.0;
    vd::toff_soilfrost(1, 1) = 100.0;
    vd::k_soilfrost(1, 1) = 0.5;
    vd::soilfrost_kxx_init = {1.0};
    vd::soilfrost_kyy_init = {1.0};
    vd::soilfrost_kzz_init = {1.0};

    vd::time_dependent_k = true;
    vd::tvk_nzone = 1;
    vd::tvk_npanel = {1};
    vd::tvk_nelem = {1};
    vd::tvk_ton.allocate(1, 1);
    vd::tvk_ton(1, 1) = 0.0;
    vd::tvk_elist.allocate(1, 1);
    vd::tvk_elist(1, 1) = 3;
    for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz}) {
        a->allocate(1, 1, 1);
        a->fill(2.0);
    }
    vd::tvk_ton_max.allocate(vd::ne);

    vd::k_reduction_by_impedance = true;
    vd::kred_nzone = 1;
    vd::kred_npanel = {1};
    vd::kred_nelem = {1};
    vd::kred_ton.allocate(1, 1);
    vd::kred_toff.allocate(1, 1);
    vd::kred_ton(1, 1) = 0.0;
    vd::kred_toff(1, 1) = 100.0;
    vd::kred_imped = {1.0};
    vd::kred_kmin = {0.0};
    vd::kred_elist.allocate(1, 1);
    vd::kred_elist(1, 1) = 4;
    vd::kred_factor.allocate(1, 1);
    vd::kred_tupdate = {0.0};
    vd::satpm_old.allocate(vd::ne);
    vd::satpm_old.fill(1.0);

    vd::time_varying_k_temp_raster = true;
    vd::ntvktempraster = 1;
    vd::tvktempraster.allocate(1);
    auto& kt = vd::tvktempraster(1);
    kt.impedance = 1.0;
    kt.freezingtemp = 0.0;
    kt.chosenelems = {5};
    kt.satstart.allocate(1);
    kt.table.init(2, rt_times, rt_files);
    vd::tvktemprasterfactor.allocate(vd::ne);
    vd::tvktemprasterfactor.fill(1.0);

    auto& p = vd::mineplan;
    p.mineplandestroy();
    p.nfeatures = 1;
    p.excavatehk = 1000.0;
    p.excludedzones = {0};
    p.advancetable.init(2, rt_times, rt_files);
    p.features.allocate(1);
    p.features(1).chosenelems = {vd::ne};
    p.features(1).backfillk = {7.0, 8.0, 9.0};
    p.minefeatureboundarynodes();
    p.advancestate.allocate(vd::ne);
    p.advancestate.fill(0);
    vd::domineplan = true;
    vd::iprop.fill(1);

    vd::evapotranspiration = true;
    vd::timevaryinglairaster = true;
    vd::tv_lai_et.init(2, rt_times, rt_files);
    vd::zalai.allocate(vd::ne2d);
    vd::elem_is.allocate(vd::ne);
    vd::elem_is.fill(1);
    vd::et = 0;

    vd::tvwallkcount = 1;
    vd::tvwallk.allocate(1);
    const double wt[] = {0.0, 100.0}, wv[] = {1.0, 2.0};
    vd::tvwallk(1).init2(2, wt, wv);
    vd::tvwallkelemptr = {1, 2};
    vd::tvwallkelem = {1};
    vd::tvwallkbesttime.allocate(1);
    vd::wallk.allocate(1);

    bc_data::nbc = 1;
    bc_data::bc_type = {39};
    bc_data::bc_name = {"r"};
    bc_data::bc_res_context.allocate(1);
    bc_data::bc_res_context(1).storagetable.init2(2, wt, wv);
    vd::resspilldata.allocate(1);
    vd::existbc_reservoirspillway = true;
    vd::deltaprev = vd::delta = 1.0;

    // The top node layer follows a table that keeps it where it is, and the surface changes and
    // the uplift leave it there too: nothing moves.
    vd::gotvtopo = true;
    vd::saturated = true;
    vd::ntvtopo = 1;
    vd::pmtopondstr = {vd::nn - vd::ntopond + 1};
    vd::tvtopotonindx = {1, 3};
    vd::tvtopoton = {0.0, 100.0};
    vd::tvtopoval.allocate(2, vd::ntopond);
    vd::tvtopoval.fill(3.0);
    vd::tvtopominlyrthick = 0.0;
    vd::z_old = vd::z;
    vd::elev_old = vd::z;
    vd::nodal_depth.deallocate();
}

TEST(PreprocessAllAllocation, NoneAtAStepWithoutAPanelChange) {
    testing::TempDir dir;
    all_updates(dir);
    // The first step loads the rasters of the panel.
    vd::cur_time = 1.0;
    vd::sim_time = 2.0;
    preprocess_all();
    vd::cur_time = 2.0;
    vd::sim_time = 3.0;
    // The counter sees allocations made while it counts.
    counting = true;
    int* volatile probe = new int(1);
    delete probe;
    counting = false;
    ASSERT_EQ(allocations.load(), 1);
    allocations = 0;
    counting = true;
    preprocess_all();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_DOUBLE_EQ(vd::kxx(1), 1e-9);
    EXPECT_DOUBLE_EQ(vd::kxx(2), 0.5);
    EXPECT_DOUBLE_EQ(vd::kxx(3), 2.0);
    EXPECT_DOUBLE_EQ(vd::kxx(4), 0.1);
    EXPECT_DOUBLE_EQ(vd::wallk(1), 1.0);
}

}  // namespace
}  // namespace tnw
