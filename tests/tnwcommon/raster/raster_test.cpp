/*
 * Writes small rasters with known cell values to a temporary directory, loads them through
 * RasterType and checks lookups by point and by pixel. Expected numbers follow from simple
 * formulas, such as a plane or 10 i + j, so a wrong pixel, offset or type shows as a wrong value.
 * A raster has to be loaded with init before loadband can switch its band; a clip box chosen at
 * init stays in force for later bands. Further tests cover storage types, no-data handling,
 * retries while a file is missing, and errors that end the run.
 */
#include "tnwcommon/raster/raster.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace {

using tnw::rastermod::RasterType;
using tnw::stringhelpersmod::tostring_r8;
using tnw::testing::RasterSpec;

// A 10 x 10 north-up raster with origin (0, 100) and 10 m pixels; pixel (i, j) holds 10 i + j.
RasterSpec tenbyten() {
    RasterSpec s;
    s.nx = s.ny = 10;
    // GDAL's order is origin x, pixel width, row rotation, origin y, column rotation, pixel
    // height. The height is negative because rows run downwards from the top edge at y = 100.
    s.gt = {0.0, 10.0, 0.0, 100.0, 0.0, -10.0};
    // Cells are stored row by row with i running fastest: pixel (2, 3) goes to place 20 + 1 = 21
    // and holds 23. The values span 11 to 110, the range several tests rely on.
    s.values.resize(100);
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 10; ++i) s.values[(j - 1) * 10 + (i - 1)] = 10.0 * i + j;
    return s;
}

std::string captured_stderr() {
    // Text written through the file layer may still sit in its own buffer, so it is flushed before
    // the capture ends; otherwise a warning could be missing from the result.
    tnw::rt::flush(tnw::rt::stderr_unit);
    return ::testing::internal::GetCapturedStderr();
}

