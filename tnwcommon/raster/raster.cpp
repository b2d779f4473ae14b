// Opening, clipping and reading one raster band into memory, and the queries on it.

#include "tnwcommon/raster/raster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_version.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/raster/gdal_library.h"
#include "tnwcommon/raster/gdalmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_system.h"

namespace tnw::rastermod {

namespace {

// GDAL type codes used by number: Int8 (14) is not in the enumeration of every GDAL release.
constexpr int gdt_byte = 1;
// These numbers are the cases of mapdatatype. The gap from 8 to 11 is the complex types, which it
// turns away.
constexpr int gdt_uint16 = 2;
constexpr int gdt_int16 = 3;
constexpr int gdt_uint32 = 4;
constexpr int gdt_int32 = 5;
constexpr int gdt_float32 = 6;
constexpr int gdt_float64 = 7;
constexpr int gdt_uint64 = 12;
constexpr int gdt_int64 = 13;
constexpr int gdt_int8 = 14;

std::string r8text(double v) {
    return stringhelpersmod::tostring_r8(v);
}
std::string i4text(int v) {
    return stringhelpersmod::tostring_i4(v);
}

// Floor of a pixel coordinate as an int, kept inside a range that cannot overflow later sums.
int floorint(double v) {
    // Rounding down rather than toward zero matters just left of or above the raster: -0.3 gives
    // -1, where a plain cast would give 0 and place the point in the first pixel.
    const double f = std::floor(v);
    // The test is written as a negated comparison so that a NaN, for which every ordering
    // comparison is false, takes this branch too. The clamp leaves room for the later plus or
    // minus 1 without int overflow.
    if (!(f > -1.0e9)) return -1000000000;  // also NaN
    if (f > 1.0e9) return 1000000000;
    return static_cast<int>(f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Module procedures

void setglobalgdalconfig() {
    // These options hold for the whole process and have to be set before the drivers are
    // registered and the first file is opened, which init sees to.
    gdal_library().CPLSetConfigOption("VSI_CACHE", "TRUE");
    gdal_library().CPLSetConfigOption("VSI_CACHE_SIZE", "25MB");
    gdal_library().CPLSetConfigOption("GDAL_CACHEMAX", "256MB");
    // With EMPTY_DIR GDAL treats the directory of the raster as holding no other files, so it
    // neither lists it nor looks there for side-car files. That saves time in large or remote
    // directories.
    gdal_library().CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
}

// The storage code chosen here is also the GDAL type code that readdata hands to GDALRasterIO, so
// the mapping and the type of the buffer must stay in step.
bool mapdatatype(int gdaltype, int& storage) {
    switch (gdaltype) {
        case gdt_byte:
            storage = storage_u8;
            return true;
        case gdt_uint16:
            storage = storage_u16;
            return true;
        case gdt_int16:
            storage = storage_i16;
            return true;
        case gdt_uint32:
            storage = storage_u32;
            return true;
        case gdt_int32:
            storage = storage_i32;
            return true;
        case gdt_float32:
            storage = storage_f;
            return true;
        case gdt_float64:
            storage = storage_d;
            return true;
        // Returns without writing storage, so the caller must test the result before it uses the
        // value.
        case 8:
        case 9:
        case 10:
        case 11:
            return false;  // complex types
        case gdt_uint64:
            storage = storage_u64;
            return true;
        case gdt_int64:
            storage = storage_i64;
            return true;
        case gdt_int8:
            storage = storage_i8;
            return true;
        // Any other code, the unknown type 0 included, is read as double. GDALRasterIO converts
        // the cells to the buffer type while reading.
        default:
            storage = storage_d;
            return true;
    }
}

// Used by inspectband when the band declares no value of its own. The result is compared with the
// raw cells, before scale and offset.
double getsafenodatadefault(int storage) {
    // Each default lies outside the values a band of that storage normally carries; the unsigned
    // storages take the default of the signed type of the same width, which they cannot hold.
    switch (storage) {
        // An unsigned band cannot hold a negative value, so for UInt16 no cell equals -32767 and
        // every cell counts as data. In an Int16 band a cell of exactly -32767 does count as
        // no-data.
        case storage_i16:
        case storage_u16:
            return -32767.0;
        case storage_i32:
        case storage_u32:
            return -2147483647.0;
        // A NaN equals nothing, itself included, so this default works only together with
        // nodataisnan, which makes isnodata_f and isnodata_d test v != v instead of comparing with
        // nodata.
        case storage_f:
            if (std::numeric_limits<float>::has_quiet_NaN) return std::numeric_limits<double>::quiet_NaN();
            return -3.4028234663852886e38;
        case storage_d:
            if (std::numeric_limits<double>::has_quiet_NaN) return std::numeric_limits<double>::quiet_NaN();
            return -1.7976931348623157e308;
        // This is minus 2 to the power 63, a power of two that a double holds exactly, so the
        // comparison with cells converted to double is not blurred by rounding.
        case storage_i64:
        case storage_u64:
            return -9223372036854775808.0;
        case storage_i8:
        case storage_u8:
            return -127.0;
        default:
            return -9999.0;
    }
}

std::string getdrivername(DriverHandle driver) {
    return gdalmod::ctofstring(gdal_library().GDALGetDriverLongName(static_cast<GDALDriverH>(driver)), 256);
}

// The spatial reference handle is borrowed from the dataset and is not released here, so ds must
// still be open. The text is cut at 4096 characters.
std::string getprojrefstring(DatasetHandle ds) {
    OGRSpatialReferenceH srs = gdal_library().GDALGetSpatialRef(static_cast<GDALDatasetH>(ds));
    if (!gdalmod::gdalassociated(srs)) return "null";
    char* wkt = nullptr;
    std::string result = "null";
    if (gdal_library().OSRExportToPrettyWkt(srs, &wkt, FALSE) == OGRERR_NONE)
        result = gdalmod::ctofstring(wkt, 4096);
    // OSRExportToPrettyWkt allocates the text and leaves it to the caller. It is released on the
    // failure path as well, and only after result has taken its copy.
    if (wkt != nullptr) gdal_library().VSIFree(wkt);
    return result;
}

// ctofstring turns an empty message into the text "null"; this turns it back into an empty string,
// which openraster tests to choose its hint.
std::string getlastgdalerror() {
    std::string msg = gdalmod::ctofstring(gdal_library().CPLGetLastErrorMsg(), 4096);
    if (msg == "null") msg.clear();
    return msg;
}

// ---------------------------------------------------------------------------------------------
// Opening and loading

void RasterType::destroy() {
    file.clear();
    drivername.clear();
    datatypename.clear();
    projref.clear();
    nodataisnan = false;
    timeout = 0;
    datatype = 0;
    band = 0;
    xsize = ysize = 0;
    xoff = yoff = 0;
    nodata = -9999.0;
    offset = 0.0;
    scale = 1.0;
    gt = gtdefault;
    invgt = gtdefault;
    deallocatedata();
}

// Judged by the arrays alone, not by datatype: the raster counts as loaded as soon as one of the
// ten arrays is allocated.
bool RasterType::empty() const {
    return !(data_d.allocated() || data_f.allocated() || data_i64.allocated() || data_i32.allocated() ||
             data_i16.allocated() || data_i8.allocated() || data_u64.allocated() || data_u32.allocated() ||
             data_u16.allocated() || data_u8.allocated());
}

// The dataset is closed before the error is raised because control does not come back to the
// caller, which therefore needs no clean-up of its own after a failed check.
void RasterType::failwith(DatasetHandle& ds, const std::string& msg) {
    closeraster(ds);
    input_error(msg + "\nRaster file: " + file);
}

// The steps depend on each other: the transform and the size must be known before clipping,
// clipping settles the window, and the window settles how much loaddata allocates and reads.
void RasterType::init(const std::string& filename, int bandno,
                      const std::optional<std::array<double, 4>>& box, int timeout_s) {
    destroy();
    file = rt::rtrim(filename);
    band = bandno;
    // A negative time-out counts as none. The value is kept in the object because loadband opens
    // the file again and retries for just as long.
    timeout = timeout_s > 0 ? timeout_s : 0;

    // Options and drivers belong to the process, not to one raster, so this runs once however many
    // rasters are opened. The flag has no lock, so the first init must not race with another.
    if (!gdalregistered) {
        setglobalgdalconfig();
        gdal_library().GDALAllRegister();
        gdalregistered = true;
    }

    DatasetHandle ds = nullptr;
    openraster(ds);

    drivername = getdrivername(gdal_library().GDALGetDatasetDriver(static_cast<GDALDatasetH>(ds)));
    projref = getprojrefstring(ds);

    if (gdal_library().GDALGetGeoTransform(static_cast<GDALDatasetH>(ds), gt.data()) != CE_None)
        failwith(ds, "GDAL raster format does not support transformation of coordinates.");
    // Both transforms are needed later: gt leads from pixels to map coordinates, invgt from map
    // coordinates to pixels. A transform without an inverse, such as one with a zero pixel width
    // and no rotation, stops the run here.
    if (gdal_library().GDALInvGeoTransform(gt.data(), invgt.data()) != TRUE)
        failwith(ds, "GDAL failed to obtain inverse transformation of coordinates.");

    xsize = gdal_library().GDALGetRasterXSize(static_cast<GDALDatasetH>(ds));
    ysize = gdal_library().GDALGetRasterYSize(static_cast<GDALDatasetH>(ds));

    // The type comes back in a local variable instead of going straight into datatype, because
    // loadband needs the old and the new type side by side.
    int newtype = 0;
    BandHandle hband = inspectband(ds, newtype);
    datatype = newtype;
    // The window starts as the whole band; cliptoaabb relies on this, since it sets the offsets
    // rather than adding to them.
    xoff = 0;
    yoff = 0;

    // A box with equal or reversed limits, or with a NaN among them, fails these comparisons and
    // the whole band is loaded.
    if (box && (*box)[0] < (*box)[1] && (*box)[2] < (*box)[3]) {
        if (!cliptoaabb(*box)) failwith(ds, "GDAL failed to obtain inverse transformation of coordinates.");
    }

    // destroy has released every array, so the one for this type has to be allocated.
    loaddata(ds, hband, true);
}

// Refreshes what differs from band to band (type name, no-data value, scale, offset) but leaves
// the window, the transforms and datatype alone. The returned handle belongs to the dataset and is
// usable only until ds is closed.
BandHandle RasterType::inspectband(DatasetHandle& ds, int& newtype) {
    GDALDatasetH h = static_cast<GDALDatasetH>(ds);
    if (gdal_library().GDALGetRasterCount(h) < band)
        failwith(ds, "GDAL band number exceeds number of bands.");
    GDALRasterBandH hband = gdal_library().GDALGetRasterBand(h, band);
    // A band number below 1 passes the count test above and is caught here, because GDAL returns a
    // null handle for it.
    if (!gdalmod::gdalassociated(hband)) failwith(ds, "GDAL error reading band " + i4text(band) + ".");

    const int gtype = static_cast<int>(gdal_library().GDALGetRasterDataType(hband));
    datatypename = gdalmod::gdalgetdatatypename(gtype);
    if (!mapdatatype(gtype, newtype)) failwith(ds, "Raster data type " + datatypename + " not supported.");

    int found = 0;
    nodata = gdal_library().GDALGetRasterNoDataValue(hband, &found);
    // A band without a no-data value is no error: the run goes on with the default and a warning.
    // The default depends on the storage type, so mapdatatype has to come first.
    if (!found) {
        nodata = getsafenodatadefault(newtype);
        warningmessagemod::inputwarn("GDAL error retrieving no data value. No data value set to: " +
                                     r8text(nodata) + "\nRaster file: " + file);
    }

    // A 64-bit integer no-data value must survive the trip through r8 to match any cell.
    if (gtype == gdt_int64) {
        int ok = 0;
        const std::int64_t v = gdal_library().GDALGetRasterNoDataValueAsInt64(hband, &ok);
        if (static_cast<double>(v) != nodata)
            failwith(ds, "Raster no data value not exactly representable for 64-bit integer data.");
    } else if (gtype == gdt_uint64 && found) {
        // Without a no-data value GDAL reports the largest UInt64 here, which is no value of the
        // band's own; only a value the band really has is checked.
        int ok = 0;
        const std::uint64_t v = gdal_library().GDALGetRasterNoDataValueAsUInt64(hband, &ok);
        if (static_cast<double>(v) != nodata)
            failwith(ds, "Raster no data value not exactly representable for 64-bit integer data.");
    }

    // Set after both ways of obtaining nodata, so it covers a NaN from the file as well as the NaN
    // default. The floating-point no-data tests depend on it.
    nodataisnan = std::isnan(nodata);
    // The null pointer says that no success flag is wanted: GDAL returns a scale of 1 and an
    // offset of 0 for a band that sets neither, which leaves the values unchanged.
    scale = gdal_library().GDALGetRasterScale(hband, nullptr);
    offset = gdal_library().GDALGetRasterOffset(hband, nullptr);
    return hband;
}

// Returns only with an open dataset, so callers use ds without a test of their own. The caller
// must close it, or pass it to loaddata or failwith, which do.
void RasterType::openraster(DatasetHandle& ds) {
    // Clearing the error state before each attempt makes the message shown belong to that attempt
    // and not to an earlier GDAL call.
    gdal_library().CPLErrorReset();
    ds = gdal_library().GDALOpen(file.c_str(), GA_ReadOnly);
    if (ds != nullptr) return;

    auto secondline = [] {
        const std::string msg = getlastgdalerror();
        if (msg.empty()) return std::string("Please check that the file exists and can be read.");
        return "Driver message: " + rt::rtrim(msg);
    };

    // About ten retries spread over the time-out, at least one second apart. A time-out of 30
    // gives 10 retries every 3 seconds; 5 gives 5 retries every second; 25 gives an interval of 2
    // and 13 retries, so the wait totals 26 seconds. With 0 the loop is skipped and the first
    // failure is final.
    const int interval = std::max(1, timeout / 10);
    int elapsed = 0;
    // elapsed adds up the sleeping time only; time spent inside GDALOpen is not counted.
    while (elapsed < timeout) {
        warningmsg("GDAL unable to open raster file: " + file + "\n" + secondline() + "\n\nRetrying in " +
                   i4text(interval) + " seconds...");
        utilsmod::progsleep(interval * 1000);
        elapsed += interval;
        gdal_library().CPLErrorReset();
        ds = gdal_library().GDALOpen(file.c_str(), GA_ReadOnly);
        if (ds != nullptr) return;
    }
    input_error("GDAL unable to open raster file: " + file + "\n" + secondline());
}

// Does nothing on a null handle, so a second call on the same variable is harmless.
void RasterType::closeraster(DatasetHandle& ds) {
    if (ds != nullptr) {
        // GDAL reports the result of a close only from release 3.8 on.
#if GDAL_VERSION_NUM >= 3080000
        const CPLErr err = gdal_library().GDALClose(static_cast<GDALDatasetH>(ds));
        // The handle is dropped before the result is looked at, so it no longer points to the
        // closed dataset when the error is raised.
        ds = nullptr;
        if (err != CE_None) fatalerror("Failed to close raster file: " + file);
#else
        gdal_library().GDALClose(static_cast<GDALDatasetH>(ds));
#endif
    }
    ds = nullptr;
}

// Needs an earlier init, because the file name, the time-out, the window and the transforms are
// taken over from it. The new band replaces the held one; the two are not kept together.
void RasterType::loadband(int bandno) {
    if (empty()) fatalerror("GDAL initialize before loading band data for raster.\nRaster file: " + file);
    DatasetHandle ds = nullptr;
    openraster(ds);
    band = bandno;
    int newtype = 0;
    BandHandle hband = inspectband(ds, newtype);
    // The array of the current storage type is reused for a band of the same type.
    const bool allocate = newtype != datatype;
    // Updated after the comparison above and before loaddata, which uses it to choose the array to
    // allocate and fill.
    datatype = newtype;
    loaddata(ds, hband, allocate);
}

// Takes over the open dataset and closes it on every path. datatype and the window must be final
// before the call; without allocate, the array must already have the size of the window.
void RasterType::loaddata(DatasetHandle& ds, BandHandle hband, bool allocate) {
    int status = 0;
    if (allocate) {
        allocatedata(xsize, ysize, status);
        if (status != 0) {
            // check_alloc reports the failure and does not hand control back for further work on
            // the file, so the file is closed first.
            closeraster(ds);
            check_alloc(status, "GDAL Raster band " + i4text(band) + " data array from file: " + file);
        }
    }
    readdata(hband, xoff, yoff, status);
    if (status != 0) failwith(ds, "GDAL error reading raster band " + i4text(band) + " data.");
    closeraster(ds);
}

// With gt = {1000, 10, 0, 2000, 0, -10}, a band of 100 x 100 and the box 1205 to 1295, 1505 to
// 1595, the corners fall in columns 20 to 29 and rows 40 to 49, counted from 0. The margin makes
// that 19 to 30 and 39 to 50: a window of 12 x 12 with its corner at (1190, 1610).
bool RasterType::cliptoaabb(const std::array<double, 4>& box) {
    const double xs[2] = {box[0], box[1]};
    const double ys[2] = {box[2], box[3]};
    int cmin = 0, cmax = 0, rmin = 0, rmax = 0;
    bool first = true;
    // All four corners are transformed because under rotation any of them can give an extreme
    // column or row. Even north up, the largest y gives the smallest row.
    for (double x : xs) {
        for (double y : ys) {
            double px = 0.0, py = 0.0;
            gdalapplygeotransform(invgt, x, y, px, py);
            const int c = floorint(px);
            const int r = floorint(py);
            if (first) {
                cmin = cmax = c;
                rmin = rmax = r;
                first = false;
            } else {
                cmin = std::min(cmin, c);
                cmax = std::max(cmax, c);
                rmin = std::min(rmin, r);
                rmax = std::max(rmax, r);
            }
        }
    }
    // The margin of one pixel serves interpolation in getvalue: a point in the left half of a
    // pixel also uses the column before it, one in the right half the column after it. The limits
    // then keep the window inside the band.
    const int c0 = std::max(0, cmin - 1);
    const int c1 = std::min(xsize - 1, cmax + 1);
    const int r0 = std::max(0, rmin - 1);
    const int r1 = std::min(ysize - 1, rmax + 1);
    const int nx = c1 - c0 + 1;
    const int ny = r1 - r0 + 1;
    // The window stays as it was, so the whole band is loaded and the call still counts as a
    // success.
    if (nx <= 0 || ny <= 0) return true;          // the box misses the band
    if (nx >= xsize && ny >= ysize) return true;  // nothing to cut
    xsize = nx;
    ysize = ny;
    // c0 and r0 count from the corner of the current window, which init has set to the corner of
    // the band, so they are offsets in the file as readdata needs them.
    xoff = c0;
    yoff = r0;
    double ox = 0.0, oy = 0.0;
    // Only the origin moves; pixel size and rotation stay the same. The inverse has to be formed
    // again, or map points would still be turned into pixels of the unclipped band.
    gdalapplygeotransform(gt, c0, r0, ox, oy);
    gt[0] = ox;
    gt[3] = oy;
    return gdal_library().GDALInvGeoTransform(gt.data(), invgt.data()) == TRUE;
}

void RasterType::deallocatedata() {
    data_d.deallocate();
    data_f.deallocate();
    data_i64.deallocate();
    data_i32.deallocate();
    data_i16.deallocate();
    data_i8.deallocate();
    data_u64.deallocate();
    data_u32.deallocate();
    data_u16.deallocate();
    data_u8.deallocate();
}

void RasterType::allocatedata(int columns, int rows, int& status) {
    // Releasing all arrays, not just the one about to be allocated, is what keeps a single array
    // allocated when loadband switches to another type.
    deallocatedata();
    // A negative size becomes 0, and the counts are passed on as 64-bit integers.
    const std::int64_t nc = std::max(0, columns);
    const std::int64_t nr = std::max(0, rows);
    switch (datatype) {
        case storage_d:
            status = data_d.allocate(nc, nr);
            break;
        case storage_f:
            status = data_f.allocate(nc, nr);
            break;
        case storage_i64:
            status = data_i64.allocate(nc, nr);
            break;
        case storage_i32:
            status = data_i32.allocate(nc, nr);
            break;
        case storage_i16:
            status = data_i16.allocate(nc, nr);
            break;
        case storage_i8:
            status = data_i8.allocate(nc, nr);
            break;
        case storage_u64:
            status = data_u64.allocate(nc, nr);
            break;
        case storage_u32:
            status = data_u32.allocate(nc, nr);
            break;
        case storage_u16:
            status = data_u16.allocate(nc, nr);
            break;
        case storage_u8:
            status = data_u8.allocate(nc, nr);
            break;
        default:
            status = -1;
            break;
    }
}

// The array for datatype must already hold xsize x ysize cells, since GDAL writes that many
// through the bare pointer.
void RasterType::readdata(BandHandle hband, int col_off, int row_off, int& status) {
    void* buf = nullptr;
    switch (datatype) {
        case storage_d:
            buf = data_d.data();
            break;
        case storage_f:
            buf = data_f.data();
            break;
        case storage_i64:
            buf = data_i64.data();
            break;
        case storage_i32:
            buf = data_i32.data();
            break;
        case storage_i16:
            buf = data_i16.data();
            break;
        case storage_i8:
            buf = data_i8.data();
            break;
        case storage_u64:
            buf = data_u64.data();
            break;
        case storage_u32:
            buf = data_u32.data();
            break;
        case storage_u16:
            buf = data_u16.data();
            break;
        case storage_u8:
            buf = data_u8.data();
            break;
        default:
            status = -1;
            return;
    }
    // Window and buffer have the same size, so cells are copied without resampling. The two zeros
    // ask for tightly packed cells, columns running fastest, which is the layout of the arrays.
    // datatype doubles as GDAL's code of the buffer type.
    status = static_cast<int>(gdal_library().GDALRasterIO(static_cast<GDALRasterBandH>(hband), GF_Read,
                                                          col_off, row_off, xsize, ysize, buf, xsize, ysize,
                                                          static_cast<GDALDataType>(datatype), 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Queries

std::array<double, 4> RasterType::getextent() const {
    // Pixel coordinates from 0 to xsize and ysize run along the outer edges of the pixels, so the
    // extent covers whole pixels, not just their centres. Taking all four corners keeps it right
    // for rotated rasters and for a negative row step.
    const double cs[4][2] = {{0.0, 0.0},
                             {0.0, static_cast<double>(ysize)},
                             {static_cast<double>(xsize), 0.0},
                             {static_cast<double>(xsize), static_cast<double>(ysize)}};
    std::array<double, 4> e{};
    for (int k = 0; k < 4; ++k) {
        double x = 0.0, y = 0.0;
        gdalapplygeotransform(gt, cs[k][0], cs[k][1], x, y);
        if (k == 0) {
            e = {x, x, y, y};
        } else {
            e[0] = std::min(e[0], x);
            e[1] = std::max(e[1], x);
            e[2] = std::min(e[2], y);
            e[3] = std::max(e[3], y);
        }
    }
    return e;
}

void RasterType::geotopixel(double x, double y, int& col, int& row) const {
    double px = 0.0, py = 0.0;
    gdalapplygeotransform(invgt, x, y, px, py);
    // The transform counts pixels from 0, the arrays from 1. A pixel coordinate of 20.5 lies in
    // column 21; one of -0.3 gives column 0, which tells the caller that the point is outside.
    col = floorint(px) + 1;
    row = floorint(py) + 1;
}

void RasterType::pixeltogeo(int col, int row, double& x, double& y) const {
    // Taking off 1 undoes the shift made in geotopixel. The result is the corner of the pixel, so
    // feeding in a pixel and reading at the returned point may, through rounding, land in a
    // neighbour.
    gdalapplygeotransform(gt, col - 1, row - 1, x, y);
}

int RasterType::getvalue(double x, double y, bool interpolate, double& value, std::string* message) const {
    // Set first so that each failing path returns the raw no-data value, without scale and offset.
    value = nodata;
    int status = 0;
    double px = 0.0, py = 0.0;
    gdalapplygeotransform(invgt, x, y, px, py);
    const int col = floorint(px) + 1;
    const int row = floorint(py) + 1;
    double m = 0.0;
    // Has to come before any cell is read, as the array accesses below rely on it. A NaN
    // coordinate ends here too, since floorint turns it into a large negative number.
    if (row < 1 || row > ysize || col < 1 || col > xsize) {
        status = 2;
    } else if (!interpolate) {
        const double v = datavalueraw(col, row);
        if (isnodata_d(v)) {
            status = 1;
        } else {
            m = v;
        }
    } else {
        // Pixel centres lie at half-integer pixel coordinates; truncation toward zero keeps the
        // outer half of the first column and row extrapolating from the first two.
        const double u = px - 0.5;
        const double w = py - 0.5;
        const int c0 = static_cast<int>(std::trunc(u)) + 1;
        const int r0 = static_cast<int>(std::trunc(w)) + 1;
        // Beyond the centre of the last column or row both neighbours are the same cell, so the
        // value stays constant there instead of being extrapolated.
        const int c1 = std::min(xsize, c0 + 1);
        const int r1 = std::min(ysize, r0 + 1);
        const double a = datavalueraw(c0, r0);
        const double b = datavalueraw(c0, r1);
        const double c = datavalueraw(c1, r0);
        const double d = datavalueraw(c1, r1);
        // One no-data cell among the four rejects the point, even where its weight would be zero.
        // Blending it in would give a number that no longer equals the no-data value and would
        // pass as data.
        if (isnodata_d(a) || isnodata_d(b) || isnodata_d(c) || isnodata_d(d)) {
            status = 1;
        } else {
            const double fx = u + 1.0 - c0;
            const double fy = w + 1.0 - r0;
            // Blends along the rows first, a with b in column c0 and c with d in column c1, then
            // between the two columns.
            m = (1.0 - fx) * ((1.0 - fy) * a + fy * b) + fx * ((1.0 - fy) * c + fy * d);
        }
    }
    if (status == 0) {
        // Scaling comes after interpolation, so that the no-data tests see stored values. As
        // scaling is linear, the result is the same, apart from rounding, as interpolating scaled
        // cells.
        value = m * scale + offset;
    } else if (message != nullptr) {
        *message = std::string(status == 1 ? "Raster has no data value at point."
                                           : "Point is outside of raster extents.") +
                   "\nRaster file: " + file + "\nx = " + r8text(x) + ", y = " + r8text(y);
    }
    return status;
}

namespace {

// Extreme of the cells of one storage array that are not no-data; when none is left, the extreme
// of the storage kind (the largest for a minimum, the smallest for a maximum).
template <class T, class IsNoData>
double extreme(const rt::Array2<T>& a, bool want_min, IsNoData isnd) {
    // Marks whether best holds a cell yet; its initial zero must not take part in the comparison,
    // or the minimum of all-positive cells would come out as 0.
    bool any = false;
    T best{};
    const T* p = a.data();
    const std::int64_t n = a.size();
    for (std::int64_t k = 0; k < n; ++k) {
        const T v = p[k];
        if (isnd(v)) continue;
        // Cells are compared in their own type and converted only at the end, so 64-bit integers
        // that round to the same double are still told apart.
        if (!any || (want_min ? v < best : v > best)) best = v;
        any = true;
    }
    if (any) return static_cast<double>(best);
    if constexpr (std::is_floating_point_v<T>) {
        // For floating-point types numeric_limits::min is the smallest positive normal number, not
        // the most negative one, so the lower end is written as minus the maximum.
        return want_min ? static_cast<double>(std::numeric_limits<T>::max())
                        : -static_cast<double>(std::numeric_limits<T>::max());
    } else {
        return want_min ? static_cast<double>(std::numeric_limits<T>::max())
                        : static_cast<double>(std::numeric_limits<T>::min());
    }
}

}  // namespace

namespace {
// Picks the array that datatype says is allocated and pairs it with the no-data test of the same
// type, so cells reach the test unconverted.
double rangeof(const RasterType& r, bool want_min) {
    switch (r.datatype) {
        case storage_d:
            return extreme(r.data_d, want_min, [&](double v) { return r.isnodata_d(v); });
        case storage_f:
            return extreme(r.data_f, want_min, [&](float v) { return r.isnodata_f(v); });
        case storage_i64:
            return extreme(r.data_i64, want_min, [&](std::int64_t v) { return r.isnodata_i64(v); });
        case storage_i32:
            return extreme(r.data_i32, want_min, [&](std::int32_t v) { return r.isnodata_i32(v); });
        case storage_i16:
            return extreme(r.data_i16, want_min, [&](std::int16_t v) { return r.isnodata_i16(v); });
        case storage_i8:
            return extreme(r.data_i8, want_min, [&](std::int8_t v) { return r.isnodata_i8(v); });
        case storage_u64:
            return extreme(r.data_u64, want_min, [&](std::uint64_t v) { return r.isnodata_u64(v); });
        case storage_u32:
            return extreme(r.data_u32, want_min, [&](std::uint32_t v) { return r.isnodata_u32(v); });
        case storage_u16:
            return extreme(r.data_u16, want_min, [&](std::uint16_t v) { return r.isnodata_u16(v); });
        case storage_u8:
            return extreme(r.data_u8, want_min, [&](std::uint8_t v) { return r.isnodata_u8(v); });
        default:
            return r.nodata;
    }
}
}  // namespace

// Scans the whole array at each call, as nothing is cached. With nothing loaded it returns the
// no-data value itself.
double RasterType::minvaluenoscale() const {
    return empty() ? nodata : rangeof(*this, true);
}
double RasterType::maxvaluenoscale() const {
    return empty() ? nodata : rangeof(*this, false);
}

double RasterType::minvalue() const {
    // A negative scale reverses the order of the values. With raw cells from 10 to 20, a scale of
    // -2 and an offset of 5, the minimum is -2 * 20 + 5 = -35 and the maximum is -2 * 10 + 5 =
    // -15.
    if (scale >= 0.0) return scale * minvaluenoscale() + offset;
    return scale * maxvaluenoscale() + offset;
}

double RasterType::maxvalue() const {
    if (scale >= 0.0) return scale * maxvaluenoscale() + offset;
    return scale * minvaluenoscale() + offset;
}

// Size, extent and extremes describe the held window, not the full band in the file, when the
// raster was clipped.
void RasterType::writeinfo(int unit) const {
    const std::string dashes(36, '-');
    const std::array<double, 4> e = getextent();
    rt::write_line(unit, "");
    rt::write_line(unit, "Info for Raster: " + file);
    rt::write_line(unit, dashes);
    rt::write_line(unit, "driver: " + drivername);
    rt::write_line(unit, "data type: " + datatypename);
    rt::write_line(unit, "proj ref: " + projref);
    rt::write_line(unit, std::string("north up: ") + (northup() ? "T" : "F"));
    rt::write_line(unit, "band: " + i4text(band));
    rt::write_line(unit, "xsize: " + i4text(xsize));
    rt::write_line(unit, "ysize: " + i4text(ysize));
    rt::write_line(unit, "xmin: " + r8text(e[0]));
    rt::write_line(unit, "xmax: " + r8text(e[1]));
    rt::write_line(unit, "ymin: " + r8text(e[2]));
    rt::write_line(unit, "ymax: " + r8text(e[3]));
    rt::write_line(unit, "xres: " + r8text(gt[1]));
    // The row step is negative in a north-up raster, where y falls as the row number rises; the
    // text gives its size only.
    rt::write_line(unit, "yres: " + r8text(std::fabs(gt[5])));
    rt::write_line(unit, "nodata: " + r8text(nodata));
    rt::write_line(unit, "scale: " + r8text(scale));
    rt::write_line(unit, "offset: " + r8text(offset));
    // The extremes are scaled values, while the no-data line above gives the stored one. Each of
    // the two goes through all cells once, so this is the costly part on a large raster.
    rt::write_line(unit, "min value: " + r8text(minvalue()));
    rt::write_line(unit, "max value: " + r8text(maxvalue()));
    rt::write_line(unit, dashes);
}

}  // namespace tnw::rastermod
