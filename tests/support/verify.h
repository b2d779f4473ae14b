// Reports of the verification cases. A case checks its own figures with the test framework; these
// calls also hand them to scripts/verify, which runs the cases on finer meshes and prints one table
// of them, and plots each transient case's computed curve beside its reference curves.
//
// scripts/verify sets, for the case programs it runs:
//   TNW_VERIFY_FINE=1      the fine versions of the meshes (verify_fine() is true)
//   TNW_VERIFY_TABLE=file  each verify_row appends one line of the tab-separated fields case,
//                          quantity, error, tolerance and pass (or FAIL)
//   TNW_VERIFY_PLOTS=dir   each verify_curve writes "<case>-<curve>.dat" there
// Without them (the test command) the calls only check what they are given and return.
#pragma once

#include <string>
#include <vector>

namespace tnw::testing {

// True when the case is to run its fine version.
bool verify_fine();

// The running test as "Suite.Name": the case that a check shared by several cases reports under.
std::string current_case();

// One figure of a case: the error against the closed form or reference, and the tolerance fixed
// before the run; passes when |error| <= tolerance.
void verify_row(const std::string& case_name, const std::string& quantity, double error, double tolerance);

// The factor by which an error fell when the case's spacing and step halved, against the least
// factor the scheme's order gives (4 at second order; a case may ask for less); passes when
// ratio >= least. The table shows the ratio and ">=" the least.
void verify_ratio(const std::string& case_name, const std::string& quantity, double ratio, double least);

// The x axis of a plot: linear unless the case asks for a logarithmic one (drawdown in time).
enum class XScale { linear, logarithmic };

// A reference curve of a plot, named in its legend, at the abscissae of the computed curve.
struct Reference {
    std::string name;
    std::vector<double> values;
};

// The least number of points of a plotted curve: fewer draw straight pieces that hide its shape.
inline constexpr std::size_t kLeastCurvePoints = 8;

// A computed curve and its references at the same abscissae (x: time or position), with the
// labels of both axes. Each label ends with its unit in parentheses ("(-)" for a ratio); a label
// without one, a curve of fewer than kLeastCurvePoints points or a reference of another length is
// a failure of the calling test.
void verify_curves(const std::string& case_name, const std::string& curve, const std::string& x_label,
                   const std::string& y_label, const std::vector<double>& x,
                   const std::vector<double>& computed, const std::vector<Reference>& references,
                   XScale x_scale = XScale::linear);

// The same with one reference, named "reference".
void verify_curve(const std::string& case_name, const std::string& curve, const std::string& x_label,
                  const std::string& y_label, const std::vector<double>& x,
                  const std::vector<double>& computed, const std::vector<double>& reference,
                  XScale x_scale = XScale::linear);

// True when a label ends with a unit in parentheses: "time t (d)", "c / c0 (-)".
bool has_unit(const std::string& label);

}  // namespace tnw::testing
