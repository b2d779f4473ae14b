// The balance file of each tracked area: its header at set-up, the line of each converged step
// with the balance error of every row, and the flush after an accepted step.
#include <algorithm>
#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_text.h"
#include "velmora/balance/balance_rows.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::polygontrackingmod {

namespace {

namespace vd = vr_data;
using balancerows::put;

// Dimension texts of the header columns. addvar falls back on rate, so a column that is not a
// volume rate has to name its own dimension.
constexpr const char* rate = "L^3 * T^-1";
constexpr const char* volume = "L^3";
constexpr const char* fraction = "1";

// Both numbers are multiples of 23 characters per column. The four leading and twelve overland
// columns make 16 (368), as do the columns of one sheet; channels add 13 of their own and two
// overland exchange columns, 15 in all (345). With nz = 10 and channels the length is 368 * 11 +
// 345 = 4393. A new column in addcolumns needs more room here as well.
int linelength() {
    return 368 * (vd::nz + 1) + (vd::channelsexist ? 345 : 0);
}

void addvar(const std::string& name, const char* dim = rate) {
    plotmod::plotaddvar(name, dim);
}

// The order of the names is the order in which writepolygontracking puts the values. Nothing
// checks one against the other, so a column added, moved or dropped here has to change there in
// the same place and under the same condition.
void addcolumns(int a) {
    addvar("Time", "T");
    addvar("Precipitation");
    addvar("Total_PET");
    addvar("Total_AET");
    if (vd::channelsexist) {
        for (const char* c : {"Chan_BC+", "Chan_BC-", "Chan_S", "Chan_QH+", "Chan_QH-", "Chan_QVPM+",
                              "Chan_QVPM-", "Chan_QVOlf+", "Chan_QVOlf-", "Chan_Resid", "Chan_Error"})
            addvar(c);
        addvar("Chan_%Error", fraction);
        addvar("Chan_Volume", volume);
    }
    for (const char* c :
         {"Olf_BC+", "Olf_BC-", "Olf_Evap", "Olf_S", "Olf_QH+", "Olf_QH-", "Olf_QVPM+", "Olf_QVPM-"})
        addvar(c);
    // The exchange with the channels stands inside the overland block, between the porous-medium
    // exchange and the residual, because the row writer puts it there.
    if (vd::channelsexist) {
        addvar("Olf_QVChan+");
        addvar("Olf_QVChan-");
    }
    addvar("Olf_Resid");
    addvar("Olf_Error");
    addvar("Olf_%Error", fraction);
    addvar("Olf_Volume", volume);
    // The width comes from nz + 1, not from the sheets of the area, so a sheet has the same suffix
    // in the files of all areas. With nz = 9 it is two digits, and sheet 3 gives "BC+03".
    const int width = utilsmod::numdigits(vd::nz + 1);
    for (int s = sheettop(a); s >= sheetbot(a); --s) {
        const std::string l = utilsmod::zeropaddedintstring(width, s);
        for (const char* c :
             {"BC+", "BC-", "ET", "S", "QH+", "QH-", "QVU+", "QVU-", "QVD+", "QVD-", "Resid", "Error"})
            addvar(c + l);
        addvar("%Error" + l, fraction);
        addvar("Volume" + l, volume);
        addvar("VWC" + l, fraction);
        addvar("Sat" + l, fraction);
    }
}

}  // namespace

// Outflows are negative, so in + out is the net inflow and s the storage term it should match.
// With in = 10, out = -8 and s = 1.5 the error is 0.5, and the percentage is 0.5 * 100 / 10 = 5.
// The error keeps its sign, the percentage does not.
void massbalanceerror(double in, double out, double s, double& error, double& percent) {
    const double m = std::max(in, std::abs(out));
    // Without any flow there is nothing to divide by; both results become zero whatever s holds.
    if (m == 0.0) {
        error = 0.0;
        percent = 0.0;
        return;
    }
    error = in + out - s;
    percent = std::abs(in + out - s) * 100.0 / m;
}

// The exchanges are signed as the channel sees them: the positive sums enter it, the negative ones
// leave it.
void massbalanceerrorchan(int a, double& error, double& percent) {
    const double in = hfluxpos(kchan, a) + exchchanpmpos(a) + exchchanolfpos(a) + qbcin(kchan, a);
    const double out = hfluxneg(kchan, a) + exchchanpmneg(a) + exchchanolfneg(a) + qbcout(kchan, a);
    massbalanceerror(in, out, storage(kchan, a), error, percent);
}

// The precipitation of an area enters its overland row; without an overland domain it falls on the
// surface sheet.
void massbalanceerrorolf(int a, double& error, double& percent) {
    double in = hfluxpos(kolf, a) + excholfpmpos(a) + qbcin(kolf, a) + (vd::overland_flow ? precip(a) : 0.0);
    double out = aetval(kolf, a) + hfluxneg(kolf, a) + excholfpmneg(a) + qbcout(kolf, a);
    // The channel exchange is kept with the channel's sign, so it changes sides and sign here. An
    // exchchanolfneg of -3 left the channel and adds 3 to the overland inflow; an exchchanolfpos
    // of 2 adds -2 to the outflow.
    if (vd::channelsexist) {
        in -= exchchanolfneg(a);
        out -= exchchanolfpos(a);
    }
    massbalanceerror(in, out, storage(kolf, a), error, percent);
}

