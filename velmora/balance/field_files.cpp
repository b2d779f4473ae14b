// Pieces shared by the writers of the velocity and flux fields: the output time of a file's
// header, the work buffer vr_data::dprop2, the name of the next file of a family, the catalogue
// entry and file of a three-component velocity field, and the listing titles of the echoes.
#include "velmora/balance/field_files.h"

#include <algorithm>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/tnwunits.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::field_files {

namespace vd = vr_data;

std::string output_time_text() {
    return vd::steady_state ? std::string("1.e20") : rt::list_text(vd::sim_time);
}

void size_dprop2(int rows) {
    rows = std::max(rows, 1);
    if (vd::dprop2.allocated() && vd::dprop2.size(1) >= rows && vd::dprop2.size(2) >= 3) return;
    check_alloc(vd::dprop2.allocate(rows, 3), "binary file vector 2D write buffer");
}

std::string next_name(std::string_view stem, int& counter) {
    ++counter;
    return rt::rtrim(vd::prefix) + std::string(stem) + vd::outputtimeindex(counter);
}

void write_velocity_file(const std::string& name, int count) {
    const float r4 = 0.0f;
    vd::outfilewriter.binaryfilereal4(name, outfiletrackermod::var_location_cell, r4, 3, count,
                                      unitsparsermod::parseunits("L * T^-1"));
    const tnwbinaryfilemod::View2<float> section(vd::dprop2.data(), count, 3, 1, vd::dprop2.size(1));
    tnwbinaryfilemod::write_r4_2d(name, output_time_text(), 1, count, section);
}

void allocate_components(rt::Array<double>& a, rt::Array<double>& b, rt::Array<double>& c, int n,
                         std::string_view label) {
    int status = a.allocate(n);
    if (status == 0) status = b.allocate(n);
    if (status == 0) status = c.allocate(n);
    check_alloc(status, label);
}

void listing_title(std::string_view title, int dashes, std::string_view columns) {
    rt::write_fmt(vd::ilst, "(/,a,/,a,/)", title, std::string(static_cast<std::size_t>(dashes), '-'));
    rt::write_fmt(vd::ilst, "(a,/)", columns);
}

}  // namespace tnw::field_files
