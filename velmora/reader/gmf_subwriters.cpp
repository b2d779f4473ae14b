// Writers of the records that other subsystems' readers take from the general model file, so that
// a section can be written from the model state in the layout its reader expects. Each writes on
// vr_data::igen what the named reader reads there.
#include "velmora/reader/gmf_subwriters.h"

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::generalmodelfile::subwriters {

using modelarchive::Archive;
using modelarchive::Direction;
using modelarchive::Text;
using modelarchive::Texts;
namespace vd = vr_data;

namespace {

// Each writer makes its own archive on the shared unit vr_data::igen, so the order in which the
// writers are called decides where their records lie in the file.
Archive out() {
    return Archive(vd::igen, Direction::write);
}

// The numbers 1..n whose bits are set, ascending.
rt::Array<int> members(bitarraymod::ConstBitWords bits, int n) {
    // The first pass counts so that the list gets its exact size, and the second fills it. Bits 1,
    // 4 and 5 set with n = 6 give a count of 3 and the list 1, 4, 5; no set bits give an empty
    // list.
    int count = 0;
    for (int i = 1; i <= n; ++i) count += bitarraymod::bitarraytest(bits, i) ? 1 : 0;
    rt::Array<int> list(count);
    int k = 0;
    for (int i = 1; i <= n; ++i)
        if (bitarraymod::bitarraytest(bits, i)) list(++k) = i;
    return list;
}

// Writes the count, then for each set its name, node count and nodes. A count of zero leaves just
// the count record.
void exchsets(Archive& ar, rt::Array<vd::exchfluxnodeset>& sets, int count) {
    ar.rec(count);
    for (int i = 1; i <= count; ++i) {
        auto& s = sets(i);
        ar.rec(Text{s.name, 80});
        int n = s.nodes.allocated() ? static_cast<int>(s.nodes.size()) : 0;
        ar.rec(n);
        // A set without nodes still gets its node record, here an empty one, so the number of
        // records per set stays fixed. As a side effect the array in the model state is left
        // allocated with size 0.
        if (!s.nodes.allocated()) s.nodes.allocate(0);
        ar.rec(s.nodes);
    }
}

}  // namespace

void exchfluxnodes() {
    Archive ar = out();
    // Overland sets first, then channel sets, the order in which section 9 reads them back.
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
    // These bit sets run over elements, so the word count comes from ne and not from nn as for the
    // flux volume slices.
    const int w = bitarraymod::bitarraysize(vd::ne);
    for (int v = 1; v <= fv::nvol; ++v) {
        rt::Array<int> list = members(bitarraymod::ConstBitWords(fv::active.column(v), w), vd::ne);
        int n = static_cast<int>(list.size());
        ar.rec(n);
        // Each element number is a record of its own, whereas the nodal mass storage writer puts
        // its whole list into one.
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
        // The bit set is turned into an ascending node list, so the file holds node numbers and
        // doesn't depend on how the bits are packed.
        rt::Array<int> list = members(set.chosennodes, vd::nn);
        int n = static_cast<int>(list.size());
        ar.rec(n);
        ar.rec(list);
    }
}

void fluidvolumeconcthresh() {
    Archive ar = out();
    // With the switch off a count of 0 is written even if sets are still held in memory, and no
    // further records follow.
    int n = vd::dofvolconcthresh ? vd::fvolconcthreshsz : 0;
    ar.rec(n);
    if (n < 1) return;
    ar.rec(Texts{vd::fvolconcthreshnames, 40});
    {
        // Set by set, species inner.
        rt::RecordWriter w(vd::igen);
        // All values go into one record. For two sets and three species the order is (1,1), (1,2),
        // (1,3), (2,1), (2,2), (2,3). The record is ended before ar writes to the same unit again.
        for (int j = 1; j <= n; ++j)
            for (int s = 1; s <= vd::nspeciesmob; ++s) w.put(vd::fvolconcthresh(j, s));
        w.end();
    }
    ar.rec(vd::fvolconcthreshchosen);
}

void zonedmprops() {
    Archive ar = out();
    // The three switches are written in every case, because a reader needs them to tell which of
    // the blocks below follow.
    ar.rec(vd::overwriteelemk);
    ar.rec(vd::overwriteelempor);
    ar.rec(vd::overwriteelemstor);
    // A block needs both the variable property and its overwrite switch. With the switch on but
    // k_variable off, the switch is stored as on and no arrays follow it.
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
    // Storage has no scale record, unlike conductivity and porosity, so the three blocks can't be
    // folded into one common layout.
    if (vd::stor_variable && vd::overwriteelemstor) {
        ar.rec(vd::overwriteelemstorzonalonly);
        ar.rec(vd::storzonedmask);
        ar.rec(vd::storzoned);
    }
}

void mbalolfareas() {
    Archive ar = out();
    // Only the count goes to the general model file; names, layer ranges and element choices go to
    // a side file, which is opened only if there is at least one area.
    ar.rec(vd::nareas_mb);
    if (vd::nareas_mb < 1) return;
    modelarchive::SideFile file(Direction::write, modelarchive::model_file_name("o.olf.ElemArea_MB"));
    file.ar().rec(Texts{vd::areaid_mb, 40});
    file.ar().rec(vd::layerstart_mb);
    file.ar().rec(vd::layerend_mb);
    file.ar().rec(vd::iselectarea_mb);
}

void polygontracking() {
    namespace pt = polygontrackingmod;
    Archive ar = out();
    // Tracking that is switched off is stored as zero polygons, so the count also serves as the
    // switch.
    int n = pt::dopolygontracking ? pt::npoly : 0;
    ar.rec(n);
    if (n < 1) return;
    ar.rec(Texts{pt::idname, 40});
    ar.rec(pt::sheetbot);
    ar.rec(pt::sheettop);
    ar.rec(pt::activenode);
}

void waterage() {
    namespace wa = trackwateragemod;
    namespace wo = trackwaterageoutputmod;
    Archive ar = out();
    ar.rec(wa::trackwaterage);
    if (!wa::trackwaterage) return;
    const int nunk = vd::nunk;
    const int levels = wa::nsubtlevels.allocated() ? static_cast<int>(wa::nsubtlevels.size()) : 1;
    // The largest allowed sub-step count gives back the same levels.
    int maxsubtimesteps = levels >= 1 ? wa::nsubtlevels(levels) : 1;
    ar.rec(wa::linearinterp);
    ar.rec(maxsubtimesteps);
    ar.rec(wa::minstoreabstol);
    ar.rec(wa::minstorereltol);
    ar.rec(wa::maxratiothresh);
    ar.rec(wa::ratiocoeff);
    // Every age as the initial field; the unknowns not advanced as fixed ages; no mask, since
    // its effect is already in the ages and the flags.
    rt::Array<double> ages(nunk);
    // Unknowns that ageold doesn't cover are written with age 0. With nunk = 10 and eight stored
    // ages, unknowns 9 and 10 get 0.
    ages.fill(0.0);
    if (wa::ageold.allocated())
        for (int u = 1; u <= nunk && u <= wa::ageold.size(); ++u) ages(u) = wa::ageold(u);
    // Announces that a full initial field follows in the next record.
    ar.rec(true);
    ar.rec(ages);
    // An unknown is fixed only if active covers it and holds 0 there. Without that array none is
    // fixed. The count and the records below share this one test, so they can't disagree.
    auto fixed = [&](int u) {
        return wa::active.allocated() && u <= wa::active.size() && wa::active(u) == 0;
    };
    int nfixed = 0;
    for (int u = 1; u <= nunk; ++u) nfixed += fixed(u) ? 1 : 0;
    ar.rec(nfixed);
    for (int u = 1; u <= nunk; ++u)
        if (fixed(u)) ar.rec(u, ages(u));
    ar.rec(false);

    // Mean ages may be absent without ending the block: a count of 0 is followed directly by the
    // wateragecvnum count.
    ar.rec(wo::wateragemeannum);
    if (wo::wateragemeannum > 0) {
        ar.rec(Texts{wo::wateragemeanid, 40});
        ar.rec(wo::wateragemeanchosen);
    }
    ar.rec(wo::wateragecvnum);
    // This return also leaves out the count of observations, which is written only if
    // wateragecvnum is at least 1.
    if (wo::wateragecvnum < 1) return;
    ar.rec(modelarchive::logicals(wo::wateragecvlumptime));
    ar.rec(Texts{wo::wateragecvid, 40});
    ar.rec(wo::wateragecvmask);
    ar.rec(wo::wateragecvobsnum);
    if (wo::wateragecvobsnum < 1) return;
    ar.rec(modelarchive::logicals(wo::wateragecvobslumptime));
    ar.rec(Texts{wo::wateragecvobsid, 40});
    ar.rec(wo::wateragecvobschosen);
}

namespace {

void biogeoheader(Archive& ar) {
    // The module switches come first because biogeo writes the later blocks according to them.
    ar.rec(vd::biogeo_module, vd::chem_equil_module, vd::kinetic_module);
    ar.rec(vd::napl_interaction);
    ar.rec(vd::conversion);
    ar.rec(vd::tolex, vd::maxiter);
    for (int j = 1; j <= vd::nspeciesmob; ++j) ar.rec(vd::csatmax(j));
}

void biodegradation(Archive& ar) {
    const int nr = vd::nreac, ns = vd::nspeciesmob;
    ar.rec(vd::dmaxkap, vd::nreac, vd::calckap);
    // Growth is held as a number but written as a logical, so just zero or nonzero survives a
    // round trip.
    for (int i = 1; i <= nr; ++i) ar.rec(vd::bacterium(i), vd::growth(i) != 0, vd::vmax(i));
    for (int j = 1; j <= ns; ++j) ar.rec(vd::bactspec(j) != 0);
    // Three records for each pair, reactions outer and species inner: two reactions and three
    // species give 18 records.
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= ns; ++j) {
            ar.rec(vd::yieldinit(i, j));
            ar.rec(vd::dmonod(i, j));
            ar.rec(vd::dinhibit(i, j));
        }
    ar.rec(vd::meth, vd::miter, vd::tol, vd::hdt, vd::hdtmax);
}

void equilibrium(Archive& ar) {
    const int nc = vd::ncspec, nk = vd::nckomp, ne = vd::ncequa, ns = vd::nspeciesmob;
    ar.rec(vd::ncspec, vd::nckomp, vd::ncequa);
    ar.rec(Texts{vd::cname, 50});
    ar.rec(vd::ioutspec_c);
    ar.rec(vd::icharge);
    {
        // The initial chemistry file: one record per node and species, node-major.
        modelarchive::SideFile file(Direction::write, modelarchive::model_file_name("o.chc"));
        // The chemc array is flat, with one block of nn nodes per species, while the file runs
        // through the species of a node first. For nn = 100, species 3 at node 7 is entry 2 * 100
        // + 7 = 207. The cast keeps the product in 64 bits for large meshes.
        for (int i = 1; i <= vd::nn; ++i)
            for (int s = 1; s <= nc; ++s)
                file.ar().rec(vd::chemc(static_cast<std::int64_t>(s - 1) * vd::nn + i));
    }
    ar.rec(Texts{vd::kname, 50});
    // Mind the loop order of the three tables: components are outer in the first and third, and
    // mobile species are outer in the second.
    for (int m = 1; m <= nk; ++m)
        for (int j = 1; j <= ns; ++j) ar.rec(vd::compcompinit(m, j));
    for (int j = 1; j <= ns; ++j)
        for (int s = 1; s <= nc; ++s) ar.rec(vd::bspeccompinit(j, s));
    for (int m = 1; m <= nk; ++m)
        for (int s = 1; s <= nc; ++s) ar.rec(vd::akomp(m, s));
    for (int e = 1; e <= ne; ++e) {
        ar.rec(vd::rconst0(e), vd::dh0(e), vd::t0(e));
        ar.rec(vd::disspec(e));
        for (int s = 1; s <= nc; ++s) ar.rec(vd::areac(e, s));
    }
    ar.rec(vd::gwtemp);
    ar.rec(vd::maxits, vd::tolf, vd::tolx);
}

// Called whether or not the kinetic module is on, so its two counts are present in both cases and
// only the reactions depend on the switch.
void kinetic(Archive& ar) {
    ar.rec(vd::nkspec, vd::maxkreac);
    if (!vd::kinetic_module) return;
    const int nr = vd::nkspec, nt = vd::maxkreac, nc = vd::ncspec, nk = vd::nckomp;
    for (int i = 1; i <= nr; ++i) {
        ar.rec(vd::kkomp(i), vd::kinetspec(i), vd::idepend(i));
        for (int k = 1; k <= nt; ++k) {
            ar.rec(vd::rckin0(i, k));
            // The coefficients of one term form a single record across all species. The writer
            // ends it before ar writes the next rate constant to the same unit.
            rt::RecordWriter w(vd::igen);
            for (int s = 1; s <= nc; ++s) w.put(vd::reack(i, s, k));
            w.end();
        }
        // The reader keeps the last of the records of a component; each repeats the coefficient.
        for (int j = 1; j <= vd::nspeciesmob; ++j)
            for (int m = 1; m <= nk; ++m) ar.rec(vd::stoech(i, m));
    }
}

}  // namespace

// The equilibrium block must precede the kinetic one in the file, and the header has to come
// before both.
void biogeo() {
    Archive ar = out();
    biogeoheader(ar);
    if (vd::biogeo_module) biodegradation(ar);
    if (vd::chem_equil_module) equilibrium(ar);
    kinetic(ar);
}

}  // namespace tnw::generalmodelfile::subwriters
