// The data of a mine plan: mining features (footprints of porous-medium elements with the
// conductivities and friction that excavation, backfill and dumping give them) and one
// mine-advance raster series giving the elevation of the mined or dumped surface in time. Shared
// with the pre-processor through the serialised record; the run-time behaviour of a plan belongs
// to the simulator's extension of MinePlanBaseType.
#pragma once

#include <array>
#include <cfloat>

#include "rt/array.h"
#include "tnwcommon/timeraster/timerastertable.h"

namespace tnw::mineplanbasemod {

// Marker of an unset mine plan value.
inline constexpr double unset = -9999.0;

// Mine signatures: the events whose times a plan may know per feature.
struct MineSignatures {
    int excavation_start = 1;
    int excavation_end = 2;
    int backfill_start = 3;
    int backfill_end = 4;
    int pit_end = 5;
    int dump_start = 6;
    int dump_end = 7;
};
inline constexpr MineSignatures mine_sigs{};
inline constexpr int nsignatures = 7;

class MiningFeatureType {
  public:
    // Kxx, Kyy, Kzz given to backfilled elements.
    std::array<double, 3> backfillk = {unset, unset, unset};
    // The feature changes overland properties where the advance surface rises above ground.
    bool overlandchange = false;
    // Kxx, Kyy, Kzz of the element under a dumped overland element; unset leaves it unchanged.
    std::array<double, 3> dumpk = {unset, unset, unset};
    // Friction of a dumped overland element; unset leaves it unchanged.
    double dumpfriction = unset;
    // Elevation margin of the dump test.
    double dumptolerance = 0.0;
    // The feature's porous-medium elements.
    rt::Array<int> chosenelems;
    // Overland elements above the chosen elements (rebuilt by the simulator).
    rt::Array<int> chosenolfelems;
    // Bit set (32-bit words) of the nodes on the footprint's boundary (rebuilt by the simulator).
    rt::Array<int> boundarynodes;

    void minefeaturedestroy();
    void minefeatureserialize(int unit) const;
    void minefeaturedeserialize(int unit);
};

class MinePlanBaseType {
  public:
    MinePlanBaseType() = default;
    MinePlanBaseType(const MinePlanBaseType&) = default;
    MinePlanBaseType& operator=(const MinePlanBaseType&) = default;
    virtual ~MinePlanBaseType() = default;

    // Conductivity of excavated elements in x, y and z; the largest r8 means not given.
    double excavatehk = DBL_MAX;
    // Per-zone flag words; bit 0 excludes the zone's elements from mining conductivity changes.
    rt::Array<int> excludedzones;
    // Interpolate the mine-advance rasters in time.
    bool interpolate = false;
    // Number of features.
    int nfeatures = 0;
    // Elevation margin of the excavation and backfill tests.
    double ztolerance = 0.0;
    // Mine-advance surface elevation in time.
    timerastertablemod::TimeRasterTable advancetable;
    // Advance state of each element: 0 untouched, 1 excavated, 2 backfilled (built by the simulator).
    rt::Array<int> advancestate;
    // Event time of each signature (rows) for each feature (columns); unset = unknown.
    rt::Array2<double> sigtimes;
    // The features.
    rt::Array<MiningFeatureType> features;

    // Resets the plan and releases everything it holds; an extension resets its own part too.
    virtual void mineplandestroy();
    void mineplanserialize(int unit) const;
    // Resets the plan (through mineplandestroy) and reads the record.
    void mineplandeserialize(int unit);
    // True when the event time of signature for feature is known. An unknown signature code stops
    // the run.
    bool istimeknown(int signature, int feature) const;
    // Event times of one signature, one value per feature (unset where unknown).
    rt::Array<double> excavatestarttime() const { return sigrow(mine_sigs.excavation_start); }
    rt::Array<double> excavateendtime() const { return sigrow(mine_sigs.excavation_end); }
    rt::Array<double> backfillstarttime() const { return sigrow(mine_sigs.backfill_start); }
    rt::Array<double> backfillendtime() const { return sigrow(mine_sigs.backfill_end); }
    rt::Array<double> pitendtime() const { return sigrow(mine_sigs.pit_end); }
    rt::Array<double> dumpstarttime() const { return sigrow(mine_sigs.dump_start); }
    rt::Array<double> dumpendtime() const { return sigrow(mine_sigs.dump_end); }

  private:
    rt::Array<double> sigrow(int signature) const;
};

}  // namespace tnw::mineplanbasemod
