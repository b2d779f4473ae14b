// Water-age analysis: settings, the age and mixing state of every unknown, the sub-step levels,
// the cut-off-wall duplicates, the accessors of other subsystems and the restart item.
#include "velmora/water_age/trackwateragemod.h"

#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::trackwateragemod {

namespace vd = vr_data;
using subreaders::read1;
using subreaders::readl4;

namespace {

// The floors, the threshold and the coefficient are non-negative numbers: a negative floor lets
// the update divide by an empty storage, and a NaN threshold or coefficient passes every step.
bool settingok(double v) {
    // A NaN compares false and is refused like a negative number, while 0 passes.
    return v >= 0.0;
}

// Used for values from the input file, where a bad one is an input error. Returning v lets the
// call wrap the read directly.
double checkedsetting(double v, const char* item) {
    if (!settingok(v))
        input_error("Input error reading file " + rt::file_name(vd::igen) + ": the water age " + item +
                    " is " + rt::rtrim(stringhelpersmod::tostring_r8(v)) + "; it must be 0 or more.");
    return v;
}

// Used for changes during a run: the caller leaves its setting alone and passes it as kept, so the
// message shows the value still in force.
void warnsetting(double v, const char* item, double kept) {
    warningmsg(std::string("Debug control: water age ") + item + " " + stringhelpersmod::tostring_r8(v) +
               " is refused, it must be 0 or more; " + stringhelpersmod::tostring_r8(kept) + " is kept.");
}

}  // namespace

void initsubtimelevels(int maxsubtimesteps) {
    // Counts the powers of two that do not exceed maxsubtimesteps: 10 gives m = 4 and the levels
    // 1, 2, 4 and 8, and a value of 1 or less gives the single level 1. The cap of 31 keeps the
    // largest level at 2^30, which fits a 32-bit int.
    int m = 1;
    while (m < 31 && (std::int64_t{1} << m) <= maxsubtimesteps) ++m;
    subreaders::AllocGroup g;
    g(nsubtlevels, m);
    check_alloc(g.status, "Water age tracking subtime levels array");
    for (int k = 1; k <= m; ++k) nsubtlevels(k) = 1 << (k - 1);
}

// Copies the state by value, so it has to run after the ages and active flags of the source
// unknowns are final.
void trackwaterageinitcutoffwalls() {
    auto copy = [](int i, int a) {
        active(i) = active(a);
        ageold(i) = ageold(a);
        agenew(i) = agenew(a);
    };
    // The link list counts from 1 at the first wall node: if that is 501, node 501 uses entry 1.
    for (int i = vd::wallnodestartpm; i <= vd::wallnodeendpm; ++i)
        copy(i, vd::linkwallnodepm(i - vd::wallnodestartpm + 1));
    // These are the last nnwall nodes up to wallnodeend: 581 to 600 for nnwall = 20 and an end of
    // 600. This link table is indexed by the node number itself.
    if (vd::nnwall > 0)
        for (int i = vd::wallnodeend - vd::nnwall + 1; i <= vd::wallnodeend; ++i)
            copy(i, vd::link_wall2olf(i));
}

