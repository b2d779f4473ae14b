// Loads the GDAL library and the functions the raster reader calls, once, at the first raster.
#include "tnwcommon/raster/gdal_library.h"

#include <dlfcn.h>

#include <string>

#include "tnwcommon/error/error.h"

#ifndef TNW_GDAL_LIBRARY
// Resolves GDAL at run time: load opens the shared library, take looks up one function by name,
// and gdal_library hands out the single filled table. A missing library or function ends in
// fatalerror during the first call. A build may define another library name beforehand.
#define TNW_GDAL_LIBRARY "libgdal.so"
#endif

namespace tnw {

namespace {

// F is deduced from the field, and dlsym matches names only, so each field's declared type must
// agree with GDAL's C signature.
template <typename F>
void take(void* handle, F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(handle, name));
    if (fn == nullptr)
        fatalerror(std::string("The raster library ") + TNW_GDAL_LIBRARY + " has no function " + name + ".");
}

GdalLibrary load() {
    // Kept loaded for the rest of the run: datasets and GDAL's own caches live in it.
    void* h = dlopen(TNW_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* why = dlerror();
        fatalerror(std::string("The raster library ") + TNW_GDAL_LIBRARY +
                   " cannot be loaded: " + (why != nullptr ? why : "unknown reason"));
    }
    // A function added to GdalLibrary needs its own take line here, or its field is never bound.
    GdalLibrary g{};
    take(h, g.CPLErrorReset, "CPLErrorReset");
    take(h, g.CPLGetLastErrorMsg, "CPLGetLastErrorMsg");
    take(h, g.CPLSetConfigOption, "CPLSetConfigOption");
    take(h, g.GDALAllRegister, "GDALAllRegister");
    take(h, g.GDALClose, "GDALClose");
    take(h, g.GDALGetDatasetDriver, "GDALGetDatasetDriver");
    take(h, g.GDALGetDriverLongName, "GDALGetDriverLongName");
    take(h, g.GDALGetGeoTransform, "GDALGetGeoTransform");
    take(h, g.GDALGetRasterBand, "GDALGetRasterBand");
    take(h, g.GDALGetRasterCount, "GDALGetRasterCount");
    take(h, g.GDALGetRasterDataType, "GDALGetRasterDataType");
    take(h, g.GDALGetRasterNoDataValue, "GDALGetRasterNoDataValue");
    take(h, g.GDALGetRasterNoDataValueAsInt64, "GDALGetRasterNoDataValueAsInt64");
    take(h, g.GDALGetRasterNoDataValueAsUInt64, "GDALGetRasterNoDataValueAsUInt64");
    take(h, g.GDALGetRasterOffset, "GDALGetRasterOffset");
    take(h, g.GDALGetRasterScale, "GDALGetRasterScale");
    take(h, g.GDALGetRasterXSize, "GDALGetRasterXSize");
    take(h, g.GDALGetRasterYSize, "GDALGetRasterYSize");
    take(h, g.GDALGetSpatialRef, "GDALGetSpatialRef");
    take(h, g.GDALInvGeoTransform, "GDALInvGeoTransform");
    take(h, g.GDALOpen, "GDALOpen");
    take(h, g.GDALRasterIO, "GDALRasterIO");
    take(h, g.OSRExportToPrettyWkt, "OSRExportToPrettyWkt");
    take(h, g.VSIFree, "VSIFree");
    return g;
}

}  // namespace

const GdalLibrary& gdal_library() {
    // The static is initialised on the first call only; threads arriving meanwhile wait for it.
    static const GdalLibrary g = load();
    return g;
}

}  // namespace tnw
