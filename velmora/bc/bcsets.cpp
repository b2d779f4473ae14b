// The node, face and segment sets of the boundary conditions: reading the set files (the prefix,
// "o.node_set.", "o.face_set." or "o.seg_set." and the set name), turning face and segment lists
// into sorted node lists, and the uniform control-volume weights.
#include "velmora/bc/bcsets.h"

#include <algorithm>
#include <array>
#include <vector>

#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/bcinput.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bctypes.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/segments/segments.h"

namespace tnw {

using namespace bc_data;
using stringhelpersmod::tostring_i4;

// Picks which kind of set a condition type reads, names the set file from it, and loads the file
// into node, face or segment lists. Each reader opens a SetFile, takes the count, sizes the list,
// then reads and range-checks item by item, so later code can index the mesh with the entries
// directly. Face and segment lists are then reduced to node lists through a mask over the mesh
// nodes. The uniform weights are computed over those node lists, which therefore have to exist
// before the weights are updated.
bcsetkind bcsetkindoftype(int type) {
    if (heldhead(type)) return bcsetkind::node;
    switch (type) {
        case bct::seepage:
        case bct::fluxnodal:
        case bct::simpleriver:
        case bct::simpledrain:
        case bct::seepagenode:
        case bct::criticaldepthchan:
        case bct::zerodepthgradientchan:
        case bct::fluxnodaloutlet:
        case bct::reservoir:
        case bct::fluxtnw:
        case bct::makeupwater:
        case bct::fluxnodalpressure:
        case bct::nodalmassflux:
        case bct::nodalmassfluxconc:
        case bct::reservoirspillway:
        case bct::uniformmassremoval:
            return bcsetkind::node;
        case bct::flux:
        case bct::rain:
        case bct::freedrainage:
        case bct::fluidtransfer:
        case bct::potentialet:
        case bct::snowmelt:
        case bct::rainsnowmelt:
        case bct::specifiedheatflux:
        case bct::irrigation:
            return bcsetkind::face;
        case bct::criticaldepth:
        case bct::zerodepthgradient:
        case bct::tunnel:
            return bcsetkind::segment;
        // A type that reads no set ends here; bcsetfilename then returns an empty name and
        // warnsetrepeats finds nothing to report.
        default:
            return bcsetkind::none;
    }
}

std::string bcsetfilename(int ibc) {
    const char* stem = nullptr;
    switch (bcsetkindoftype(bc_type(ibc))) {
        case bcsetkind::node:
            stem = "o.node_set.";
            break;
        case bcsetkind::face:
            stem = "o.face_set.";
            break;
        case bcsetkind::segment:
            stem = "o.seg_set.";
            break;
        case bcsetkind::none:
            return {};
    }
    // Trailing blanks are cut from both parts, since either would otherwise end up inside the file
    // name: prefix "abc  " and set name "top " of a node condition give "abco.node_set.top".
    return rt::rtrim(vr_data::prefix) + stem + rt::rtrim(bc_set_name(ibc));
}

namespace {

// An open set file with the context of its messages.
class SetFile {
  public:
    SetFile(const std::string& file, std::string_view bcname)
        : file_(rt::rtrim(file)), bcname_(rt::rtrim(bcname)) {
        // A missing set file is an input error; it must not be created by the open.
        if (openbcinput(vr_data::itmp, file_) != 0)
            input_error("Error opening file: " + file_ + context(false));
        // Keeps its own copy of the unit number, because vr_data::itmp is shared and may change
        // while this file is open; the destructor must free the unit opened here.
        unit_ = vr_data::itmp;
    }
    ~SetFile() { freeunit(unit_); }
    SetFile(const SetFile&) = delete;
    SetFile& operator=(const SetFile&) = delete;

