// A uniform background grid over the footprints of a layered prism or block mesh that answers
// which footprint contains a map point (x, y). Every cell lists, in ascending element number, the
// elements whose footprint bounding box overlaps it, so a lookup tests only one cell's list.
//
// The footprint of an element is the polygon of its first half of local nodes (its bottom face
// seen from above); a quadrilateral footprint is the union of the triangles (1, 2, 3) and
// (1, 3, 4). The grid keeps views of the caller's incidence and coordinate arrays, which must stay
// in place with unchanged x and y while the grid is used; it owns its two index arrays.
//
// Lookups read the grid only and allocate nothing; building and destroying change it. No locks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "rt/array.h"

namespace tnw::fixedresolutiongridmod {

// Relative width of the band around a triangle's edges that counts as its boundary: a point lies
// on an edge when its distance from the edge's line is at most this times the triangle's extent.
inline constexpr double edge_tolerance = 1e-10;

// Whether (px, py) lies in the triangle (x1, y1), (x2, y2), (x3, y3), in either orientation of the
// corners. Points on an edge or a corner (within edge_tolerance) count as inside, so the shared
// edge of two neighbours belongs to both whichever way the mesh runs. A triangle whose corners lie
// on one line contains every point of that line.
inline bool pointintri(double px, double py, double x1, double y1, double x2, double y2, double x3,
                       double y3) {
    const double ex1 = x2 - x1, ey1 = y2 - y1;
    const double ex2 = x3 - x2, ey2 = y3 - y2;
    const double ex3 = x1 - x3, ey3 = y1 - y3;
    const double d1 = ex1 * (py - y1) - ey1 * (px - x1);
    const double d2 = ex2 * (py - y2) - ey2 * (px - x2);
    const double d3 = ex3 * (py - y3) - ey3 * (px - x3);
    // d_i is the length of edge i times the signed distance of the point from its line; compare
    // the squared distance with the squared band width, scaled by the squared edge length.
    const double wx = std::max({std::abs(ex1), std::abs(ex2), std::abs(ex3)});
    const double wy = std::max({std::abs(ey1), std::abs(ey2), std::abs(ey3)});
    const double band2 = edge_tolerance * edge_tolerance * (wx * wx + wy * wy);
    const double t1 = band2 * (ex1 * ex1 + ey1 * ey1);
    const double t2 = band2 * (ex2 * ex2 + ey2 * ey2);
    const double t3 = band2 * (ex3 * ex3 + ey3 * ey3);
    const bool neg = (d1 < 0.0 && d1 * d1 > t1) || (d2 < 0.0 && d2 * d2 > t2) || (d3 < 0.0 && d3 * d3 > t3);
    const bool pos = (d1 > 0.0 && d1 * d1 > t1) || (d2 > 0.0 && d2 * d2 > t2) || (d3 > 0.0 && d3 * d3 > t3);
    return !(neg && pos);
}

// The same with the corners (xs(k), ys(k)), k = 1, 2, 3; the point comes first.
inline bool pointintri(double px, double py, std::span<const double> xs, std::span<const double> ys) {
    return pointintri(px, py, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2]);
}

// box = (min xs, max xs, min ys, max ys) over arrays of one common length n >= 1, starting from
// the first entries.
void getboundingbox(std::span<const double> xs, std::span<const double> ys, std::span<double> box);

class FixedResGrid {
  public:
    FixedResGrid() = default;
    virtual ~FixedResGrid() = default;
    FixedResGrid(const FixedResGrid&) = default;
    FixedResGrid& operator=(const FixedResGrid&) = default;

    // Number of cell columns (along x) and rows (along y); at least 1 once built.
    int nx = 0;
    int ny = 0;
    // Nodes per footprint: half the nodes per element, 3 or 4.
    int nv = 0;
    // Elements entered: 1 to nelem.
    int nelem = 0;
    // Box of the grid.
    double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
    // Cell width and height.
    double dx = 0.0, dy = 0.0;
    // Views of the node coordinates and of the incidence incid(k, e); null when not built.
    const rt::Array<double>* xnode = nullptr;
    const rt::Array<double>* ynode = nullptr;
    const rt::Array2<int>* incid = nullptr;
    // Start of each cell's list in elemindex (nx*ny + 1 entries, positions from 1).
    rt::Array<int> rowindex;
    // Element numbers, cell after cell.
    rt::Array<int> elemindex;

    // Fills rowindex and elemindex from the fields that init set (count, then fill).
    virtual void buildtable();
    // Whether (px, py) lies in the footprint of element e.
    virtual bool pointin(int e, double px, double py) const;
    // Builds the grid of nx x ny cells (each at least 1) over elements 1..nelem with nln nodes per
    // element (6 or 8, otherwise an input error stops the run). Rebuilds a built grid from scratch.
    virtual void init(int nx, int ny, int nelem, int nln, const rt::Array2<int>& in,
                      const rt::Array<double>& x, const rt::Array<double>& y);
    // Returns the grid to the empty state.
    virtual void destroy();
    // True when the grid is not built.
    virtual bool empty() const { return nx == 0 || ny == 0; }
    // The lowest-numbered element whose footprint contains (px, py), or 0 when none does (also
    // for a point outside the box and on an empty grid).
    virtual int findelement(double px, double py) const;

  protected:
    // Column and row of a coordinate, clamped into the grid; a cell size of zero (every node on
    // one vertical or horizontal line) puts everything in the first column or row.
    int column_of(double px) const {
        if (!(dx > 0.0)) return 0;
        return clamped_cell(std::floor((px - xmin) / dx), nx);
    }
    int row_of(double py) const {
        if (!(dy > 0.0)) return 0;
        return clamped_cell(std::floor((py - ymin) / dy), ny);
    }
    // A cell index clamped into 0..n-1 before it becomes an integer, so that a coordinate far
    // outside the grid (or not a number) cannot overflow the conversion.
    static int clamped_cell(double c, int n) {
        if (!(c > 0.0)) return 0;
        if (c >= static_cast<double>(n - 1)) return n - 1;
        return static_cast<int>(c);
    }
    // Cell range of element e's footprint box.
    void cellrange(int e, int& i0, int& i1, int& j0, int& j1) const;
};

}  // namespace tnw::fixedresolutiongridmod
