// Fluid volumes of chosen element sets: named sets of 3-D elements whose water volume is
// reported every step, for the porous medium (optionally layer by layer) and the surface water.
#include "velmora/balance/fluidvolumemod.h"

#include <algorithm>
#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/utils/utils_text.h"
#include "velmora/balance/balance_elements.h"
#include "velmora/balance/balance_rows.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/plotheader.h"

namespace tnw::fluidvolumemod {

// Reads the set count, all names, all layered flags, then for each set its element count and one
// element number per record; the reads must keep this order. It has to run before the other
// functions here, because it sizes the arrays they use.
void initfluidvolume() {
    namespace vd = vr_data;
    using bitarraymod::BitWords;
    nvol = subreaders::read1<int>(vd::igen);
    // Without sets the arrays stay unsized, so the driver, the file opening and the flush each
    // return early on nvol.
    if (nvol < 1) return;
    // Each set takes a 40-character name, a logical and a count of its own records.
    serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, nvol, 40 + 4 + 12, 0,
                               "Fluid volume set count");
    // One bit per 3-D element. Column v of active holds the elements of set v, and activeelem
    // holds the union of all sets.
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
        serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, n, 12, 0,
                                   "Elements of fluid volume set " + std::to_string(v));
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
    const bool anylayered =
        std::any_of(layered.begin(), layered.end(), [](std::uint8_t b) { return b != 0; });
    g = {};
    // One column per element layer as soon as one set is layered, otherwise a single column. A set
    // that isn't layered uses column 1 in either case.
    g(pmvol, nvol, anylayered ? std::max(vd::nz - 1, 0) : 1);
    check_alloc(g.status, "Fluid volume for chosen elements pm array");
    // Has no entries without overland flow, so olfvol may be touched only under that flag.
    g(olfvol, vd::overland_flow ? nvol : 0);
    check_alloc(g.status, "Fluid volume for chosen elements olf array");
}

namespace {

namespace vd = vr_data;

bool member(int v, int e) {
    return bitarraymod::bitarraytest(bitarraymod::ConstBitWords(active.column(v), active.size(1)), e);
}

}  // namespace

// Clears the totals, then adds each element's volume to every set that contains it, so an element
// in two sets counts in both.
void computefluidvolume3d() {
    pmvol.fill(0.0);
    balanceelements::ElementBalance b;
    for (int L = 1; L <= vd::nz - 1; ++L) {
        for (int k = 1; k <= vd::ne2d; ++k) {
            // Elements are numbered layer by layer: with ne2d = 100, element k = 5 of layer L = 3
            // is 2 * 100 + 5 = 205.
            const int e = (L - 1) * vd::ne2d + k;
            // The union test skips elements outside all sets before their volume is worked out.
            if (!bitarraymod::bitarraytest(activeelem, e)) continue;
            if (!balanceelements::pm_element(e, b)) continue;
            double sum = 0.0;
            for (int j = 1; j <= b.n; ++j) sum += b.volume(j);
            for (int v = 1; v <= nvol; ++v)
                if (member(v, e)) pmvol(v, layered(v) ? L : 1) += sum;
        }
    }
}

void computefluidvolume2d() {
    olfvol.fill(0.0);
    balanceelements::ElementBalance b;
    for (int g = 1; g <= vd::nolfe; ++g) {
        // Sets list 3-D elements, so a surface element belongs to a set through the 3-D element it
        // maps to.
        const int e = vd::iolf_3d_elem_map(g);
        if (!bitarraymod::bitarraytest(activeelem, e)) continue;
        if (!balanceelements::olf_element(g, false, b)) continue;
        double sum = 0.0;
        for (int k = 1; k <= b.n; ++k) sum += b.volume(k);
        for (int v = 1; v <= nvol; ++v)
            if (member(v, e)) olfvol(v) += sum;
    }
}

// The order of values must match the variables declared in openfluidvolumefiles: layers run from
// nz - 1 down to 1 in both.
void writefluidvolume() {
    using balancerows::put;
    for (int v = 1; v <= nvol; ++v) {
        filebuffermod::FileBuffer& row = filebuf(v);
        balancerows::begin(row, vd::sim_time);
        if (vd::overland_flow) put(row, olfvol(v));
        double total = 0.0;
        if (layered(v)) {
            for (int L = vd::nz - 1; L >= 1; --L) {
                put(row, pmvol(v, L));
                total += pmvol(v, L);
            }
        } else {
            // Column 1 already holds the sum over all layers for this set.
            total = pmvol(v, 1);
        }
        put(row, total);
        if (vd::overland_flow) put(row, total + olfvol(v));
    }
}

// Runs once both volume passes can use the current solution: dofluidvolume is true only during the
// passes, while processing_3d and processing_2d keep the values set here. With impmat the
// porous-medium pass is skipped and pmvol isn't refilled.
void fluidvolumedriver() {
    if (nvol <= 0) return;
    dofluidvolume = true;
    if (!vd::impmat) {
        vd::processing_3d = 1;
        computefluidvolume3d();
    }
    if (vd::overland_flow) {
        vd::processing_2d = 4;
        computefluidvolume2d();
    }
    dofluidvolume = false;
    writefluidvolume();
}

void openfluidvolumefiles() {
    if (nvol <= 0) return;
    // Every name is checked before the first file is opened.
    for (int v = 1; v <= nvol; ++v) openfilesmod::checkoutputitemname("fluid volume set", idname(v));
    const int width = utilsmod::numdigits(vd::nz - 1);
    for (int v = 1; v <= nvol; ++v) {
        const std::string name = rt::rtrim(idname(v));
        int unit = 0;
        openfilesmod::openplotblock(unit, openfilesmod::prefixname() + "o.fluid_volume." + name + ".dat");
        // The length equals 23 * (nz + 3), and nz + 3 is the longest row: time, surface, nz - 1
        // layers, porous-medium total and overall total. For nz = 4 that is 7 values and 161
        // characters.
        filebuf(v).openfilebuf(unit, 23 * vd::nz + 69);
        // When appending, the buffer is still needed but the header is not written again.
        if (vd::appendoutput) continue;
        openfilesmod::writetitleline(unit, "TITLE=", "Fluid volume for " + name);
        plotmod::plotaddvar("Time", "T");
        if (vd::overland_flow) plotmod::plotaddvar("Surface", "L^3");
        if (layered(v)) {
            for (int L = vd::nz - 1; L >= 1; --L)
                plotmod::plotaddvar("PM" + utilsmod::zeropaddedintstring(width, L), "L^3");
            plotmod::plotaddvar("Total PM", "L^3");
        } else {
            plotmod::plotaddvar("Porous Media", "L^3");
        }
        if (vd::overland_flow) plotmod::plotaddvar("Total", "L^3");
        plotmod::plotwritevars(unit);
        openfilesmod::writezoneline(unit, "ZONE T=", name);
    }
}

void flushfluidvolume() {
    if (nvol <= 0) return;
    for (int v = 1; v <= nvol; ++v) filebuf(v).flushfilebuf();
}

}  // namespace tnw::fluidvolumemod