// A planar field sampled at pixel centres is reproduced exactly by bilinear interpolation
// anywhere between the centres, and in the outer half of the first column and row (where the
// first two columns or rows are extrapolated); the nearest pixel gives the centre value.
TEST(RasterValues, PlanarFieldReproducedInBothFormats) {
    tnw::testing::TempDir dir;
    // Bilinear interpolation reproduces a linear function exactly, apart from rounding, so the
    // formula itself supplies the expected value at any point between the centres.
    auto plane = [](double x, double y) { return 3.0 + 0.25 * x - 0.75 * y; };
    struct Case {
        const char* file;
        bool ascii;
        std::array<double, 6> gt;
        const char* driver;
        int storage;  // the ASCII grid driver reports real values as Float32
    };
    // The ASCII grid case has square cells, 10 by 10, where the GeoTIFF has 10 by 5. Its centre
    // values are multiples of 0.25 and small enough for Float32 to hold exactly, so one tolerance
    // serves both formats.
    const Case cases[] = {
        {"plane.tif", false, {100.0, 10.0, 0.0, 500.0, 0.0, -5.0}, "GeoTIFF", tnw::rastermod::storage_d},
        {"plane.asc",
         true,
         {100.0, 10.0, 0.0, 500.0, 0.0, -10.0},
         "Arc/Info ASCII Grid",
         tnw::rastermod::storage_f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RasterSpec s;
        s.nx = 12;
        s.ny = 9;
        s.gt = c.gt;
        tnw::testing::fill_centres(s, plane);
        const std::string path = (dir.path() / c.file).string();
        c.ascii ? tnw::testing::write_ascii_grid(path, s) : tnw::testing::write_geotiff(path, s);

        RasterType r;
        r.init(path);
        EXPECT_EQ(r.drivername, c.driver);
        EXPECT_EQ(r.datatype, c.storage);
        EXPECT_EQ(r.getxsize(), 12);
        EXPECT_EQ(r.getysize(), 9);
        const double dx = c.gt[1], dy = -c.gt[5];
        const double x0 = c.gt[0], y0 = c.gt[3];
        // Positions are counted in pixels from the top-left corner. The largest, 11.5 of 12
        // columns and 8.5 of 9 rows, are the last centres; beyond the last column's centre the
        // value is held constant and no longer follows the plane.
        for (double fx : {0.1, 0.5, 1.37, 5.5, 8.02, 11.5}) {
            for (double fy : {0.2, 0.5, 3.3, 7.75, 8.5}) {
                const double x = x0 + fx * dx, y = y0 - fy * dy;
                double v = 0.0;
                ASSERT_EQ(r.getvalue(x, y, true, v), 0);
                EXPECT_NEAR(v, plane(x, y), 1e-9) << fx << " " << fy;
                ASSERT_EQ(r.getvalue(x, y, false, v), 0);
                // floor finds the pixel counted from 0 and 0.5 moves to its middle: fx = 1.37
                // gives 1.5, that is x = 115 for an origin of 100.
                const double cx = x0 + (std::floor(fx) + 0.5) * dx, cy = y0 - (std::floor(fy) + 0.5) * dy;
                EXPECT_NEAR(v, plane(cx, cy), 1e-9);
            }
        }
    }
}

TEST(RasterValues, PixelCentresCornersAndBorders) {
    tnw::testing::TempDir dir;
    const std::string path = (dir.path() / "grid.tif").string();
    tnw::testing::write_geotiff(path, tenbyten());
    RasterType r;
    r.init(path);
    struct Case {
        double x, y;
        bool interp;
        int status;
        double value;
    };
    // A point on a shared edge belongs to the pixel to its right and below, so (20, 80) reads
    // pixel (3, 3) while interpolation averages the four around it to 27.5. At the top-left corner
    // each direction steps half a pixel past the first centre: 11 less 5 for the column and 0.5
    // for the row is 5.5.
    const Case cases[] = {
        {15.0, 85.0, false, 0, 22.0},  // centre of pixel (2, 2)
        {15.0, 85.0, true, 0, 22.0},   // fx = fy = 0
        {20.0, 80.0, false, 0, 33.0},  // pixel (3, 3)
        {20.0, 80.0, true, 0, (22 + 23 + 32 + 33) / 4.0},
        {0.0, 100.0, false, 0, 11.0},             // top-left corner
        {0.0, 100.0, true, 0, 11.0 - 5.0 - 0.5},  // extrapolated from pixels 1 and 2 both ways
        {99.0, 85.0, true, 0, 102.0},             // outer half of the last column: constant
        {100.0, 50.0, false, 2, 0.0},             // right border is outside
        {50.0, 0.0, true, 2, 0.0},                // bottom border is outside
        {-0.001, 50.0, false, 2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " interp " << c.interp);
        double v = 0.0;
        EXPECT_EQ(r.getvalue(c.x, c.y, c.interp, v), c.status);
        if (c.status == 0) {
            EXPECT_NEAR(v, c.value, 1e-12);
        } else {
            // A point outside still sets v, to the no-data value. NaN is unequal to itself, so a
            // NaN marker needs its own test.
            EXPECT_TRUE(std::isnan(r.nodata) ? std::isnan(v) : v == r.nodata);
        }
    }
    std::string msg;
    double v = 0.0;
    EXPECT_EQ(r.getvalue(100.0, 50.0, false, v, &msg), 2);
    EXPECT_EQ(msg, "Point is outside of raster extents.\nRaster file: " + path +
                       "\nx = " + tostring_r8(100.0) + ", y = " + tostring_r8(50.0));

    // geotopixel then pixeltogeo gives the top-left corner of the pixel holding the point.
    int col = 0, row = 0;
    // 37.5 / 10 = 3.75 falls in the fourth column and (100 - 61) / 10 = 3.9 in the fourth row. The
    // way back gives the corner, not the point: 30 and 70.
    r.geotopixel(37.5, 61.0, col, row);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 4);
    double x = 0.0, y = 0.0;
    r.pixeltogeo(col, row, x, y);
    EXPECT_DOUBLE_EQ(x, 30.0);
    EXPECT_DOUBLE_EQ(y, 70.0);
    const auto e = r.getextent();
    EXPECT_EQ(e, (std::array<double, 4>{0.0, 100.0, 0.0, 100.0}));
    EXPECT_TRUE(r.northup());
    EXPECT_DOUBLE_EQ(r.getxresolution(), 10.0);
    EXPECT_DOUBLE_EQ(r.getyresolution(), -10.0);
}

