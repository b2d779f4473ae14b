// Readers of the raster series of the general model file: the leaf-area index and the
// conductivity reduction by temperature rasters.
#include "velmora/reader/subreaders_rasters.h"

#include <array>
#include <span>
#include <string>

#include "rt/records.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Three records of m rasters: the times, the file names (256 characters each) and the bands;
// handed to the table and released.
void readrasterseries(int m, timerastertablemod::TimeRasterTable& table, const char* label) {
    rt::Array<double> times;
    rt::Array<std::string> files;
    rt::Array<int> bands;
    // A time, a 256-character file name and a band for each raster.
    modelarchive::check_count(vd::igen, m, 0, 8 + 256 + 4, std::string("Raster count of ") + label);
    subreaders::AllocGroup g;
    g(times, m)(files, m)(bands, m);
    check_alloc(g.status, label);
    subreaders::readwhole(vd::igen, times);
    {
        rt::RecordReader r(vd::igen);
        subreaders::gettexts(r, files, 256);
    }
    subreaders::readwhole(vd::igen, bands);
    const std::array<double, 4> box = {vd::meshaabb[0], vd::meshaabb[1], vd::meshaabb[2], vd::meshaabb[3]};
    table.init(m, std::span<const double>(times.data(), times.size()),
               std::span<const std::string>(files.data(), files.size()),
               std::span<const int>(bands.data(), bands.size()), box, vd::raster_retry_timeout);
}

}  // namespace

void readtimevaryinglairaster() {
    vd::timevaryinglairaster = false;
    const int m = subreaders::read1<int>(vd::igen);
    if (m >= 1) {
        readrasterseries(m, vd::tv_lai_et, "Time varying LAI from raster arrays");
        vd::timevaryinglairaster = true;
    }
}

void readtimevaryingkfromtempraster() {
    vd::ntvktempraster = subreaders::read1<int>(vd::igen);
    // Each entry takes three reals, a logical, two counts and an element record.
    modelarchive::check_count(vd::igen, vd::ntvktempraster, 0, 3 * 16 + 3 * 12 + 8,
                              "Conductivity-from-temperature raster count");
    vd::time_varying_k_temp_raster = vd::ntvktempraster >= 1;
    subreaders::AllocGroup g;
    g(vd::tvktempraster, vd::ntvktempraster);
    check_alloc(g.status, "readTimeVaryingKFromTempRaster: data array");
    for (vd::KTempRasterEntry& t : vd::tvktempraster) {
        // The constants come before the interpolation switch, although the switch is the
        // entry's first field.
        t.impedance = subreaders::read1<double>(vd::igen);
        t.minimumk = subreaders::read1<double>(vd::igen);
        t.freezingtemp = subreaders::read1<double>(vd::igen);
        t.interpolate = subreaders::readl4(vd::igen);
        const int m = subreaders::read1<int>(vd::igen);
        readrasterseries(m, t.table, "readTimeVaryingKFromTempRaster: time-file data");
        const int nchosen = subreaders::read1<int>(vd::igen);
        modelarchive::check_count(vd::igen, nchosen, 0, 4,
                                  "Elements of a conductivity-from-temperature raster");
        subreaders::AllocGroup c;
        c(t.chosenelems, nchosen)(t.satstart, nchosen);
        check_alloc(c.status, "readTimeVaryingKFromTempRaster: chosen elements");
        subreaders::readwhole(vd::igen, t.chosenelems);
        modelarchive::check_values(t.chosenelems, 1, vd::ne, "Conductivity-reduction element",
                                   modelarchive::model_file_name("o.gen"));
        t.satstart.fill(0.0);
        t.sattime = 0.0;
    }
    g = {};
    g(vd::tvktemprasterfactor, vd::time_varying_k_temp_raster ? vd::ne : 0);
    check_alloc(g.status, "readTimeVaryingKFromTempRaster: factor array");
    vd::tvktemprasterfactor.fill(1.0);
}

}  // namespace tnw
