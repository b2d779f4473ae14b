// The evapotranspiration zones of the top elements from a series of rasters: each top element takes
// the raster's value at its centroid, the columns below take their top element's zone, a raster is
// read only when the panel changes, and the last raster of the series is never read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "updatefixture.h"
#include "velmora/update/timevaryingzones.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace fs = std::filesystem;

// A 10 x 10 raster of 10 m pixels over 0..100 m: value left for x < 50, right otherwise.
void write_halves(const std::string& path, double left, double right) {
    testing::RasterSpec s;
    s.nx = s.ny = 10;
    s.gt = {0.0, 10.0, 0.0, 100.0, 0.0, -10.0};
    testing::fill_centres(s, [&](double x, double) { return x < 50.0 ? left : right; });
    testing::write_geotiff(path, s);
}

// Two ET zones of fixed roots and the plain share functions.
void two_zones() {
    vd::nzones_etprop = 2;
    vd::et = 3;
    for (auto* a : {&vd::root_depth_et, &vd::rootdepth, &vd::evap_depth_et}) {
        a->allocate(2);
        a->fill(0.5);
    }
    vd::rootgrowth.allocate(2);
    vd::rootgrowth.fill(0);
    vd::rootgrowth_case.allocate(2);
    vd::rootgrowth_case.fill(0);
    vd::rdf_type.allocate(2);
    vd::rdf_type.fill(0);
    vd::rdf_func.allocate(2);
    vd::edf_func.allocate(2);
    vd::rdf_tab.allocate(2);
    for (int z = 1; z <= 2; ++z) vd::rdf_func(z).init(0), vd::edf_func(z).init(0);
    vd::rdf_et_el.allocate(vd::ne);
    vd::edf_et_el.allocate(vd::ne);
}

TEST(TimeVaryingEtZones, RasterValuesDownTheColumnsReadOnPanelChangesOnly) {
    testing::TempDir dir;
    testing::update_mesh(2, 1, 2, 1.0);  // two columns of two element layers
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) = 40.0 + 10.0 * vd::x(n);
        vd::y(n) = 40.0 + 10.0 * vd::y(n);
    }
    elementsearchmod::initelementsearch(vd::ne, vd::ne2d, vd::nln, vd::nz, vd::in, vd::x, vd::y, vd::z);
    vd::meshaabb = {0.0, 100.0, 0.0, 100.0, 0.0, 10.0};
    testing::register_gdal_for_tests();
    const std::string a = (dir.path() / "a.tif").string(), b = (dir.path() / "b.tif").string(),
                      c = (dir.path() / "c.tif").string();
    write_halves(a, 2.0, 1.0);
    write_halves(b, 1.0, 1.0);
    two_zones();
    vd::elem_is.allocate(vd::ne);
    vd::elem_is.fill(0);
    vd::elem_is(3) = vd::elem_is(4) = 1 << 3;  // the top elements carry ET
    vd::ipm_et_id_elem.allocate(vd::ne);
    vd::ipm_et_id_elem.fill(-1);
    vd::tv_et_npanel = 3;
    vd::tv_et_times = {0.0, 10.0, 20.0};
    vd::tv_et_files = {a, b, c};  // c is never written: the last panel's file is never read
    vd::tv_et_icache = 0;

    vd::sim_time = -1.0;
    timevaryingetzonesraster(-1.0);  // before the series: nothing
    EXPECT_EQ(vd::ipm_et_id_elem(3), -1);

    vd::sim_time = 5.0;
    timevaryingetzonesraster(5.0);
    // Element 3 lies over x < 50, element 4 over x > 50; elements 1 and 2 lie below them.
    EXPECT_EQ(vd::ipm_et_id_elem(3), 2);
    EXPECT_EQ(vd::ipm_et_id_elem(4), 1);
    EXPECT_EQ(vd::ipm_et_id_elem(1), 2);
    EXPECT_EQ(vd::ipm_et_id_elem(2), 1);
    EXPECT_EQ(vd::tv_et_icache, 1);

    // Same panel: the raster is not read again (it is gone).
    fs::remove(a);
    vd::sim_time = 9.0;
    timevaryingetzonesraster(9.0);
    EXPECT_EQ(vd::ipm_et_id_elem(3), 2);

    vd::sim_time = 15.0;
    timevaryingetzonesraster(15.0);
    EXPECT_EQ(vd::ipm_et_id_elem(3), 1);
    EXPECT_EQ(vd::ipm_et_id_elem(1), 1);
    EXPECT_EQ(vd::tv_et_icache, 2);

    // At and after the last time: the last file is never read, the zones stay.
    vd::sim_time = 25.0;
    timevaryingetzonesraster(25.0);
    EXPECT_EQ(vd::ipm_et_id_elem(3), 1);
    EXPECT_EQ(vd::tv_et_icache, 2);
}

}  // namespace
}  // namespace tnw
