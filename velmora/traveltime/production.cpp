// Production-zone integration, the convolution grid series and the observed densities of the
// travel-time analysis.
#include "velmora/traveltime/production.h"

#include <cmath>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/output/plotheader.h"
#include "velmora/traveltime/age_files.h"
#include "velmora/traveltime/element_lib/element_lib.h"
#include "velmora/traveltime/element_matrices.h"
#include "velmora/traveltime/tt_common.h"

namespace tnw {

using namespace traveltime;

namespace {

// True until the outflux file has been opened and given its header; later zones append to the same
// unit.
bool first_integration = true;

// Kind of production element i: local dimension, node count, nodes, factor; dim 0 when skipped.
struct ProdElement {
    int dim = 0, nodes = 0;
    // Global node numbers; entries from index nodes onwards stay 0.
    int node[8] = {};
    double factor = 1.0;
};

// The sign of elemts_func(i, 1) selects the block: e = 7 is porous-medium element 7, e = -7 is
// fracture element 7. A negative entry while fractures are off keeps dim 0, which callers must
// test before they use the nodes.
ProdElement prod_element(int i) {
    ProdElement p;
    const int e = vd::elemts_func(i, 1);
    if (e >= 0) {
        p.dim = 3;
        p.nodes = pm_nodes();
        for (int k = 1; k <= p.nodes; ++k) p.node[k - 1] = pm_node(k, e);
    } else if (vd::fractures) {
        const int f = -e;
        p.dim = 2;
        p.nodes = frac_nodes(f);
        for (int k = 1; k <= p.nodes; ++k) p.node[k - 1] = vd::inf(k, f);
        // Area integrals over a fracture element are multiplied by this factor; three-dimensional
        // elements keep 1.
        p.factor = vd::ap(f);
    }
    return p;
}

// Work arrays for an element kind of local dimension dim with n nodes.
void size_work(int dim, int n) {
    // The integration routines take their sizes from the caller and write straight into these
    // shared arrays, so this has to run before them whenever the element kind changes.
    alloc_shape_gauss_weights(dim, n);
    int status = vd::xyz.allocate(3, n);
    if (status == 0) status = vd::gram.allocate(n, 3);
    if (status == 0) status = vd::stiffm.allocate(n, n);
    check_alloc(status, "xyz,gram,stiffm");
    check_alloc(vd::vinf.allocate(n), "vinf");
}

// Series of the production element's convolution grid, contiguous from time 0.
std::vector<double> grid_series_pdf(int e) {
    std::vector<double> v(static_cast<std::size_t>(vd::ntime_conv) + 1);
    for (int k = 0; k <= vd::ntime_conv; ++k) v[k] = vd::pdf_interp(e, k);
    return v;
}
// One series per local node j, since the CDF branch keeps nodal values where the PDF branch keeps
// a single value per element.
std::vector<double> grid_series_cdf(int e, int j) {
    std::vector<double> v(static_cast<std::size_t>(vd::ntime_conv) + 1);
    for (int k = 0; k <= vd::ntime_conv; ++k) v[k] = vd::pdf_interp3(e, k, j);
    return v;
}
std::vector<double> grid_source(int e) {
    std::vector<double> v(static_cast<std::size_t>(vd::ntime_conv) + 1);
    for (int k = 0; k <= vd::ntime_conv; ++k) v[k] = vd::pro_interp(e, k);
    return v;
}

// Grid time k: k in single precision times the grid step.
double grid_time(int k) {
    // The conversion is exact for k up to 16777216. Interpolation and output both take their times
    // from here, so a sample and its printed time agree.
    return static_cast<double>(static_cast<float>(k)) * vd::delta_conv;
}

}  // namespace

// Both series need n + 1 entries, because the loop reaches f[n] and g[n]. With n = 0 the loop is
// skipped and the result is 0.
double convolution(int n, std::span<const double> f, std::span<const double> g, double dt) {
    // 1-based: f(i) is f[i - 1], the value at time (i - 1) dt.
    const auto F = [&f](int i) { return f[static_cast<std::size_t>(i - 1)]; };
    const auto G = [&g](int i) { return g[static_cast<std::size_t>(i - 1)]; };
    double s = 0.0;
    // Each step integrates the product of two straight lines exactly: dt / 6 * (2 f0 g0 + f0 g1 +
    // f1 g0 + 2 f1 g1), with g running backwards in time. For n = 1, dt = 1 and f = g = {0, 1} the
    // sum is 1 and the result 1/6, the integral of t (1 - t).
    for (int i = 1; i <= n; ++i)
        s += F(i) * (2.0 * G(n - i + 2) + G(n - i + 1)) + F(i + 1) * (2.0 * G(n - i + 1) + G(n - i + 2));
    return dt / 6.0 * s;
}

// Gathers the zone's elements, integrates their geometry during the first output time, then writes
// one row per time. pdf_prod_interp must have run before, as it prepares the grid series and turns
// stored CDF values into densities.
void production_integrate(int zone, double q) {
    rt::write_fmt(rt::stdout_unit, "(A, I2)", " Integrating travel time over production zone nb.: ", zone);
    // The PDF branch wins when both flags are set; pdf_prod_interp and pdf_prod_store choose the
    // same way, so they agree on which store is in use.
    const bool cdf = !vd::travel_time_pdf && vd::travel_time_cdf;
    const int N = vd::convolute ? vd::ntime_conv : vd::ntime;
    if (first_integration) {
        vd::age_fnames[5] = rt::rtrim(vd::prefix) + "o.simoutflux.dat";
        vd::outfilewriter.addplotfile(vd::age_fnames[5], outfiletrackermod::plot_zone_ordered,
                                      outfiletrackermod::plot_data_point);
        vd::age_out_units[5] = getunit();
        open_replace(vd::age_out_units[5], vd::age_fnames[5]);
        rt::write_list(vd::age_out_units[5], "TITLE = \"Outlet outflux pdf\"");
        plotmod::plotaddvar("Time", "T");
        plotmod::plotaddvartrans(1, "Mass flux", "M * T^-1");
        plotmod::plotaddvartrans(1, "Average concentration", "M * L^-3");
        plotmod::plotwritevars(vd::age_out_units[5]);
        first_integration = false;
    }
    const int unit = vd::age_out_units[5];
    // The zone holds N + 1 rows because a row of zeros at time 0 precedes the N computed ones.
    rt::write_list(unit, "ZONE T=\"Production zone", zone, "\", I=", N + 1);
    rt::write_list(unit, 0.0, 0.0, 0.0);

    const int n0 = pm_nodes();
    // Allocated on the first zone and kept for later ones. Entries are indexed by production
    // element, and each element carries a single zone number, so zones do not overwrite one
    // another.
    if (!vd::mass_matrix_prodel.allocated())
        check_alloc(vd::mass_matrix_prodel.allocate(vd::nprodel, n0, n0), "mass_matrix_prodel");
    if (!vd::vinf_prodel.allocated()) check_alloc(vd::vinf_prodel.allocate(vd::nprodel), "vinf_prodel");
    size_work(3, n0);
    // Remembers the kind the work arrays are sized for, so they are rebuilt only when an element
    // of another kind follows.
    int cur_dim = 3, cur_n = n0;
    if (N < 1) return;

    // The zone's elements with their convolution series, gathered once.
    struct Member {
        int e;
        ProdElement kind;
        std::vector<std::vector<double>> f;
        std::vector<double> g;
    };
    // Copying the series once avoids rebuilding them at each output time, where convolution needs
    // them again from time 0.
    std::vector<Member> members;
    for (int e = 1; e <= vd::nprodel; ++e) {
        if (vd::elemts_func(e, 2) != zone) continue;
        const ProdElement p = prod_element(e);
        if (p.dim == 0) continue;
        Member m{e, p, {}, {}};
        if (vd::convolute) {
            m.g = grid_source(e);
            // The CDF branch stores one series per node, f[j - 1] for node j; the PDF branch
            // stores just f[0].
            if (cdf)
                for (int j = 1; j <= p.nodes; ++j) m.f.push_back(grid_series_cdf(e, j));
            else
                m.f.push_back(grid_series_pdf(e));
        }
        members.push_back(std::move(m));
    }

    static const rt::Format row("(3(1X, E23.16))");
    for (int k = 1; k <= N; ++k) {
        const double t = vd::convolute ? grid_time(k) : vd::simulation_times(k);
        double S = 0.0;
        for (const Member& m : members) {
            const ProdElement& p = m.kind;
            const int e = m.e;
            // The geometry does not depend on time, so volumes and mass matrices are computed at
            // the first step and read back from the per-element arrays afterwards.
            if (k == 1) {
                if (p.dim != cur_dim || p.nodes != cur_n) {
                    size_work(p.dim, p.nodes);
                    cur_dim = p.dim, cur_n = p.nodes;
                }
                for (int i = 1; i <= p.nodes; ++i) {
                    vd::xyz(1, i) = vd::x(p.node[i - 1]);
                    vd::xyz(2, i) = vd::y(p.node[i - 1]);
                    vd::xyz(3, i) = vd::z(p.node[i - 1]);
                }
                node_influence_volume(3, p.dim, p.nodes, vd::vinf.data());
                double sum = 0.0;
                // The nodal shares add up to the element's measure; for a fracture element the
                // factor is applied here because node_influence_volume does not know it.
                for (int i = 1; i <= p.nodes; ++i) sum += (p.dim == 2 ? p.factor : 1.0) * vd::vinf(i);
                vd::vinf_prodel(e) = sum;
                if (cdf) {
                    // The factor goes in with the call, so it must not be applied again when the
                    // matrix is used.
                    mass_matrix_gauss(3, p.dim, p.nodes, p.factor);
                    // stiffm is shared and the next element overwrites it, hence the copy.
                    for (int i = 1; i <= p.nodes; ++i)
                        for (int j = 1; j <= p.nodes; ++j) vd::mass_matrix_prodel(e, i, j) = vd::stiffm(i, j);
                }
            }
            if (cdf) {
                double c[8];
                // With k steps the convolution covers 0 to t. Without it, pdf_sto3 already holds
                // time derivatives, put there by pdf_prod_interp.
                for (int j = 1; j <= p.nodes; ++j)
                    c[j - 1] = vd::convolute ? convolution(k, m.f[j - 1], m.g, vd::delta_conv)
                                             : vd::pdf_sto3(e, k, j);
                // Summing the matrix over its rows leaves the integral of each shape function, so
                // S gains the volume integral of the nodal values c interpolated over the element.
                for (int i = 1; i <= p.nodes; ++i)
                    for (int j = 1; j <= p.nodes; ++j) S += vd::mass_matrix_prodel(e, i, j) * c[j - 1];
            } else {
                // One value stands for the whole element, so its integral is that value times the
                // element volume.
                const double w =
                    vd::convolute ? convolution(k, m.f[0], m.g, vd::delta_conv) : vd::pdf_sto(e, k);
                S += w * vd::vinf_prodel(e);
            }
        }
        if (!vd::convolute) S /= vd::nprodel;
        // F and C fill the second and third columns. The convolved PDF case divides by
        // injected_mass and the other two divide by q, so the divisor of the active case must not
        // be zero.
        double F = 0.0, C = 0.0;
        if (!cdf && vd::convolute) {
            C = S / vd::injected_mass;
            F = S * q;
        } else if (!cdf) {
            F = S / q;
            C = F / q;
        } else {
            F = S;
            C = S / q;
        }
        rt::write_fmt(unit, row, t, F, C);
    }
}

// Needs n >= 3 and increasing x. Values of t before the first point or beyond the last panel are
// extrapolated from the nearest panel used.
double quad_spline(int n, const double* x, const double* y, double t) {
    const auto X = [x](int i) { return x[i - 1]; };
    const auto Y = [y](int i) { return y[i - 1]; };
    int i0 = 0;
    // Finds the interval that holds t; an exact hit on an interior point returns its stored value
    // without arithmetic.
    for (int j = 2; j <= n - 1; ++j) {
        if (t == X(j)) return Y(j);
        if (t < X(j)) {
            i0 = j - 1;
            break;
        }
    }
    // No interior point lies beyond t, so the last three points are taken first. An even start
    // then moves back by one: with five points, t between X(2) and X(3) gives 2, then 1, and the
    // panel is points 1 to 3.
    if (i0 == 0) i0 = n - 2;
    if (i0 % 2 == 0) i0 -= 1;
    // Newton form of the parabola. For x = 1, 2, 3 and y = 1, 4, 9, d1 is 3 and d2 is 1, so t =
    // 2.5 gives 1 + 1.5 * (3 + 0.5) = 6.25.
    const double d1 = (Y(i0 + 1) - Y(i0)) / (X(i0 + 1) - X(i0));
    const double d2 = ((Y(i0 + 2) - Y(i0)) / (X(i0 + 2) - X(i0)) - d1) / (X(i0 + 2) - X(i0 + 1));
    return Y(i0) + (t - X(i0)) * (d1 + (t - X(i0 + 1)) * d2);
}

bool is_nan(double v) {
    return std::isnan(v);
}

// d must not be the same array as y, because y[i - 1] is read after d[i - 1] has been written;
// callers therefore pass a separate work array.
void derive(int n, const double* x, const double* y, double* d) {
    if (n < 1) return;
    d[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        const double q = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        // A repeated time with an unchanged value gives 0 / 0, which is stored as a zero slope.
        d[i] = is_nan(q) ? 0.0 : q;
    }
}

void pdf_prod_interp() {
    const bool cdf = !vd::travel_time_pdf && vd::travel_time_cdf;
    // The interpolation uses the first ntime - 1 stored steps, so at least four stored steps are
    // needed for one panel of three points.
    const int ntime = vd::ntime, nt = ntime - 1;
    // Sized for the longer of the two time axes, since both buffers serve stored steps and grid
    // steps.
    std::vector<double> series(static_cast<std::size_t>(std::max(ntime, vd::ntime_conv)) + 1),
        work(series.size());
    // The derivatives replace the stored CDF in place, so a second call would differentiate them
    // again.
    if (cdf && !vd::convolute) {
        for (int e = 1; e <= vd::nprodel; ++e) {
            const ProdElement p = prod_element(e);
            for (int j = 1; j <= (p.dim ? p.nodes : 0); ++j) {
                for (int s = 1; s <= ntime; ++s) series[s - 1] = vd::pdf_sto3(e, s, j);
                derive(ntime, vd::simulation_times.data(), series.data(), work.data());
                for (int s = 1; s <= ntime; ++s) vd::pdf_sto3(e, s, j) = work[s - 1];
            }
        }
        return;
    }
    // Without source functions the integration reads the stored series directly.
    if (!vd::convolute) return;
    // The third extent is at least 4, so a four-node fracture element fits even when the
    // porous-medium elements have fewer nodes.
    if (cdf && !vd::pdf_interp3.allocated())
        check_alloc(
            vd::pdf_interp3.allocate(1, vd::nprodel, 0, vd::ntime_conv, 1, pm_nodes() > 4 ? pm_nodes() : 4),
            "pro_interp,pdf_interp");
    if (!cdf && !vd::pdf_interp.allocated())
        check_alloc(vd::pdf_interp.allocate(1, vd::nprodel, 0, vd::ntime_conv), "pro_interp,pdf_interp");
    // The number of source points read per zone is one less than the third extent; quad_spline
    // needs it to be at least 3.
    const int m = static_cast<int>(vd::time_source.size(3)) - 1;
    std::vector<double> conv_times(static_cast<std::size_t>(vd::ntime_conv) + 1);
    std::vector<double> src_t(static_cast<std::size_t>(std::max(m, 0))), src_v(src_t.size());
    for (int e = 1; e <= vd::nprodel; ++e) {
        const ProdElement p = prod_element(e);
        if (p.dim == 0) continue;
        const int z = vd::elemts_func(e, 2);
        for (int i = 1; i <= m; ++i)
            src_t[i - 1] = vd::time_source(z, 1, i), src_v[i - 1] = vd::time_source(z, 2, i);
        const int layers = cdf ? p.nodes : 1;
        for (int j = 1; j <= layers; ++j) {
            for (int s = 1; s <= nt; ++s) series[s - 1] = cdf ? vd::pdf_sto3(e, s, j) : vd::pdf_sto(e, s);
            for (int k = 1; k <= vd::ntime_conv; ++k) {
                const double t = grid_time(k);
                conv_times[k] = t;
                const double v = quad_spline(nt, vd::simulation_times.data(), series.data(), t);
                if (cdf)
                    vd::pdf_interp3(e, k, j) = v;
                else
                    vd::pdf_interp(e, k) = v;
            }
        }
        // The source function goes onto the same grid as the element series, because convolution
        // pairs both by index.
        for (int k = 1; k <= vd::ntime_conv; ++k)
            vd::pro_interp(e, k) = quad_spline(m, src_t.data(), src_v.data(), grid_time(k));
        // The CDF is interpolated first and differentiated on the grid afterwards. Skipping entry
        // 0 of conv_times lines its times up with series[0], which is grid step 1; derive gives
        // that step a density of 0.
        if (cdf)
            for (int j = 1; j <= p.nodes; ++j) {
                for (int k = 1; k <= vd::ntime_conv; ++k) series[k - 1] = vd::pdf_interp3(e, k, j);
                derive(vd::ntime_conv, conv_times.data() + 1, series.data(), work.data());
                for (int k = 1; k <= vd::ntime_conv; ++k) vd::pdf_interp3(e, k, j) = work[k - 1];
            }
    }
}

namespace {

// Nodes of the observation points: one per well with fewer than two nodes, else one per node.
std::vector<int> observation_points() {
    // Both modes of cdf_to_pdf rebuild this list and match recorded values by position, so its
    // order must not change during a run.
    std::vector<int> v;
    for (int w = 1; w <= vd::nobsw; ++w) {
        if (vd::nn_obsw(w) < 2)
            v.push_back(vd::jobs(w, 1));
        else
            for (int k = 1; k <= vd::nn_obsw(w); ++k) v.push_back(vd::jobs(w, k));
    }
    return v;
}

}  // namespace

void cdf_to_pdf(double time, int mode) {
    if (vd::nobsw == 0) return;
    const int unit995 = vd::iunit_pdf_from_cdf;
    const std::vector<int> points = observation_points();
    if (mode == 1) {
        // One time record, then one value record per observation point; mode 2 reads them back in
        // exactly this sequence.
        rt::RecordWriter(unit995).put(time).end();
        for (int node : points) rt::RecordWriter(unit995).put(vd::cnew(age_pos(vd::age_isp, node))).end();
        return;
    }
    if (mode != 2) return;
    const int np = static_cast<int>(points.size());
    const int ntime = vd::ntime;
    int status = vd::owcdf.allocate(ntime + 5, np);
    check_alloc(status, "owcdf");
    // The time axis is rebuilt from the recorded steps, replacing whatever simulation_times held
    // before.
    vd::simulation_times.deallocate();
    check_alloc(vd::simulation_times.allocate(ntime + 5), "simulation_times");
    rt::rewind(unit995);
    // Relies on ntime being the number of mode 1 calls, as each step consumes one time record and
    // np value records.
    for (int s = 1; s <= ntime; ++s) {
        rt::RecordReader(unit995).get(vd::simulation_times(s));
        for (int p = 1; p <= np; ++p) rt::RecordReader(unit995).get(vd::owcdf(s, p));
    }
    rt::close(unit995, false);
    const std::string name = rt::rtrim(vd::prefix) + "o.observed_pdfs.dat";
    vd::outfilewriter.addplotfile(name, outfiletrackermod::plot_zone_ordered,
                                  outfiletrackermod::plot_data_point);
    const int unit = getunit();
    open_replace(unit, name);
    rt::write_list(unit, "TITLE = \"Observed pdfs\"");
    plotmod::plotaddvar("Time", "T");
    plotmod::plotaddvar("pdf", "T^-1");
    plotmod::plotwritevars(unit);
    std::vector<double> work(static_cast<std::size_t>(std::max(ntime, 1))), series(work.size());
    static const rt::Format zone("(A2, I5, A16)");
    for (int p = 1; p <= np; ++p) {
        rt::write_list(unit, "ZONE T=\"point", p, "\"");
        rt::write_fmt(unit, zone, "I=", ntime, ",J=1,K=1,F=POINT");
        for (int s = 1; s <= ntime; ++s) series[s - 1] = vd::owcdf(s, p);
        // The first step has no predecessor, so each point's series starts with a density of 0.
        derive(ntime, vd::simulation_times.data(), series.data(), work.data());
        for (int s = 1; s <= ntime; ++s) rt::write_list(unit, vd::simulation_times(s), work[s - 1]);
    }
    freeunit(unit);
}

}  // namespace tnw
