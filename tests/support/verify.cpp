// Rows and curves of the verification cases: the tab-separated table and the plot text files
// that scripts/verify prints and draws.
#include "support/verify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tnw::testing {
namespace {

const char* setting(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

// A name usable as a file-name part: letters, digits, '-' and '_' kept, everything else '_'.
std::string file_part(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out;
}

// A table field: tabs separate the fields, so a tab or a line end inside one becomes a space.
std::string field(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

bool verify_fine() {
    const char* v = setting("TNW_VERIFY_FINE");
    return v != nullptr && std::string(v) != "0";
}

std::string current_case() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "(no test)";
    return std::string(info->test_suite_name()) + "." + info->name();
}

bool has_unit(const std::string& label) {
    const std::size_t open = label.rfind('(');
    return !label.empty() && label.back() == ')' && open != std::string::npos && open + 2 < label.size();
}

void verify_row(const std::string& case_name, const std::string& quantity, double error, double tolerance) {
    const char* table = setting("TNW_VERIFY_TABLE");
    if (table == nullptr) return;
    std::ofstream out(table, std::ios::app);
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%s\t%.3e\t%.3e\t%s\n", field(case_name).c_str(),
                  field(quantity).c_str(), error, tolerance, std::fabs(error) <= tolerance ? "pass" : "FAIL");
    out << line;
}

void verify_ratio(const std::string& case_name, const std::string& quantity, double ratio, double least) {
    const char* table = setting("TNW_VERIFY_TABLE");
    if (table == nullptr) return;
    std::ofstream out(table, std::ios::app);
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%s\t%.3e\t>=%.2f\t%s\n", field(case_name).c_str(),
                  field(quantity).c_str(), ratio, least, ratio >= least ? "pass" : "FAIL");
    out << line;
}

void verify_curves(const std::string& case_name, const std::string& curve, const std::string& x_label,
                   const std::string& y_label, const std::vector<double>& x,
                   const std::vector<double>& computed, const std::vector<Reference>& references,
                   XScale x_scale) {
    const std::string what = case_name + ": " + curve;
    EXPECT_TRUE(has_unit(x_label)) << what << ": the x label \"" << x_label << "\" gives no unit";
    EXPECT_TRUE(has_unit(y_label)) << what << ": the y label \"" << y_label << "\" gives no unit";
    EXPECT_GE(x.size(), kLeastCurvePoints) << what << ": a curve of " << x.size() << " points";
    EXPECT_EQ(computed.size(), x.size()) << what;
    EXPECT_FALSE(references.empty()) << what;
    for (const Reference& r : references) EXPECT_EQ(r.values.size(), x.size()) << what << ": " << r.name;
    const char* dir = setting("TNW_VERIFY_PLOTS");
    if (dir == nullptr) return;
    std::ofstream out(std::string(dir) + "/" + file_part(case_name) + "-" + file_part(curve) + ".dat");
    // The header: title, axis labels, the x scale and the names of the reference columns; then one
    // row per point: x, the computed value and each reference's.
    out << "# " << case_name << ": " << curve << "\n# x: " << x_label << "\n# y: " << y_label << "\n";
    out << "# x scale: " << (x_scale == XScale::logarithmic ? "logarithmic" : "linear") << "\n# references:";
    for (std::size_t k = 0; k < references.size(); ++k)
        out << (k == 0 ? " " : "\t") << field(references[k].name);
    out << "\n";
    char number[64];  // two numbers of up to 17 characters each (-1.234567891e-100)
    for (std::size_t i = 0; i < x.size() && i < computed.size(); ++i) {
        std::snprintf(number, sizeof number, "%.10g %.10g", x[i], computed[i]);
        out << number;
        for (const Reference& r : references) {
            std::snprintf(number, sizeof number, " %.10g", i < r.values.size() ? r.values[i] : NAN);
            out << number;
        }
        out << "\n";
    }
}

void verify_curve(const std::string& case_name, const std::string& curve, const std::string& x_label,
                  const std::string& y_label, const std::vector<double>& x,
                  const std::vector<double>& computed, const std::vector<double>& reference, XScale x_scale) {
    verify_curves(case_name, curve, x_label, y_label, x, computed, {{"reference", reference}}, x_scale);
}

}  // namespace tnw::testing