// Reads the records in a fixed order. When tracking is off it returns before allocating anything,
// which is why the restart routines test trackwaterage first.
void trackwaterageinit() {
    trackwaterage = readl4(vd::igen);
    if (!trackwaterage) return;
    const int nunk = vd::nunk;
    subreaders::AllocGroup g;
    g(unkidx, nunk)(nsubt, nunk)(isubt, nunk)(ageold, nunk)(agenew, nunk)(mratio, nunk)(active, nunk);
    check_alloc(g.status, "Water age tracking arrays");
    // Every unknown starts active; fixed ages and the mask below switch some of them off.
    active.fill(1);
    for (int i = 1; i <= nunk; ++i) unkidx(i) = i;

    linearinterp = readl4(vd::igen);
    const int maxsubtimesteps = read1<int>(vd::igen);
    minstoreabstol = checkedsetting(read1<double>(vd::igen), "absolute storage floor");
    minstorereltol = checkedsetting(read1<double>(vd::igen), "relative storage floor");
    maxratiothresh = checkedsetting(read1<double>(vd::igen), "mixing ratio threshold");
    ratiocoeff = checkedsetting(read1<double>(vd::igen), "mixing ratio coefficient");

    if (readl4(vd::igen)) {
        subreaders::readwhole(vd::igen, ageold);
        // Both time levels start from the same ages.
        agenew = ageold;
    }
    // Fixed ages come after the initial ages and override them. If an unknown is listed twice, the
    // last age counts.
    const int nfixed = read1<int>(vd::igen);
    for (int k = 1; k <= nfixed; ++k) {
        int u = 0;
        double age = 0.0;
        {
            rt::RecordReader r(vd::igen);
            r.get(u);
            r.get(age);
        }
        // An unknown outside the model has no age to fix, and no water is younger than 0.
        if (u < 1 || u > nunk)
            input_error("Water age: fixed age " + std::to_string(k) + " is given for unknown " +
                        std::to_string(u) + ", outside 1.." + std::to_string(nunk) + ".");
        // Written as a negated test so that a NaN is refused too.
        if (!(age >= 0.0))
            input_error("Input error reading file " + rt::file_name(vd::igen) + ": the water age fixed age " +
                        std::to_string(k) + " (unknown " + std::to_string(u) + ") is " +
                        rt::rtrim(stringhelpersmod::tostring_r8(age)) + "; it must be 0 or more.");
        ageold(u) = agenew(u) = age;
        active(u) = 0;
    }
    if (readl4(vd::igen)) {
        rt::Array<int> mask;
        g = {};
        g(mask, vd::nn);
        check_alloc(g.status, "Water age control volume mask array");
        subreaders::readwhole(vd::igen, mask);
        // A node with mask 0 gets age 0 and becomes inactive, even if it was given a fixed age
        // above.
        for (int i = 1; i <= vd::nn; ++i)
            if (mask(i) == 0) {
                ageold(i) = agenew(i) = 0.0;
                active(i) = 0;
            }
        // The mask has entries for the first nn unknowns only, so using it switches off all
        // unknowns after them.
        for (int i = vd::nn + 1; i <= nunk; ++i) {
            ageold(i) = agenew(i) = 0.0;
            active(i) = 0;
        }
    }
    // Placed after the mask so that the duplicates take the final state of their sources.
    trackwaterageinitcutoffwalls();
    initsubtimelevels(maxsubtimesteps);
    // Overrides the setting read above when there is no more than one sub-step.
    if (maxsubtimesteps <= 1) linearinterp = false;
}

double getwaterage(int u) {
    return agenew(u);
}
double getwateragethreshold() {
    return maxratiothresh;
}
double getwateragecoeff() {
    return ratiocoeff;
}
void setwateragethreshold(double v) {
    if (settingok(v))
        maxratiothresh = v;
    else
        warnsetting(v, "mixing ratio threshold", maxratiothresh);
}
void setwateragecoeff(double v) {
    if (settingok(v))
        ratiocoeff = v;
    else
        warnsetting(v, "mixing ratio coefficient", ratiocoeff);
}

// Writes the raw values without a count, so the reading run must have the same number of unknowns
// and tracking switched on in the same way.
void trackwateragewriterestart(int unit) {
    if (!trackwaterage) return;
    checkfilewrite(rt::stream_write(unit, agenew.data(), sizeof(double) * agenew.size()),
                   rt::file_name(unit));
}

void trackwateragereadrestart(int unit) {
    if (!trackwaterage) return;
    checkfileread(rt::stream_read(unit, ageold.data(), sizeof(double) * ageold.size()), rt::file_name(unit));
    // The item holds one age per unknown, and both time levels resume from it. The active flags
    // are not part of it and stay as trackwaterageinit set them.
    agenew = ageold;
}

}  // namespace tnw::trackwateragemod
