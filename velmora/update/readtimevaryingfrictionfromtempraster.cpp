// The records of the friction scaling from temperature rasters in the general model file: a
// presence flag, then the factor, the threshold, the rasters with their times and bands, and the
// overland elements the scaling applies to.
#include "velmora/update/readtimevaryingfrictionfromtempraster.h"

#include <array>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/timevaryingfrictionfromtempraster.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::timevaryingfrictionfromtempraster {

namespace vd = vr_data;
using modelarchive::Texts;

// One sequence of calls serves both directions, so the order of the ar.rec calls is the file
// layout: moving, adding or dropping one changes what is written and what is expected on reading.
void records(modelarchive::Archive& ar) {
    // A factor of 1.0 means no scaling, so only the flag is written. On reading, on starts as
    // false and the next call replaces it with the stored flag.
    bool on = ar.writing() && scalefactor != 1.0;
    ar.rec(on);
    if (!on) {
        // Clears a factor left from before, so that an absent record means no scaling.
        if (ar.reading()) scalefactor = 1.0;
        return;
    }
    ar.rec(scalefactor);
    ar.rec(freezingtemp);
    int n = ar.writing() ? table.n : 0;
    ar.rec(n);
    // Tested before n is used as the size of the arrays below.
    if (n < 0)
        input_error("Negative number of friction temperature rasters in file " + rt::file_name(ar.unit()));
    rt::Array<double> times;
    rt::Array<std::string> files;
    rt::Array<int> bands;
    const char* label = "readTimeVaryingFrictionFromTempRaster: time-file data";
    check_alloc(times.allocate(n), label);
    check_alloc(files.allocate(n), label);
    check_alloc(bands.allocate(n), label);
    if (ar.writing())
        for (int i = 1; i <= n; ++i) {
            times(i) = table.times(i);
            files(i) = table.files(i);
            bands(i) = table.bands(i);
        }
    ar.rec(times);
    ar.rec(Texts{files, 256});
    ar.rec(bands);
    if (ar.reading()) {
        // The flags are sized to one per surface element before they are read, so ne2d must
        // already be known.
        chosenelems.deallocate();
        check_alloc(chosenelems.allocate(vd::ne2d), "readTimeVaryingFrictionFromTempRaster: chosenElems");
    }
    ar.rec(modelarchive::logicals(chosenelems));
    // The table is rebuilt only for a factor that has an effect; the old one is destroyed first,
    // and the local arrays supply the times, names and bands.
    if (ar.reading() && scalefactor != 1.0) {
        table.destroy();
        table.init(n, std::span<const double>(times.data(), static_cast<std::size_t>(n)),
                   std::span<const std::string>(files.data(), static_cast<std::size_t>(n)),
                   std::span<const int>(bands.data(), static_cast<std::size_t>(n)),
                   std::array<double, 4>{vd::meshaabb[0], vd::meshaabb[1], vd::meshaabb[2], vd::meshaabb[3]},
                   vd::raster_retry_timeout);
    }
}

}  // namespace tnw::timevaryingfrictionfromtempraster

namespace tnw {

// The unit igen must already stand at the presence flag, because nothing here searches for the
// records.
void readtimevaryingfrictionfromtempraster() {
    modelarchive::Archive ar(vr_data::igen, modelarchive::Direction::read);
    timevaryingfrictionfromtempraster::records(ar);
}

}  // namespace tnw
