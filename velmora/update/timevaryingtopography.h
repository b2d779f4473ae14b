// Movement of the layered porous-medium mesh during a run: prescribed surface-elevation changes
// that shift whole node columns, and time-varying topography that sets chosen node layers from
// time tables, rebuilds the other layers by thickness rules and keeps the material properties
// attached to the elevations of the initial mesh.
#pragma once

#include "rt/array.h"

namespace tnw {

// Shifts the node columns with prescribed top elevations at vr_data::sim_time.
void modify_grid();
// Time-varying topography at vr_data::sim_time.
void timevaryingtopography();
// The time-varying node layers of z at time t.
void tvtopoupdatez(double t, rt::Array<double>& z);

// Layer builders over all ntopond columns of z; layer numbers are node-layer numbers.
void fixedthicknesslayers(int ntopond, int nz, int kbot, int ktop, double thick, rt::Array<double>& z);
void fixedandeventhicknesslayers(int ntopond, int nz, int kbot, int ktop, double thick, rt::Array<double>& z);
void fixedthicknesslayersbottom2top(int ntopond, int kfrom, int kto, double thick, rt::Array<double>& z);
void fixedthicknesslayerstop2bottom(int ntopond, int kfrom, int kto, double thick, rt::Array<double>& z);
void eventhicknesslayersbottom2top(int ntopond, int kfrom, int kto, rt::Array<double>& z);
void correctelevtop2bottom(int ntopond, int kfrom, int kto, double minthick, rt::Array<double>& z);

// Maps every element of the moved mesh to the initial element at its elevation and remaps the
// properties.
void updatezonestvtopo();
// The initial element of column i whose centroid matches zc (0 = none).
int tvtoposearchcolumnz(int column, double zc, double tol);
// Element properties taken from the initial elements map(e).
void tvtopoupdatepmprops(const rt::Array<int>& map);

}  // namespace tnw
