// Reader of the fluid-volume concentration threshold sets of the transport input.
#include "velmora/reader/subreaders_fvolconc.h"

#include <algorithm>

#include "rt/records.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void readfluidvolumeconcthresh() {
    namespace vd = vr_data;
    vd::fvolconcthreshsz = subreaders::read1<int>(vd::igen);
    const int n = vd::fvolconcthreshsz, ns = vd::nspeciesmob;
    if (n < 1) {
        vd::dofvolconcthresh = false;
        return;
    }
    // Each set takes a 40-character name of the names record.
    modelarchive::check_count(vd::igen, n, 0, 40, "Fluid volume concentration threshold set count");
    vd::dofvolconcthresh = true;
    subreaders::AllocGroup g;
    g(vd::fvolconcthreshnames, n)(vd::fvolconcthresh, n, ns)(vd::fvolconcthreshchosen,
                                                             bitarraymod::bitarraysize(vd::nn), n);
    check_alloc(g.status, "Fluid volume concentration threshold arrays");
    {
        rt::RecordReader r(vd::igen);
        subreaders::gettexts(r, vd::fvolconcthreshnames, 40);
    }
    {
        // Set by set, species inner: the transpose of the array's storage order.
        rt::RecordReader r(vd::igen);
        for (int j = 1; j <= n; ++j)
            for (int s = 1; s <= ns; ++s) r.get(vd::fvolconcthresh(j, s));
    }
    subreaders::readwhole(vd::igen, vd::fvolconcthreshchosen);

    const int nvol = vd::overland_flow ? vd::nn + vd::nndual + std::max(vd::nnolf, vd::nnolf_shared) : vd::nn;
    g = {};
    g(vd::vwaternodal, nvol);
    check_alloc(g.status, "Fluid volume concentration nodal fluid volume array");
    g(vd::ifvolconc, n, ns);
    check_alloc(g.status, "Fluid volume concentration threshold file units array");
}

}  // namespace tnw
