#include "support/verify.h"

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
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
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

void verify_row(const std::string& case_name, const std::string& quantity, double error, double tolerance) {
    const char* table = setting("TNW_VERIFY_TABLE");
    if (table == nullptr) return;
    std::ofstream out(table, std::ios::app);
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%s\t%.3e\t%.3e\t%s\n", field(case_name).c_str(), field(quantity).c_str(), error, tolerance,
                  std::fabs(error) <= tolerance ? "pass" : "FAIL");
    out << line;
}

void verify_ratio(const std::string& case_name, const std::string& quantity, double ratio, double least) {
    const char* table = setting("TNW_VERIFY_TABLE");
    if (table == nullptr) return;
    std::ofstream out(table, std::ios::app);
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%s\t%.3e\t>=%.2f\t%s\n", field(case_name).c_str(), field(quantity).c_str(), ratio, least,
                  ratio >= least ? "pass" : "FAIL");
    out << line;
}

void verify_curve(const std::string& case_name, const std::string& curve, const std::string& x_label,
                  const std::string& y_label, const std::vector<double>& x, const std::vector<double>& computed,
                  const std::vector<double>& reference) {
    const char* dir = setting("TNW_VERIFY_PLOTS");
    if (dir == nullptr) return;
    std::ofstream out(std::string(dir) + "/" + file_part(case_name) + "-" + file_part(curve) + ".dat");
    out << "# " << case_name << ": " << curve << "\n# x: " << x_label << "\n# y: " << y_label << "\n";
    char line[128];
    for (std::size_t i = 0; i < x.size() && i < computed.size() && i < reference.size(); ++i) {
        std::snprintf(line, sizeof line, "%.10g %.10g %.10g\n", x[i], computed[i], reference[i]);
        out << line;
    }
}

}  // namespace tnw::testing
