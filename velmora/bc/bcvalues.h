// Time panels of the boundary conditions, the panel data held in memory for each value source, and
// the value of a condition at one item of its list.
//
// Every use of a condition follows one road: getbctimepanel at the current time (0: the condition
// does nothing), getbcdata for that panel (skip: a no-data panel, the condition does nothing), then
// getbcpointvalue, getbc2pointvalue or getbc2value for each item with the same panel. The value
// look-ups touch no file.
#pragma once

#include <array>
#include <string>

#include "tnwcommon/raster/raster.h"
#include "velmora/bc/bc_data.h"

namespace tnw {

// The active panel of condition ibc at time t: p with T(p) < t <= T(p + 1), or 0 when inactive
// (outside its times, switched off, or fewer than two panel times).
int getbctimepanel(int ibc, double t);

// Makes the data of panel `panel` of condition ibc ready; skip is true for a no-data panel.
void getbcdata(int ibc, int panel, bool& skip);

// Both steps at vr_data::sim_time: the panel of condition ibc with its data ready, or 0 when the
// condition does not act (inactive or a no-data panel).
int activebcpanel(int ibc);

// Brings target to hold band `band` of raster file `name` clipped to box, copying it from candidate
// when that holds it already.
void loadbcraster(const std::string& name, int band, const std::array<double, 4>& box,
                  const rastermod::RasterType& candidate, rastermod::RasterType& target);

// Read a condition data file, a field data file or the source values of a mapping into the record
// unless it holds that file already (the mapping values are read at every call).
void bcfileread(int type, const std::string& name, bc_data::bcfiledata& record);
void bcfielddataread(const std::string& name, bc_data::bcfielddata& record);
void bcmappingdataread(const std::string& name, bc_data::bcmappingdata& record);

// Value of condition ibc at item i (position in its list) at point (x, y, z), scaled.
void getbcpointvalue(int ibc, int panel, int i, double x, double y, double z, double& value);
// Value and second value of a two-value condition; only the first is scaled.
void getbc2pointvalue(int ibc, int panel, int i, double x, double y, double z, double& value, double& value2);
// The same for callers without a point; the condition must not be scaled.
void getbc2value(int ibc, int panel, int i, double& value, double& value2);

// Value at map point (a, b) of the raster of the current panel, interpolated in time towards the
// next panel's raster when the condition interpolates.
double getbcrastervalue(int ibc, int panel, double a, double b, const rastermod::RasterType& current,
                        const rastermod::RasterType& next);
// Value of the pixel holding map point (a, b); a point outside the raster or a no-data pixel stops
// the run.
void getrastervalue(const rastermod::RasterType& raster, double a, double b, double& value);
// Inverse-distance value of field data at (x, y); 0 without points.
void fielddatagetvalue(double x, double y, double& value, const bc_data::bcfielddata& record);
// Weighted sum of the source values of mapped node i; 0 without sources.
void mappinggetvalue(int i, double& value, const bc_data::bcmappingdata& record);

}  // namespace tnw
