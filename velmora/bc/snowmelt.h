// Water from snowpacks over face sets: "Snowmelt" (type 25, one pack for the model) and "Rain and
// snowmelt" (type 27, a pack per overland element), both degree-day models.
#pragma once

#include "velmora/bc/bcrows.h"

namespace tnw {

void setbc_snowmelt(int ibc, int panel);
void setbc_rainsnowmelt(int ibc, int panel);
void fbalbc_snowmelt(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_rainsnowmelt(int ibc, int panel, double& inflow, double& outflow);
// The melt water (and rain) of every face node of a "Snowmelt" ("Rain and snowmelt") condition
// in the current step, as the balance takes it.
void snowmeltwalk(int ibc, int panel, const bcrows::FluxSink& node);
void rainsnowmeltwalk(int ibc, int panel, const bcrows::FluxSink& node);

// Snow budget of one step for available snow depth s: melt above the threshold temperature, else
// sublimation, each limited to the snow present; returns the new depth.
double snowbudget(double s, double dt, double temperature, double threshold, double meltfactor,
                  double sublimconst, double density, double& melt, double& sublim);

}  // namespace tnw
