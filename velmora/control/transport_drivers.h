// The transport drivers of the time loop: the linear step, its Picard loop and the dual-porosity
// porosity swap.
#pragma once

namespace tnw {

// Linear transport of every mobile species (transport case 2) and the nonlinear loop (case 3).
void driver_transport();
void driver_transport_nonlinear();
// One step of the immiscible masses of species l at every dissolution node: the kept copy, the
// production of the release period, decay, and ingrowth from species l - 1 when that species was
// updated before it in this step (the driver's dissolving branch).
void update_immiscible_mass(int l);
// Swap the mobile porosity for the total porosity around the flow solution of a dual-porosity
// transport model, and back; nothing happens unless transport and dual porosity are both on.
void porositytototalporosity();
void totalporositytoporosity();

}  // namespace tnw
