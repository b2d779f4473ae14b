#include "velmora/output/bcplot_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"

namespace tnw {

namespace {

// A condition of the equation (1 flow, 2 transport) asks for its plot or CSV output.
bool any_marked(int equation) {
    for (int i = 1; i <= bc_data::nbc; ++i) {
        if (bc_data::bc_equation(i) != equation) continue;
        const bool plot = bc_data::bc_plot.allocated() && bc_data::bc_plot(i) != 0;
        const bool csv = bc_data::bc_csv.allocated() && bc_data::bc_csv(i) != 0;
        if (plot || csv) return true;
    }
    return false;
}

}  // namespace

void plotflowbcattime() {
    if (any_marked(1)) fatalerror("plotflowbcattime: not available in this build.");
}

void plottransportbcattime() {
    if (any_marked(2)) fatalerror("plottransportbcattime: not available in this build.");
}

}  // namespace tnw
