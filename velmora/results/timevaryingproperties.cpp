// Result files of porous-medium properties that change during a run, one binary array file per
// output time and kind, each listed in the output catalogue. A file is written only when its output
// variable is on and the property can vary in this run; the variable's counter numbers the files.
#include "velmora/results/timevaryingproperties.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/tnwunits.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"

namespace tnw {

namespace {

namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;
namespace oft = outfiletrackermod;

// One kind of property file: its output variable (whose listed counter numbers the files), when the
// property can vary, its stem and screen message.
struct Family {
    const char* variable;
    bool (*varies)();
    const char* stem;
    const char* message;
};

bool zones_vary() {
    return vd::tv_pm_npanel > 0;
}
bool k_varies() {
    return vd::tv_pm_npanel > 0 || vd::gotvtopoupdatezone || vd::time_dependent_k ||
           vd::k_reduction_by_impedance || vd::time_varying_k_temp_raster || vd::domineplan;
}
bool zone_props_vary() {
    return vd::tv_pm_npanel > 0 || vd::gotvtopoupdatezone;
}
bool mine_advances() {
    return vd::domineplan;
}

const Family zones_family{"time_varying_zones_pm", zones_vary, "o.tv_zone_pm.",
                          " Saving time-varying pm zones"};
const Family k_family{"time_varying_k_pm", k_varies, "o.tvk_pm.", " Saving time-dependent K "};
const Family por_family{"time_varying_por_pm", zone_props_vary, "o.tv_por_pm.",
                        " Saving time-varying pm porosity"};
const Family stor_family{"time_varying_stor_pm", zone_props_vary, "o.tv_stor_pm.",
                         " Saving time-varying pm specific storage"};
const Family mine_family{"mine_advance", mine_advances, "o.mine_advance_pm.", " Saving mine-advance"};

// Steps shared by the family: the gate, the counter, the file name, the screen line. Returns the
// file name, or an empty text when nothing is to be written.
std::string begin_file(const Family& f) {
    if (!listedenabled(f.variable) || !f.varies()) return {};
    int& counter = outputcounter(f.variable);
    ++counter;
    std::string name = rt::rtrim(vd::prefix) + f.stem + vd::outputtimeindex(counter);
    return name;
}

void announce(const Family& f) {
    rt::write_line(rt::stdout_unit, f.message);
}

// The file's description: the simulation time, list-directed, in 80 characters.
std::string description() {
    std::string d = rt::list_text(vd::sim_time);
    d.resize(80, ' ');
    return d;
}

// Index of element e's value in a property held per element (when `per_element`) or per zone.
int holder(bool per_element, int e) {
    return per_element ? e : vd::iprop(e);
}

}  // namespace

void outputtimevaryingpmzones() {
    const std::string name = begin_file(zones_family);
    if (name.empty()) return;
    vd::outfilewriter.binaryfileint4(name, oft::var_location_cell, std::int32_t{0}, 1, vd::ne);
    announce(zones_family);
    bf::write_i4_1d(name, description(), 1, vd::ne, bf::View1<std::int32_t>(vd::iprop.data(), vd::ne));
}

void outputtimevaryingk() {
    const std::string name = begin_file(k_family);
    if (name.empty()) return;
    vd::outfilewriter.binaryfilereal4(name, oft::var_location_cell, 0.0f, 3, vd::ne,
                                      unitsparsermod::parseunits("L * T^-1"));
    announce(k_family);
    const std::string desc = description();
    if (vd::dprop2.size(1) < vd::ne || vd::dprop2.size(2) < 3) vd::dprop2.allocate(vd::ne, 3);
    for (int e = 1; e <= vd::ne; ++e) {
        const int k = holder(vd::k_variable, e);
        vd::dprop2(e, 1) = static_cast<float>(vd::kxx(k));
        vd::dprop2(e, 2) = static_cast<float>(vd::kyy(k));
        vd::dprop2(e, 3) = static_cast<float>(vd::kzz(k));
    }
    bf::write_r4_2d(name, desc, 1, vd::ne,
                    bf::View2<float>(vd::dprop2.data(), vd::ne, 3, 1, vd::dprop2.size(1)));
}

void outputtimevaryingporosity() {
    const std::string name = begin_file(por_family);
    if (name.empty()) return;
    vd::outfilewriter.binaryfilereal4(name, oft::var_location_cell, 0.0f, 1, vd::ne,
                                      unitsparsermod::parseunits("1"));
    announce(por_family);
    const std::string desc = description();
    if (vd::por_variable) {
        bf::write_r4_1d(name, desc, 1, vd::ne, bf::View1<float>(vd::por.data(), vd::ne));
        return;
    }
    if (vd::dprop.size() < vd::ne) vd::dprop.allocate(vd::ne);
    for (int e = 1; e <= vd::ne; ++e) vd::dprop(e) = vd::por(vd::iprop(e));
    bf::write_r4_1d(name, desc, 1, vd::ne, bf::View1<float>(vd::dprop.data(), vd::ne));
}

void outputtimevaryingspecstorage() {
    const std::string name = begin_file(stor_family);
    if (name.empty()) return;
    vd::outfilewriter.binaryfilereal8(name, oft::var_location_cell, 0.0, 1, vd::ne,
                                      unitsparsermod::parseunits("L^-1"));
    announce(stor_family);
    const std::string desc = description();
    if (vd::stor_variable) {
        bf::write_r8_1d(name, desc, 1, vd::ne, bf::View1<double>(vd::stor.data(), vd::ne));
        return;
    }
    if (vd::dr_prop.size() < vd::ne) vd::dr_prop.allocate(vd::ne);
    for (int e = 1; e <= vd::ne; ++e) vd::dr_prop(e) = vd::stor(vd::iprop(e));
    bf::write_r8_1d(name, desc, 1, vd::ne, bf::View1<double>(vd::dr_prop.data(), vd::ne));
}

void outputminingprogress() {
    const std::string name = begin_file(mine_family);
    if (name.empty()) return;
    vd::outfilewriter.binaryfileint4(name, oft::var_location_cell, std::int32_t{0}, 1, vd::ne);
    announce(mine_family);
    // A plan whose state was never set up has excavated nothing.
    const auto& state = vd::mineplan.advancestate;
    std::vector<std::int32_t> values(static_cast<std::size_t>(std::max(vd::ne, 0)), 0);
    for (int e = 1; e <= vd::ne && e <= state.size(); ++e) values[static_cast<std::size_t>(e - 1)] = state(e);
    bf::write_i4_1d(name, description(), 1, vd::ne, bf::View1<std::int32_t>(values));
}

}  // namespace tnw
