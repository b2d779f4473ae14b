// Binary array files of element properties beside the model (an 80-character header record, then
// the values): the few readers the model file reader needs and the matching writers used to make
// model files. The header is written in the current layout (magic "#!TNW" in columns 56-60); the
// multi-component readers also accept the legacy layout of one record per item.
#pragma once

#include <string>
#include <vector>

#include "rt/array.h"

namespace tnw::elementfiles {

// n values from the value record into positions 1..n of a (which must hold at least n).
void read_r4_1d(const std::string& name, int n, rt::Array<float>& a);
void read_r8_1d(const std::string& name, int n, rt::Array<double>& a);
// n items of comps.size() components, component k into positions 1..n of *comps[k].
void read_r8_components(const std::string& name, int n, const std::vector<rt::Array<double>*>& comps);
// n items by a.size(2) columns into rows 1..n of a.
void read_r8_2d(const std::string& name, int n, rt::Array2<double>& a);

void write_r4_1d(const std::string& name, int n, const rt::Array<float>& a);
void write_r8_1d(const std::string& name, int n, const rt::Array<double>& a);
void write_r8_components(const std::string& name, int n, const std::vector<const rt::Array<double>*>& comps);
void write_r8_2d(const std::string& name, int n, const rt::Array2<double>& a);

}  // namespace tnw::elementfiles

namespace tnw::tnwbinaryfilemod {
// Binary array files are written with the old header (model file).
inline bool writelegacybinformat = false;
}  // namespace tnw::tnwbinaryfilemod
