// Land uplift: series of land-surface uplift read from the problem prefix followed by
// "o.uplift_conditions", split into time panels; in every step whose end time lies in a panel the
// panel's uplift (one value, one value per node from a nodal file, or a raster sample) is added
// to the z coordinate and elevation of every porous-medium node.
#pragma once

#include <string>

#include "rt/array.h"
#include "tnwcommon/raster/raster.h"

namespace tnw::uplift_data {

// Number of series.
inline int nuplift = 0;
// Per series: number as written, name, interpolation and output flags, input type (1 uniform,
// 2 nodal file, 3 raster at (x, y), 4 at (x, z), 5 at (y, z)), number of panel times.
extern rt::Array<int> uplift_id;
extern rt::Array<std::string> uplift_name;
extern rt::Array<bool> uplift_interpolate;
extern rt::Array<bool> uplift_tecplot;
extern rt::Array<int> uplift_input_type;
extern rt::Array<int> uplift_npanel;
// Per panel and series (max panels, nuplift): times, uniform values, nodal files, rasters.
extern rt::Array2<double> uplift_time;
extern rt::Array2<double> uplift_val;
extern rt::Array2<std::string> uplift_file;
extern rt::Array2<std::string> uplift_raster;
// Per series: the entry marking a panel without uplift, by input type.
extern rt::Array<double> uplift_nodata_val;
extern rt::Array<std::string> uplift_nodata_file;
extern rt::Array<std::string> uplift_nodata_raster;

// Values of the nodal files of the current and the next panel, with their names.
extern rt::Array<double> uplift_file_val;
extern rt::Array<double> uplift_file2_val;
extern std::string current_fname;
extern std::string current_fname2;
inline bool have_uplift_file = false;
inline bool have_uplift_file2 = false;
// Rasters of the current and the next panel.
extern rastermod::RasterType uplift_raster1;
extern rastermod::RasterType uplift_raster2;

// The uplift added by the last attempt of a step, per node, and that attempt's start time: a
// redone step takes it back before it lifts again.
extern rt::Array<double> uplift_attempt_dz;
inline double uplift_attempt_time = 0.0;
inline bool uplift_attempt_applied = false;

// Reads the uplift file; called once by the model reader when the model has uplift.
void upliftread();
// Adds the uplift of every panel holding vr_data::sim_time to the node elevations.
void upliftset();
// Makes panel j of series i current; nodata is true when the panel carries no uplift.
void getupliftdata(int i, int j, bool& nodata);
// Load the nodal file of panel j of series i as the current or next panel's values.
void read_uplift_file(int j, int i);
void read_uplift_file2(int j, int i);
// The uplift of node k at (x, y, z) for panel j of series i at vr_data::sim_time.
void getupliftpointvalue(int i, int j, int k, double x, double y, double z, double& value);

}  // namespace tnw::uplift_data

namespace tnw {
using uplift_data::upliftread;
using uplift_data::upliftset;
}  // namespace tnw
