// Models made in C++ for tests: builders that fill the global model state with a small mesh and
// the domains a test needs, and a writer that produces every model file the reader takes (the
// array-size file, the mesh files, the general model file up to the end of what the reader reads,
// and the side files named on the way), from the same file descriptions the reader runs.
//
// Builders leave the state as the reader leaves it after reading (for instance, a domain with
// shared unknowns keeps its node count in the *_shared count); anything a builder leaves unset is
// written as zero.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tnw::testing {

// A saturated, steady block mesh of nx x ny x nz nodes (unit spacing, hexahedra, one zone, one
// target time) with the capacities of the array-size file set to small values.
void block_model(int nx, int ny, int nz);
// The same grid with every rectangle split into two triangles: a prism mesh (nln 6).
void prism_model(int nx, int ny, int nz);

// Unsaturated zones, one per relation type in types (1 transition pressure, 2 tables, 3
// functions); the elements take the zones in turn.
void unsaturated_zones(const std::vector<int>& types);

// Domains on the mesh, each with the given coupling scheme (1: unknowns of its own).
// Overland flow on the top sheet of nodes, elements over the top faces.
void add_overland(int scheme);
// A channel along the first row of top nodes, one tabulated zone.
void add_channel(int scheme);
// A vertical well through the first node column.
void add_well(int scheme);
// Vertical wells, one line each, through the node columns (i, j) given (1-based), in that order.
void add_wells(int scheme, const std::vector<std::pair<int, int>>& columns);
// A tile drain along the first row of bottom nodes.
void add_tile(int scheme);
// A horizontal fracture on node sheet `sheet` (2 .. nz - 1: elements on either side).
void add_fracture(int scheme, int sheet = 2);
// A dual continuum over every node and element with one dual zone.
void add_dual_continuum();
// A subsurface cut-off wall: the nodes of the first node column get duplicates on side 2.
void add_cutoff_wall(bool leakage);
// Element-wise conductivity (with off-diagonal terms when kxterms), porosity and storage.
void elementwise_properties(bool kxterms);

// Turns what the builders asked for into the model state (zones, domains, links, initial heads);
// a test may change the state afterwards.
void finish_model();
// The settings of a plain run, as a pre-processor writes them by default: every setting the
// builders give a distinct value (so that round trips tell them apart) back to its initial value,
// given heads as hydraulic heads, no listing-free, tetrahedral, debug or sound switches, the mass balance
// reported every step, and working Newton and time-step tolerances. Call after the builders, before writing.
void run_settings();
// Writes every file of the model held in vr_data under vr_data::prefix in the working directory.
void write_model_files();
// finish_model, then write_model_files.
void write_model();

// The payloads of the records of an unformatted sequential file, and the inverse.
std::vector<std::string> read_records(const std::string& file);
void write_records(const std::string& file, const std::vector<std::string>& records);

// Atmospheric forcing of the surface energy balance of heat transport over the overland domain:
// each input one value held from time 0 on (one period, table form), the albedos of every overland
// zone, the vapour gas constant and the radiation constant. user_netlong gives the long-wave input
// as netlong instead of the emissivity of the air.
struct AtmosphereForcing {
    double air_temperature = 25.0;  // degrees C
    double air_density = 1.2, air_pressure = 1.013e5, air_heat = 1005.0, humidity = 0.008;
    double wind = 2.0, latent_heat = 2.45e6, suction = 0.0, shortwave = 300.0, drag = 0.002;
    bool user_netlong = false;
    double netlong = 0.0, cloud = 0.2, relative_humidity = 0.6;
    double albedo_dry = 0.3, albedo_sat = 0.15;
    double rw = 461.5, stefan = 5.67e-8;
};
// Turns the surface energy balance on with the given forcing (after finish_model).
void atmospheric_forcing(const AtmosphereForcing& f);

}  // namespace tnw::testing
