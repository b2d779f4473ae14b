// Water-age analysis: settings, the age and mixing state of every unknown, the sub-step levels,
// the cut-off-wall duplicates, the accessors of other subsystems and the restart item.
#pragma once

#include <cstdint>

#include "rt/array.h"
#include "velmora/model/vr_data/analysis_switches.h"

namespace tnw::trackwateragemod {

// Inflow ages are interpolated within the partner's sub-step; false when at most one sub-step.
inline bool linearinterp = true;
// Absolute and relative storage floors of a sub-step (model file).
inline double minstoreabstol = 0.0;
inline double minstorereltol = 0.0;
// Mixing ratio threshold that fails a step, and the sub-step coefficient (model file, debug control).
inline double maxratiothresh = 0.0;
inline double ratiocoeff = 0.0;
// Age of each unknown and its working copy (model file, mixing update, restart).
inline rt::Array<double> agenew;
inline rt::Array<double> ageold;
// Mixing ratio of each unknown in the last step (mixing update).
inline rt::Array<double> mratio;
// Sub-step count and sub-steps done of each unknown in the current step (mixing update).
inline rt::Array<int> nsubt;
inline rt::Array<int> isubt;
// Order in which the unknowns are advanced (mixing update).
inline rt::Array<int> unkidx;
// The unknown's age is advanced, 0 or 1 (model file).
inline rt::Array<std::uint8_t> active;
// Allowed sub-step counts 2^(k-1), k = 1..M (model file).
inline rt::Array<int> nsubtlevels;
// Local index of the interface domain that holds each unknown (first mixing update).
inline rt::Array<int> udomain;
// Ages at the start of the last step advanced and that step's start time vr_data::cur_time: an
// attempt of the same step again (the step refused after the update) starts from these ages.
inline rt::Array<double> agestart;
inline double agestarttime = 0.0;
inline bool agestartset = false;

// Reads the water-age records from the general model file (unit vr_data::igen) and initialises
// the state. Needs nunk, nn and the cut-off-wall numbering.
void trackwaterageinit();
// The powers of two up to maxsubtimesteps (at least 1, at most 2^30) into nsubtlevels.
void initsubtimelevels(int maxsubtimesteps);
// Gives every cut-off-wall duplicate the active flag and ages of the unknown it duplicates.
void trackwaterageinitcutoffwalls();
// Age of unknown u.
double getwaterage(int u);
double getwateragethreshold();
double getwateragecoeff();
void setwateragethreshold(double v);
void setwateragecoeff(double v);
// Advances the ages of every unknown across the interpreted step of
// interface_flow_model_mod::model; sets vr_data::solution_failed, and changes no age, when a
// mixing ratio exceeds the threshold. Does nothing when tracking is off.
void trackwateragedriver();
// Mixing ratios, sub-step counts and the order of advance of the step, with the summary lines;
// on a threshold exceedance the step-cut lines and vr_data::solution_failed instead of the order.
// nsubtused: the largest sub-step count N; numactive: the active unknowns.
void setsubtimeandratio(int& nsubtused, int& numactive);
// The sweep over the N time slots, advancing each due unknown by one sub-step.
void updatealldomains(int nsubtused, int numactive);
// One sub-step of unknown u (isubt(u) already counts it).
void updateunknown(int u);
// Inflow and outflow volumes of unknown u of model domain d over dt; with agevolin, also the sum of
// inflow volume times the age of the inflowing water (boundary inflow has age 0). It reads the
// flows of u that the step's setsubtimeandratio gathered from domain d.
void fluxvolume(int d, int u, double dt, double& vin, double& vout, double* agevolin = nullptr);
// Age of the water that reaches u from partner n during u's sub-step under way.
double interpage(int u, int n);
// Exchanged volume against storage over the step.
double mixingratio(double vin, double vout, double sold, double snew);
// The first level k with 2^(k-1) >= x, the last level when none.
int getsubtimelevel(double x);
// Counting sort of the unknowns by the level indices in nsubt: active unknowns by descending level
// (ascending unknown within a level), then the inactive ones in descending order, into unkidx.
// count holds the unknowns per level (inactive ones at level 1) and is used up.
void bucketorder(rt::Array<int>& count);
// The ages as one unformatted stream transfer of nunk 8-byte reals, when tracking is on.
void trackwateragewriterestart(int unit);
void trackwateragereadrestart(int unit);

}  // namespace tnw::trackwateragemod
