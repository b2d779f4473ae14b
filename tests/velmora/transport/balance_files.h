// Reading back the text files the balance tests write: the lines of a file of the test folder
// and the numbers of a line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace tnw::testing {

inline std::vector<std::string> linesof(const TempDir& dir, const std::string& name) {
    std::istringstream in(dir.read(name));
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

inline std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

}  // namespace tnw::testing
