#include "velmora/output/mass_balance_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void global_assembly_3d_zoned_mbal(int) { fatalerror("global_assembly_3d_zoned_mbal: not available in this build."); }
void global_assembly_2d_zoned_mbal(int) { fatalerror("global_assembly_2d_zoned_mbal: not available in this build."); }
void zoned_mbal_output(int) {
    fatalerror("zoned_mbal_output: not available in this build.");
}

void fbalbc_flux_zoned_mbal(int, int, int, bitarraymod::ConstBitWords, double&, double&) {
    fatalerror("fbalbc_flux_zoned_mbal: not available in this build.");
}
void fbalbc_potentialet_zoned_mbal(int, int, int, bitarraymod::ConstBitWords, rt::Array2<double>&) {
    fatalerror("fbalbc_potentialet_zoned_mbal: not available in this build.");
}
void traveltime_lists_after_balance() {
    if (vr_data::age_isp > 0 || vr_data::find_zero_age_zones)
        fatalerror("traveltime_lists_after_balance: not available in this build.");
}

void writecsvheadoutput(int) { fatalerror("writecsvheadoutput: not available in this build."); }
void writecsvfluxoutput() {
    if (vr_data::numcsvfluxoutput > 0) fatalerror("writecsvfluxoutput: not available in this build.");
}

void writebalanceseriesrows() {
    namespace vd = vr_data;
    if (vd::existbc_snowmelt || vd::existbc_rainsnowmelt || vd::existbc_reservoir ||
        vd::soil_water_balance || vd::gowatervolumezone || vd::gowatervolumeselectarea ||
        vd::exchange_for_olf_zones || vd::numwallleakageoutput > 0)
        fatalerror("writebalanceseriesrows: not available in this build.");
}

}  // namespace tnw
