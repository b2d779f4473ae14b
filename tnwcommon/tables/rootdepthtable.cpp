// Root (or soil-evaporation) density against relative depth u = z / L below the land surface, as a
// piecewise-linear table of strictly increasing depths in [0, 1]. After init and after reading a
// table file the density integrates to 1 over the table.
#include "tnwcommon/tables/rootdepthtable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/bcinput.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::rootdepthtablemod {

// Rows come in from arrays, a text file or a serialised record, and lookups divide a depth by l
// and interpolate between the two rows around it. init checks, stores and normalises; file reading
// appends with pushback first, then runs the same check and normalisation. deserialize takes the
// rows as recorded, without either step. n is the fill count shared by depth and density, so it
// must fit both arrays before a lookup runs. getvalue and area test the range first, because
// interpolate and binsearch do not.
void tableerrorcheck(int count, std::span<const double> depths, std::span<const double> densities) {
    if (count < 2) input_error("RootDepthTable: at least two rows are required");
    for (int i = 0; i < count; ++i) {
        // Zero density passes; a negative one stops the run.
        if (densities[static_cast<std::size_t>(i)] < 0.0)
            input_error("RootDepthTable: density values must be positive");
        const double d = depths[static_cast<std::size_t>(i)];
        if (d < 0.0 || d > 1.0) input_error("RootDepthTable: depth values must belong to the interval [0,1]");
        // Strict increase keeps the divisor depth(i + 1) - depth(i) in interpolate above zero:
        // depths 0, 0.4, 0.4 stop at the third row.
        if (i > 0 && d <= depths[static_cast<std::size_t>(i - 1)])
            input_error("RootDepthTable: depth values must be strictly increasing");
    }
}

void RootDepthTable::init(int count, std::span<const double> depths, std::span<const double> densities) {
    tableerrorcheck(count, depths, densities);
    // The old rows are released only after the new ones have passed the check.
    destroy();
    int st = depth.allocate(count);
    // st keeps the first failure, since the density array is tried only when the depth array
    // succeeded.
    if (st == 0) st = density.allocate(count);
    check_alloc(st, "RootDepthTable: depth-density arrays");
    for (int i = 1; i <= count; ++i) {
        depth(i) = depths[static_cast<std::size_t>(i - 1)];
        density(i) = densities[static_cast<std::size_t>(i - 1)];
    }
    // normalize loops up to n, so the count must be set before it runs.
    n = count;
    normalize();
}

void RootDepthTable::destroy() {
    depth.deallocate();
    density.deallocate();
    n = 0;
}

// For u inside the table the loop keeps depth(lo) <= u, with depth(hi) at or beyond u, until the
// two rows are neighbours. With depths 0, 0.2, 0.5, 1 and u = 0.3, lo moves to 2, hi to 3, and 2
// is returned. At u = depth(n) the result is n - 1, so row i + 1 still exists.
int binsearch(const RootDepthTable& table, double u) {
    if (table.n <= 2) return 1;
    int lo = 1;
    int hi = table.n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (table.depth(mid) > u) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return lo;
}

double RootDepthTable::interpolate(double u) const {
    const int i = binsearch(*this, u);
    // Between rows (0.2, 3) and (0.5, 1.5), u = 0.3 gives 3 + 0.1 / 0.3 * (-1.5) = 2.5. Outside
    // the table this would extend the end segment's line, so callers check the range.
    return density(i) + (u - depth(i)) / (depth(i + 1) - depth(i)) * (density(i + 1) - density(i));
}

double RootDepthTable::getvalue(double z, double l) const {
    // A table of fewer than two rows (possible after deserialize) has no density.
    if (l <= 0.0 || n < 2) return 0.0;
    const double u = z / l;
    // Both end depths belong to the table and return their own density.
    if (u < depth(1) || u > depth(n)) return 0.0;
    return interpolate(u);
}

double RootDepthTable::area(double z1, double z2, double l) const {
    if (l <= 0.0 || n < 2) return 0.0;
    const double lo = std::min(z1, z2) / l;
    const double hi = std::max(z1, z2) / l;
    if (lo == hi || lo >= depth(n) || hi <= depth(1)) return 0.0;
    double p = lo, q = 0.0;
    // A range that starts above the first row is cut to it, as there is no density before
    // depth(1).
    if (lo < depth(1)) {
        p = depth(1);
        q = density(1);
    } else {
        q = interpolate(lo);
    }
    double sum = 0.0;
    for (int i = 2; i <= n; ++i) {
        const double d = depth(i);
        // Rows at or before lo match neither branch and are skipped.
        if (lo < d && d < hi) {
            sum += (d - p) * (q + density(i));
            p = d;
            q = density(i);
        } else if (d >= hi) {
            // The last piece ends inside the table, so interpolate may be used. When hi lies
            // beyond depth(n) this branch is not reached and the sum ends at the last row.
            sum += (hi - p) * (q + interpolate(hi));
            break;
        }
    }
    return 0.5 * sum;
}

