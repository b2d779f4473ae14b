// Tracked areas: named sets of surface node columns whose water balance is kept per node sheet,
// for the overland domain and the channels; boundary conditions book into their sums.
#include "velmora/model/vr_data/polygontrackingmod.h"

#include <algorithm>
#include <array>

#include "rt/records.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "velmora/faces/faces.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::polygontrackingmod {

namespace {
namespace vd = vr_data;

// Nodes are numbered sheet by sheet, so the remainder gives the position within a sheet. With nn2d
// = 100, node 250 becomes 50 and node 100 stays 100; taking 1 off first keeps the last node from
// becoming 0.
int node2d(int n) {
    return (n - 1) % nn2d + 1;
}

bool inanyarea(int m) {
    for (int a = 1; a <= npoly; ++a)
        if (nodeisactive(a, m)) return true;
    return false;
}
}  // namespace

// nz sheets bound nz - 1 layers, and the offset skips all but the top one. With nz = 5 and ne2d =
// 200, surface element 7 is element 607. Without an overland domain this needs at least two
// sheets.
int surfaceelement3d(int g) {
    return vd::overland_flow ? vd::iolf_3d_elem_map(g) : g + (vd::nz - 2) * vd::ne2d;
}

// Leads back from a 3D element to its surface element. Without an overland domain an element of
// any layer will do: with ne2d = 200, both 207 and 607 give 7.
int surfaceelementof(int e) {
    return vd::overland_flow ? vd::ipm_olf_elem_map(e) : (e - 1) % vd::ne2d + 1;
}

// m is a surface node number, so a 3D node has to pass through node2d first. Each area has its own
// column of bit words.
bool nodeisactive(int a, int m) {
    return bitarraymod::bitarraytest(bitarraymod::ConstBitWords(activenode.column(a), activenode.size(1)), m);
}

void zeropolygontracking() {
    for (auto* a : {&precip, &pettot, &excholfpmpos, &excholfpmneg}) a->fill(0.0);
    for (auto* a : {&aetval, &qbcin, &qbcout, &storage, &hfluxpos, &hfluxneg, &vfluxuppos, &vfluxupneg,
                    &vfluxdownpos, &vfluxdownneg})
        a->fill(0.0);
    // These four arrays exist only when the model has channels.
    if (vd::channelsexist)
        for (auto* a : {&exchchanpmpos, &exchchanpmneg, &exchchanolfpos, &exchchanolfneg}) a->fill(0.0);
    for (auto* a : {&residual, &watervol, &nodevol, &avgsat}) a->fill(0.0);
}

// Shares the area of each surface face among its nodes by weight and adds a node's share to each
// area that holds it. A face of area 8 with weight 0.25 at a node adds 2; where areas overlap, the
// share counts in both.
void polygontrackingarea() {
    polyareacv.fill(0.0);
    for (int g = 1; g <= vd::ne2d; ++g) {
        if (!activeelem(g)) continue;
        int count = 0;
        std::array<int, 4> nodes{};
        std::array<float, 4> weights{};
        double x = 0, y = 0, z = 0, area = 0, parea = 0;
        faces::getfaceinfo(surfaceelement3d(g), 2, count, nodes, x, y, z, area, parea, weights);
        for (int k = 0; k < count; ++k) {
            const int m = node2d(nodes[k]);
            for (int a = 1; a <= npoly; ++a)
                if (nodeisactive(a, m)) polyareacv(a) += weights[k] * area;
        }
    }
}

