// Definitions of the flow assembly members of the model state.
#include "velmora/model/vr_data/flowassembly.h"

namespace tnw::vr_data {

rt::Array<double> wellnodelength;
rt::Array<double> wellnodeleakage;
rt::Array<double> wellfluidmass;
rt::Array<double> tilenodelength;
rt::Array<double> tilenodeleakage;
rt::Array<double> tilefluidmass;
rt::Array<double> channodelength;
rt::Array<double> channodeleakage;
rt::Array<double> chanfluidmass;
rt::Array<double> pm2chanexchflux;
rt::Array<double> olf2chanexchflux;
rt::Array<double> vwaterpmelem;
rt::Array<double> vwaterolfelem;
rt::Array<double> flowrateolf;

}  // namespace tnw::vr_data
