// Temporal moments of the travel-time distributions: accumulation after every accepted step and
// their evaluation into mean, mode or median and standard deviation at the end of the run.
#pragma once

namespace tnw {

// Trapezoidal moments of every control-plane density entry; t the end of the step, dt its length.
void age_statistics_pdf(double t, double dt);
// Mean, second-moment and median integrals of the cumulative distribution at every node.
void age_statistics_cdf(double t, double dt);

// End-of-run evaluation, in place: mpdf1 becomes the mean, mpdf2 the standard deviation.
void age_statistics_eval_pdf(int i);
void age_statistics_eval_cdf(int i);

}  // namespace tnw
