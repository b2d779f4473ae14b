// The socket coupling as the time loop drives it: set-up, the per-step exchange and the close.
#pragma once

namespace tnw {

// Start the server side when "SELF_COUPLER_SERVER_PORT" is set, the client side when
// "SELF_COUPLER_UPSTREAM_SERVERS" is non-empty; otherwise nothing happens.
void selfcouplerserverinit();
void selfcouplerclientinit();

namespace selfcouplerdownstreammod {
// Takes in the upstream values the coming step needs; closes the client at the end of the run.
void selfcouplerdsreceive();
void selfcouplerdsdestroy();
// Writes the interpolated upstream values around the current time into the coupled nodal-flux
// conditions; the flow assembly calls it right after the boundary conditions when the run is a client.
void selfcouplerdswrite();
}  // namespace selfcouplerdownstreammod

namespace selfcouplerupstreammod {
// Sends the step's (time, flux) pair to every client; waits for the clients and closes at the end.
void selfcouplerussend();
void selfcouplerusdestroy();
}  // namespace selfcouplerupstreammod

}  // namespace tnw
