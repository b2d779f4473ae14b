// Reader of the surface mass-balance areas: the area count from the general model file, the
// area definitions from prefix + "o.olf.ElemArea_MB", and each area's node set and active
// elements.
#pragma once

namespace tnw {

// Reads one record from vr_data::igen and, when there are areas, the whole area file. Needs nn,
// nz, nln, ne2d, in and prefix.
void readmbalolfareas();

}  // namespace tnw
