// Grid Courant and Peclet numbers of the porous-medium elements and their warnings.
#include "velmora/transport/courant_peclet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

// |v| L / D, 0 without flow in that direction (also where D is 0); with flow and no dispersion
// at all the number is infinite. A component at round-off of the element's fastest one (vmax) is
// no flow either: across a column the heads of a sheet differ in their last digits only, and the
// dispersion across it, which grows with the square of that component, is as small, so that their
// quotient would be a number as large as it is meaningless (infinite without dispersion).
double peclet(double v, double l, double d, double vmax) {
    if (v == 0.0 || std::fabs(v) <= 1.0e-10 * vmax) return 0.0;
    return std::fabs(v) * l / d;
}

// The largest Peclet number of the warnings written in this run (0 before the first).
double peclet_reported = 0.0;

// One of the two data sets the warning writer reports on.
struct Exceedance {
    const char* quantity;
    const rt::Array2<int>& count;
    const rt::Array2<double>& maximum;
    const rt::Array2<int>& element;
    bool verbose;
    bool& flag;
    double* reported;  // the run's largest number reported, where the quantity keeps it
};

void write_lst(const std::string& line) {
    if (vr_data::ilst > 0) rt::write_line(vr_data::ilst, line);
}

void screen_notice(const std::string& title) {
    rt::write_line(rt::stdout_unit, "");
    rt::write_line(rt::stdout_unit, " !!! WARNING: " + title);
    // gcc 12 at -O2 takes the move of the sum's short string out of its local buffer for a copy
    // past that buffer's end (a known false positive of its inlined std::string code).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#if !defined(__clang__)  // a warning of gcc only
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    rt::write_line(rt::stdout_unit, std::string(14, ' ') + "Please check the .lst file for more info");
#pragma GCC diagnostic pop
    rt::write_line(rt::stdout_unit, "");
}

std::string count_note(int count) {
    if (count == 1) return " *** 1 element exceeds the prescribed maximum";
    if (count > 1) return " *** " + std::to_string(count) + " elements exceed the prescribed maximum";
    return "";
}

const char* const direction[3] = {"x", "y", "z"};

// The listing row of direction d: its maximum and element, the count note, and, where the
// maximum is infinite, why.
std::string warning_row(const Exceedance& x, int d, int s, const std::string& species) {
    static const rt::Format row("(a9,2x,es18.10e3,2x,i8)");
    std::string line = rt::fmt(row, direction[d - 1], x.maximum(d, s), x.element(d, s)) + species +
                       count_note(x.count(d, s));
    if (std::isinf(x.maximum(d, s))) line += " (no dispersion in " + std::string(direction[d - 1]) + ")";
    return line;
}

// Keeps the largest number of the directions that exceed the maximum for species s.
void note_reported(const Exceedance& x, int s) {
    if (x.reported == nullptr) return;
    for (int d = 1; d <= 3; ++d)
        if (x.count(d, s) > 0 && x.maximum(d, s) > *x.reported) *x.reported = x.maximum(d, s);
}

void writewarning(int isp, const Exceedance& x) {
    using namespace vr_data;
    static const rt::Format header("(a,2x,a18,3x,a)");
    static const rt::Format species_col("(2x,i9)");
    const std::string title = std::string(x.quantity) + " number exceeds prescribed maximum";
    if (x.verbose || nspeciesmob == 1) {
        if (x.count(1, isp) <= 0 && x.count(2, isp) <= 0 && x.count(3, isp) <= 0) return;
        x.flag = true;
        const std::string name = rt::rtrim(spname(isp));
        screen_notice(title + " for " + name);
        write_lst("");
        write_lst("WARNING: " + title + " for " + name);
        write_lst(rt::fmt(header, "Dimension", "Maximum", "Element"));
        for (int d = 1; d <= 3; ++d) write_lst(warning_row(x, d, isp, ""));
        note_reported(x, isp);
        return;
    }
    if (isp != nspeciesmob) return;
    bool any = false;
    for (int s = 1; s <= nspeciesmob && !any; ++s)
        for (int d = 1; d <= 3; ++d) any = any || x.count(d, s) > 0;
    if (!any) return;
    x.flag = true;
    screen_notice(title);
    write_lst("");
    write_lst("WARNING: " + title);
    write_lst(rt::fmt(header, "Dimension", "Maximum", "Element") + "  Species #");
    for (int d = 1; d <= 3; ++d) {
        int v = 1;
        for (int s = 2; s <= nspeciesmob; ++s)
            if (x.maximum(d, s) > x.maximum(d, v)) v = s;
        write_lst(warning_row(x, d, v, rt::fmt(species_col, v)));
    }
    for (int s = 1; s <= nspeciesmob; ++s) note_reported(x, s);
}

}  // namespace

void updatecourantnum(int e, double lx, double ly, double lz, double theta, double r, double cr[3]) {
    using namespace vr_data;
    const double f = delta / (theta * r);
    cr[0] = std::fabs(vx(e)) * f / lx;
    cr[1] = std::fabs(vy(e)) * f / ly;
    cr[2] = std::fabs(vz(e)) * f / lz;
}

void updatepecletnum(int e, double lx, double ly, double lz, double dxx, double dyy, double dzz, double dmx,
                     double dmy, double dmz, double pe[3]) {
    using namespace vr_data;
    const double vmax = std::max({std::fabs(vx(e)), std::fabs(vy(e)), std::fabs(vz(e))});
    pe[0] = peclet(vx(e), lx, dxx, vmax);
    pe[1] = peclet(vy(e), ly, dyy, vmax);
    pe[2] = peclet(vz(e), lz, dzz, vmax);
    if (output_peclet && first_timestep) {
        pecx(e) = pe[0];
        pecy(e) = pe[1];
        pecz(e) = pe[2];
        pecx2(e) = peclet(vx(e), lx, dmx, vmax);
        pecy2(e) = peclet(vy(e), ly, dmy, vmax);
        pecz2(e) = peclet(vz(e), lz, dmz, vmax);
    }
}

void writecourantwarning(int isp) {
    using namespace vr_data;
    writewarning(isp, {"Courant", courcnt, courmax, courelem, courantverbose, courantwarning, nullptr});
}

void writepecletwarning(int isp) {
    using namespace vr_data;
    writewarning(isp, {"Peclet", peccnt, pecmax, pecelem, pecletverbose, pecletwarning, &peclet_reported});
}

double largest_peclet_reported() {
    return peclet_reported;
}

std::string peclet_warning_note() {
    if (std::isinf(peclet_reported))
        return " (the largest grid Peclet number was infinite: no dispersion where water flows)";
    if (peclet_reported > 0.0)
        return " (the largest grid Peclet number was " + stringhelpersmod::tostring_r8(peclet_reported) + ")";
    return "";
}

}  // namespace tnw
