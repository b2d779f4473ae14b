/*
 * Reads and writes arrays of element values as unformatted records. Each public routine takes a
 * unit from open_for, handles the header record, moves the values and gives the unit back with
 * freeunit. The answer of read_header picks the record layout in the multi-component readers; the
 * one-dimensional readers ignore it, because they read one value record either way. The writers
 * put out the layout for which read_header returns true.
 */
#include "velmora/model/elementfiles.h"

#include <cstdio>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/modelarchive.h"

namespace tnw::elementfiles {
namespace {

int open_for(const std::string& name, bool write) {
    int u = getunit();
    modelarchive::open_unformatted(u, name, write ? modelarchive::Direction::write : modelarchive::Direction::read);
    return u;
}

// Reads the header record; returns true for the current layout.
bool read_header(int u, const std::string& name) {
    int st = 0;
    rt::RecordReader r(u, &st);
    std::string h;
    if (st == 0) r.get(h, 80);
    if (st != 0 || !r.ok()) input_error_stat(st != 0 ? st : r.status(), "Error reading header from file " + name);
    // Offset 55 counts from zero, so it is column 56. The size test comes first to keep compare
    // inside a shorter header.
    return h.size() >= 60 && h.compare(55, 5, "#!TNW") == 0;
}


template <class T>
void read_values(int u, const std::string& name, const std::string& what, T* p, int n) {
    // The reader is built even when n is 0 and only get_n is skipped, which is why callers pass a
    // null p then. A non-empty what must end in a blank, as the message joins it straight to
    // "values".
    int st = 0;
    rt::RecordReader r(u, &st);
    if (st == 0 && n > 0) r.get_n(p, n);
    if (st != 0 || !r.ok()) input_error_stat(st != 0 ? st : r.status(), "Error reading " + what + "values from file " + name);
}

void write_header(int u, const char* type, int comps, int n) {
    char tail[32];
    // With a three-letter type the tail has 10 + 3 + 2 + 10 = 25 characters, which fills the
    // header to exactly 80 after the 55 before it.
    std::snprintf(tail, sizeof tail, "#!TNW001LE%s%2d%10d", type, comps, n);
    std::string h = rt::padded("0.0 element property", 55) + tail;
    rt::RecordWriter(u).put(rt::padded(h, 80)).end();
}

}  // namespace

void read_r4_1d(const std::string& name, int n, rt::Array<float>& a) {
    int u = open_for(name, false);
    read_header(u, name);
    read_values(u, name, "", n > 0 ? &a(1) : nullptr, n);
    freeunit(u);
}

void read_r8_1d(const std::string& name, int n, rt::Array<double>& a) {
    int u = open_for(name, false);
    read_header(u, name);
    read_values(u, name, "", n > 0 ? &a(1) : nullptr, n);
    freeunit(u);
}

void read_r8_components(const std::string& name, int n, const std::vector<rt::Array<double>*>& comps) {
    int u = open_for(name, false);
    if (read_header(u, name)) {
        // One record per component: 3 items of 2 components are two records of 3 values here,
        // where the legacy branch reads three records of 2.
        for (std::size_t k = 0; k < comps.size(); ++k)
            read_values(u, name, "component " + std::to_string(k + 1) + " ", n > 0 ? &(*comps[k])(1) : nullptr, n);
    } else {
        std::vector<double> item(comps.size());
        for (int i = 1; i <= n; ++i) {
            read_values(u, name, "", item.data(), static_cast<int>(item.size()));
            for (std::size_t k = 0; k < comps.size(); ++k) (*comps[k])(i) = item[k];
        }
    }
    freeunit(u);
}

void read_r8_2d(const std::string& name, int n, rt::Array2<double>& a) {
    int u = open_for(name, false);
    const int m = static_cast<int>(a.size(2));
    if (read_header(u, name)) {
        // Rows run fastest in storage, so a record of n values lands directly in column j. The
        // column count comes from a, which must be allocated beforehand, and not from the header.
        for (int j = 1; j <= m; ++j) read_values(u, name, "", n > 0 ? &a(1, j) : nullptr, n);
    } else {
        std::vector<double> row(static_cast<std::size_t>(m));
        for (int i = 1; i <= n; ++i) {
            read_values(u, name, "", row.data(), m);
            for (int j = 1; j <= m; ++j) a(i, j) = row[static_cast<std::size_t>(j - 1)];
        }
    }
    freeunit(u);
}

void write_r4_1d(const std::string& name, int n, const rt::Array<float>& a) {
    int u = open_for(name, true);
    write_header(u, "R04", 1, n);
    rt::RecordWriter(u).put_n(n > 0 ? &a(1) : nullptr, n).end();
    freeunit(u);
}

void write_r8_1d(const std::string& name, int n, const rt::Array<double>& a) {
    int u = open_for(name, true);
    write_header(u, "R08", 1, n);
    rt::RecordWriter(u).put_n(n > 0 ? &a(1) : nullptr, n).end();
    freeunit(u);
}

void write_r8_components(const std::string& name, int n, const std::vector<const rt::Array<double>*>& comps) {
    int u = open_for(name, true);
    write_header(u, "R08", static_cast<int>(comps.size()), n);
    // Component order is record order, so a reader must be given its arrays in the same sequence.
    for (const auto* c : comps) rt::RecordWriter(u).put_n(n > 0 ? &(*c)(1) : nullptr, n).end();
    freeunit(u);
}

void write_r8_2d(const std::string& name, int n, const rt::Array2<double>& a) {
    int u = open_for(name, true);
    const int m = static_cast<int>(a.size(2));
    write_header(u, "R08", m, n);
    for (int j = 1; j <= m; ++j) rt::RecordWriter(u).put_n(n > 0 ? &a(1, j) : nullptr, n).end();
    freeunit(u);
}

}  // namespace tnw::elementfiles
