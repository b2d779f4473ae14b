// Node mappings and data files of first-type transport zones that take their values from another
// run: the mapping is read once, the data file at every call.
#include "velmora/transport/maptnw.h"

#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
using stringhelpersmod::tostring_i4;

namespace {

// The longest line of a mapping file.
constexpr std::size_t kMaxLine = 1500;

// Stores the new unit in the caller's variable and also returns it. Status old makes a missing
// file an input error instead of creating an empty one; the caller frees the unit.
int open_old(int& unit, const std::string& name) {
    const std::string file = rt::rtrim(name);
    unit = getunit();
    rt::OpenOptions o;
    o.status = rt::OpenStatus::old;
    o.action = rt::Action::read;
    if (rt::open(unit, file, o) != 0) input_error("Error opening file: " + file);
    return unit;
}

// Expects a header with the target count, the source width and the number of source values, then
// one line per target holding its source count, its sources and its weights.
void read_mapping(int z, bc_data::bcmappingdata& m) {
    const std::string file = rt::rtrim(vd::nbc1_mapping_file(z));
    const int unit = open_old(vd::itmp2, file);
    int K = 0;
    int st = rt::read_list(unit, m.nnode, m.maxsrc, K);
    if (st != 0) input_error_stat(st, "Error reading the counts of mapping file " + file);
    m.nvalues = K;
    // Targets are matched to the zone's node entries by position, so the two counts must agree
    // before anything is allocated.
    if (m.nnode != vd::nbc1(z))
        input_error("Mapping file " + file + ": " + tostring_i4(m.nnode) + " targets, but first-type zone " +
                    tostring_i4(z) + " has " + tostring_i4(vd::nbc1(z)) + " node entries.");
    if (m.maxsrc < 0 || K < 0) input_error("Mapping file " + file + ": negative source width or count.");
    check_alloc(m.count.allocate(m.nnode), "tbc_mapTNW(nbc1_zones)");
    check_alloc(m.srcnode.allocate(m.nnode, m.maxsrc), "tbc_mapTNW(nbc1_zones)");
    check_alloc(m.weight.allocate(m.nnode, m.maxsrc), "tbc_mapTNW(nbc1_zones)");
    check_alloc(m.values.allocate(K), "tbc_mapTNW(nbc1_zones)");
    std::string line;
    for (int j = 1; j <= m.nnode; ++j) {
        const std::string where = "Mapping file " + file + ", target " + tostring_i4(j);
        st = rt::read_line(unit, line);
        if (st != 0) input_error_stat(st, where + ": line missing.");
        if (line.size() > kMaxLine)
            input_error(where + ": the line is longer than " + tostring_i4(static_cast<int>(kMaxLine)) +
                        " characters.");
        // The line is parsed twice, first for the count that sizes the vectors, then in full. The
        // line "2 5 9 0.25 0.75" gives c = 2, sources 5 and 9, and weights 0.25 and 0.75.
        int c = 0;
        st = rt::read_list_text(line, c);
        if (st != 0) input_error_stat(st, where + ": no source count.");
        // The count must fit the second dimension of srcnode and weight. Zero is accepted and
        // later yields a concentration of 0.
        if (c < 0 || c > m.maxsrc)
            input_error(where + ": " + tostring_i4(c) + " sources, outside 0.." + tostring_i4(m.maxsrc) +
                        ".");
        m.count(j) = c;
        std::vector<int> src(static_cast<std::size_t>(c));
        std::vector<double> w(static_cast<std::size_t>(c));
        st = rt::read_list_text(line, c, src, w);
        if (st != 0) input_error_stat(st, where + ": its sources and weights must be on its line.");
        for (int i = 1; i <= c; ++i) {
            const int s = src[static_cast<std::size_t>(i - 1)];
            // Checked here once, since get_conc_tnw indexes the values with these numbers without
            // a further test.
            if (s < 1 || s > K)
                input_error(where + ": source " + tostring_i4(s) + " outside 1.." + tostring_i4(K) + ".");
            // Columns beyond c are not written, so readers must stop at count(j).
            m.srcnode(j, i) = s;
            m.weight(j, i) = w[static_cast<std::size_t>(i - 1)];
        }
    }
    freeunit(unit);
}

}  // namespace

void allocate_and_read_maptnw() {
    // The allocation itself marks the mappings as read, so it is made even when there are no
    // first-type entries and later calls return at once.
    if (bc_data::tbc_maptnw.allocated()) return;
    check_alloc(bc_data::tbc_maptnw.allocate(vd::nbc1_zones), "tbc_mapTNW(nbc1_zones)");
    if (vd::nbc1tot <= 0) return;
    for (int z = 1; z <= vd::nbc1_zones; ++z)
        if (vd::nbc1_tnw(z)) read_mapping(z, bc_data::tbc_maptnw(z));
}

// Needs allocate_and_read_maptnw to have run with this zone flagged in nbc1_tnw, as the counts,
// sources and weights come from there.
void get_conc_tnw(int zone) {
    auto& m = bc_data::tbc_maptnw(zone);
    const std::string file = rt::rtrim(vd::nbc1_cdata_file(zone));
    const int unit = open_old(vd::itmp, file);
    // The size is kept in nvalues, so the buffer can be rebuilt without reading the mapping again.
    if (!m.values.allocated()) check_alloc(m.values.allocate(m.nvalues), "tbc_mapTNW(nbc1_zones)");
    for (int i = 1; i <= m.nvalues; ++i) {
        const int st = rt::read_list(unit, m.values(i));
        if (st != 0) input_error_stat(st, "Error reading value " + tostring_i4(i) + " of data file " + file);
    }
    freeunit(unit);
    // One array serves all zones: the previous zone's result is lost, and clearing it keeps a
    // longer zone's tail from surviving behind a shorter one.
    vd::conctnw.fill(0.0);
    for (int j = 1; j <= m.nnode; ++j) {
        double v = 0.0;
        // Weights are used as read, without normalising. Weights 0.25 and 0.75 on values 8 and 4
        // give 2 + 3 = 5, stored at the target's position j, not at a node number.
        for (int i = 1; i <= m.count(j); ++i) v += m.weight(j, i) * m.values(m.srcnode(j, i));
        vd::conctnw(j) = v;
    }
}

}  // namespace tnw
