/*
 * Reads the chosen element sets from unit igen and stores each as a bit set, with activeelem as
 * their union. Without any set the driver returns at once; otherwise it stops the run.
 */
#include "velmora/output/fluidvolumemod.h"

#include <algorithm>
#include <string>

#include "rt/records.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/reader/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::fluidvolumemod {

void initfluidvolume() {
    namespace vd = vr_data;
    using bitarraymod::BitWords;
    // Records are consumed strictly in order: count, names, layer flags, then each set's size and
    // elements. A count below one ends the reading here.
    nvol = subreaders::read1<int>(vd::igen);
    if (nvol < 1) return;
    // Words needed for one bit per element; each column of active is one set.
    const int w = bitarraymod::bitarraysize(vd::ne);
    subreaders::AllocGroup g;
    g(layered, nvol)(idname, nvol)(activeelem, w)(active, w, nvol)(filebuf, nvol);
    check_alloc(g.status, "Fluid volume for chosen elements arrays");
    {
        rt::RecordReader r(vd::igen);
        subreaders::gettexts(r, idname, 40);
    }
    {
        rt::RecordReader r(vd::igen);
        subreaders::getl4s(r, layered);
    }
    for (int v = 1; v <= nvol; ++v) {
        const int n = subreaders::read1<int>(vd::igen);
        for (int k = 1; k <= n; ++k) {
            const int e = subreaders::read1<int>(vd::igen);
            // A number outside the mesh would set a bit beyond the sets.
            if (e < 1 || e > vd::ne)
                input_error("Fluid volume set " + std::to_string(v) + ": element " + std::to_string(e) +
                            " is outside 1.." + std::to_string(vd::ne) + ".");
            bitarraymod::bitarrayset2(BitWords(active.column(v), w), e);
            bitarraymod::bitarrayset2(activeelem, e);
        }
    }
    // One layered set widens pmvol for all sets: with nz = 5 it gets four columns, otherwise one.
    const bool anylayered =
        std::any_of(layered.begin(), layered.end(), [](std::uint8_t b) { return b != 0; });
    g = {};
    g(pmvol, nvol, anylayered ? std::max(vd::nz - 1, 0) : 1);
    check_alloc(g.status, "Fluid volume for chosen elements pm array");
    // Without overland flow the array is still allocated, with size zero.
    g(olfvol, vd::overland_flow ? nvol : 0);
    check_alloc(g.status, "Fluid volume for chosen elements olf array");
}

void fluidvolumedriver() {
    if (nvol <= 0) return;
    fatalerror("fluidvolumedriver: not available in this build.");
}

}  // namespace tnw::fluidvolumemod
