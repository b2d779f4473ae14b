// Cross-section geometry of the channel and tile-drain domains as functions of the water depth
// above the section bottom: flow area and its derivative, top width of a channel or of a circular
// pipe, and the depth-dependent conveyance terms of a two-node channel element.
#include "velmora/flow/channel_sections.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace {

// Value of column `col` of the zone's section table at depth d, clamped outside the table.
double section_table(const rt::Array2<double>& col, int zone, double d) {
    using namespace vr_data;
    const int n = nchantab(zone);
    double y = 0.0;
    utilsmod::interptabler8(n, std::span<const double>(chantabd.column(zone), n),
                            std::span<const double>(col.column(zone), n), d, y);
    return y;
}

// Area of a circular segment of radius r filled to height d < r.
double segment_area(double r, double d) {
    return r * r * std::acos((r - d) / r) - (r - d) * std::sqrt(d * (2.0 * r - d));
}

// Fullness factor of one depth x against the reference width w.
double fullness(double x, double w) {
    if (x <= w) {
        const double y = x / 0.0001;
        if (y > 1.0) return 1.0;
        if (y <= 0.0) return 0.0;
        return std::pow(y, 2.0 * (1.0 - y));
    }
    const double y = (x - w) / 0.0001;
    if (y > 1.0) return 0.0;
    return 1.0 - std::pow(y, 2.0 * (1.0 - y));
}

}  // namespace

double chanflowarea(int e, double d) {
    using namespace vr_data;
    const int z = chanzonenum(e);
    switch (chantype(z)) {
        case chansec::rectangle:
            return chanwidth(z) * d;
        case chansec::trapezoid:
            return (std::tan(chantrapbankangle(z)) * d + chanwidth(z)) * d;
        case chansec::circle: {
            const double r = chanradius(z);
            // A level below the bottom holds nothing (the segment formula has no value there).
            if (d <= 0.0) return 0.0;
            if (d < r) return segment_area(r, d);
            return std::numbers::pi * r * r / 2.0 + 2.0 * r * (d - r);
        }
        case chansec::table:
            return section_table(chantabaf, z, d);
        default:
            return 0.0;
    }
}

double chanflowareaderiv(int e, double d) {
    using namespace vr_data;
    const int z = chanzonenum(e);
    switch (chantype(z)) {
        case chansec::rectangle:
            return chanwidth(z);
        case chansec::trapezoid:
            return 2.0 * d * std::tan(chantrapbankangle(z)) + chanwidth(z);
        case chansec::circle: {
            const double r = chanradius(z);
            if (d >= r) return 2.0 * r;
            if (d <= 0.0) return 0.0;
            return 2.0 * std::sqrt(d * (2.0 * r - d));
        }
        case chansec::table: {
            // The Newton increment; a run without one (saturated) takes a small fixed step, the
            // table being linear between its depths.
            const double h = epsilon > 0.0 ? epsilon : 1.0e-6;
            return (section_table(chantabaf, z, d + h) - section_table(chantabaf, z, d)) / h;
        }
        default:
            return 0.0;
    }
}

double chan_top_width(int z, double d) {
    using namespace vr_data;
    const double dd = std::max(min_depth, d);
    switch (chantype(z)) {
        case chansec::rectangle:
            return chanwidth(z);
        case chansec::trapezoid:
            return chanwidth(z) + 2.0 * dd * std::tan(chantrapbankangle(z));
        case chansec::circle: {
            const double r = chanradius(z);
            if (r <= dd) return 2.0 * r;
            return 2.0 * std::sqrt(r * r - (r - dd) * (r - dd));
        }
        case chansec::table:
            return section_table(chantabtw, z, dd);
        default:
            return 0.0;
    }
}

double tile_top_width(int, double d, double r) {
    const double dd = std::min(r, std::max(vr_data::min_depth, d));
    if (r > dd) return 2.0 * std::sqrt(r * r - (r - dd) * (r - dd));
    return 2.0 * r;
}

void compute_nlterms_channel(const double* d, const double* d2, const double* z, double* fullness_d2,
                             double* fullness_d, double* conveyance, int& upstream, int zone) {
    const double w = vr_data::chanwidth(zone);
    for (int i = 0; i < 2; ++i) {
        fullness_d2[i] = fullness(d2[i], w);
        fullness_d[i] = fullness(d[i], w);
        const double s = d[i] / w;
        double r = 0.01;
        if (s > 1.0) {
            r = 1.0;
        } else if (s > 0.01) {
            r = 0.01 + 0.99 * std::pow(s, 2.0 * (1.0 - s));
        }
        conveyance[i] = (r * w) * (r * w) * (r * w);
    }
    upstream = d[0] + z[0] > d[1] + z[1] ? 1 : 2;
}

}  // namespace tnw
