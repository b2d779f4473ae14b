// Definitions of the initial-state members declared in initstate.h.
#include "velmora/model/vr_data/initstate.h"

namespace tnw::vr_data {
rt::Array2<int> iconxy;
rt::Array2<int> iconxz;
rt::Array2<int> iconyz;
rt::Array<double> wellnodelength;
rt::Array<double> wellnodeleakage;
rt::Array<double> wellfluidmass;
// Indexed (unknown, species), the reverse of frac_adv_trans in fractures.h, so subscripts do not
// carry over between them.
rt::Array2<double> welladvtrans;
rt::Array2<double> welldisptrans;
rt::Array<double> tilenodelength;
rt::Array<double> tilenodeleakage;
rt::Array<double> tilefluidmass;
rt::Array2<double> tileadvtrans;
rt::Array2<double> tiledisptrans;
rt::Array<double> channodelength;
rt::Array<double> channodeleakage;
rt::Array<double> chanfluidmass;
rt::Array<double> pm2chanexchflux;
rt::Array<double> olf2chanexchflux;
rt::Array2<double> chanadvtrans;
rt::Array2<double> chandisptrans;
// Channels exchange solute with two domains, so the overland share has its own pair beside
// chanadvtrans and chandisptrans.
rt::Array2<double> chanolfadvtrans;
rt::Array2<double> chanolfdisptrans;
rt::Array<double> vwaterpmelem;
rt::Array<double> vwaterolfelem;
rt::Array<double> flowrateolf;
rt::Array<double> rhoc_b;
rt::Array<double> my_random_noise_number;
rt::Array2<double> transbcflux;
// A record is two 4-byte unknown numbers and two 8-byte fluxes, 24 bytes; the header's
// static_assert stops the build if that size changes.
rt::Array<bdlinkrecord> bdlink;
rt::Array<double> bc_m_cfbdlink_in;
rt::Array<double> bc_m_cfbdlink_out;
}  // namespace tnw::vr_data
