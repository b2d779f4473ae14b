// Per-species series of the transport balance: solute flux and concentration at CSV node lists,
// water volumes above concentration thresholds, the top-soil average concentration and the mass
// entering chosen volumes; the set-up checks of their input and the series line they share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tnw {

// One line of a series file: a 23-character time field with 15 decimals, then 20-character value
// fields with 10 decimals (scientific, three-digit exponent), each right after the text so far.
class SeriesLine {
  public:
    // Starts the line with the time; capacity is the number of value fields expected.
    explicit SeriesLine(double time, std::size_t capacity = 16);
    SeriesLine& put(double v);
    // A ready field (missing-value texts).
    SeriesLine& puttext(std::string_view text);
    const std::string& str() const { return line_; }
    // Writes the line without trailing blanks.
    void write(int unit) const;

  private:
    std::string line_;
};

// CSV lines of the species' boundary mass flux and concentration per domain at every node of each
// CSV node list, the domains in the order of the file header.
void writecsvfluxoutputtrans(int isp);
// Water volumes of each threshold set above and not above its threshold, porous medium and surface.
void writefluidvolconcthresh(int isp);
// The nodal-volume weighted average concentration of the top node sheet.
void writetopsoilavgconc(int isp);
// Average concentrations and entering and leaving mass rates of every chosen volume, with the
// cumulative mass; called right after the balance assembly that fills the slice rate arrays.
void mass_entering_volume(int isp);

// Input errors of these series and of the flux-output nodes, stopped once the model is read: a volume without
// nodes, a flux-output node outside 1..nn, the top-soil series on a mesh without node sheets.
void checktransportseriesinput();

}  // namespace tnw
