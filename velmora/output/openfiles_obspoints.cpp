#include "velmora/output/openfiles_obspoints.h"

#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::openfilesmod {

void openwatertablefiles() {
    using namespace vr_data;
    const int n = watertableobscount;
    if (n <= 0) return;
    for (int i = 1; i <= n; ++i) checkoutputitemname("water table point", watertableobsnames(i));
    if (!iwattab.allocated() || iwattab.size() < n) check_alloc(iwattab.allocate(n), "water table file units");
    for (int i = 1; i <= n; ++i) {
        const std::string name = rt::rtrim(watertableobsnames(i));
        openplotblock(iwattab(i), prefixname() + "o.water_table." + name + ".dat");
        if (appendoutput) continue;
        writetitleline(iwattab(i), "Title=", "Water table for " + name);
        plotmod::plotaddvar("Time", "T");
        plotmod::plotaddvar("Depth to water table", "L");
        plotmod::plotaddvar("Water table elevation", "L");
        plotmod::plotwritevars(iwattab(i));
        writezoneline(iwattab(i), "Zone T=", name);
    }
}

}  // namespace tnw::openfilesmod
