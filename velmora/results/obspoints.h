// Rows of the observation points: the interpolated points after every accepted step and at steady
// state, and the observation wells at steady state with the parameter-estimation head file.
#pragma once

#include <string>

namespace tnw {

// One row per interpolated observation point to its flow file.
void updateinterpobspointflow();
// The steady-state zone of every observation well and, with pestfiles, the "o.obs" lines.
void writesteadystateobspoints();
// After an accepted transient step: the zone line and node rows of every observation well, the
// "o.obs" lines with pestfiles and the isotherm crossings with isotherm.
void writetransientobspoints();

namespace obsrows {
// A row of the observation series under construction: the time (ES23.15E3) starts it, each value
// is appended as ES20.10E3 right after the text so far (the first value of a row without time
// starts it in column 1).
class Row {
  public:
    void time(double t);
    void value(double v);
    void text(const std::string& s) { line_ += s; }
    const std::string& str() const { return line_; }

  private:
    std::string line_;
};
// The zone line that starts a step in the files of well w on `unit`: every step for a well of
// several nodes (with the time and the node count), once at the start of a fresh run for one node.
void zone_line(int unit, int w);
// The node in the top sheet of node n's vertical column (nodes numbered sheet by sheet from the
// bottom).
int top_node(int n);
// Value of a partner node that does not exist.
inline constexpr double missing = -999.0;
}  // namespace obsrows

}  // namespace tnw

namespace tnw {

// Rows of the chemical components at the observation wells, one file per well and component.
void writechemobswells();
// Rows of the silica chemistry at the observation wells, porous medium and fracture nodes.
void writesilicaobswells();

}  // namespace tnw