TEST(RasterValues, NoDataStatusesAndMessage) {
    tnw::testing::TempDir dir;
    RasterSpec s = tenbyten();
    s.nodata = -1.0;
    s.values[(3 - 1) * 10 + (3 - 1)] = -1.0;  // pixel (3, 3)
    const std::string path = (dir.path() / "nd.tif").string();
    tnw::testing::write_geotiff(path, s);
    RasterType r;
    r.init(path);
    EXPECT_EQ(r.getnodata(), -1.0);
    EXPECT_TRUE(r.isnodataat(3, 3));
    EXPECT_FALSE(r.isnodataat(2, 2));
    double v = 0.0;
    // (18, 82) lies in the valid pixel (2, 2), but its interpolation square reaches pixel (3, 3).
    EXPECT_EQ(r.getvalue(18.0, 82.0, false, v), 0);
    EXPECT_EQ(v, 22.0);
    std::string msg;
    // The point lies between the centres 15 and 25 in x and 75 and 85 in y, so pixel (3, 3) is one
    // of the four corners. That single no-data corner gives status 1 and the marker in v, with no
    // average over the other three.
    EXPECT_EQ(r.getvalue(18.0, 82.0, true, v, &msg), 1);
    EXPECT_EQ(v, -1.0);
    EXPECT_EQ(msg, "Raster has no data value at point.\nRaster file: " + path + "\nx = " + tostring_r8(18.0) +
                       ", y = " + tostring_r8(82.0));
    EXPECT_EQ(r.getvalue(25.0, 75.0, false, v), 1);
    // No-data cells are left out of the value range.
    EXPECT_EQ(r.minvalue(), 11.0);
    EXPECT_EQ(r.maxvalue(), 110.0);
}