    // The item count; each item takes at least item_chars characters of the rest of the file, so a
    // damaged count stops here before it sizes the list.
    int readcount(int item_chars) {
        int n = 0;
        const int st = rt::read_list(unit_, n);
        if (st != 0) input_error_stat(st, "Error reading the number of items of a set" + context(true));
        // Runs before the caller allocates anything, with 0 as the smallest count accepted, so an
        // empty set passes and yields an empty list.
        const std::string why = rt::count_error(unit_, n, 0, item_chars, nullptr, 1);
        if (!why.empty())
            input_error("Input error reading file " + file_ +
                        ": number of items of a set = " + tostring_i4(n) + " " + why + context(false));
        return n;
    }
    // Reads all values of an item in one list read, in the order of the arguments, so the caller's
    // argument order has to match the column order in the file.
    template <class... A>
    void readitem(int k, A&... values) {
        const int st = rt::read_list(unit_, values...);
        if (st != 0)
            input_error_stat(st, "Error reading item " + tostring_i4(k) + " of a set" + context(true));
    }
    // Stops when value lies outside 1..hi.
    void checkrange(int k, const char* what, int value, int hi) {
        if (value >= 1 && value <= hi) return;
        input_error("Item " + tostring_i4(k) + " of a set holds " + what + " " + tostring_i4(value) +
                    " outside 1.." + tostring_i4(hi) + context(true));
    }

  private:
    std::string context(bool withfile) const {
        std::string c;
        if (!bcname_.empty()) c += "\nBoundary condition: " + bcname_;
        if (withfile) c += "\nFile: " + file_;
        return c;
    }
    std::string file_;
    std::string bcname_;
    int unit_ = 0;
};

// Allocates the list arrays to max(n, 0) entries, all 0, with one check.
template <class... A>
void allocatelist(int n, const char* label, A&... arrays) {
    // The fold runs left to right and stops allocating at the first non-zero status, which is
    // kept, so the single check below reports the failure that came first.
    int st = 0;
    ((st = st == 0 ? arrays.allocate(std::max(n, 0)) : st), ...);
    check_alloc(st, label);
}

// Marks the nodes of a list of (element, local item) pairs and stores them in ascending order as
// the condition's node list.
template <class NodesOf>
void marked_to_nodelist(int ibc, int size, NodesOf nodesof, const char* masklabel, const char* nodelabel) {
    // One byte per node plus an unused entry 0, so that node numbers from 1 to nn index it without
    // an offset.
    std::vector<std::uint8_t> mask;
    try {
        mask.assign(static_cast<std::size_t>(std::max(vr_data::nn, 0)) + 1, 0);
    } catch (const std::bad_alloc&) {
        // Turns the exception into a non-zero status, so that running out of memory here is
        // reported by the same route as a failed array allocation.
        check_alloc(41, masklabel);
    }
    for (int k = 1; k <= size; ++k) nodesof(k, mask);
    int c = 0;
    // Summing works as a count only because nodesof stores exactly 1, however often a node is met.
    // Faces with nodes 4, 7, 9, 2 and 7, 9, 12, 3 mark six nodes, and the list becomes 2, 3, 4, 7,
    // 9, 12.
    for (int n = 1; n <= vr_data::nn; ++n) c += mask[static_cast<std::size_t>(n)];
    bcnodelist& list = bc_nodelist(ibc);
    list.size = c;
    check_alloc(list.node.allocate(c), nodelabel);
    int m = 0;
    for (int n = 1; n <= vr_data::nn; ++n)
        if (mask[static_cast<std::size_t>(n)]) list.node(++m) = n;
}

}  // namespace

void getnodelist(const std::string& file, bcnodelist& list, std::string_view bcname) {
    SetFile f(file, bcname);
    // The shortest item is one digit and a separator, hence 2 characters; the face and segment
    // readers pass 4 for their two numbers.
    const int n = f.readcount(2);
    allocatelist(n, "lnodelist%node(lnodelist%size)", list.node);
    list.size = n;
    // Entries keep the file's order and repeats stay in the list; warnsetrepeats is what reports
    // them.
    for (int k = 1; k <= n; ++k) {
        f.readitem(k, list.node(k));
        f.checkrange(k, "node", list.node(k), vr_data::nn);
    }
}

void getfacelist(const std::string& file, bcfacelist& list, std::string_view bcname) {
    SetFile f(file, bcname);
    const int n = f.readcount(4);
    allocatelist(n, "lfacelist%face(lfacelist%size)", list.face, list.element);
    list.size = n;
    const int nf = faces::nfaces();
    for (int k = 1; k <= n; ++k) {
        // The file gives the element first and the local face second.
        f.readitem(k, list.element(k), list.face(k));
        // The element and local face go unchecked into getfaceinfo when the node list is built, so
        // both must be proven in range here.
        f.checkrange(k, "element", list.element(k), vr_data::ne);
        f.checkrange(k, "local face", list.face(k), nf);
    }
}

void getsegmentlist(const std::string& file, bcseglist& list, std::string_view bcname) {
    SetFile f(file, bcname);
    const int n = f.readcount(4);
    allocatelist(n, "lseglist%seg(lseglist%size)", list.seg, list.element);
    list.size = n;
    const int ns = segments::nsegments();
    for (int k = 1; k <= n; ++k) {
        f.readitem(k, list.element(k), list.seg(k));
        f.checkrange(k, "element", list.element(k), vr_data::ne);
        f.checkrange(k, "local segment", list.seg(k), ns);
    }
}

namespace {

// Whether a repeated node of a condition of this type only holds the node again: the held-head
// types, whose flux is the held rows' record.
bool holds_nodes(int type) {
    // A type without a table row counts as not holding its nodes, so its repeats are reported.
    const auto* row = bc_data::bctypeof(type);
    // Compares addresses, not contents: the type qualifies only if its flux record is the qbc_head
    // object itself.
    return row != nullptr && row->flux == &vr_data::qbc_head;
}

// The first entry of items 1..n equal to an earlier one, and the number of such entries.
template <class Key>
std::pair<int, int> repeats(int n, Key key) {
    std::vector<std::pair<long long, int>> keys;
    keys.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int k = 1; k <= n; ++k) keys.emplace_back(key(k), k);
    // Sorting pairs of key and item number puts equal keys side by side with the earliest item
    // first, so every later member of a group is a repeat.
    std::sort(keys.begin(), keys.end());
    int first = 0, count = 0;
    for (std::size_t j = 1; j < keys.size(); ++j)
        if (keys[j].first == keys[j - 1].first) {
            ++count;
            // Groups come in key order, not file order, so the smallest item number has to be
            // searched for. Nodes 8, 5, 8, 5 sort to items 2, 4, 1, 3; the repeats are items 4 and
            // 3, giving first 3 and count 2.
            if (first == 0 || keys[j].second < first) first = keys[j].second;
        }
    return {first, count};
}

}  // namespace

