// File naming and shared scratch units of the global model state.
#pragma once

#include <string>

namespace tnw::vr_data {

// Problem prefix that starts every model and output file name, up to 300 characters (prefix file).
extern std::string prefix;
// Shared scratch file units and open status, taken and released by whoever reads a file.
inline int itmp = 0;
inline int itmp2 = 0;
inline int status = 0;
// Seconds allowed for retrying a raster open (model file).
inline int raster_retry_timeout = 0;
// Unit of the general model file while it is read (model file reader).
inline int igen = 0;
// Unit of the debug listing "vr.dbg", open for the whole run (initialisation driver).
inline int idbg = 0;

}  // namespace tnw::vr_data