TEST(RasterValues, ScaleAndOffsetApplyToValuesAndRange) {
    tnw::testing::TempDir dir;
    struct Case {
        double scale, offset, min, max;
    };
    // Applied as raw value times scale plus offset, the first case maps 11 and 110 to 32 and 230.
    // A negative scale turns the order round, so the minimum of the second case, -110, comes from
    // the raw maximum.
    const Case cases[] = {{2.0, 10.0, 32.0, 230.0}, {-1.0, 0.0, -110.0, -11.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        RasterSpec s = tenbyten();
        s.gdaltype = GDT_Int16;
        s.scale = c.scale;
        s.offset = c.offset;
        const std::string path = (dir.path() / "scaled.tif").string();
        tnw::testing::write_geotiff(path, s);
        RasterType r;
        r.init(path);
        EXPECT_EQ(r.scale, c.scale);
        EXPECT_EQ(r.offset, c.offset);
        double v = 0.0;
        ASSERT_EQ(r.getvalue(15.0, 85.0, false, v), 0);
        EXPECT_EQ(v, 22.0 * c.scale + c.offset);
        EXPECT_EQ(r.datavalueraw(2, 2), 22.0);
        EXPECT_EQ(r.datavalue(2, 2), 22.0 * c.scale + c.offset);
        EXPECT_EQ(r.minvalue(), c.min);
        EXPECT_EQ(r.maxvalue(), c.max);
        EXPECT_EQ(r.minvaluenoscale(), 11.0);
    }
}

TEST(RasterClip, WindowWithOnePixelMargin) {
    tnw::testing::TempDir dir;
    RasterSpec s;
    s.nx = s.ny = 100;
    s.gt = {1000.0, 2.0, 0.0, 5000.0, 0.0, -2.0};
    // Each pixel gets a value of its own, so a window read from the wrong place cannot pass
    // unnoticed.
    tnw::testing::fill_centres(s, [](double x, double y) { return x + 1000.0 * y; });
    const std::string path = (dir.path() / "big.tif").string();
    tnw::testing::write_geotiff(path, s);
    RasterType full;
    full.init(path);

    struct Case {
        std::array<double, 4> box;
        int xsize, ysize, xoff, yoff;
    };
    // For the first box, (1021 - 1000) / 2 = 10.5 and 41.5 / 2 = 20.75 give columns 10 to 20; one
    // more on each side makes 9 to 21, which is 13 columns. Rows 5 to 8 widen to 4 to 9, which is
    // 6. For the last box, columns and rows 0 to 1 can widen on one side only, to 0 to 2.
    const Case cases[] = {
        // corners in columns 10..20 and rows 5..8 (from 0)
        {{1021.0, 1041.5, 4982.5, 4989.0}, 13, 6, 9, 4},
        // wholly outside: the full band
        {{0.0, 10.0, 0.0, 10.0}, 100, 100, 0, 0},
        // equal to and larger than the raster: unchanged
        {{1000.0, 1200.0, 4800.0, 5000.0}, 100, 100, 0, 0},
        {{900.0, 1300.0, 4700.0, 5100.0}, 100, 100, 0, 0},
        // degenerate box: no clipping at all
        {{1021.0, 1021.0, 4982.5, 4989.0}, 100, 100, 0, 0},
        // at the raster's corner the margin is cut by the band
        {{1000.5, 1003.0, 4998.0, 4999.5}, 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box[0]);
        RasterType r;
        r.init(path, 1, c.box);
        EXPECT_EQ(r.xsize, c.xsize);
        EXPECT_EQ(r.ysize, c.ysize);
        EXPECT_EQ(r.xoff, c.xoff);
        EXPECT_EQ(r.yoff, c.yoff);
        // The origin moves with the window, two units per skipped pixel: 1018 and 4992 for the
        // first box. Without that shift, points would be looked up in the wrong cells.
        EXPECT_DOUBLE_EQ(r.gt[0], 1000.0 + 2.0 * c.xoff);
        EXPECT_DOUBLE_EQ(r.gt[3], 5000.0 - 2.0 * c.yoff);
        EXPECT_EQ(r.data_d.size(), static_cast<std::int64_t>(c.xsize) * c.ysize);
        // Inside the box the clipped raster answers as the full one, interpolated or not.
        for (double x : {c.box[0], 0.5 * (c.box[0] + c.box[1])}) {
            for (bool interp : {false, true}) {
                const double y = 0.5 * (c.box[2] + c.box[3]);
                double a = 0.0, b = 0.0;
                const int sa = full.getvalue(x, y, interp, a);
                // Interpolation can reach the centre of a neighbouring column or row outside the
                // box, which is what the one-pixel margin supplies. For a box outside the raster
                // the two only have to agree on the status.
                EXPECT_EQ(r.getvalue(x, y, interp, b), sa);
                if (sa == 0) {
                    EXPECT_DOUBLE_EQ(a, b);
                }
            }
        }
    }
}

// Every band type keeps its whole range, unsigned ones included, and no-data values at the top
// of an unsigned range (a Byte 255) match their cells.
TEST(RasterTypes, StorageHoldsTheWholeRangeOfEveryType) {
    tnw::testing::TempDir dir;
    struct Case {
        int gdaltype;
        const char* name;
        int storage;
        double low, high;  // second and third cells; the first carries the no-data value
        double nodata;
    };
    // Several high cells sit at the edge of what their type can hold. A double has 53 bits of
    // mantissa, so the Int64 case uses 2^63 - 1024, the largest double below 2^63, and the UInt64
    // case 2^63 + 2048, which a signed 64-bit integer could not store.
    const Case cases[] = {
        {GDT_Byte, "Byte", tnw::rastermod::storage_u8, 0.0, 254.0, 255.0},
        {GDT_UInt16, "UInt16", tnw::rastermod::storage_u16, 0.0, 65534.0, 65535.0},
        {GDT_Int16, "Int16", tnw::rastermod::storage_i16, -32768.0, 32767.0, -9999.0},
        {GDT_UInt32, "UInt32", tnw::rastermod::storage_u32, 0.0, 4294967294.0, 4294967295.0},
        {GDT_Int32, "Int32", tnw::rastermod::storage_i32, -2147483648.0, 2147483647.0, 7.0},
        {GDT_Float32, "Float32", tnw::rastermod::storage_f, -1099511627776.0, 1.5, -9999.0},
        {GDT_Float64, "Float64", tnw::rastermod::storage_d, -1.0e300, 1.0e300, -9999.0},
        {GDT_Int64, "Int64", tnw::rastermod::storage_i64, -9007199254740992.0, 9223372036854775808.0 - 1024.0,
         -5.0},
        {GDT_UInt64, "UInt64", tnw::rastermod::storage_u64, 0.0, 9223372036854777856.0, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterSpec s;
        s.nx = 3;
        s.gdaltype = c.gdaltype;
        s.values = {c.nodata, c.low, c.high};
        s.nodata = c.nodata;
        const std::string path = (dir.path() / (std::string(c.name) + ".tif")).string();
        tnw::testing::write_geotiff(path, s);
        RasterType r;
        r.init(path);
        EXPECT_EQ(r.datatypename, c.name);
        EXPECT_EQ(r.datatype, c.storage);
        EXPECT_EQ(r.nodata, c.nodata);
        EXPECT_FALSE(r.empty());
        EXPECT_TRUE(r.isnodataat(1, 1));
        EXPECT_FALSE(r.isnodataat(2, 1));
        EXPECT_EQ(r.datavalueraw(2, 1), c.low);
        EXPECT_EQ(r.datavalueraw(3, 1), c.high);
        // The first cell is left out of the range: with the Byte marker 255 counted in, the
        // maximum would be 255 instead of 254.
        EXPECT_EQ(r.minvaluenoscale(), c.low);
        EXPECT_EQ(r.maxvaluenoscale(), c.high);
        double v = 0.0;
        EXPECT_EQ(r.getvalue(0.5, -0.5, false, v), 1);
        EXPECT_EQ(r.getvalue(2.5, -0.5, false, v), 0);
        EXPECT_EQ(v, c.high);
    }
}

// Bands without a no-data value get the safe default of their storage, with a warning; 64-bit
// integer bands pass the exactness check.
TEST(RasterTypes, MissingNoDataTakesTheSafeDefault) {
    tnw::testing::TempDir dir;
    struct Case {
        int gdaltype;
        int storage;
        double nodata;  // NaN for the floating types
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For the unsigned types the default is negative, so no cell can ever equal it. The value for
    // the 64-bit types is -2^63, a power of two that a double holds exactly.
    const Case cases[] = {
        {GDT_Byte, tnw::rastermod::storage_u8, -127.0},
        {GDT_Int16, tnw::rastermod::storage_i16, -32767.0},
        {GDT_Int32, tnw::rastermod::storage_i32, -2147483647.0},
        {GDT_Float32, tnw::rastermod::storage_f, nan},
        {GDT_Float64, tnw::rastermod::storage_d, nan},
        {GDT_Int64, tnw::rastermod::storage_i64, -9223372036854775808.0},
        {GDT_UInt64, tnw::rastermod::storage_u64, -9223372036854775808.0},
    };
    tnw::warningmessagemod::warnnow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gdaltype);
        RasterSpec s;
        s.nx = 2;
        s.gdaltype = c.gdaltype;
        s.values = {0.0, 1.0};
        const std::string path = (dir.path() / "nond.tif").string();
        tnw::testing::write_geotiff(path, s);
        RasterType r;
        ::testing::internal::CaptureStderr();
        r.init(path);
        const std::string err = captured_stderr();
        EXPECT_EQ(r.datatype, c.storage);
        if (std::isnan(c.nodata)) {
            // NaN never equals itself, so the raster keeps a flag for it and a plain comparison
            // with the marker would miss it.
            EXPECT_TRUE(std::isnan(r.nodata));
            EXPECT_TRUE(r.nodataisnan);
        } else {
            EXPECT_EQ(r.nodata, c.nodata);
            EXPECT_FALSE(r.nodataisnan);
        }
        EXPECT_NE(
            err.find("GDAL error retrieving no data value. No data value set to: " + tostring_r8(r.nodata)),
            std::string::npos)
            << err;
        EXPECT_NE(err.find("Raster file: " + path), std::string::npos);
        // Unsigned bands are held whole, so nothing warns about a cast to a signed type.
        EXPECT_EQ(err.find("unsigned"), std::string::npos);
        EXPECT_FALSE(r.isnodataat(1, 1));
        EXPECT_EQ(r.datavalueraw(2, 1), 1.0);
    }
}

TEST(RasterLoad, SetsTheGdalConfigurationOnFirstUse) {
    tnw::testing::TempDir dir;
    tnw::testing::write_geotiff((dir.path() / "a.tif").string(), tenbyten());
    // An earlier test in this process may already have set up GDAL, so the flag is cleared to make
    // this load go through the first-use steps again.
    tnw::rastermod::gdalregistered = false;
    RasterType r;
    r.init((dir.path() / "a.tif").string());
    EXPECT_TRUE(tnw::rastermod::gdalregistered);
    EXPECT_STREQ(CPLGetConfigOption("VSI_CACHE", ""), "TRUE");
    EXPECT_STREQ(CPLGetConfigOption("VSI_CACHE_SIZE", ""), "25MB");
    EXPECT_STREQ(CPLGetConfigOption("GDAL_CACHEMAX", ""), "256MB");
    EXPECT_STREQ(CPLGetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", ""), "EMPTY_DIR");
    // The dataset is closed after loading: the file can be removed and the values stay.
    std::filesystem::remove(dir.path() / "a.tif");
    EXPECT_EQ(r.datavalueraw(10, 10), 110.0);
    GDALDatasetH* open = nullptr;
    int nopen = -1;
    GDALGetOpenDatasets(&open, &nopen);
    EXPECT_EQ(nopen, 0);
}

TEST(RasterLoad, AnotherBandReallocatesOnlyForAnotherType) {
    tnw::testing::TempDir dir;
    RasterSpec a = tenbyten();
    a.gdaltype = GDT_Int16;
    a.nbands = 2;
    a.values.resize(200);
    // The second band follows the first in values and has each number negated, so the sign alone
    // tells which band was loaded.
    for (int k = 0; k < 100; ++k) a.values[100 + k] = -a.values[k];
    tnw::testing::write_geotiff((dir.path() / "a.tif").string(), a);
    RasterSpec b = tenbyten();
    for (double& v : b.values) v += 0.5;
    tnw::testing::write_geotiff((dir.path() / "b.tif").string(), b);
    // A virtual dataset whose bands have different types: Int16, Int16, Float64.
    const std::string vrt = R"(<VRTDataset rasterXSize="10" rasterYSize="10">
  <GeoTransform>0, 10, 0, 100, 0, -10</GeoTransform>
  <VRTRasterBand dataType="Int16" band="1"><SimpleSource><SourceFilename relativeToVRT="1">a.tif</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>
  <VRTRasterBand dataType="Int16" band="2"><SimpleSource><SourceFilename relativeToVRT="1">a.tif</SourceFilename><SourceBand>2</SourceBand></SimpleSource></VRTRasterBand>
  <VRTRasterBand dataType="Float64" band="3"><SimpleSource><SourceFilename relativeToVRT="1">b.tif</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>
</VRTDataset>)";
    const std::string path = dir.write("mixed.vrt", vrt).string();
    RasterType r;
    // The box covers columns 1 to 3 and rows 2 to 4, counted from 0. The margin widens them to
    // columns 0 to 4 and rows 1 to 5, which gives the size and the offsets checked next.
    r.init(path, 1, std::array<double, 4>{12.0, 38.0, 52.0, 78.0});
    ASSERT_EQ(r.xsize, 5);
    ASSERT_EQ(r.xoff, 0);
    ASSERT_EQ(r.yoff, 1);
    EXPECT_EQ(r.datatype, tnw::rastermod::storage_i16);
    const std::int16_t* before = r.data_i16.data();
    EXPECT_EQ(r.datavalueraw(2, 2), 23.0);  // file pixel (2, 3)

    r.loadband(2);
    EXPECT_EQ(r.band, 2);
    EXPECT_EQ(r.data_i16.data(), before);  // same type: the array is reused
    EXPECT_EQ(r.datavalueraw(2, 2), -23.0);

    r.loadband(3);
    EXPECT_EQ(r.datatype, tnw::rastermod::storage_d);
    EXPECT_FALSE(r.data_i16.allocated());
    EXPECT_EQ(r.datavalueraw(2, 2), 23.5);  // the clip window is kept
    EXPECT_EQ(r.datatypename, "Float64");
}

TEST(RasterInfo, WritesTheInformationText) {
    tnw::testing::TempDir dir;
    RasterSpec s = tenbyten();
    s.gdaltype = GDT_Int32;
    s.nodata = -5.0;
    s.scale = 0.5;
    const std::string path = (dir.path() / "info.tif").string();
    tnw::testing::write_geotiff(path, s);
    RasterType r;
    r.init(path);
    ASSERT_EQ(tnw::rt::open(1200, (dir.path() / "info.txt").string(), {tnw::rt::OpenStatus::replace}), 0);
    r.writeinfo(1200);
    tnw::rt::close(1200);
    const std::string dashes(36, '-');
    // The range is printed after scaling, 11 and 110 times 0.5, and the y resolution without its
    // sign, although getyresolution gives -10 for the same grid. An absent projection prints as
    // null and an unset offset as 0.
    const std::string expected =
        "\nInfo for Raster: " + path + "\n" + dashes +
        "\n"
        "driver: GeoTIFF\n"
        "data type: Int32\n"
        "proj ref: null\n"
        "north up: T\n"
        "band: 1\n"
        "xsize: 10\n"
        "ysize: 10\n"
        "xmin: " +
        tostring_r8(0.0) + "\nxmax: " + tostring_r8(100.0) + "\nymin: " + tostring_r8(0.0) +
        "\nymax: " + tostring_r8(100.0) + "\nxres: " + tostring_r8(10.0) + "\nyres: " + tostring_r8(10.0) +
        "\nnodata: " + tostring_r8(-5.0) + "\nscale: " + tostring_r8(0.5) + "\noffset: " + tostring_r8(0.0) +
        "\nmin value: " + tostring_r8(5.5) + "\nmax value: " + tostring_r8(55.0) + "\n" + dashes + "\n";
    EXPECT_EQ(dir.read("info.txt"), expected);

    s.epsg = 32632;
    tnw::testing::write_geotiff(path, s);
    r.init(path);
    EXPECT_NE(r.projref.find("UTM zone 32N"), std::string::npos) << r.projref;
    EXPECT_NE(r.projref.find('\n'), std::string::npos);  // pretty form spans lines
}

// The file appears shortly after the first attempt: one warning, then the retry a tenth of the
// time-out later (at least a second) opens it.
TEST(RasterOpen, RetriesUntilTheFileAppears) {
    // A tenth of 2 is below the one-second minimum, so that case waits 1 second, while 30 gives 3.
    struct Case {
        int timeout;
        const char* retry;
    } cases[] = {{2, "Retrying in 1 seconds..."}, {30, "Retrying in 3 seconds..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        tnw::testing::TempDir dir;
        const auto ready = dir.path() / "ready.tif";
        const auto late = dir.path() / "late.tif";
        // The raster is completed under another name and then renamed, so the reader can never
        // find a half-written file at the late path.
        tnw::testing::write_geotiff(ready.string(), tenbyten());
        std::thread writer([&] {
            // The delay leaves time for the first attempt to fail and is much shorter than the
            // first wait, so one retry is enough.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::filesystem::rename(ready, late);
        });
        RasterType r;
        ::testing::internal::CaptureStderr();
        r.init(late.string(), 1, std::nullopt, c.timeout);
        const std::string err = captured_stderr();
        // The thread has to be joined before it goes out of scope, or the program would be
        // terminated.
        writer.join();
        EXPECT_EQ(r.timeout, c.timeout);
        EXPECT_EQ(r.datavalueraw(1, 1), 11.0);
        EXPECT_NE(err.find("GDAL unable to open raster file: " + late.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.retry), std::string::npos) << err;
        // Opened on the first retry: one warning only.
        EXPECT_EQ(err.find("Retrying in", err.find("Retrying in") + 1), std::string::npos) << err;
    }
}

using RasterDeath = ::testing::Test;

TEST(RasterDeath, InputErrorsNameTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tnw::testing::TempDir dir;
    const std::string missing = (dir.path() / "missing.tif").string();
    EXPECT_EXIT(RasterType().init(missing), ::testing::ExitedWithCode(1),
                "GDAL unable to open raster file: .*missing.tif");

    const std::string one = (dir.path() / "one.tif").string();
    tnw::testing::write_geotiff(one, tenbyten());
    EXPECT_EXIT(RasterType().init(one, 2), ::testing::ExitedWithCode(1),
                "GDAL band number exceeds number of bands.\nRaster file: .*one.tif");

    RasterSpec c = tenbyten();
    c.gdaltype = GDT_CFloat32;
    const std::string cplx = (dir.path() / "complex.tif").string();
    tnw::testing::write_geotiff(cplx, c);
    EXPECT_EXIT(RasterType().init(cplx), ::testing::ExitedWithCode(1),
                "Raster data type CFloat32 not supported.\nRaster file: .*complex.tif");

    // Two retries a second apart within a time-out of 2 seconds, then the run stops.
    EXPECT_EXIT(RasterType().init(missing, 1, std::nullopt, 2), ::testing::ExitedWithCode(1),
                "Retrying in 1 seconds(.|\n)*Retrying in 1 seconds(.|\n)*INPUT ERROR(.|\n)*"
                "GDAL unable to open raster file: .*missing.tif");
    // A negative time-out is no time-out: the first failure stops the run.
    EXPECT_EXIT(RasterType().init(missing, 1, std::nullopt, -4), ::testing::ExitedWithCode(1),
                "Please check that the file exists and can be read.|Driver message: ");

    EXPECT_EXIT(RasterType().loadband(1), ::testing::ExitedWithCode(1),
                "GDAL initialize before loading band data for raster.\nRaster file:");
}

TEST(RasterState, DestroyReturnsToDefaults) {
    tnw::testing::TempDir dir;
    tnw::testing::write_geotiff((dir.path() / "a.tif").string(), tenbyten());
    RasterType r;
    EXPECT_TRUE(r.empty());
    // Before a load the lookups answer with the default marker -9999.0 instead of touching an
    // array that does not exist.
    EXPECT_EQ(r.datavalueraw(1, 1), -9999.0);
    EXPECT_EQ(r.minvaluenoscale(), -9999.0);
    r.init((dir.path() / "a.tif").string());
    // The copy is taken before destroy, and its values have to outlive the original's array.
    RasterType copy = r;  // copies carry their own data
    r.destroy();
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(r.getfile(), "");
    EXPECT_EQ(r.datatype, 0);
    EXPECT_EQ(r.nodata, -9999.0);
    EXPECT_EQ(r.gt, tnw::rastermod::gtdefault);
    EXPECT_EQ(copy.datavalueraw(10, 10), 110.0);
}

}  // namespace
