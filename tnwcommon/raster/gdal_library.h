// The GDAL C functions the raster reader calls, taken from the GDAL library when the first raster
// is opened rather than when the program starts: most runs read no raster, and loading GDAL with
// the libraries it depends on was most of the start-up time of every run and test program.
#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

namespace tnw {

struct GdalLibrary {
    decltype(&::CPLErrorReset) CPLErrorReset;
    decltype(&::CPLGetLastErrorMsg) CPLGetLastErrorMsg;
    decltype(&::CPLSetConfigOption) CPLSetConfigOption;
    decltype(&::GDALAllRegister) GDALAllRegister;
    decltype(&::GDALClose) GDALClose;
    decltype(&::GDALGetDatasetDriver) GDALGetDatasetDriver;
    decltype(&::GDALGetDriverLongName) GDALGetDriverLongName;
    decltype(&::GDALGetGeoTransform) GDALGetGeoTransform;
    decltype(&::GDALGetRasterBand) GDALGetRasterBand;
    decltype(&::GDALGetRasterCount) GDALGetRasterCount;
    decltype(&::GDALGetRasterDataType) GDALGetRasterDataType;
    decltype(&::GDALGetRasterNoDataValue) GDALGetRasterNoDataValue;
    decltype(&::GDALGetRasterNoDataValueAsInt64) GDALGetRasterNoDataValueAsInt64;
    decltype(&::GDALGetRasterNoDataValueAsUInt64) GDALGetRasterNoDataValueAsUInt64;
    decltype(&::GDALGetRasterOffset) GDALGetRasterOffset;
    decltype(&::GDALGetRasterScale) GDALGetRasterScale;
    decltype(&::GDALGetRasterXSize) GDALGetRasterXSize;
    decltype(&::GDALGetRasterYSize) GDALGetRasterYSize;
    decltype(&::GDALGetSpatialRef) GDALGetSpatialRef;
    decltype(&::GDALInvGeoTransform) GDALInvGeoTransform;
    decltype(&::GDALOpen) GDALOpen;
    decltype(&::GDALRasterIO) GDALRasterIO;
    decltype(&::OSRExportToPrettyWkt) OSRExportToPrettyWkt;
    decltype(&::VSIFree) VSIFree;
};

// The functions, the library loaded at the first call (thread-safe). A library that cannot be
// loaded, or lacks one of the functions, stops the run with a fatal error naming it.
const GdalLibrary& gdal_library();

}  // namespace tnw
