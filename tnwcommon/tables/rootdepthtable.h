// Root (or soil-evaporation) density against relative depth u = z / L below the land surface, as a
// piecewise-linear table of strictly increasing depths in [0, 1]. After init and after reading a
// table file the density integrates to 1 over the table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::rootdepthtablemod {

class RootDepthTable {
  public:
    // Number of rows; 0 for an empty table.
    int n = 0;
    // Relative depths and densities of the rows, entries 1..n.
    rt::Array<double> depth;
    rt::Array<double> density;

    // Checks the rows, stores them and normalises the densities.
    void init(int count, std::span<const double> depths, std::span<const double> densities);
    void destroy();
    bool empty() const { return n == 0; }
    int tsize() const { return n; }
    double getdepth(int i) const { return depth(i); }
    double getdensity(int i) const { return density(i); }
    // Density at relative depth z / L; 0 for L <= 0 and outside the table's depths.
    double getvalue(double z, double l) const;
    // Integral of the density between the relative depths of z1 and z2 (either order).
    double area(double z1, double z2, double l) const;
    // The table's record on an open unit of either form.
    void serialize(int unit) const;
    void deserialize(int unit);
    // Reads "depth density" lines up to a line beginning with "end" (any case) from an open
    // formatted unit; filename serves the messages.
    void initfromfilebyunit(int unit, std::string_view filename);
    void initfromfilebyname(std::string_view filename);
    // Linear interpolation of the density at u, which lies within the table's depths.
    double interpolate(double u) const;
    // Divides the densities by the table's area when it is positive.
    void normalize();
};

// Index of the table interval holding u (bisection); 1 for tables of two rows or fewer.
int binsearch(const RootDepthTable& table, double u);
// Appends value to one array of the table, n being its fill count; grows by half when full.
void pushback(double value, RootDepthTable& table, rt::Array<double>& array, std::string_view label);
// Stops the run when the rows are not a valid table.
void tableerrorcheck(int count, std::span<const double> depths, std::span<const double> densities);

}  // namespace tnw::rootdepthtablemod
