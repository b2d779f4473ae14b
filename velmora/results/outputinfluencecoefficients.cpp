// Influence-coefficient result files: for every local node pair of the 3-D elements, the
// conductance each element contributes between the two nodes, its total and its directional
// parts, as one binary array file per pair.
#include "velmora/results/outputinfluencecoefficients.h"

#include <new>
#include <string>

#include "rt/array.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void outputinfluencecoefficients() {
    if (!vd::writeinflcoeff) return;
    ++vd::ipinflcoeffpm;
    rt::write_line(rt::stdout_unit, " Saving influence coefficients");
    std::string description = rt::list_text(vd::sim_time);
    description.resize(80, ' ');

    // Total, xx, yy, zz, then with cross terms xy, yz, zx.
    const int ncomp = vd::kxterms ? 7 : 4;
    const rt::Array2<double>* parts[7] = {&vd::inflcoefftotvals, &vd::inflcoeffxxvals, &vd::inflcoeffyyvals,
                                          &vd::inflcoeffzzvals,  &vd::inflcoeffxyvals, &vd::inflcoeffyzvals,
                                          &vd::inflcoeffzxvals};
    const int ne = vd::ne;
    rt::Array2<double> temp;
    int status = 0;
    try {
        status = temp.allocate(ne, ncomp);
    } catch (const std::bad_alloc&) {
        status = 1;
    }
    check_alloc(status, "Influence coefficient temp array");

    const int npairs = vd::inflcoefftotvals.allocated() ? static_cast<int>(vd::inflcoefftotvals.size(2)) : 0;
    const std::string prefix = rt::rtrim(vd::prefix);
    const std::string index = vd::outputtimeindex(vd::ipinflcoeffpm);
    for (int p = 1; p <= npairs; ++p) {
        for (int k = 1; k <= ncomp; ++k)
            for (int e = 1; e <= ne; ++e) temp(e, k) = (*parts[k - 1])(e, p);
        const std::string name =
            prefix + "o.infl_coeff_" + stringhelpersmod::tostring_i4(p, "(I2.2)") + "_pm." + index;
        vd::outfilewriter.binaryfilereal8(name, outfiletrackermod::var_location_cell, 0.0, ncomp, ne);
        tnwbinaryfilemod::write_r8_2d(name, description, 1, ne, tnwbinaryfilemod::View2<double>(temp));
    }
}

}  // namespace tnw
