// One band of one raster file held in memory, read through the GDAL C API. Opening inspects the
// file (geotransform, size, data type, no-data value, scale and offset), optionally clips the band
// to a box around the model, reads the whole (clipped) band in one read into an array of the
// band's own storage type and closes the file again. All queries work on that array and never
// touch GDAL or the disk, so they may run inside the threaded assembly.
//
// Unsigned bands (Byte, UInt16, UInt32, UInt64) are held in arrays of the unsigned type of the
// same width, so every value of their range is kept exactly and an unsigned no-data value (a Byte
// band's 255, say) matches the cells that carry it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rt/array.h"
#include "rt/units.h"

namespace tnw::rastermod {

// GDAL handles as the C API passes them (opaque pointers).
using DatasetHandle = void*;
using BandHandle = void*;
using DriverHandle = void*;

// The identity geotransform.
inline constexpr std::array<double, 6> gtdefault = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
// True once the GDAL configuration options are set and the drivers registered (main thread only).
inline bool gdalregistered = false;

// Storage codes: the GDAL data type code of the buffer a band is read into.
inline constexpr int storage_u8 = 1;
inline constexpr int storage_u16 = 2;
inline constexpr int storage_i16 = 3;
inline constexpr int storage_u32 = 4;
inline constexpr int storage_i32 = 5;
inline constexpr int storage_f = 6;
inline constexpr int storage_d = 7;
inline constexpr int storage_u64 = 12;
inline constexpr int storage_i64 = 13;
inline constexpr int storage_i8 = 14;

class RasterType {
  public:
    // File name as given, trailing blanks removed.
    std::string file;
    // Long name of the GDAL driver that opened the file.
    std::string drivername;
    // GDAL name of the band's data type.
    std::string datatypename;
    // Spatial reference as pretty WKT, "null" when there is none.
    std::string projref;
    // The no-data value is a NaN.
    bool nodataisnan = false;
    // Seconds for which opening is retried.
    int timeout = 0;
    // Storage type of the data array (one of the storage codes above; 0 = nothing loaded).
    int datatype = 0;
    // Band number, 1-based.
    int band = 0;
    // Columns and rows held (after clipping).
    int xsize = 0;
    int ysize = 0;
    // Pixel offset of the held window in the file's band.
    int xoff = 0;
    int yoff = 0;
    // No-data value in stored units.
    double nodata = -9999.0;
    // Value offset and scale: a value seen by the model is raw * scale + offset.
    double offset = 0.0;
    double scale = 1.0;
    // Geotransform of the held window: x = gt[0] + gt[1]*col + gt[2]*row,
    // y = gt[3] + gt[4]*col + gt[5]*row, col and row from 0 at the window's top-left corner.
    std::array<double, 6> gt = gtdefault;
    // Its inverse: col = invgt[0] + invgt[1]*x + invgt[2]*y, row = invgt[3] + invgt[4]*x + invgt[5]*y.
    std::array<double, 6> invgt = gtdefault;
    // Band values, (column, row) both 1-based, columns running fastest; exactly one is allocated,
    // the one matching datatype.
    rt::Array2<double> data_d;
    rt::Array2<float> data_f;
    rt::Array2<std::int64_t> data_i64;
    rt::Array2<std::int32_t> data_i32;
    rt::Array2<std::int16_t> data_i16;
    rt::Array2<std::int8_t> data_i8;
    rt::Array2<std::uint64_t> data_u64;
    rt::Array2<std::uint32_t> data_u32;
    rt::Array2<std::uint16_t> data_u16;
    rt::Array2<std::uint8_t> data_u8;

    // ---- opening and loading ----

    // Opens file (retrying for timeout seconds), inspects and loads band, clipped to box (x min,
    // x max, y min, y max) when given and not degenerate, and closes the file. Errors stop the run.
    void init(const std::string& filename, int bandno = 1,
              const std::optional<std::array<double, 4>>& box = std::nullopt, int timeout_s = 0);
    // Returns to the default state and releases the data.
    void destroy();
    // Opens file read-only, retrying while the time-out lasts; stops the run when it cannot.
    void openraster(DatasetHandle& ds);
    // Closes an open dataset and sets the handle to null.
    void closeraster(DatasetHandle& ds);
    // Loads another band of the same file into the window chosen by init.
    void loadband(int bandno);
    bool empty() const;
    const std::string& getfile() const { return file; }
    int getband() const { return band; }
    // Shrinks the window to the box with one pixel of margin; false when the new inverse
    // transform cannot be formed.
    bool cliptoaabb(const std::array<double, 4>& box);
    // Allocates the array of datatype with columns x rows; status 0, an allocation status, or -1
    // when datatype is not a storage code.
    void allocatedata(int columns, int rows, int& status);
    void deallocatedata();
    // Reads the window at (col_off, row_off) of xsize x ysize into the array; status is GDAL's
    // error code, or -1 when datatype is not a storage code.
    void readdata(BandHandle hband, int col_off, int row_off, int& status);

