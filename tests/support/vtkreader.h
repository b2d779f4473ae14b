// A reader of legacy VTK polydata files in the BINARY (big-endian) form, independent of the
// writer: points, polylines and the point-data arrays by name.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tnw::testing {

struct VtkFile {
    std::string title;
    // x, y, z per point.
    std::vector<float> points;
    // Point indices of each polyline.
    std::vector<std::vector<int>> lines;
    std::map<std::string, std::vector<float>> reals;
    std::map<std::string, std::vector<int>> ints;
};

// Reads the file; a layout other than the expected one fails the calling test.
VtkFile readvtk(const std::string& name);

}  // namespace tnw::testing
