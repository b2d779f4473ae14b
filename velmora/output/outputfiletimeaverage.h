// Time-average requests: columns of the run's own text time series to be averaged over a time
// window at the end of the run.
#pragma once

#include <string>

#include "rt/array.h"
#include "velmora/output/output_services.h"

namespace tnw::outputfiletimeaverage {

// One request.
struct FileTimeAverageRequest {
    // Time-series file to average, 256 characters as read.
    std::string filename;
    // Label of the request, 40 characters as read.
    std::string id;
    // Name of the column to average, 40 characters as read.
    std::string columnheader;
    // Averaging window.
    double t_start = 0.0;
    double t_end = 0.0;
};

// The number of requests, navg, is declared with the end-of-run output services.
// The requests 1..navg; allocated only when navg is at least 1 (model file).
inline rt::Array<FileTimeAverageRequest> ftavg;

}  // namespace tnw::outputfiletimeaverage

namespace tnw {

// Reads the request list from the general model file (unit vr_data::igen).
void readfiletimeaverage();

}  // namespace tnw
