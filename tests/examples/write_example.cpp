// Writes one of the example models into the current folder, ready for the program to run there
// (scripts/run-example builds this and runs it in a fresh folder):
//   v-catchment   overland flow on the tilted V-catchment: 90 minutes of rain on two planes that
//                 drain into a channel, then 90 minutes of recession, on 20 m cells (the default)
//   column        infiltration of rain into a 2 m column of a dry van Genuchten soil over a day
//   pumped-well   steady flow to a well pumped at 100 m^3/d in a confined aquifer, the heads held
//                 at 20 m along the far sides of the box
// Usage: write_example [NAME]. Exits with status 2 on an unknown name, 1 when writing fails.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/surfacecase.h"
#include "velmora/reader/readerstate.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using namespace tnw::testing;
namespace vd = tnw::vr_data;

// count times evenly spaced over (0, end].
void evenly(tnw::rt::Array<double>& times, int& n, int count, double end) {
    n = count;
    times.allocate(count);
    for (int i = 1; i <= count; ++i) times(i) = end * i / count;
}

CaseModel column() {
    constexpr double height = 2.0, p0 = -2.0, ks = 1.0, rain = 0.2;  // m, m, m/d, m/d
    column_model({{height, 40, ks}}, 0.0, 3);
    van_genuchten(1, 1.0, 2.0, 0.1);
    // Dry: the pressure head p0 everywhere (heads are hydraulic heads).
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = p0 + vd::z(n);
    vd::steady_state = false;
    // Half-hour steps over a day, results every six hours.
    evenly(vd::target_time, vd::nts, 48, 1.0);
    evenly(vd::output_time, vd::nts_out, 4, 1.0);
    // Saturations at the output times: the wetting front is what the example shows.
    vd::kpsat = 1;
    writefaceset("a", "roof", {{vd::ne, 2}});
    CaseModel m;
    m.nodesets = {{"bottom", sheet_nodes(1)}};
    m.conditions = {held_condition("bottom", 1, "bottom", p0), held_condition("rain", 10, "roof", rain)};
    return m;
}

CaseModel pumped_well() {
    constexpr int n = 11;
    constexpr double spacing = 10.0, thickness = 10.0, k = 5.0, head = 20.0, rate = 100.0;  // m, m/d, m^3/d
    vd::prefix.assign(1, 'a');
    block_model(n, n, 3);
    add_well(1);
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::relk_xy.fill(0);
    // Matrix capacity: every unknown with its block neighbours and its partners in the well.
    vd::nja = 40 * vd::hold.size();
    for (int i = 1; i <= vd::nn; ++i) {
        vd::x(i) *= spacing, vd::y(i) *= spacing;
        vd::z(i) *= thickness / 2.0;
    }
    vd::kxx.fill(k), vd::kyy.fill(k), vd::kzz.fill(k);
    vd::stor.fill(1.0e-4);
    // An open pipe through the aquifer, coupled to it over its screen.
    vd::wellinfilled.fill(0);
    vd::wellcplcond.fill(1.0), vd::wellcpllngth.fill(0.1);
    vd::wellminhead.fill(-10.0);
    vd::hold.fill(head);
    // The pump at the bottom of the well, below the water in it.
    std::vector<int> far, bottom{vd::wellpmlink(1)};
    for (int i = 1; i <= vd::nn; ++i)
        if (vd::x(i) == spacing * (n - 1) || vd::y(i) == spacing * (n - 1)) far.push_back(i);
    BcCondition pump = held_condition("pump", 11, "well bottom", -rate);
    pump.domain = 6;
    pump.parameters[2] = pump.parameters[3] = -1.0e30;  // extract at any head
    return {{{"far sides", far}, {"well bottom", bottom}},
            {held_condition("far sides", 1, "far sides", head), pump}};
}

const std::map<std::string, std::function<CaseModel()>>& examples() {
    static const std::map<std::string, std::function<CaseModel()>> list = {
        {"v-catchment", [] { return v_catchment_model(VCatchmentMesh{40, 1, 50, 30.0}); }},
        {"column", column},
        {"pumped-well", pumped_well},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "v-catchment";
    const auto it = examples().find(name);
    if (it == examples().end()) {
        std::fprintf(stderr, "write_example: no example named \"%s\"; the examples:", name.c_str());
        for (const auto& [known, build] : examples()) std::fprintf(stderr, " %s", known.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The run lists every file it writes in its catalogue.
    write_case([&build = it->second] {
        CaseModel m = build();
        tnw::readerstate::outputcatalogue = true;
        return m;
    });
    if (!std::filesystem::exists("batch.pfx") || !std::filesystem::exists("ao.gen")) {
        std::fprintf(stderr, "write_example: writing the model \"%s\" failed\n", name.c_str());
        return 1;
    }
    std::printf("write_example: model \"%s\" written (prefix \"a\")\n", name.c_str());
    return 0;
}
