// Capacities of the array-size file "o.siz" and the units of the model file reader.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Second bound of the array-size file; kept, unused (array-size file)
inline int nb = 0;
// Largest node count of one observation well (array-size file)
inline int max_nn_obsw = 0;
// Rows of the porous-medium, interface, wall and heat-capacity tables (array-size file)
inline int max_table = 0;
// Rows of the fracture unsaturated tables (array-size file)
inline int max_tablef = 0;
// Rows of the channel cross-section tables (array-size file)
inline int max_tablec = 0;
// Rows of the leaf-area-index time table of an ET zone (array-size file)
inline int max_table_et = 0;
// Rows of the second ET zone time table (array-size file)
inline int max_table_mcc = 0;
// Rows of the third ET zone time table (array-size file)
inline int max_table_bcc = 0;
// Tenth bound of the array-size file; kept, unused (array-size file)
inline int max_npanel_ef = 0;
// Eleventh bound of the array-size file; kept, unused (array-size file)
inline int max_npa = 0;
// Total nodes of all first-type transport zones (array-size file)
inline int max_sum_nbc1 = 0;
// Time panels of a first-type transport zone (array-size file)
inline int max_nbc1_conc = 0;
// Total nodes of all second-type mass-flux transport zones (array-size file)
inline int max_sum_nbcmf = 0;
// Time panels of a second-type mass-flux transport zone (array-size file)
inline int max_nbc2_mflux = 0;
// Time panels of a third-type transport zone (array-size file)
inline int max_nbc3_conc = 0;
// Total elements of all third-type transport zones (array-size file)
inline int max_sum_nbc3 = 0;
// Nodes of one flux-volume set (array-size file)
inline int max_nmslice_nodes = 0;
// Entries of the specified stress variation arrays (array-size file)
inline int max_nintssv = 0;

}  // namespace tnw::vr_data
