// Water from snowpacks over face sets: "Snowmelt" (type 25, one pack for the model) and "Rain and
// snowmelt" (type 27, a pack per overland element), both degree-day models.
#pragma once

namespace tnw {

void setbc_snowmelt(int ibc, int panel);
void setbc_rainsnowmelt(int ibc, int panel);
void fbalbc_snowmelt(int ibc, int panel, double& inflow, double& outflow);
void fbalbc_rainsnowmelt(int ibc, int panel, double& inflow, double& outflow);

// Snow budget of one step for available snow depth s: melt above the threshold temperature, else
// sublimation, each limited to the snow present; returns the new depth.
double snowbudget(double s, double dt, double temperature, double threshold, double meltfactor,
                  double sublimconst, double density, double& melt, double& sublim);

}  // namespace tnw
