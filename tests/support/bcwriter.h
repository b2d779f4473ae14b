// Writer of boundary-condition files for tests: a model's conditions described in C++ and written
// in exactly the order the reader takes them (header, then one block per condition with its value
// source, parameters, text parameters, stage-discharge pairs and the five serialised records), plus
// the set files and the small data files the conditions name.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tnwcommon/reservoir/reservoir.h"
#include "tnwcommon/tables/timeonofftable.h"
#include "tnwcommon/tables/timevaluetable.h"

namespace tnw::testing {

// One condition as the file holds it. Which of the panel fields are written depends on the value
// source code `source` (as written in the file, 1-9); the panel count is times.size() unless
// npanel overrides it.
struct BcCondition {
    int id = 1;
    std::string name = "bc";
    int type = 1;
    int domain = 1;
    std::string setname = "set";
    int equation = 1;
    bool interpolate = false;
    bool plot = false;
    bool csv = false;
    bool cvweight = false;
    int source = 1;
    int npanel = -1;
    std::vector<double> times;
    // Source 1 and 9: the no-data value; source 1: a value (and second value) per panel.
    double nodata_val = -99999.0;
    std::vector<double> values;
    std::vector<double> values2;
    // Sources 2, 6 and 8: the no-data file and one file per panel.
    std::string nodata_file = "none";
    std::vector<std::string> files;
    // Sources 3-5: the no-data raster, one raster and band per panel, and for the two-value raster
    // types a second raster and band per panel.
    std::string nodata_raster = "none";
    std::vector<std::string> rasters;
    std::vector<int> bands;
    std::vector<std::string> rasters2;
    std::vector<int> bands2;
    // Source 7: the five file names (mapping, source values, head node set, head and flux output).
    std::string mapping = "none";
    std::string datain = "none";
    std::string headout_nset = "none";
    std::string headout_name = "none";
    std::string fluxout = "none";
    // Source 9: values per line and the time-value file.
    int values_per_line = 1;
    std::string tvfile = "none";
    // Parameter 11 (index 10) is the constant scale factor, 1 as the pre-processor writes it.
    std::array<double, 20> parameters = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string charparam = "none";
    std::string charparam2 = "none";
    int stagedischargetype = 0;
    std::vector<std::pair<double, double>> pq;
    timeonofftablemod::TimeOnOffTable onoff;
    timevaluetablemod::TimeValueTable tvtab1;
    timevaluetablemod::TimeValueTable tvtab2;
    timevaluetablemod::TimeValueTable tvscale;
    reservoirmod::ReservoirContext reservoir;
};

struct BcFile {
    // Panel and stage-discharge capacities; below 0 they are taken from the conditions.
    int max_npanel = -1;
    int max_npanel_pq = -1;
    std::vector<BcCondition> conditions;
};

// Writes the file at path (replacing it).
void writebcfile(const std::string& path, const BcFile& file);
// Writes the boundary-condition file of a problem prefix: prefix + "o.boundary_conditions".
void writebcfileforprefix(const std::string& prefix, const BcFile& file);

// Set files of a problem prefix: node numbers, or (element, local face or segment) pairs.
void writenodeset(const std::string& prefix, const std::string& setname, const std::vector<int>& nodes);
void writefaceset(const std::string& prefix, const std::string& setname,
                  const std::vector<std::pair<int, int>>& faces);
void writesegset(const std::string& prefix, const std::string& setname,
                 const std::vector<std::pair<int, int>>& segments);

// A condition data file: an optional comment header, the count, then one value (or value pair)
// per line.
void writebcdatafile(const std::string& path, const std::vector<double>& values,
                     const std::vector<double>& values2 = {}, const std::vector<std::string>& comments = {});
// A field data file: the count, then x, y, value per line.
void writefielddatafile(const std::string& path, const std::vector<std::array<double, 3>>& points);
// A mapping file of value source 7: counts, then per node its sources and weights on one line.
struct MappingRow {
    std::vector<int> sources;
    std::vector<double> weights;
};
void writemappingfile(const std::string& path, int nvalues, const std::vector<MappingRow>& rows);
// A file of one value per line (mapping source values) or of rows of numbers (time-value file).
void writevaluelines(const std::string& path, const std::vector<std::vector<double>>& rows);

// The number as the files hold it: shortest text that reads back exactly.
std::string bcnum(double v);

}  // namespace tnw::testing
