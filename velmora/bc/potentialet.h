// The potential evapotranspiration condition (type 22), applied with the evapotranspiration model.
#pragma once

#include <array>

#include "velmora/flow/element_local.h"

namespace tnw {

// Saturations of the top-face nodes of layer element el at hnew and at hnew + epsilon (0 where a
// dual node has no partner: it holds no water to take); u receives the unknown and n the
// porous-medium node of each upper local position.
void layer_saturations(int el, bool dual, Vec8& sw, Vec8& sw_p, IVec8& u, IVec8& n);

void setbc_potentialet(int ibc, int panel);

// Stage of the evapotranspiration walk that took a flux.
enum class PetStage { surface, transpiration, evaporation };
// What the walk knows of one face: its element, nodes, projected area, potential and canopy
// rates and the area of each face node (aw(k) = aw(count + k)).
struct PetFace {
    int element = 0;
    int count = 0;
    std::array<int, 4> nodes{};
    double parea = 0.0;
    double pet = 0.0;
    double ecan = 0.0;
    Vec8 aw;
};
// Receiver of the walk: face(f) once per face; flux(stage, f, u, n, q, q_p) for each loss q >= 0
// (perturbed twin q_p) taken at unknown u of porous-medium node n; unmet(d) for the demand a
// face leaves open.
class PetWalkSink {
  public:
    virtual void face(const PetFace&) {}
    virtual void flux(PetStage stage, const PetFace& f, int u, int n, double q, double q_p) = 0;
    virtual void unmet(double) {}

  protected:
    ~PetWalkSink() = default;
};
// The losses of a potential evapotranspiration condition at the current solution, stage by stage
// as the application takes them; own_olf: surface water stands at the overland unknowns of the
// face nodes (else at the nodes themselves).
void potentialetwalk(int ibc, int panel, PetWalkSink& sink, bool own_olf);
// Balance of a potential evapotranspiration condition: stores its actual and potential rates in
// vr_data::qbc_total_aet and vr_data::qbc_total_pet and adds its outflow.
void fbalbc_potentialet(int ibc, int panel, double& outflow);

}  // namespace tnw
