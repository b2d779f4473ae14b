// The rain and snowmelt fields of the overland domain at output times.
#include <string>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/tnwunits.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void save_rain_and_snowmelt_package(const std::string& time_text) {
    rt::write_line(rt::stdout_unit, " Saving rain and snowmelt package");
    // Their own counter: the files of one output time share it, and an output time without an
    // overland velocity file does not overwrite those of the previous one.
    ++vd::iprainsnow;
    const std::string index = vd::outputtimeindex(vd::iprainsnow);
    struct Field {
        const char* stem;
        const rt::Array<double>* values;
        int count;
        int location;
        const char* dimension;
    };
    const int cell = outfiletrackermod::var_location_cell;
    const Field fields[] = {
        {"o.liquid_p.", &vd::qliquid, vd::nolfe, cell, "L * T^-1"},
        {"o.solid_p.", &vd::qsnowfall, vd::nolfe, cell, "L * T^-1"},
        {"o.snowmelt.", &vd::qsnowmelt, vd::nolfe, cell, "L * T^-1"},
        {"o.snowdepth.", &vd::snowdepth, vd::nolfe, cell, "L"},
        {"o.snowcover.", &vd::snowcoverelev, vd::nnolf, outfiletrackermod::var_location_nodal, "L"},
    };
    const double r8 = 0.0;
    for (const Field& f : fields) {
        const std::string name = rt::rtrim(vd::prefix) + f.stem + index;
        vd::outfilewriter.binaryfilereal8(name, f.location, r8, 1, f.count,
                                          unitsparsermod::parseunits(f.dimension));
        tnwbinaryfilemod::write_r8_1d(name, time_text, 1, f.count, *f.values);
    }
}

}  // namespace tnw
