// The threaded assembly of the 3-D and 2-D transport elements of one species into the global
// system, or, with vr_data::do_mass_balance set, their balance quantities.
#pragma once

#include "velmora/transport/transport_services.h"

namespace tnw {

// 3-D elements of pass vr_data::processing_3d (1 porous medium, 3 dual continuum) for species s.
void global_assembly_trans(int s);
// 2-D elements of pass vr_data::processing_2d (2 fractures, 4 overland) for species s; any other
// pass code assembles nothing.
void global_assembly_2d_trans(int s);

// The element routines the passes call; tests put their own elements in their place.
using ElementTrans3d = void (*)(int, int, int, const IVec8&, Mat8&, Vec8&, double&, double*, double*, Vec8&,
                                int, const IVec8&, const IVec8&, Mat8x2&, Mat8x2&, Vec8&, double,
                                vr_data::transportelemparams&);
using ElementTrans2d = void (*)(int, int, int, const IVec8&, const IVec8&, Mat8&, Vec8&, Vec8&,
                                vr_data::transportelemparams&);
inline ElementTrans3d element_trans_3d = &assembly_element_trans;
inline ElementTrans2d element_trans_2d = &assembly_element_2d_trans;

}  // namespace tnw
