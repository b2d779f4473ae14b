// The general model file (prefix, "o.gen"): the version record and the sections in file order,
// each described once for reading into and writing from the model state.
#include "velmora/reader/generalmodelfile.h"

#include <cstdlib>
#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_sections5to8.h"
#include "velmora/reader/gmf_sections9to12.h"
#include "velmora/reader/readerstate.h"

namespace tnw::generalmodelfile {

namespace vd = vr_data;

void general_model_file(modelarchive::Direction dir) {
    const std::string name = modelarchive::model_file_name("o.gen");
    getunit(vd::igen);
    modelarchive::open_unformatted(vd::igen, name, dir);
    modelarchive::Archive ar(vd::igen, dir);

    std::string v = ar.writing() ? std::string(version) : std::string();
    {
        // The version is compared over all 80 characters, so it is taken untrimmed.
        if (ar.reading()) {
            rt::RecordReader r(vd::igen);
            r.get(v, 80);
            if (v != rt::padded(version, 80))
                warningmsg(
                    "Zelk version does not match TNW version.\nThis may result in a failure of TNW to run.");
        } else {
            rt::RecordWriter(vd::igen).put(rt::padded(v, 80)).end();
        }
    }
    section1(ar);
    section2(ar);
    section3(ar);
    section4(ar);
    section5(ar);
    section6(ar);
    section7(ar);
    section8(ar);
    section9(ar);
    section10(ar);
    section11(ar);
    section12(ar);
    freeunit(vd::igen);
}

}  // namespace tnw::generalmodelfile
