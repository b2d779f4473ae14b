// Zoned fluid balance: for every overland zone the balance of the ground columns below its surface
// elements, element layer by element layer (rows 1 .. nz - 1), and of the surface water on them
// (row nz): storage change, flow across the zone's lateral edge, vertical flow and
// evapotranspiration, with the zone's precipitation.
//
// A zone's columns are the node columns of the nodes of its surface elements, so the columns on a
// zone edge belong to every zone that meets there. The layer and surface routines take one zone, or
// 0 for every zone at once: then each element is assembled once and its terms are sorted to the
// zones they concern.
#pragma once

#include <cstdint>
#include <span>

#include "tnwcommon/file_units/filebuffers.h"

namespace tnw {

// Strided view of the values (z, 1..nz) of one zone (or area) in a (zone, row) table.
struct ZoneRow {
    double* first = nullptr;
    std::int64_t stride = 1;
    double& operator()(int r) const { return first[(r - 1) * stride]; }
};

// Layer rows of zone z (0: all zones) into the zoned_mbal_* accumulators (processing_3d = 1,
// balance mode).
void global_assembly_3d_zoned_mbal(int z);
// Surface row of zone z (0: all zones) (processing_2d = 4, balance mode).
void global_assembly_2d_zoned_mbal(int z);

// Faces of a flux or rain condition whose surface element is selected: in zone mode
// (vr_data::zoned_flow_mass_balance) selection is the zone of every surface element and a face
// counts when its element is in zone z; in area mode selection holds the area's bit words of
// surface elements (every face counts when the area balance is off). The flux of every node that
// is not held or seeping is added to inflow (> 0) or outflow (<= 0).
void fbalbc_flux_zoned_mbal(int z, int ibc, int panel, std::span<const std::int32_t> selection,
                            double& inflow, double& outflow);
// Evapotranspiration of a potential evapotranspiration condition through the selected faces,
// subtracted from et(1..nz) by row: surface water into et(nz), transpiration and soil
// evaporation into the rows of the layers they are drawn from.
void fbalbc_potentialet_zoned_mbal(int z, int ibc, int panel, std::span<const std::int32_t> selection,
                                   ZoneRow et);

// The row of zone z: time, precipitation, total ET, then per row from nz down to 1 the ET,
// storage, lateral in and out and vertical in and out flows; it replaces the buffer's content.
void zoned_mbal_output(filebuffermod::FileBuffer& buffer, int z);

// The values of zone (or area) z in vr_data::zoned_mbal_et.
ZoneRow zoned_et_row(int z);

}  // namespace tnw
