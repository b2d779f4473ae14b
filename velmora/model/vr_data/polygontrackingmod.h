// Tracked areas: named sets of surface node columns of the layered porous-medium mesh whose water
// balance is kept per node sheet, for the overland domain and for the channels. Rows 1..nz of the
// row arrays are the node sheets, row kolf = nz + 1 the overland domain, row kchan = nz + 2 the
// channels; a positive value is water entering the row of the area.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"

namespace tnw::polygontrackingmod {

// Tracking is on (at least one area), number of areas (model file).
inline bool dopolygontracking = false;
inline int npoly = 0;
// Nodes per node sheet, row of the overland domain and of the channels (set-up).
inline int nn2d = 0;
inline int kolf = 0;
inline int kchan = 0;
// Line under construction for a balance file (file opening).
inline std::string buff;

// Area names, 40 characters as read; lowest and highest sheet written to the area's file.
inline rt::Array<std::string> idname;
inline rt::Array<int> sheetbot;
inline rt::Array<int> sheettop;
// Column a: bit set of the 2-D node numbers of area a (model file).
inline rt::Array2<std::int32_t> activenode;
// Surface element (1..ne2d) / channel element has a node in some area, 0 or 1 (set-up).
inline rt::Array<std::uint8_t> activeelem;
inline rt::Array<std::uint8_t> activeelemchan;
// Control-volume area of each area (set-up).
inline rt::Array<double> polyareacv;
// Buffered output of each area's balance file, unbound until the files are opened.
inline rt::Array<filebuffermod::FileBuffer> filebuff;

// Accumulators of one step.
inline rt::Array<double> precip;
inline rt::Array<double> pettot;
inline rt::Array2<double> aetval;
inline rt::Array2<double> qbcin;
inline rt::Array2<double> qbcout;
inline rt::Array2<double> storage;
inline rt::Array2<double> hfluxpos;
inline rt::Array2<double> hfluxneg;
inline rt::Array2<double> vfluxuppos;
inline rt::Array2<double> vfluxupneg;
inline rt::Array2<double> vfluxdownpos;
inline rt::Array2<double> vfluxdownneg;
inline rt::Array<double> excholfpmpos;
inline rt::Array<double> excholfpmneg;
inline rt::Array<double> exchchanpmpos;
inline rt::Array<double> exchchanpmneg;
inline rt::Array<double> exchchanolfpos;
inline rt::Array<double> exchchanolfneg;
inline rt::Array2<double> residual;
inline rt::Array2<double> watervol;
inline rt::Array2<double> nodevol;
inline rt::Array2<double> avgsat;

// Reads the areas from the general model file (unit vr_data::igen), allocates the state, flags
// the surface and channel elements and computes the control-volume areas. Needs nn, nz, nln,
// ne2d, in, inolf and iolf_3d_elem_map (with overland flow) and, with channels, channe and chanin.
void initpolygontracking();
// Control-volume area of every area from the top faces of the surface elements that touch it.
void polygontrackingarea();
// 2-D node m belongs to area a.
bool nodeisactive(int a, int m);
// Zeroes the accumulators.
void zeropolygontracking();

// The 3-D element under surface element g (1..ne2d): the overland element's own with an overland
// domain, else the top element of column g, whose upper nodes stand for the surface nodes.
int surfaceelement3d(int g);
// Surface element (column) of 3-D element e.
int surfaceelementof(int e);

// The balance of the step for every area, its line in the area's buffer and the reset; nothing
// while tracking is off. Runs after the balance-mode assemblies and the boundary flux pass.
void polygontrackingdriver();
// Domain passes of the driver: porous medium with the mean saturations, overland flow, channels,
// and the exchange of the surface sheet with the surface water and the channels.
void polygontracking3d();
void polygontrackingsaturation();
double elemsatpm(int e);
void polygontracking2d();
void polygontracking1d();
void applyexchangefluxtopmtopsheet();

// Adds a boundary flux of the node of a domain (1 porous medium, 4 overland, 5 channel) to the
// boundary inflow or outflow of every tracked area holding the node's column.
void polygontrackingbc(int domain, int node, double flux);
// Precipitation of the Rain conditions and evapotranspiration of the Potential
// evapotranspiration conditions active now, on the areas' surface faces.
void polygontrackingetandprecip();
void polygontrackingprecip(int ibc, int panel);
void polygontrackinget(int ibc, int panel);

// One balance file per area, opened with its header unless the run appends; nothing while
// tracking is off. An area name holding "/" or "\" stops the run before any file is made.
void openpolygontrackingfiles();
// The step's line of every area into its buffer (a computed-again step replaces it).
void writepolygontracking();
// Writes the waiting lines after an accepted step.
void flushpolygontracking();
// Balance error I + O - S and percent error of a row, both 0 when max(I, |O|) = 0.
void massbalanceerror(double in, double out, double s, double& error, double& percent);
void massbalanceerrorchan(int a, double& error, double& percent);
void massbalanceerrorolf(int a, double& error, double& percent);
void massbalanceerrorpm(int s, int a, double& error, double& percent);
// Channel exchange of the overland row of area a, seen from the surface water: (into, out of).
void mapexchangeolfchan(int a, double& in, double& out);

}  // namespace tnw::polygontrackingmod