// The reads follow the order of the records in the file: count, names, lowest sheets, highest
// sheets, node bits. They cannot be rearranged.
void initpolygontracking() {
    npoly = subreaders::read1<int>(vd::igen);
    // No array is allocated on this path, so callers have to test dopolygontracking before they
    // touch one.
    if (npoly < 1) {
        dopolygontracking = false;
        return;
    }
    // Each area takes a 40-character name and its two sheet numbers.
    serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, npoly, 40 + 8, 0,
                               "Tracked area count");
    dopolygontracking = true;
    // The rows after the sheets: with nz = 10, row 11 is the overland domain and row 12 the
    // channels. aetval stops at the overland row.
    kolf = vd::nz + 1;
    kchan = vd::nz + 2;
    nn2d = vd::nz > 0 ? vd::nn / vd::nz : 0;
    const int w = bitarraymod::bitarraysize(nn2d);
    const int n = npoly, nz = vd::nz;

    subreaders::AllocGroup g;
    g(activeelem, vd::ne2d)(activenode, w, n)(sheetbot, n)(sheettop, n)(idname, n)(filebuff, n)(polyareacv,
                                                                                                n);
    check_alloc(g.status, "Polygon tracking work arrays");
    {
        rt::RecordReader r(vd::igen);
        subreaders::gettexts(r, idname, 40);
    }
    subreaders::readwhole(vd::igen, sheetbot);
    subreaders::readwhole(vd::igen, sheettop);
    // The sheets written to an area's file index its rows.
    const std::string gen = modelarchive::model_file_name("o.gen");
    modelarchive::check_values(sheetbot, 1, nz, "Lowest sheet of a tracked area", gen);
    modelarchive::check_values(sheettop, 1, nz, "Highest sheet of a tracked area", gen);
    subreaders::readwhole(vd::igen, activenode);

    g = {};
    g(precip, n)(pettot, n)(aetval, nz + 1, n)(qbcin, nz + 2, n)(qbcout, nz + 2, n)(storage, nz + 2, n);
    g(hfluxpos, nz + 2, n)(hfluxneg, nz + 2, n)(vfluxuppos, nz, n)(vfluxupneg, nz, n)(vfluxdownpos, nz, n);
    g(vfluxdownneg, nz, n)(excholfpmpos, n)(excholfpmneg, n)(residual, nz + 2, n)(watervol, nz + 2, n);
    g(nodevol, nz, n)(avgsat, nz, n);
    check_alloc(g.status, "Polygon tracking value arrays");
    if (vd::channelsexist) {
        g(exchchanpmpos, n)(exchchanpmneg, n)(exchchanolfpos, n)(exchchanolfneg, n);
        check_alloc(g.status, "Polygon tracking channel exchange arrays");
    }
    zeropolygontracking();

    // Without an overland domain the top element of each column stands for its surface element.
    for (int c = 1; c <= vd::ne2d; ++c) {
        // One node inside an area is enough to make the element active, so elements on the edge of
        // an area count too.
        bool any = false;
        if (vd::overland_flow) {
            // A triangle leaves its fourth incidence 0; a column without an overland element has none.
            const int rows =
                c <= vd::nolfe ? std::min<int>(vd::nln / 2, static_cast<int>(vd::inolf.size(1))) : 0;
            for (int k = 1; k <= rows && !any; ++k)
                if (const int p = vd::inolf(k, c); p > 0) any = inanyarea(node2d(p));
        } else if (vd::nz > 1) {
            const int e = surfaceelement3d(c);
            // The upper face is the second half of the incidences: 5 to 8 of eight nodes, 4 to 6
            // of six.
            for (int k = vd::nln / 2 + 1; k <= vd::nln && !any; ++k) any = inanyarea(node2d(vd::in(k, e)));
        }
        activeelem(c) = any ? 1 : 0;
    }
    if (vd::channelsexist) {
        g(activeelemchan, vd::channe);
        check_alloc(g.status, "Polygon tracking active channel element array");
        for (int v = 1; v <= vd::channe; ++v)
            activeelemchan(v) =
                inanyarea(node2d(vd::chanin(1, v))) || inanyarea(node2d(vd::chanin(2, v))) ? 1 : 0;
    }
    // Has to come last, as it reads both activeelem and the node bits.
    polygontrackingarea();
}

}  // namespace tnw::polygontrackingmod
