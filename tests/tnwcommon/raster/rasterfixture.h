// Small rasters written by the tests themselves through the GDAL C API: a GeoTIFF (any band type,
// several bands, no-data, scale and offset, optional spatial reference) or an ESRI ASCII grid.
#pragma once

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tnw::testing {

struct RasterSpec {
    int nx = 1;
    int ny = 1;
    std::array<double, 6> gt = {0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
    int gdaltype = GDT_Float64;
    int nbands = 1;
    // nx * ny values per band, columns running fastest, first row at the top.
    std::vector<double> values;
    std::optional<double> nodata;
    double scale = 1.0;
    double offset = 0.0;
    int epsg = 0;
};

// Fills values with f(column, row) at pixel centres (column, row from 1) for every band.
template <class F>
void fill_centres(RasterSpec& s, F f) {
    s.values.assign(static_cast<std::size_t>(s.nx) * s.ny * s.nbands, 0.0);
    for (int b = 0; b < s.nbands; ++b)
        for (int j = 1; j <= s.ny; ++j)
            for (int i = 1; i <= s.nx; ++i) {
                const double px = i - 0.5, py = j - 0.5;
                const double x = s.gt[0] + s.gt[1] * px + s.gt[2] * py;
                const double y = s.gt[3] + s.gt[4] * px + s.gt[5] * py;
                s.values[static_cast<std::size_t>(b) * s.nx * s.ny + (j - 1) * s.nx + (i - 1)] = f(x, y);
            }
}

inline void register_gdal_for_tests() {
    static bool done = false;
    if (!done) {
        GDALAllRegister();
        done = true;
    }
}

inline void fill_dataset(GDALDatasetH ds, const RasterSpec& s) {
    std::array<double, 6> gt = s.gt;
    GDALSetGeoTransform(ds, gt.data());
    if (s.epsg != 0) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, s.epsg);
        GDALSetSpatialRef(ds, srs);
        OSRDestroySpatialReference(srs);
    }
    for (int b = 1; b <= s.nbands; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(ds, b);
        if (s.nodata) {
            if (s.gdaltype == GDT_Int64)
                GDALSetRasterNoDataValueAsInt64(band, static_cast<std::int64_t>(*s.nodata));
            else if (s.gdaltype == GDT_UInt64)
                GDALSetRasterNoDataValueAsUInt64(band, static_cast<std::uint64_t>(*s.nodata));
            else
                GDALSetRasterNoDataValue(band, *s.nodata);
        }
        if (s.scale != 1.0) GDALSetRasterScale(band, s.scale);
        if (s.offset != 0.0) GDALSetRasterOffset(band, s.offset);
        std::vector<double> v(s.values.begin() + static_cast<std::ptrdiff_t>(b - 1) * s.nx * s.ny,
                              s.values.begin() + static_cast<std::ptrdiff_t>(b) * s.nx * s.ny);
        if (GDALRasterIO(band, GF_Write, 0, 0, s.nx, s.ny, v.data(), s.nx, s.ny, GDT_Float64, 0, 0) !=
            CE_None)
            throw std::runtime_error("raster write failed");
    }
}

// Writes a GeoTIFF; values are converted by GDAL from r8 to the band type.
inline void write_geotiff(const std::string& path, const RasterSpec& s) {
    register_gdal_for_tests();
    GDALDriverH drv = GDALGetDriverByName("GTiff");
    GDALDatasetH ds =
        GDALCreate(drv, path.c_str(), s.nx, s.ny, s.nbands, static_cast<GDALDataType>(s.gdaltype), nullptr);
    if (ds == nullptr) throw std::runtime_error("cannot create " + path);
    fill_dataset(ds, s);
    GDALClose(ds);
}

// Writes an ESRI ASCII grid (square pixels, north up) through an in-memory copy.
inline void write_ascii_grid(const std::string& path, const RasterSpec& s) {
    register_gdal_for_tests();
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", s.nx, s.ny, 1,
                                  static_cast<GDALDataType>(s.gdaltype), nullptr);
    fill_dataset(mem, s);
    GDALDatasetH ds =
        GDALCreateCopy(GDALGetDriverByName("AAIGrid"), path.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
    if (ds == nullptr) throw std::runtime_error("cannot create " + path);
    GDALClose(ds);
    GDALClose(mem);
}

// A constant single-band Float64 GeoTIFF over [0, 100] x [0, 100] with 10 m pixels.
inline void write_constant(const std::string& path, double value) {
    RasterSpec s;
    s.nx = s.ny = 10;
    s.gt = {0.0, 10.0, 0.0, 100.0, 0.0, -10.0};
    s.values.assign(100, value);
    write_geotiff(path, s);
}

}  // namespace tnw::testing
