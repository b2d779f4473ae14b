// The transport bookkeeping of an accepted step: the element Peclet files of the first step, the
// initial masses, the balance of every mobile species, the empty-system check, and the total
// dissolved mass of the species balanced element by element.
#pragma once

namespace tnw {

// Once after every accepted step of a transport run.
void mass_balance_trans_all();
// Dissolved porous-medium mass of species isp from the elements' mean concentrations: on the first
// step added to massipm(isp); later the listing block of its change and massipm(isp) replaced.
void compmass(int isp);
// Volume of porous-medium element e: blocks by their lengths, prisms by base area times mean
// height, tetrahedra by their own volume; 0 for other node counts.
double transportelementvolume(int e);

}  // namespace tnw
