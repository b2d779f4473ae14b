// What a mine plan does during a run: excavation and backfill of the features' elements as the
// mine-advance surface moves, and the conductivity and friction of dumps under overland elements.
#pragma once

#include "rt/array.h"
#include "tnwcommon/mineplan/mineplanbase.h"

namespace tnw::mineplanmod {

class MinePlanType : public mineplanbasemod::MinePlanBaseType {
  public:
    // Excavation and backfill of the features' elements at time t.
    void kchangebymining(double t);
    // Replays the plan from its first advance time up to the initial time of the run.
    void initmineadvstate();
    // Dump conductivity and friction under the overland elements of dump features at time t.
    void opropbymining(double t);
    // Rebuilds the overland elements above the chosen elements of every dump feature.
    void minefeatureolfelems();
    // Rebuilds the boundary nodes of every feature's footprint.
    void minefeatureboundarynodes();
    // True when element e is excavated now.
    bool isexcavated(int e) const { return advancestate.allocated() && advancestate(e) == 1; }
    // Default excavation conductivity: 1000 times the largest element conductivity.
    void setdefaultexcavatehk();

  private:
    // Means of z and of the advance surface at time t over a face of element g (local nodes
    // first..last), skipping the footprint's boundary nodes unless every face node is one.
    void surfacetest(const mineplanbasemod::MiningFeatureType& f, int g, int first, int last, double t,
                     double& zavg, double& savg);
};

}  // namespace tnw::mineplanmod

namespace tnw::mineplanimplmod {

// bits becomes the bit set of the nodes that a listed element shares with an element outside the
// list.
void findboundarynodes(const rt::Array<int>& elements, rt::Array<int>& bits);

}  // namespace tnw::mineplanimplmod
