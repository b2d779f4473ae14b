// Start positions of the particles on the first tracing step: the start element and point by
// coordinates, by model layer or at the water table, a nudge off faces into the element, and the
// unreleased status.
#pragma once

namespace tnw {

void initializeparticle();
// Place the count particles of start definition i, numbered from p on; p is advanced past them.
void initializeparticlepositionxyz(int i, int& p);
void initializeparticlepositionlayer(int i, int& p);
void initializeparticlepositiongwt(int i, int& p);
// Moves a first point outside its element to the centroid and one on a face slightly inside.
void adjustparticleposition();
// One path point with status unreleased for every particle.
void initializeparticlestatus();

}  // namespace tnw
