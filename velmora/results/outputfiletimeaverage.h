// Time-average requests: columns of the run's own text time series to be averaged over a time
// window at the end of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/array.h"
#include "velmora/results/output_services.h"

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

// The time-weighted average of column over tstart..tend of the plot text file; status 0 when
// computed, 1 the file cannot be opened, 2 its header cannot be read, 3 no time column or no column
// of that name, 4 a data line is not numbers (each with its warning; the run goes on).
void getfiletimeaverage(std::string_view file, std::string_view column, double tstart, double tend,
                        int& colnum, double& average, int& status);

// The column names of a variables line: the text between the first and last double quote of each
// comma-separated token (a token without quotes as it stands).
void parsevariableline(std::string_view line, std::vector<std::string>& names, int& count);

}  // namespace tnw
