/*
 * Writes sections of the general model file from the model state. Each public routine makes its
 * own Archive on vr_data::igen, fixed to writing, and hands it the records one by one, so the
 * order of the calls is the order in the file. A count or flag goes out before the data that
 * depend on it. Sets held as bits are first turned into number lists by members.
 */
#include "velmora/model/gmf_subwriters.h"

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "velmora/control/vr_mod.h"
#include "velmora/flow_interpreter/trackwateragemod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/fluidvolumemod.h"
#include "velmora/output/polygontrackingmod.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw::generalmodelfile::subwriters {

using modelarchive::Archive;
using modelarchive::Direction;
using modelarchive::Text;
using modelarchive::Texts;
namespace vd = vr_data;

namespace {

Archive out() {
    return Archive(vd::igen, Direction::write);
}

// The numbers 1..n whose bits are set, ascending.
rt::Array<int> members(bitarraymod::ConstBitWords bits, int n) {
    // The first pass only counts, so that the list is allocated at its exact size. Bits 2 and 5
    // set with n = 6 give the list 2, 5.
    int count = 0;
    for (int i = 1; i <= n; ++i) count += bitarraymod::bitarraytest(bits, i) ? 1 : 0;
    rt::Array<int> list(count);
    int k = 0;
    for (int i = 1; i <= n; ++i)
        if (bitarraymod::bitarraytest(bits, i)) list(++k) = i;
    return list;
}

void exchsets(Archive& ar, rt::Array<vd::exchfluxnodeset>& sets, int count) {
    ar.rec(count);
    for (int i = 1; i <= count; ++i) {
        auto& s = sets(i);
        ar.rec(Text{s.name, 80});
        int n = s.nodes.allocated() ? static_cast<int>(s.nodes.size()) : 0;
        ar.rec(n);
        // An unallocated list becomes an empty one in the model state, so that a set without nodes
        // still gets its third record after the name and the count 0.
        if (!s.nodes.allocated()) s.nodes.allocate(0);
        ar.rec(s.nodes);
    }
}

}  // namespace

void exchfluxnodes() {
    Archive ar = out();
    exchsets(ar, vd::excholfnodes, vd::excholfnodessize);
    exchsets(ar, vd::exchchannodes, vd::exchchannodessize);
}

void fluidvolume() {
    namespace fv = fluidvolumemod;
    Archive ar = out();
    ar.rec(fv::nvol);
    if (fv::nvol < 1) return;
    ar.rec(Texts{fv::idname, 40});
    ar.rec(modelarchive::logicals(fv::layered));
    const int w = bitarraymod::bitarraysize(vd::ne);
    for (int v = 1; v <= fv::nvol; ++v) {
        rt::Array<int> list = members(bitarraymod::ConstBitWords(fv::active.column(v), w), vd::ne);
        int n = static_cast<int>(list.size());
        ar.rec(n);
        // Each element number is a record of its own here, unlike nodalmassstorage, which writes
        // its list as one record.
        for (int k = 1; k <= n; ++k) ar.rec(list(k));
    }
}

void nodalmassstorage() {
    namespace nm = nodalmassstoragemod;
    Archive ar = out();
    ar.rec(nm::nodalmsobscount);
    for (int i = 1; i <= nm::nodalmsobscount; ++i) {
        auto& set = nm::nodalms(i);
        ar.rec(Text{set.name, 40});
        rt::Array<int> list = members(set.chosennodes, vd::nn);
        int n = static_cast<int>(list.size());
        ar.rec(n);
        ar.rec(list);
    }
}

void fluidvolumeconcthresh() {
    Archive ar = out();
    // With the option off the count is written as 0, whatever size is still stored.
    int n = vd::dofvolconcthresh ? vd::fvolconcthreshsz : 0;
    ar.rec(n);
    if (n < 1) return;
    ar.rec(Texts{vd::fvolconcthreshnames, 40});
    {
        // Set by set, species inner.
        rt::RecordWriter w(vd::igen);
        // The record is built by hand because the array written whole would run j fastest. With 2
        // sets and 2 species the order is (1,1), (1,2), (2,1), (2,2). The record has to be closed
        // by end() before ar starts the next one.
        for (int j = 1; j <= n; ++j)
            for (int s = 1; s <= vd::nspeciesmob; ++s) w.put(vd::fvolconcthresh(j, s));
        w.end();
    }
    ar.rec(vd::fvolconcthreshchosen);
}

void zonedmprops() {
    Archive ar = out();
    ar.rec(vd::overwriteelemk);
    ar.rec(vd::overwriteelempor);
    ar.rec(vd::overwriteelemstor);
    // The block also depends on k_variable, which is not among the records of this routine, so the
    // reader must have the same value for it to stay in step.
    if (vd::k_variable && vd::overwriteelemk) {
        ar.rec(vd::overwriteelemkzonalonly);
        ar.rec(vd::kzonedmask);
        ar.rec(vd::kzoned);
        ar.rec(vd::kscale);
    }
    if (vd::por_variable && vd::overwriteelempor) {
        ar.rec(vd::overwriteelemporzonalonly);
        ar.rec(vd::porzonedmask);
        ar.rec(vd::porzoned);
        ar.rec(vd::porscale);
    }
    // Storage has no scale record, unlike the two blocks above.
    if (vd::stor_variable && vd::overwriteelemstor) {
        ar.rec(vd::overwriteelemstorzonalonly);
        ar.rec(vd::storzonedmask);
        ar.rec(vd::storzoned);
    }
}

void mbalolfareas() {
    Archive ar = out();
    ar.rec(vd::nareas_mb);
}

void polygontracking() {
    namespace pt = polygontrackingmod;
    Archive ar = out();
    // npoly counts only while tracking is on; otherwise a lone 0 is written.
    int n = pt::dopolygontracking ? pt::npoly : 0;
    ar.rec(n);
    if (n < 1) return;
    ar.rec(Texts{pt::idname, 40});
    ar.rec(pt::sheetbot);
    ar.rec(pt::sheettop);
    ar.rec(pt::activenode);
}

void waterage() {
    Archive ar = out();
    ar.rec(trackwateragemod::trackwaterage);
    // The further water-age records are written by the water-age analysis's own writer; this
    // model writer covers models without water age.
    if (trackwateragemod::trackwaterage)
        fatalerror("Writing the water-age records of the general model file is not supported.");
}

}  // namespace tnw::generalmodelfile::subwriters
