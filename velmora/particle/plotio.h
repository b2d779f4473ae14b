// The binary plot-file writer used by the particle trace file: the nine calls of the plot-file
// library, kept by a layer of our own that holds the open file's zones in memory and writes them
// as legacy VTK polydata (BINARY, big-endian), one polyline per zone.
//
// Variables 1 to 3 are the point coordinates (written as float POINTS); every other variable
// becomes a point-data array named after it (blanks as underscores), float unless it is written
// as 32-bit integers, followed by Particle_ID (int, the zone's strand) and Solution_Time (float).
// The title line is the dataset title with the auxiliary data as name=value pairs, the model
// prefix last, cut at 255 characters. A flush rewrites the whole file, so the file on disk is
// complete after every flush; closing writes it once more and releases the handle.
#pragma once

#include <cstdint>
#include <string_view>

namespace tnw::plotio {

// Every call returns 0 on success, otherwise a non-zero status.
int plotFileWriterOpen(std::string_view filename, std::string_view title, std::string_view variables,
                       int fileformat, int filetype, int defaultvartype, const void* gridfilehandle,
                       void** filehandle);
int plotDataSetAddAuxData(void* filehandle, std::string_view name, std::string_view value);
int plotVarAddAuxData(void* filehandle, int var, std::string_view name, std::string_view value);
// Variable types: 1 single-precision real, 3 32-bit integer; value locations 1 (nodal).
int plotZoneCreateIJK(void* filehandle, std::string_view zonetitle, std::int64_t imax, std::int64_t jmax,
                      std::int64_t kmax, const int* vartypes, const int* sharevarfromzone,
                      const int* valuelocations, const int* passivevarlist, int shareconnectivityfromzone,
                      std::int64_t numfaceconnections, int facenbrmode, int* zone);
int plotZoneSetUnsteadyOptions(void* filehandle, int zone, double solutiontime, int strand);
int plotZoneVarWriteDoubleValues(void* filehandle, int zone, int var, int partition, std::int64_t count,
                                 const double* values);
int plotZoneVarWriteInt32Values(void* filehandle, int zone, int var, int partition, std::int64_t count,
                                const std::int32_t* values);
int plotFileWriterFlush(void* filehandle, int numzonestoretain, const int* zonestoretain);
int plotFileWriterClose(void** filehandle);

}  // namespace tnw::plotio
