/*
 * Writes the text inputs of the boundary-condition tests: the condition file itself, the set files
 * and the small data files. The condition file goes line by line through a runtime unit, because
 * the tables and the reservoir of a condition serialise themselves to a unit number and must land
 * between the other lines. The remaining files are built in a string and handed to writetext. Both
 * paths format reals with bcnum and throw when the file cannot be opened.
 */
#include "support/bcwriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw::testing {

// Seventeen significant digits are enough for a double to survive the trip through text, at the
// cost of longer output: 0.1 is written as 0.10000000000000001, while 0.25 stays 0.25.
std::string bcnum(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

namespace {

std::string logical(bool b) {
    return b ? "T" : "F";
}

// A text for a free read: quoted when it holds a separator.
std::string freetext(const std::string& s) {
    // An empty text also goes on to the quoting below and becomes '', so its line is not blank. An
    // inner quote is doubled: it's becomes 'it''s'.
    if (s.find_first_of(" ,/'\"") == std::string::npos && !s.empty()) return s;
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// Binary mode keeps each newline as the single character the callers put in. An existing file is
// overwritten; a missing folder is not created, so the open fails and this throws.
void writetext(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot write " + path);
    f << text;
}

class Lines {
  public:
    explicit Lines(int unit) : unit_(unit) {}
    void line(const std::string& s) { rt::write_line(unit_, s); }
    void num(double v) { line(bcnum(v)); }
    void integer(int v) { line(std::to_string(v)); }

  private:
    int unit_;
};

// Gives only the count announced in the file. writesource still follows times.size(), so npanel =
// 5 with three times announces five panels and lists three.
int panelcount(const BcCondition& c) {
    return c.npanel >= 0 ? c.npanel : static_cast<int>(c.times.size());
}

bool twovalue(int t) {
    return t == 14 || t == 15 || t == 25 || t == 27 || t == 31 || t == 36;
}
// A subset of twovalue: types 25 and 36 take a second value with source 1 but no second raster
// with sources 3 to 5.
bool tworaster(int t) {
    return t == 14 || t == 15 || t == 27 || t == 31;
}

// Lets the per-panel lists be shorter than times: a missing entry becomes the default instead of a
// read past the end.
template <class T>
T at(const std::vector<T>& v, std::size_t k, T dflt) {
    return k < v.size() ? v[k] : dflt;
}

void writesource(Lines& w, const BcCondition& c) {
    const std::size_t n = c.times.size();
    switch (c.source) {
        case 1:
            w.num(c.nodata_val);
            for (std::size_t j = 0; j < n; ++j) {
                std::string l = bcnum(c.times[j]) + " " + bcnum(at(c.values, j, 0.0));
                if (twovalue(c.type)) l += " " + bcnum(at(c.values2, j, 0.0));
                w.line(l);
            }
            break;
        case 2:
        case 6:
        case 8:
            w.line(freetext(c.nodata_file));
            for (std::size_t j = 0; j < n; ++j)
                w.line(bcnum(c.times[j]) + "   " + at(c.files, j, std::string("none")));
            break;
        case 3:
        case 4:
        case 5:
            w.line(c.nodata_raster);
            // Rasters go list by list, not panel by panel: two panels give both times, then both
            // raster names, then both bands.
            for (std::size_t j = 0; j < n; ++j) w.num(c.times[j]);
            for (std::size_t j = 0; j < n; ++j) w.line(at(c.rasters, j, std::string("none")));
            for (std::size_t j = 0; j < n; ++j) w.integer(at(c.bands, j, 1));
            if (tworaster(c.type)) {
                for (std::size_t j = 0; j < n; ++j) w.line(at(c.rasters2, j, std::string("none")));
                for (std::size_t j = 0; j < n; ++j) w.integer(at(c.bands2, j, 1));
            }
            break;
        case 7:
            for (std::size_t j = 0; j < n; ++j) w.num(c.times[j]);
            w.line(c.mapping);
            w.line(c.datain);
            w.line(c.headout_nset);
            w.line(c.headout_name);
            w.line(c.fluxout);
            break;
        case 9:
            w.num(c.nodata_val);
            w.integer(c.values_per_line);
            w.line(c.tvfile);
            break;
        default:
            break;
    }
}

}  // namespace

void writebcfile(const std::string& path, const BcFile& file) {
    int maxp = file.max_npanel, maxpq = file.max_npanel_pq;
    if (maxp < 0) {
        maxp = 0;
        for (const auto& c : file.conditions) maxp = std::max(maxp, panelcount(c));
    }
    if (maxpq < 0) {
        maxpq = 0;
        for (const auto& c : file.conditions) maxpq = std::max(maxpq, static_cast<int>(c.pq.size()));
        // A longest list of one pair is announced as 2, while no pairs at all stays 0. A capacity
        // given by the caller is written as it stands.
        if (maxpq == 1) maxpq = 2;
    }
    int unit = 0;
    newfileunitmod::getunit(unit);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    if (rt::open(unit, path, opt) != 0) throw std::runtime_error("cannot write " + path);
    Lines w(unit);
    w.integer(static_cast<int>(file.conditions.size()));
    w.integer(maxp);
    w.integer(maxpq);
    for (const auto& c : file.conditions) {
        w.integer(c.id);
        w.line(freetext(c.name));
        w.integer(c.type);
        w.integer(c.domain);
        w.line(freetext(c.setname));
        w.integer(c.equation);
        w.line(logical(c.interpolate));
        w.line(logical(c.plot));
        w.line(logical(c.csv));
        w.line(logical(c.cvweight));
        w.integer(c.source);
        w.integer(panelcount(c));
        writesource(w, c);
        for (double p : c.parameters) w.num(p);
        w.line(freetext(c.charparam));
        w.line(freetext(c.charparam2));
        w.integer(c.stagedischargetype);
        w.integer(static_cast<int>(c.pq.size()));
        for (const auto& [p, q] : c.pq) w.line(bcnum(p) + " " + bcnum(q));
        // These write to the unit directly, so their place after the pairs and their order among
        // themselves are part of the file layout.
        c.onoff.serialize(unit);
        c.tvtab1.serialize(unit);
        c.tvtab2.serialize(unit);
        c.tvscale.serialize(unit);
        c.reservoir.serialize(unit);
    }
    newfileunitmod::freeunit(unit);
}

void writebcfileforprefix(const std::string& prefix, const BcFile& file) {
    writebcfile(prefix + "o.boundary_conditions", file);
}

void writenodeset(const std::string& prefix, const std::string& setname, const std::vector<int>& nodes) {
    std::ostringstream s;
    s << nodes.size() << "\n";
    for (int n : nodes) s << n << "\n";
    writetext(prefix + "o.node_set." + setname, s.str());
}

namespace {
void writepairs(const std::string& path, const std::vector<std::pair<int, int>>& items) {
    std::ostringstream s;
    s << items.size() << "\n";
    for (const auto& [e, k] : items) s << e << " " << k << "\n";
    writetext(path, s.str());
}
}  // namespace

void writefaceset(const std::string& prefix, const std::string& setname,
                  const std::vector<std::pair<int, int>>& faces) {
    writepairs(prefix + "o.face_set." + setname, faces);
}

void writesegset(const std::string& prefix, const std::string& setname,
                 const std::vector<std::pair<int, int>>& segments) {
    writepairs(prefix + "o.seg_set." + setname, segments);
}

// values2 is either empty, which gives one column, or at least as long as values, since both are
// read at the same index.
void writebcdatafile(const std::string& path, const std::vector<double>& values,
                     const std::vector<double>& values2, const std::vector<std::string>& comments) {
    std::ostringstream s;
    for (const auto& c : comments) s << c << "\n";
    s << values.size() << "\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        s << bcnum(values[i]);
        if (!values2.empty()) s << " " << bcnum(values2[i]);
        s << "\n";
    }
    writetext(path, s.str());
}

void writefielddatafile(const std::string& path, const std::vector<std::array<double, 3>>& points) {
    std::ostringstream s;
    s << points.size() << "\n";
    for (const auto& p : points) s << bcnum(p[0]) << " " << bcnum(p[1]) << " " << bcnum(p[2]) << "\n";
    writetext(path, s.str());
}

// The header holds the row count, the longest source list and nvalues. One row with sources 3, 5
// and weights 0.25, 0.75, and nvalues 8, gives "1 2 8" and then "2 3 5 0.25 0.75". The leading
// count of a row covers its sources only, so weights needs the same length.
void writemappingfile(const std::string& path, int nvalues, const std::vector<MappingRow>& rows) {
    std::size_t maxsrc = 0;
    for (const auto& r : rows) maxsrc = std::max(maxsrc, r.sources.size());
    std::ostringstream s;
    s << rows.size() << " " << maxsrc << " " << nvalues << "\n";
    for (const auto& r : rows) {
        s << r.sources.size();
        for (int k : r.sources) s << " " << k;
        for (double w : r.weights) s << " " << bcnum(w);
        s << "\n";
    }
    writetext(path, s.str());
}

// No count line is written, and an empty row leaves a blank line.
void writevaluelines(const std::string& path, const std::vector<std::vector<double>>& rows) {
    std::ostringstream s;
    for (const auto& r : rows) {
        for (std::size_t k = 0; k < r.size(); ++k) s << (k ? " " : "") << bcnum(r[k]);
        s << "\n";
    }
    writetext(path, s.str());
}

}  // namespace tnw::testing