// Takes sheet rows 1 to nz only, since the vertical flux arrays have no rows for the overland
// domain or the channels.
void massbalanceerrorpm(int s, int a, double& error, double& percent) {
    double in = hfluxpos(s, a) + vfluxuppos(s, a) + vfluxdownpos(s, a) + qbcin(s, a);
    if (s == vd::nz && !vd::overland_flow) in += precip(a);
    const double out = aetval(s, a) + hfluxneg(s, a) + vfluxupneg(s, a) + vfluxdownneg(s, a) + qbcout(s, a);
    massbalanceerror(in, out, storage(s, a), error, percent);
}

// Gives the same swapped terms that massbalanceerrorolf uses, so the written columns agree with
// the written error. The early return matters: without channels the exchange arrays are not
// allocated.
void mapexchangeolfchan(int a, double& in, double& out) {
    in = out = 0.0;
    if (!vd::channelsexist) return;
    in = -exchchanolfneg(a);
    out = -exchchanolfpos(a);
}

void openpolygontrackingfiles() {
    if (!dopolygontracking) return;
    // Names become parts of file names: check them all before any file is made.
    for (int a = 1; a <= npoly; ++a) openfilesmod::checkoutputitemname("tracked area", idname(a));
    const int lb = linelength();
    try {
        buff.assign(static_cast<std::size_t>(lb), ' ');
    } catch (const std::bad_alloc&) {
        check_alloc(rt::iostat::no_memory, "Polygon tracking line buffer");
    }
    for (int a = 1; a <= npoly; ++a) {
        const std::string name = rt::rtrim(idname(a));
        int unit = 0;
        openfilesmod::openplotblock(
            unit, openfilesmod::prefixname() + "o.nodal_fluid_mass_balance." + name + ".dat");
        filebuff(a).openfilebuf(unit, lb);
        // An appended file keeps the header it has, but its row buffer must be open by now because
        // rows are written in either case.
        if (vd::appendoutput) continue;
        openfilesmod::writetitleline(unit, "TITLE=", "Fluid balance for area: " + name);
        rt::write_line(unit, rt::fmt("(a,g0)", "# Polygon control volume area: ", polyareacv(a)));
        addcolumns(a);
        plotmod::plotwritevars(unit);
        openfilesmod::writezoneline(unit, "ZONE T=", name);
    }
}

void writepolygontracking() {
    const int nz = vd::nz;
    for (int a = 1; a <= npoly; ++a) {
        filebuffermod::FileBuffer& row = filebuff(a);
        balancerows::begin(row, vd::sim_time);
        double aet = 0.0;
        // Row nz + 1 is the overland row, so the total covers the surface as well as the sheets.
        for (int r = 1; r <= nz + 1; ++r) aet += aetval(r, a);
        put(row, precip(a));
        put(row, pettot(a));
        put(row, aet);
        double error = 0.0, percent = 0.0;
        if (vd::channelsexist) {
            massbalanceerrorchan(a, error, percent);
            for (double v : {qbcin(kchan, a), qbcout(kchan, a), storage(kchan, a), hfluxpos(kchan, a),
                             hfluxneg(kchan, a), exchchanpmpos(a), exchchanpmneg(a), exchchanolfpos(a),
                             exchchanolfneg(a), residual(kchan, a), error, percent, watervol(kchan, a)})
                put(row, v);
        }
        // error and percent are reused for each domain, so each balance call has to stand before
        // the puts of its own block.
        massbalanceerrorolf(a, error, percent);
        for (double v : {qbcin(kolf, a), qbcout(kolf, a), aetval(kolf, a), storage(kolf, a),
                         hfluxpos(kolf, a), hfluxneg(kolf, a), excholfpmpos(a), excholfpmneg(a)})
            put(row, v);
        if (vd::channelsexist) {
            double in = 0.0, out = 0.0;
            mapexchangeolfchan(a, in, out);
            put(row, in);
            put(row, out);
        }
        for (double v : {residual(kolf, a), error, percent, watervol(kolf, a)}) put(row, v);
        for (int s = sheettop(a); s >= sheetbot(a); --s) {
            massbalanceerrorpm(s, a, error, percent);
            // A sheet without node volume gets a water content of 0 instead of a division by zero.
            const double vwc = nodevol(s, a) > 0.0 ? watervol(s, a) / nodevol(s, a) : 0.0;
            for (double v :
                 {qbcin(s, a), qbcout(s, a), aetval(s, a), storage(s, a), hfluxpos(s, a), hfluxneg(s, a),
                  vfluxuppos(s, a), vfluxupneg(s, a), vfluxdownpos(s, a), vfluxdownneg(s, a), residual(s, a),
                  error, percent, watervol(s, a), vwc, avgsat(s, a)})
                put(row, v);
        }
    }
}

void flushpolygontracking() {
    if (!dopolygontracking) return;
    for (int a = 1; a <= npoly; ++a) filebuff(a).flushfilebuf();
}

}  // namespace tnw::polygontrackingmod
