// Transport terms of the flow boundary conditions: the advective terms that the water crossing a
// condition adds to a species' system, and the solute (energy) mass each condition moves.
#pragma once

#include "rt/array.h"
#include "velmora/bc/bc_data.h"

namespace tnw::bc_data {

// Per unknown: the water entering through the faces of third-type zones at the last assembly of
// their terms (written by the third-type terms; the flow-condition terms of the same pass take it
// down as their records claim it, so that a node in several records has its zone share once).
inline rt::Array<double> bc3_face_inflow;
// Finite elements, per unknown: the area share of the node in active third-type zone faces at the
// same assembly, and the mean of those zones' concentrations over it (as the face terms take them).
// The flow conditions' inflow at such a node beyond its faces' share is the zones' water too.
inline rt::Array<double> bc3_face_area;
inline rt::Array<double> bc3_face_conc;

// The flow-condition terms of one assembly pass or of one balance pass, for as long as the object
// lives: every held-head record that lists a node carries the node's whole reaction, so within a
// pass the first such record takes it and later ones skip the node. Outside a pass every entry
// counts.
class held_head_pass {
  public:
    enum kind { assembly, balance };
    explicit held_head_pass(kind k);
    ~held_head_pass();
    held_head_pass(const held_head_pass&) = delete;
    held_head_pass& operator=(const held_head_pass&) = delete;

  private:
    kind k_;
};

// Adds the advective boundary terms of one flow condition for species isp: with finite elements
// the inflow rate on the diagonal (the outflow when velocities are reversed) at the step's time
// weighting, the old level's share on the right-hand side; with control volumes minus the outflow
// rate (minus the inflow when reversed); in explicit-advection mode the implicit rates times the
// current concentration go to the right-hand side instead. First-type unknowns (finite elements),
// first- and second-type and link unknowns (control volumes) are skipped; a third-type unknown
// (finite elements) takes the term only for the inflow that did not pass its zone's faces, and
// where it lies on an active zone face that inflow enters at the zone's concentration.
void set_flowbc_contribution_to_transport(int isp, const bcflowdata& flow);
// The same; then, when entering water of specified-head conditions carries no solute, every free
// unknown where water enters becomes a first-type node of value 0.
void set_specheadbc_contribution_to_transport(int isp, const bcflowdata& flow);

// Mass moved at a specified-head condition, split into the entering and leaving totals (added to).
// Where the assembly cancelled the inflow (finite elements, a node not held by a first-type
// condition, solutes or water entering free of heat), only the leaving water moves mass; with
// velocities reversed the assembly cancels the leaving water, and the species leaves where the
// water enters.
void bcspecifiedheadmass(int isp, const bcflowdata& flow, double& massin, double& massout);
// Mass leaving with the outflow of the condition, added to mass (negative).
void bcoutflowmass(int isp, const bcflowdata& flow, double& mass);
// The same, skipping link unknowns and first-type transport unknowns.
void bcbdlinkoutflowmass(int isp, const bcflowdata& flow, double& mass);
// Finite elements: the mass that a flux condition's inflow carries into a first-type transport
// node at its held concentration (the assembly leaves such a node's inflow out of its row), added
// to the node's reaction in gb, which the balance then books as the held node's flux.
void bcfirsttypeinflowmass(int isp, const bcflowdata& flow);
// The same, skipping first-type transport unknowns in the control-volume scheme.
void bcfreedrainagemass(int isp, const bcflowdata& flow, double& mass);
// Energy leaving with evapotranspiration: counted for the temperature species only (the water
// leaves its solutes behind); first-type transport unknowns are skipped.
void bcpotentialetmass(int isp, const bcflowdata& flow, double& mass);

}  // namespace tnw::bc_data