    // ---- queries (read-only, allocation-free) ----

    // No rotation terms in the geotransform.
    bool northup() const { return gt[2] == 0.0 && gt[4] == 0.0; }
    // x min, x max, y min, y max of the held window.
    std::array<double, 4> getextent() const;
    int getxsize() const { return xsize; }
    int getysize() const { return ysize; }
    double getxresolution() const { return gt[1]; }
    double getyresolution() const { return gt[5]; }
    double getnodata() const { return nodata; }
    bool isnodataat(int i, int j) const { return isnodata_d(datavalueraw(i, j)); }
    // Pixel (1-based) that holds map point (x, y); no range check.
    void geotopixel(double x, double y, int& col, int& row) const;
    // Map point of the top-left corner of pixel (col, row).
    void pixeltogeo(int col, int row, double& x, double& y) const;
    // Smallest and largest scaled value over the cells that are not no-data.
    double minvalue() const;
    double maxvalue() const;
    double datavalue(int i, int j) const { return scale * datavalueraw(i, j) + offset; }
    // Value at map point (x, y), nearest pixel or bilinear between pixel centres. Returns 0 when
    // found (value scaled), 1 when a no-data cell is involved, 2 outside the window (value is
    // then the raw no-data value and message, when given, says why).
    int getvalue(double x, double y, bool interpolate, double& value, std::string* message = nullptr) const;
    // Writes the information text on unit.
    void writeinfo(int unit = rt::stdout_unit) const;
    // Stored value of pixel (i, j) as r8; nodata when nothing is loaded.
    double datavalueraw(int i, int j) const;
    double minvaluenoscale() const;
    double maxvaluenoscale() const;
    bool isnodata_d(double v) const { return nodataisnan ? v != v : v == nodata; }
    bool isnodata_f(float v) const { return nodataisnan ? v != v : static_cast<double>(v) == nodata; }
    bool isnodata_i64(std::int64_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_i32(std::int32_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_i16(std::int16_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_i8(std::int8_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_u64(std::uint64_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_u32(std::uint32_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_u16(std::uint16_t v) const { return static_cast<double>(v) == nodata; }
    bool isnodata_u8(std::uint8_t v) const { return static_cast<double>(v) == nodata; }

  private:
    // Band count, band handle, data type, no-data value and its 64-bit check, scale and offset of
    // band on an open dataset; newtype receives the storage type the band needs.
    BandHandle inspectband(DatasetHandle& ds, int& newtype);
    // Allocates the array of datatype when asked, reads the window of band into it and closes ds.
    void loaddata(DatasetHandle& ds, BandHandle hband, bool allocate);
    // Closes ds and stops the run with msg followed by the file line.
    [[noreturn]] void failwith(DatasetHandle& ds, const std::string& msg);
};

// Sets the GDAL configuration options of the run (before the drivers are registered).
void setglobalgdalconfig();
// Storage type of a GDAL band type; false for the complex types (storage left untouched).
bool mapdatatype(int gdaltype, int& storage);
// The no-data value assumed for a band without one, by storage type.
double getsafenodatadefault(int storage);
// Long name of a driver.
std::string getdrivername(DriverHandle driver);
// Spatial reference of a dataset as pretty WKT, "null" when there is none.
std::string getprojrefstring(DatasetHandle ds);
// GDAL's last error message, empty when there is none.
std::string getlastgdalerror();
// p = g[0] + g[1]*a + g[2]*b, q = g[3] + g[4]*a + g[5]*b.
inline void gdalapplygeotransform(const std::array<double, 6>& g, double a, double b, double& p, double& q) {
    p = g[0] + g[1] * a + g[2] * b;
    q = g[3] + g[4] * a + g[5] * b;
}

// ---- inline queries: these run for every node or element in the assembly ----

inline double RasterType::datavalueraw(int i, int j) const {
    switch (datatype) {
        case storage_d:
            return data_d(i, j);
        case storage_f:
            return static_cast<double>(data_f(i, j));
        case storage_i32:
            return static_cast<double>(data_i32(i, j));
        case storage_i16:
            return static_cast<double>(data_i16(i, j));
        case storage_u8:
            return static_cast<double>(data_u8(i, j));
        case storage_u16:
            return static_cast<double>(data_u16(i, j));
        case storage_u32:
            return static_cast<double>(data_u32(i, j));
        case storage_i64:
            return static_cast<double>(data_i64(i, j));
        case storage_u64:
            return static_cast<double>(data_u64(i, j));
        case storage_i8:
            return static_cast<double>(data_i8(i, j));
        default:
            return nodata;
    }
}

}  // namespace tnw::rastermod
