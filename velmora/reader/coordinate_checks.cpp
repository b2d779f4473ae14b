// The coordinate check of the porous-medium nodes after the mesh files are read.
#include "velmora/reader/coordinate_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void check_node_coordinates() {
    // Far beyond any catchment on Earth (1e7 m), and far enough below the largest double that
    // lengths, areas and volumes formed from the coordinates stay finite.
    constexpr double extent = 1e12;
    const std::string file = modelarchive::model_file_name("o.coordinates_pm");
    const rt::Array<double>* axes[] = {&vd::x, &vd::y, &vd::z};
    const char* names[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const rt::Array<double>& c = *axes[a];
        if (!c.allocated()) continue;
        const std::int64_t n = std::min<std::int64_t>(vd::nn, c.ubound());
        for (std::int64_t i = c.lbound(); i <= n; ++i) {
            const double v = c(i);
            if (std::isfinite(v) && std::fabs(v) <= extent) continue;
            input_error("Porous-medium node " + std::to_string(i) + " " + names[a] + " coordinate is " +
                        stringhelpersmod::tostring_r8(v) + ", outside -1e12..1e12 m, in file " + file);
        }
    }
}

}  // namespace tnw
