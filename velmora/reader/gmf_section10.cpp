// Section 10 of the general model file (inside the transport block): the travel-time and
// life-expectancy switches with the age species, the production elements and their source
// functions, and the sign of the velocity used by the age transport.
#include <cmath>

#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_sections9to12.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
namespace vd = vr_data;

namespace {

// The travel-time analysis's scratch files on their fixed units, opened once for the run.
void open_scratch(int unit) {
    if (rt::is_open(unit)) return;
    rt::OpenOptions opt;
    opt.form = rt::Form::unformatted;
    opt.status = rt::OpenStatus::scratch;
    const int status = rt::open(unit, "", opt);
    if (status != 0)
        fatalerrorstat(status, "Failed to open the travel-time scratch file on unit " + std::to_string(unit));
}

void allocate_distributions(Archive& ar, bool with_interp) {
    const int n = vd::nprodel, nt = vd::ntime_conv;
    if (vd::travel_time_cdf) {
        if (with_interp) {
            ensure(ar, vd::pro_interp, 1, n, 0, nt, "pro_interp,pdf_interp");
            if (ar.reading() || !vd::pdf_interp3.allocated())
                check_alloc(vd::pdf_interp3.allocate(1, n, 0, nt, 1, vd::nln), "pro_interp,pdf_interp");
        }
        if (ar.reading() || !vd::pdf_sto3.allocated())
            check_alloc(vd::pdf_sto3.allocate(1, n, 1, 10000, 1, vd::nln), "pdf_sto");
    } else {
        if (with_interp) {
            ensure(ar, vd::pro_interp, 1, n, 0, nt, "pro_interp,pdf_interp");
            ensure(ar, vd::pdf_interp, 1, n, 0, nt, "pro_interp,pdf_interp");
        }
        ensure(ar, vd::pdf_sto, n, 10000, "pdf_sto");
    }
}

void production_elements(Archive& ar) {
    const bool rd = ar.reading();
    if (rd) open_scratch(vd::iunit_prodel);
    // The file holds the point count as given; maxdatprod may be raised by one below.
    int& n0 = vd::maxdatprod_given;
    ar.rec(vd::nprodel, n0, vd::max_source_functions, vd::delta_conv);
    // A record of an element and its function per production element.
    modelarchive::check_count(ar, vd::nprodel, 0, 16, "Production element count");
    if (rd) {
        vd::maxdatprod = n0;
        if (vd::nts_out < 1 || !vd::output_time.allocated() || vd::delta_conv == 0.0)
            input_error("Production elements need output times and a convolution time step.");
        vd::ntime_conv =
            static_cast<int>(std::lround((vd::output_time(vd::nts_out) - vd::tinit) / vd::delta_conv)) + 1;
    }
    ensure(ar, vd::elemts_func, vd::nprodel, 2, "elemts_func");
    for (int i = 1; i <= vd::nprodel; ++i) ar.rec(vd::elemts_func(i, 1), vd::elemts_func(i, 2));
    if (n0 == 0) {
        allocate_distributions(ar, false);
        return;
    }
    const bool raised = n0 % 3 == 0;
    if (rd) {
        vd::convolute = true;
        vd::maxdatprod = raised ? n0 + 1 : n0;
    }
    const int nf = vd::max_source_functions;
    if (rd || !vd::time_source.allocated())
        check_alloc(vd::time_source.allocate(nf, 2, vd::maxdatprod), "time_source");
    for (int f = 1; f <= nf; ++f)
        for (int k = 1; k <= n0; ++k) ar.rec(vd::time_source(f, 1, k), vd::time_source(f, 2, k));
    if (rd) {
        for (int f = 1; f <= nf; ++f)
            for (int k = 2; k <= n0; ++k)
                if (vd::time_source(f, 1, k - 1) >= vd::time_source(f, 1, k))
                    input_error("Times must be strictly increasing in production elements input data.");
        if (raised) {
            for (int f = 1; f <= nf; ++f) {
                // With n0 = 3 or more the previous point exists; n0 is a positive multiple of 3.
                vd::time_source(f, 1, n0 + 1) =
                    2.0 * vd::time_source(f, 1, n0) - vd::time_source(f, 1, n0 - 1);
                vd::time_source(f, 2, n0 + 1) = vd::time_source(f, 2, n0);
            }
        }
    }
    allocate_distributions(ar, true);
}

}  // namespace

void section10(Archive& ar) {
    const bool rd = ar.reading();
    if (rd) vd::sign_velo = 1;
    if (vd::travel_time || vd::capture_zone) {
        ar.rec(vd::age_isp);
        ar.rec(vd::backward);
        ar.rec(vd::travel_time_pdf);
        ar.rec(vd::travel_time_cdf);
        ar.rec(vd::pdf_from_cdf);
        ar.rec(vd::find_zero_age_zones);
        ar.rec(vd::zero_probability_inoutflow);
        ar.rec(vd::calc_age_statistics);
        ar.rec(vd::prod_elmts);
        ar.rec(vd::gauss_quad_prec);
        if (vd::prod_elmts) production_elements(ar);
        if (rd) {
            if (vd::pdf_from_cdf) open_scratch(vd::iunit_pdf_from_cdf);
            if (vd::capture_zone) vd::backward = true;
            if (vd::backward) vd::sign_velo = -1;
            // Production elements are kept only for backward runs; their records were read.
            if (vd::prod_elmts && !vd::backward) vd::prod_elmts = false;
        }
    }
    if (vd::mean_age) {
        ar.rec(vd::age_isp);
        ar.rec(vd::backward);
        ar.rec(vd::find_zero_age_zones);
        if (rd && vd::backward) vd::sign_velo = -1;
    }
    if (vd::tracecontsource) {
        ar.rec(vd::backward);
        if (rd && vd::backward) vd::sign_velo = -1;
    }
}

}  // namespace tnw::generalmodelfile
