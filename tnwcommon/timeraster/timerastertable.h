// A time series of raster files, one file and band per time, times strictly increasing. Values at
// a map point and a time come from the raster of the time panel holding the time, or linearly in
// time between the panel's two rasters. Only the two rasters of the current panel are held; when
// time moves into the next panel the right raster becomes the left one and only the new right
// raster is read. Rasters are read lazily, never at init or deserialize.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "rt/array.h"
#include "tnwcommon/raster/raster.h"

namespace tnw::timerastertablemod {

class TimeRasterTable {
  public:
    // Panel whose rasters are loaded (times panel and panel+1); 0 = nothing loaded.
    int panel = 0;
    // Number of times and files.
    int n = 0;
    // Raster open time-out in seconds, passed to every raster load.
    int timeout = 0;
    // Band of each file (1 unless given).
    rt::Array<int> bands;
    // Raster file names, trailing blanks removed.
    rt::Array<std::string> files;
    // Times, strictly increasing.
    rt::Array<double> times;
    // Clip box of every raster: x min, x max, y min, y max (all 0: no clipping).
    std::array<double, 4> aabb = {0.0, 0.0, 0.0, 0.0};
    // Rasters of times panel and panel+1.
    rastermod::RasterType left;
    rastermod::RasterType right;

    // Validates and stores the series (at least two times, strictly increasing); loads nothing.
    void init(int count, std::span<const double> times_in, std::span<const std::string> files_in,
              std::span<const int> bands_in = {},
              const std::optional<std::array<double, 4>>& box = std::nullopt,
              std::optional<int> timeout_s = std::nullopt);
    void destroy();
    bool empty() const { return n == 0; }
    int getsize() const { return n; }
    double gettime(int i) const { return times(i); }
    // Times of the loaded panel; before anything is loaded, the first two times.
    double getlefttime() const;
    double getrighttime() const;
    // Loads the panel of t.
    void updatetimepanel(double t);
    // Value at (x, y) and t, stepping or interpolating in time and in space. A point outside a
    // raster or on no-data stops the run with the raster's message.
    double getvalue(double x, double y, double t, bool interp_time = false, bool interp_space = false);
    // The serialised records on an open sequential unit of either form; nothing is loaded after
    // deserialize.
    void serialize(int unit) const;
    void deserialize(int unit);
    // Makes left and right hold files i and i+1, reading only what the loaded panel lacks.
    void loadrasters(int i);
    // Panel of t clamped to 1..n-1 (bisection, no cache).
    int queryindex(double t) const;

  private:
    void loadone(rastermod::RasterType& r, int i);
};

}  // namespace tnw::timerastertablemod
