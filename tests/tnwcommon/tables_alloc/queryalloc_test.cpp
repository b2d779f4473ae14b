// The table and raster queries run inside the threaded assembly and must not allocate. This
// program replaces the global operator new with one that counts, and counts only around the
// queries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "support/tempdir.h"
#include "tnwcommon/raster/raster.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "tnwcommon/tables/timeonofftable.h"
#include "tnwcommon/tables/timevaluetable.h"
#include "tnwcommon/tables/timevaryingmask.h"
#include "tnwcommon/timeraster/timerastertable.h"

// The replacements below hand out malloc memory, so freeing it is right.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> allocations{0};
}

// Every form of the global allocation functions is replaced, so that memory a library takes with
// one form and hands back with another still comes from and returns to malloc.
namespace {
void* counted(std::size_t n, std::size_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(n);
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}
void* counted_or_throw(std::size_t n, std::size_t align) {
    if (void* p = counted(n, align)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
    return counted_or_throw(n, 0);
}
void* operator new[](std::size_t n) {
    return counted_or_throw(n, 0);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return counted_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return counted_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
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
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using tnw::timeonofftablemod::TimeOnOffTable;
using tnw::timevaluetablemod::TimeValueTable;
using tnw::timevaryingmaskmod::TimeVaryingMask;

TEST(TableQueries, AllocateNothing) {
    TimeValueTable values;
    values.init1(0, -9999.0);
    for (int i = 0; i < 200; ++i) values.push(i * 1.5, i % 7 == 0 ? -9999.0 : i);
    TimeOnOffTable onoff;
    for (int k = 0; k < 50; ++k) onoff.push(4.0 * k, 4.0 * k + 1.0);
    TimeVaryingMask mask;
    mask.init(100);
    std::vector<int> items;
    for (int i = 1; i <= 100; i += 3) items.push_back(i);
    mask.insert(items, onoff);
    mask.insert(std::vector<int>{1, 2, 3}, onoff);
    mask.setattime(0.0);  // the first call allocates the flag arrays

    const long before = allocations.load();
    double sum = 0.0;
    int count = 0;
    for (double t = -10.0; t < 320.0; t += 0.37) {
        values.cachetimepanel(t);
        sum += values.queryvalue(t) + values.queryvalue(t, true) + values.queryindex(t);
        sum += values.isnodata(t) ? 1 : 0;
        onoff.cachetimepanel(t);
        double l = 0.0, r = 0.0;
        onoff.querytimepanel(t, l, r);
        count += onoff.queryon(t) + onoff.queryoff(t) + onoff.query(t);
        mask.setattime(t);
        for (int i = 1; i <= 100; ++i) count += mask.isactive(i);
    }
    const long after = allocations.load();
    EXPECT_EQ(after - before, 0);
    EXPECT_GT(count, 0);
    EXPECT_NE(sum, 0.0);

    // The counter does see allocations.
    TimeValueTable other;
    other.init1(500);
    EXPECT_GT(allocations.load(), after);
}

// Raster values by pixel and interpolated, including the no-data and outside statuses (whose
// message is built only when asked for), and time-raster values inside the loaded panel.
TEST(RasterQueries, AllocateNothing) {
    tnw::testing::TempDir dir;
    tnw::testing::RasterSpec s;
    s.nx = 40;
    s.ny = 30;
    s.gt = {0.0, 5.0, 0.0, 150.0, 0.0, -5.0};
    s.nodata = -1.0;
    tnw::testing::fill_centres(
        s, [](double x, double y) { return x > 150.0 && y > 100.0 ? -1.0 : x + 2.0 * y; });
    const std::string a = (dir.path() / "a.tif").string();
    tnw::testing::write_geotiff(a, s);
    tnw::testing::fill_centres(s, [](double x, double y) { return 3.0 * x - y; });
    const std::string b = (dir.path() / "b.tif").string();
    tnw::testing::write_geotiff(b, s);

    tnw::rastermod::RasterType r;
    r.init(a);
    tnw::timerastertablemod::TimeRasterTable series;
    const std::vector<double> times = {0.0, 100.0};
    const std::vector<std::string> files = {b, a};
    series.init(2, times, files);
    series.getvalue(10.0, 10.0, 50.0);  // the first value loads the panel

    const long before = allocations.load();
    double sum = 0.0;
    int statuses[3] = {0, 0, 0};
    for (double x = -10.0; x < 215.0; x += 1.3) {
        for (double y = -10.0; y < 165.0; y += 1.7) {
            for (bool interp : {false, true}) {
                double v = 0.0;
                const int st = r.getvalue(x, y, interp, v);
                ++statuses[st];
                sum += v;
            }
        }
    }
    for (double t = 1.0; t < 100.0; t += 0.5) sum += series.getvalue(60.0, 40.0, t, true, true);
    const long after = allocations.load();
    EXPECT_EQ(after - before, 0);
    EXPECT_GT(statuses[0], 0);
    EXPECT_GT(statuses[1], 0);
    EXPECT_GT(statuses[2], 0);
    EXPECT_NE(sum, 0.0);
}

}  // namespace
