// Exchange of solutes and heat between coupled domains with unknowns of their own: overland flow
// with the porous medium and with the dual continuum, fractures with the porous medium. Advection
// with the exchange water flux from the current heads, dispersion and diffusion across the
// coupling length; assembled into the global system, or booked per surface (fracture) unknown in
// the balance pass. Each sets vr_data::sign_velo for the species. Called serially.
#pragma once

namespace tnw {

// Overland flow with the porous medium below: books bot_adv_trans, bot_disp_trans (and
// exchange_mass_olfz by overland zone), positive from the porous medium to overland flow.
void assembly_solute_exchange(int s);
// Overland flow with the dual continuum: books bot_adv_trans_dual, bot_disp_trans_dual.
void assembly_solute_exchange_dual(int s);
// Fractures with the porous medium: books frac_adv_trans, frac_disp_trans.
void assembly_solute_exchange_frac(int s);

// Direction sign of species s: -1 for contaminant-source tracing and for the age species of a
// backward run, +1 for the other species of a backward run, otherwise unchanged.
void set_sign_velo(int s);

}  // namespace tnw
