// Root (or soil-evaporation) density against relative depth u = z / L as the polynomial
// (k + 1)(1 - u)^k of order k = 0..3, which integrates to 1 over [0, 1].
#pragma once

namespace tnw::rootdepthfunctionmod {

class RootDepthFunction {
  public:
    // Order of the polynomial, 0 to 3.
    int order = 0;

    // Resets the object and stores the order; an order outside 0..3 stops the run.
    void init(int k);
    int rdforder() const { return order; }
    // Density at relative depth z / L; 0 for L <= 0, z < 0 or z > L.
    double getvalue(double z, double l) const;
    // Integral of the density between the relative depths of z1 and z2, clipped to [0, 1].
    double area(double z1, double z2, double l) const;
    // The order as one record on an open unit of either form.
    void serialize(int unit) const;
    void deserialize(int unit);
};

}  // namespace tnw::rootdepthfunctionmod