// Trapezoid rule over the rows: depths 0 and 1 with densities 1 and 3 have area 2, so the
// densities become 0.5 and 1.5.
void RootDepthTable::normalize() {
    double a = 0.0;
    for (int i = 1; i <= n - 1; ++i) a += (density(i) + density(i + 1)) * (depth(i + 1) - depth(i));
    a *= 0.5;
    // An all-zero table has no area to divide by and keeps its zeros.
    if (a > 0.0)
        for (int i = 1; i <= n; ++i) density(i) /= a;
}

void RootDepthTable::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined) input_error("RootDepthTable: serialize failed: unassociated file unit");
    write_record(unit, form, static_cast<std::int32_t>(n));
    // An empty table is its count alone; deserialize stops after the count in the same way.
    if (n < 1) return;
    // Only the rows in use; the arrays may be longer after reading a table file.
    rt::Array<double> d(n), r(n);
    for (int i = 1; i <= n; ++i) {
        d(i) = depth(i);
        r(i) = density(i);
    }
    write_record(unit, form, d);
    write_record(unit, form, r);
}

void RootDepthTable::deserialize(int unit) {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined)
        input_error("RootDepthTable: deserialize failed: unassociated file unit");
    destroy();
    std::int32_t count = 0;
    read_record(unit, form, count);
    n = count;
    if (n < 1) return;
    // A depth and a density for each row.
    check_count(unit, form, n, 16, 4, "RootDepthTable row count");
    // The arrays get exactly n entries because each record is read into a whole array.
    int st = depth.allocate(n);
    if (st == 0) st = density.allocate(n);
    check_alloc(st, "RootDepthTable: depth and density arrays");
    read_record(unit, form, depth);
    read_record(unit, form, density);
}

// n counts the rows for both arrays, so a caller filling two of them must step n back between the
// two calls.
void pushback(double value, RootDepthTable& table, rt::Array<double>& array, std::string_view label) {
    if (!array.allocated()) {
        check_alloc(array.allocate(1), label);
        table.n = 0;
    } else if (table.n == array.size()) {
        // The capacity runs 1, 2, 3, 5, 8 as rows arrive.
        const int grown = std::max(1, static_cast<int>(std::ceil(1.5 * table.n)));
        check_alloc(array.resize(grown), label);
    }
    ++table.n;
    array(table.n) = value;
}

void RootDepthTable::initfromfilebyunit(int unit, std::string_view filename) {
    const std::string name = rt::rtrim(filename);
    destroy();
    n = 0;
    std::string line;
    while (true) {
        const int st = stringhelpersmod::readline(unit, line);
        if (st != 0) input_error_stat(st, "RootDepthTable: error reading file " + name);
        // Text beyond 256 characters is dropped before the line is parsed.
        if (line.size() > 256) line.resize(256);
        stringhelpersmod::trimleft1(line, " ");
        if (stringhelpersmod::strcmpi1(line.substr(0, std::min<std::size_t>(3, line.size())), "end") &&
            line.size() >= 3)
            break;
        double d = 0.0, r = 0.0;
        const int cs = rt::read_list_text(line, d, r);
        if (cs != 0) input_error_stat(cs, "RootDepthTable: conversion error reading file " + name);
        pushback(d, *this, depth, "RootDepthTable: depth array");
        // Undoes the count of the depth just added, so that the density goes into the same row and
        // n rises by one per line.
        --n;
        pushback(r, *this, density, "RootDepthTable: density array");
    }
    // The arrays may have spare room here, so the check sees only the first n entries.
    tableerrorcheck(n, std::span<const double>(depth.data(), static_cast<std::size_t>(n)),
                    std::span<const double>(density.data(), static_cast<std::size_t>(n)));
    // Cuts the spare room left by growth: four rows sit in arrays of five.
    check_alloc(depth.resize(n), "RootDepthTable: depth array");
    check_alloc(density.resize(n), "RootDepthTable: density array");
    normalize();
}

void RootDepthTable::initfromfilebyname(std::string_view filename) {
    int unit = 0;
    // The open status is checked before the unit is read; the unit is freed again after the table
    // is complete.
    checkfileopen(openbcinput(unit, std::string(filename)), filename);
    initfromfilebyunit(unit, filename);
    freeunit(unit);
}

}  // namespace tnw::rootdepthtablemod
