// Pieces shared by the writers of the velocity and flux fields: the output time of a file's
// header, the work buffer vr_data::dprop2, the name of the next file of a family, the catalogue
// entry and file of a three-component velocity field, and the listing titles of the echoes.
#pragma once

#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::field_files {

// "1.e20" in steady state, otherwise vr_data::sim_time written list-directed.
std::string output_time_text();
// Makes vr_data::dprop2 hold at least rows rows (one at least) and three columns; a buffer that
// is large enough is kept as it is.
void size_dprop2(int rows);
// Raises the family's counter and returns the prefix, the stem and the counter's index text.
std::string next_name(std::string_view stem, int& counter);
// Lists the file in the catalogue (cells, 3 components, count values, "L * T^-1") and writes rows
// 1..count of the three columns of dprop2 with the output time as description.
void write_velocity_file(const std::string& name, int count);
// Three zero-filled work arrays of n values; a failed allocation stops the run naming label.
void allocate_components(rt::Array<double>& a, rt::Array<double>& b, rt::Array<double>& c, int n,
                         std::string_view label);
// The header of a listing echo: an empty line, the title, dashes dashes, an empty line, the
// column line and an empty line.
void listing_title(std::string_view title, int dashes, std::string_view columns);

}  // namespace tnw::field_files
