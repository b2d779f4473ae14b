// Saturations of the flow domains after a flow solution: the element and nodal saturations of the
// porous medium and of the dual continuum with the largest nodal change, the fracture saturations,
// and the two writers of element-by-element relative permeabilities and saturations.
#pragma once

#include "rt/array.h"

namespace tnw {

// Transport element cache: relative permeability kr(sw(h)) at every node j of element e from its
// own head, (nln, ne) for the porous medium and the dual continuum, formed with the element
// saturations; each flag is set while its array belongs to the heads krw_elem_nod_heads (nunk).
extern rt::Array2<double> krw_elem_nod;
extern rt::Array2<double> krw_elem_nod_dual;
extern rt::Array<double> krw_elem_nod_heads;
inline bool krw_elem_nod_current = false;
inline bool krw_elem_nod_dual_current = false;

// Element and nodal saturations of the 3-D continuum named by vr_data::processing_3d (1 porous
// medium, 3 dual continuum; any other value stores nothing). A node takes the value computed in
// the lowest-numbered element that holds it; vr_data::ds_max and vr_data::i_ds_max record the
// largest change of a nodal saturation met in an active element (the caller resets ds_max).
void compute_sat();
// True when vr_data::hnew is bitwise the heads the element nodal relative permeabilities
// (vr_data::krw_elem_nod, krw_elem_nod_dual) were formed at; otherwise clears their flags.
bool krw_elem_nod_heads_current();
// Element and nodal saturations of the fractures; mode 1 also echoes the element values to the
// listing when vr_data::echo_to_output is set.
void compute_satf(int mode);
// At output times: relative permeability and saturation at every node of every element, as the
// unformatted files "o.krw_pm." and "o.sw_pm." with their echo on the debug listing.
void output_krw_sw_elem();
// Listing echo of the element saturations of the porous medium and of the dual continuum, when
// vr_data::echo_to_output is set.
void output_sat();
// Relative permeability times the conductivities of every element, as the text table named by the
// run-time debug control.
void output_krw();

}  // namespace tnw
