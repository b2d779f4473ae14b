// The water-age state as the model file leaves it, for tests and benchmarks of the update.
#include "support/wateragestate.h"

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::testing {

void wateragestate(int nunk, int maxsubtimesteps, double coeff, double threshold) {
    namespace wa = trackwateragemod;
    // Both counts are set to the same value, so the state describes a model whose unknowns are
    // just its nn entries.
    vr_data::nunk = vr_data::nn = nunk;
    wa::trackwaterage = true;
    wa::linearinterp = true;
    wa::minstoreabstol = wa::minstorereltol = 0.0;
    wa::ratiocoeff = coeff;
    wa::maxratiothresh = threshold;
    // The comma joins the two calls into one loop body, so each array is zeroed right after it is
    // allocated; the indices run from 1 to nunk.
    for (auto* a : {&wa::agenew, &wa::ageold, &wa::mratio}) a->allocate(1, nunk), a->fill(0.0);
    for (auto* a : {&wa::nsubt, &wa::isubt, &wa::unkidx}) a->allocate(1, nunk), a->fill(0);
    // The identity map: unknown u has index u, with no renumbering between them.
    for (int u = 1; u <= nunk; ++u) wa::unkidx(u) = u;
    wa::active.allocate(1, nunk);
    wa::active.fill(1);
    wa::initsubtimelevels(maxsubtimesteps);
    // A udomain left from an earlier call would survive into this state, so it is released rather
    // than sized.
    wa::udomain.deallocate();
    wa::agestartset = false;
}

void clearwateragestate() {
    namespace wa = trackwateragemod;
    namespace wo = trackwaterageoutputmod;
    wa::trackwaterage = false;
    // The start value of this switch is true, unlike the other flags reset here.
    wa::linearinterp = true;
    wa::minstoreabstol = wa::minstorereltol = wa::maxratiothresh = wa::ratiocoeff = 0.0;
    for (auto* a : {&wa::agenew, &wa::ageold, &wa::mratio, &wa::agestart}) a->deallocate();
    for (auto* a : {&wa::nsubt, &wa::isubt, &wa::unkidx, &wa::nsubtlevels, &wa::udomain}) a->deallocate();
    wa::active.deallocate();
    wa::agestarttime = 0.0;
    wa::agestartset = false;
    wo::filesopened = false;
    // The counts go to zero together with the id, choice and time arrays below, so no count is
    // left describing a released array.
    wo::wateragemeannum = wo::wateragecvnum = wo::wateragecvobsnum = 0;
    for (auto* a : {&wo::wateragemeanid, &wo::wateragecvid, &wo::wateragecvobsid}) a->deallocate();
    for (auto* a : {&wo::wateragemeanchosen, &wo::wateragecvobschosen}) a->deallocate();
    for (auto* a : {&wo::wateragecvlumptime, &wo::wateragecvobslumptime}) a->deallocate();
    wo::wateragemeanunits.deallocate();
    wo::wateragecvmask.deallocate();
    wo::binbuf.deallocate();
}

}  // namespace tnw::testing