void warnsetrepeats(int ibc) {
    const bcsetkind kind = bcsetkindoftype(bc_type(ibc));
    std::string what, consequence;
    std::pair<int, int> r{0, 0};
    int size = 0;
    // A held-head node set enters none of the branches, so r stays zero and the routine returns
    // without a warning.
    if (kind == bcsetkind::node && !holds_nodes(bc_type(ibc))) {
        const bcnodelist& l = bc_nodelist(ibc);
        size = l.size;
        r = repeats(size, [&](int k) { return static_cast<long long>(l.node(k)); });
        if (r.first) what = "node " + tostring_i4(l.node(r.first));
        consequence = "the node takes its share of the condition once for every time it is listed";
    } else if (kind == bcsetkind::face) {
        const bcfacelist& l = bc_facelist(ibc);
        size = l.size;
        // Packs element and local face into one key, unique while local numbers stay below 64:
        // element 10, face 3 gives 643. Widening before the multiplication keeps large element
        // numbers from overflowing an int.
        r = repeats(size, [&](int k) { return static_cast<long long>(l.element(k)) * 64 + l.face(k); });
        if (r.first)
            what = "face " + tostring_i4(l.face(r.first)) + " of element " + tostring_i4(l.element(r.first));
        consequence = "the face's area counts once for every time it is listed";
    } else if (kind == bcsetkind::segment) {
        const bcseglist& l = bc_seglist(ibc);
        size = l.size;
        r = repeats(size, [&](int k) { return static_cast<long long>(l.element(k)) * 64 + l.seg(k); });
        if (r.first)
            what =
                "segment " + tostring_i4(l.seg(r.first)) + " of element " + tostring_i4(l.element(r.first));
        consequence = "the segment's length counts once for every time it is listed";
    }
    // Item numbers start at 1, so 0 means no repeat was found, which also covers empty sets and
    // types without a set.
    if (r.first == 0) return;
    warningmsg("Set file " + bcsetfilename(ibc) + " of boundary condition " + rt::rtrim(bc_name(ibc)) +
               " lists " + what + " more than once (item " + tostring_i4(r.first) + "; " +
               tostring_i4(r.second) + " of its " + tostring_i4(size) +
               " items repeat an earlier one): " + consequence + ".");
}

