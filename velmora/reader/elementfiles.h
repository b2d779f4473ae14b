// Element property files beside the model, read and written through the binary array file
// module; these forward to tnwbinaryfilemod for callers written against this header.
#pragma once

#include <string>

#include "rt/array.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"

namespace tnw::elementfiles {

// n values into positions 1..n of a.
inline void read_r4_1d(const std::string& name, int n, rt::Array<float>& a) {
    tnwbinaryfilemod::read_r4_1d(name, n, a);
}
inline void read_r8_1d(const std::string& name, int n, rt::Array<double>& a) {
    tnwbinaryfilemod::read_r8_1d(name, n, a);
}
// Positions 1..n of a as a one-component file.
inline void write_r4_1d(const std::string& name, int n, const rt::Array<float>& a) {
    tnwbinaryfilemod::write_r4_1d(name, "element property", 1, n, a);
}
inline void write_r8_1d(const std::string& name, int n, const rt::Array<double>& a) {
    tnwbinaryfilemod::write_r8_1d(name, "element property", 1, n, a);
}

}  // namespace tnw::elementfiles