void facelist_to_nodelist(int ibc) {
    const bcfacelist& fl = bc_facelist(ibc);
    marked_to_nodelist(
        ibc, fl.size,
        [&](int k, std::vector<std::uint8_t>& mask) {
            int count = 0;
            std::array<int, 4> nodes{};
            double x, y, z, area, parea;
            std::array<float, 4> w{};
            faces::getfaceinfo(fl.element(k), fl.face(k), count, nodes, x, y, z, area, parea, w);
            // Only the first count entries of nodes are valid; with three nodes the fourth would
            // still be 0. The coordinates, areas and weights are outputs the call demands but
            // nothing here uses.
            for (int p = 0; p < count; ++p) mask[static_cast<std::size_t>(nodes[p])] = 1;
        },
        "face list to node list mask array", "face list to node list node array");
}

void segmentlist_to_nodelist(int ibc) {
    const bcseglist& sl = bc_seglist(ibc);
    marked_to_nodelist(
        ibc, sl.size,
        [&](int k, std::vector<std::uint8_t>& mask) {
            int count = 0;
            std::array<int, 2> nodes{};
            double x, y, z, len, hlen;
            segments::getsegmentinfo(sl.element(k), sl.seg(k), count, nodes, x, y, z, len, hlen);
            // A segment is marked by its two end nodes directly, without consulting count.
            mask[static_cast<std::size_t>(nodes[0])] = 1;
            mask[static_cast<std::size_t>(nodes[1])] = 1;
        },
        "segment list to node list mask array", "segment list to node list node array");
}

void updatebcuniformcvweights() {
    for (int i = 1; i <= nbc; ++i) {
        // Conditions that did not ask for uniform weights keep the bc_flux_weight they have.
        if (!bc_uniform_cv_weight(i)) continue;
        const rt::Array<double>* volume = nullptr;
        switch (bc_domain(i)) {
            // Domains 1 and 3 share the three-dimensional nodal volumes; each other domain has its
            // own array.
            case 1:
            case 3:
                volume = &vr_data::nodal_3d_volume;
                break;
            case 2:
                volume = &vr_data::nodal_frac_volume;
                break;
            case 4:
                volume = &vr_data::nodal_olf_volume;
                break;
            case 5:
                volume = &vr_data::nodal_chan_volume;
                break;
            case 6:
                volume = &vr_data::nodal_well_volume;
                break;
            case 7:
                volume = &vr_data::nodal_tile_volume;
                break;
            default:
                // volume is still null here, so the dereference after the switch relies on
                // fatalerror not returning.
                fatalerror("Unknown BC domain type in updateBCUniformCVWeights.");
        }
        // Weights follow the order of the node list, so for a face or segment condition the list
        // must have been built from its set beforehand.
        computebcuniformcvweights(*volume, bc_nodelist(i), bc_flux_weight(i));
    }
}

}  // namespace tnw
