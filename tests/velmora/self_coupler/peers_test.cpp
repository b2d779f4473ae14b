// The coupling server and client against fake peers on the loopback interface: configuration
// errors, the handshake, what every message read is checked for, peers that stall, die or send
// garbage, and the client's connection retries. Each coupling run is a forked child with a deadline.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "peerfixture.h"
#include "support/tempdir.h"
#include "velmora/self_coupler/self_coupler.h"
#include "velmora/self_coupler/selfcouplerdownstream.h"
#include "velmora/self_coupler/selfcouplerupstream.h"

namespace tnw {
namespace {

using namespace coupling_test;
namespace fs = std::filesystem;
namespace us = selfcouplerupstreammod;
namespace ds = selfcouplerdownstreammod;

// Port 0 lets the system choose, so tests learn the number from the server's log through
// logged_port(). A later set_env call overwrites single entries, which is how a test changes one
// setting and keeps the rest.
const std::vector<std::pair<std::string, std::string>> kServerEnv = {
    {"SELF_COUPLER_SERVER_PORT", "0"},
    {"SELF_COUPLER_NUM_CLIENTS", "1"},
    {"SELF_COUPLER_SERVER_TIMEOUT_TIME", "10"},
    {"SELF_COUPLER_IO_TIMEOUT_TIME", "1"},
};

// ---- server ----

TEST(CouplingServer, ConfigurationErrorsStopBeforeAnySocket) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        const char* message;
    };
    // A case sets what the earlier checks need and then fails at its own: with port 0 accepted,
    // for instance, the missing client count is the next thing reported.
    const std::vector<Case> cases = {
        {{{"SELF_COUPLER_SERVER_PORT", "abc"}},
         "Self-Coupler Server: Conversion of port number to integer failed."},
        {{{"SELF_COUPLER_SERVER_PORT", "-5"}}, "Self-Coupler Server: Port number must be >= 0."},
        {{{"SELF_COUPLER_SERVER_PORT", "70000"}}, "Self-Coupler Server: Port number must be <= 65535."},
        {{{"SELF_COUPLER_SERVER_PORT", "0"}},
         "Self-Coupler Server: Set number of clients with environment variable SELF_COUPLER_NUM_CLIENTS."},
        {{{"SELF_COUPLER_SERVER_PORT", "0"}, {"SELF_COUPLER_NUM_CLIENTS", "0"}},
         "Self-Coupler Server: Number of clients must be >= 1."},
        {{{"SELF_COUPLER_SERVER_PORT", "0"}, {"SELF_COUPLER_NUM_CLIENTS", "two"}},
         "Self-Coupler Server: Conversion of number of clients to integer failed."},
        {{{"SELF_COUPLER_SERVER_PORT", "0"},
          {"SELF_COUPLER_NUM_CLIENTS", "1"},
          {"SELF_COUPLER_IO_TIMEOUT_TIME", "0"}},
         "Self-Coupler: I/O timeout time must be > 0."},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        // The statement runs in a child process, so environment and model changes do not reach the
        // next case. The message is matched against the child's standard error.
        EXPECT_EXIT(
            {
                ::unsetenv("SELF_COUPLER_NUM_CLIENTS");
                set_env({{"SELF_COUPLER_SERVER_TIMEOUT_TIME", "1"}});
                set_env(c.env);
                upstream_model(1.0);
                selfcouplerserverinit();
            },
            ::testing::ExitedWithCode(1), c.message);
        // These errors are raised before the server opens its log, so a log file here would mean
        // that it got further than it should.
        EXPECT_FALSE(fs::exists("self_coupler_us.log")) << c.message;
    }
    // All settings are valid here, which leaves the interactive switch as the only reason to stop.
    EXPECT_EXIT(
        {
            set_env(kServerEnv);
            upstream_model(1.0);
            vr_data::interactive_run = true;
            selfcouplerserverinit();
        },
        ::testing::ExitedWithCode(1), "A coupling server cannot run under the multi-model switch.");
}

TEST(CouplingServer, StopsThroughItsErrorStop) {
    testing::TempDir dir;
    int port = 0;
    // Keeps its port occupied until the loop is over, so that the case which asks for the same
    // port fails to listen.
    const int holder = listen_any(port);
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        bool hydrographs;
        std::string message;
    };
    // The settings are laid over kServerEnv, so a case names only the one that makes it fail. The
    // second case changes no setting and switches the hydrographs off instead.
    const std::vector<Case> cases = {
        {{{"SELF_COUPLER_SERVER_TIMEOUT_TIME", "abc"}},
         true,
         "Error: Conversion of server timeout time from abc failed.\nError number: "},
        {{}, false, "Error: No hydrographs specified in upstream model.\nTerminating..."},
        {{{"SELF_COUPLER_SERVER_PORT", std::to_string(port)}},
         true,
         "Error: Unable to listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use."},
        {{{"SELF_COUPLER_SERVER_TIMEOUT_TIME", "0.5"}},
         true,
         "Server has timed out waiting for client connections."},
    };
    for (const Case& c : cases) {
        // The empty pattern matches any output; at this stage the server reports to its log, which
        // is searched below.
        EXPECT_EXIT(
            {
                set_env(kServerEnv);
                set_env(c.env);
                upstream_model(1.0);
                vr_data::hydrograph = c.hydrographs;
                selfcouplerserverinit();
            },
            ::testing::ExitedWithCode(1), "");
        const std::string log = slurp("self_coupler_us.log");
        // Only the first line of the message is searched, because the text that follows in the log
        // starts on a line with its own stamp.
        EXPECT_NE(log.find(c.message.substr(0, c.message.find('\n'))), std::string::npos) << log;
        EXPECT_NE(log.find("Terminating...\n"), std::string::npos) << log;
        // The closing line must come last, which shows that the error path also ended the log
        // properly.
        EXPECT_TRUE(log.ends_with("] --- Stop logging ---\n")) << log;
    }
    ::close(holder);
}

// Garbage, an unknown hydrograph, a non-printable name and a stalled handshake are turned away
// without taking the slot; the next peer is served, gets its pairs, and dying in the middle of its
// END COMM only drops it: the server finishes its run.
TEST(CouplingServer, TurnsAwayBadPeersServesTheNextAndSurvivesItsDeath) {
    testing::TempDir dir;
    testing::ProgramRun server(
        [] {
            // The child goes through a whole server run: accept the client, send the step's pair
            // and END COMM, then collect the client's END COMM. The flux of -3.2 is there to be
            // sent as 0.
            set_env(kServerEnv);
            upstream_model(-3.2);
            selfcouplerserverinit();
            us::selfcouplerussend();
            us::selfcouplerusdestroy();
        },
        dir.path() / "server.out");
    const int port = logged_port();
    ASSERT_NE(port, 0) << slurp("server.out");

    int s = connect_to(port);
    // Exactly the 16 bytes of a header, so the server can refuse it at once instead of waiting for
    // more.
    send_text(s, "GARBAGE GARBAGE!", 16);
    EXPECT_TRUE(closed_by_peer(s));
    ::close(s);

    s = connect_to(port);
    // A request is a 16-byte header followed by an 80-byte hydrograph name, both padded with
    // blanks.
    send_text(s, "INIT REQUEST", 16);
    send_text(s, "Nowhere", 80);
    EXPECT_TRUE(closed_by_peer(s)) << "an unknown hydrograph gets no reply";
    ::close(s);

    s = connect_to(port);
    send_text(s, "INIT REQUEST", 16);
    // The control character must reach the log only in escaped form, as the text \x01.
    send_text(s, std::string("Out\x01let"), 80);
    EXPECT_TRUE(closed_by_peer(s));
    ::close(s);

    s = connect_to(port);
    send_text(s, "INIT REQ", 8);  // and nothing more: cut after the I/O time-out of 1 s
    EXPECT_TRUE(closed_by_peer(s, 5000));
    ::close(s);

    s = connect_to(port);
    send_text(s, "INIT REQUEST", 16);
    send_text(s, "Outlet", 80);
    // The reply is a 16-byte header and one double, the model's deltamax of 2.5 and not its
    // current step of 1.0.
    const std::string reply = recv_upto(s, 24);
    ASSERT_EQ(reply.size(), 24u);
    EXPECT_EQ(reply.substr(0, 16), "INIT RECEIVED   ");
    EXPECT_EQ(reals(reply.substr(16)), (std::vector<double>{2.5}));
    // The step's pair with the negative flux sent as 0, then END COMM after the last target.
    EXPECT_EQ(reals(recv_upto(s, 32)), (std::vector<double>{5.0, 0.0, -1.0, -1.0}));
    // END COMM is a pair of -1 values, 16 bytes. Sending one double and closing makes the server
    // count 1 number received.
    const double end = -1.0;
    send_bytes(s, &end, 8);
    ::close(s);

    // Losing the client is only a warning to the server, so its exit status stays 0.
    EXPECT_EQ(server.finish(20s), 0) << slurp("server.out");
    const std::string log = slurp("self_coupler_us.log");
    for (const char* text :
         {"Server: Expected 'INIT REQUEST' header but received: GARBAGE GARBAGE!, ignoring it...",
          "Error: Unable to find hydrograph Nowhere.",
          "Error: Hydrograph name holds characters that are not printable: Out\\x01let.",
          "Error: Header size does not match expected. Expected: 16, received: 8 (no data within the "
          "time-out).",
          "Server: INIT RECEIVED", "time =  5.0000000000E+00, value =  0.00000000E+00.",
          "Sending END COMM signal.", "Error receiving END COMM signal or remote hung up. Number received: 1",
          "Warning: Not every client sent its END COMM signal.", "--- Stop logging ---"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    // Every turned-away peer is named by its address.
    static const std::regex closing("Closing connection from 127\\.0\\.0\\.1:[0-9]+; the slot stays free\\.");
    // The four are the garbage, the unknown hydrograph, the unprintable name and the stalled
    // header. The client that died later had already taken the slot and is logged as dropped
    // instead.
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), closing), std::sregex_iterator()), 4)
        << log;
    EXPECT_NE(log.find("Dropping client"), std::string::npos);
}

// Twenty peers that connect and send nothing, ahead of the real client, hold up neither its
// handshake nor the wait for it: the pending handshakes are served together, the silent ones
// closed without taking the slot.
TEST(CouplingServer, SilentPeersHoldUpNeitherTheClientNorTheWait) {
    testing::TempDir dir;
    testing::ProgramRun server(
        [] {
            set_env(kServerEnv);
            upstream_model(4.5);
            selfcouplerserverinit();
            us::selfcouplerussend();
            us::selfcouplerusdestroy();
        },
        dir.path() / "server.out");
    const int port = logged_port();
    ASSERT_NE(port, 0) << slurp("server.out");
    std::vector<int> silent;
    // They connect before the real client does, so a server that handled connections strictly in
    // turn would reach them first.
    for (int k = 0; k < 20; ++k) silent.push_back(connect_to(port));
    const auto t0 = std::chrono::steady_clock::now();
    const int s = connect_to(port);
    send_text(s, "INIT REQUEST", 16);
    send_text(s, "Outlet", 80);
    const std::string reply = recv_upto(s, 24, 3000);
    // With an I/O time-out of 1 s, waiting out twenty silent peers one after another would take
    // about 20 s; an answer within 3 s is possible only if they are served side by side.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    ASSERT_EQ(reply.size(), 24u) << slurp("self_coupler_us.log");
    EXPECT_EQ(reply.substr(0, 16), "INIT RECEIVED   ");
    EXPECT_EQ(reals(recv_upto(s, 32)), (std::vector<double>{5.0, 4.5, -1.0, -1.0}));
    // Both halves of END COMM this time, so the server can log that all clients finished.
    const double end[2] = {-1.0, -1.0};
    send_bytes(s, end, 16);
    for (int c : silent) {
        EXPECT_TRUE(closed_by_peer(c, 5000));
        ::close(c);
    }
    ::close(s);
    EXPECT_EQ(server.finish(20s), 0) << slurp("server.out");
    EXPECT_NE(slurp("self_coupler_us.log").find("Received END COMM signal from all clients."),
              std::string::npos);
}

// A client that connected within the wait but completes its request after it is still served,
// within its I/O time-out.
TEST(CouplingServer, AHandshakeUnderWayWhenTheWaitEndsMayComplete) {
    testing::TempDir dir;
    testing::ProgramRun server(
        [] {
            set_env(kServerEnv);
            // The wait for clients ends after 2 s, but a connected peer has 4 s to complete its
            // request.
            set_env({{"SELF_COUPLER_SERVER_TIMEOUT_TIME", "2"}, {"SELF_COUPLER_IO_TIMEOUT_TIME", "4"}});
            upstream_model(4.5);
            selfcouplerserverinit();
            us::selfcouplerussend();
            us::selfcouplerusdestroy();
        },
        dir.path() / "server.out");
    const int port = logged_port();
    ASSERT_NE(port, 0) << slurp("server.out");
    const int s = connect_to(port);
    // 2.5 s falls between the two limits: the wait is over, yet the handshake begun before it
    // still has time left.
    std::this_thread::sleep_for(2500ms);
    send_text(s, "INIT REQUEST", 16);
    send_text(s, "Outlet", 80);
    EXPECT_EQ(recv_upto(s, 24, 3000).substr(0, 16), "INIT RECEIVED   ") << slurp("self_coupler_us.log");
    EXPECT_EQ(reals(recv_upto(s, 32)), (std::vector<double>{5.0, 4.5, -1.0, -1.0}));
    const double end[2] = {-1.0, -1.0};
    send_bytes(s, end, 16);
    ::close(s);
    EXPECT_EQ(server.finish(20s), 0) << slurp("server.out");
}

// ---- client ----

// A client run against the test's own listener at port, with the given settings.
void client_run(int port, const std::vector<std::pair<std::string, std::string>>& env = {}, int type = 11,
                int npanel = 2) {
    // A server entry reads host:port:condition:hydrograph, here the condition "inflow" of
    // downstream_model() fed by "Outlet".
    set_env({{"SELF_COUPLER_UPSTREAM_SERVERS", "127.0.0.1:" + std::to_string(port) + ":inflow:Outlet"},
             {"SELF_COUPLER_CLIENT_TIMEOUT_TIME", "2"},
             {"SELF_COUPLER_IO_TIMEOUT_TIME", "1"}});
    // Applied second so that a case can replace any default above, the server entry included.
    set_env(env);
    downstream_model(type, npanel);
    selfcouplerclientinit();
    for (int k = 0; k < 5; ++k) {
        ds::selfcouplerdsreceive();
        // Moves the model time to the last time received, so the next round has to fetch later
        // pairs. Without this the model would stay at time 0.
        vr_data::cur_time = ds::qdown(1).backtime();
    }
}

TEST(CouplingClient, SetUpErrorsStopBeforeAnySocket) {
    testing::TempDir dir;
    int port = 0;
    // Never accepts anything; it only shows whether the client tried to connect.
    const int listener = listen_any(port);
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        int type, npanel;
        std::string message;
        // Whether an "Error number: " line must follow the message: true for failed conversions,
        // false for values that convert but are refused and for conditions that do not fit.
        bool number;
    };
    // Shared by a wrong condition type (10) and a wrong panel count (3); the accepted values are
    // 11 and 2.
    const std::string invalid =
        "Error: Invalid boundary condition for server 127.0.0.1:" + std::to_string(port) + ".";
    const std::vector<Case> cases = {
        {{{"SELF_COUPLER_UPSTREAM_SERVERS", "127.0.0.1:1:nothing:Outlet"}},
         11,
         2,
         "Error: Unable to find boundary condition " + rt::padded("nothing", 80) + ".",
         false},
        {{}, 10, 2, invalid, false},
        {{}, 11, 3, invalid, false},
        {{{"SELF_COUPLER_CLIENT_TIMEOUT_TIME", "soon"}},
         11,
         2,
         "Error: Conversion of timeout time failed.",
         true},
        {{{"SELF_COUPLER_CLIENT_MIN_TIME_TOL", "-1"}},
         11,
         2,
         "Error: Minimum time tolerance must be >= 0.",
         false},
        {{{"SELF_COUPLER_CLIENT_MIN_TIME_TOL", ""}},
         11,
         2,
         "Error: Conversion of minimum time tolerance failed.",
         true},
        {{{"SELF_COUPLER_CLIENT_INTERP_ERR_RTOL", "-0.1"}},
         11,
         2,
         "Error: Interpolation relative tolerance must be >= 0.",
         false},
        {{{"SELF_COUPLER_CLIENT_INTERP_ERR_RTOL", "x"}},
         11,
         2,
         "Error: Conversion of interpolation error relative tolerance failed.",
         true},
        {{{"SELF_COUPLER_CLIENT_NUM_COARSE_MAX", "0"}},
         11,
         2,
         "Error: Maximum number of coarse times must be > 0.",
         false},
        {{{"SELF_COUPLER_CLIENT_NUM_COARSE_MAX", "1.5x"}},
         11,
         2,
         "Error: Conversion of maximum number of coarse times failed.",
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(client_run(port, c.env, c.type, c.npanel), ::testing::ExitedWithCode(1), "");
        const std::string log = slurp("self_coupler_ds.log");
        // The added newline makes sure the message ends there and is not the start of a longer
        // one.
        const auto at = log.find(c.message + "\n");
        ASSERT_NE(at, std::string::npos) << c.message << "\n" << log;
        const std::string rest = log.substr(at + c.message.size() + 1);
        // The next line, behind its 23-character stamp.
        EXPECT_EQ(rest.compare(23, 14, "Error number: ") == 0, c.number) << c.message << "\n" << log;
        EXPECT_NE(log.find("Terminating...\n"), std::string::npos);
        EXPECT_TRUE(log.ends_with("] --- Stop logging ---\n"));
        // A zero wait is enough, since the child has already ended and a connection attempt would
        // be queued by now.
        EXPECT_FALSE(pending(listener, 0)) << c.message;
    }
    ::close(listener);
}

// The test's side of a handshake on a connection it accepted: reads the request and answers with
// the reply header and the time step.
bool answer(int c, double dt) {
    // 96 bytes are the 16-byte header and the 80-byte name. A short or different request returns
    // false, which the callers assert on.
    const std::string req = recv_upto(c, 96);
    if (req.size() != 96 || req.substr(0, 16) != "INIT REQUEST    " || rt::rtrim(req.substr(16)) != "Outlet")
        return false;
    send_text(c, "INIT RECEIVED", 16);
    send_reals(c, {dt});
    return true;
}

// A client served by a script of the test: what it does after accepting; the client's exit status
// and its log.
struct Served {
    int status;
    std::string log;
};
// The listener exists before the client starts, so the first connection attempt cannot be refused.
// The accepted socket stays open until the client has ended; a script that wants the client to see
// the connection close must therefore shut it down itself.
Served serve(const std::function<void(int)>& script,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int port = 0;
    const int listener = listen_any(port);
    testing::ProgramRun client([&] { client_run(port, env); }, "client.out");
    const int c = accept_within(listener, 10000);
    // Not an ASSERT, which cannot be used in a function that returns a value; the checks of c
    // below cover the failure.
    EXPECT_GE(c, 0) << slurp("client.out");
    if (c >= 0) script(c);
    // Braced initialisers are evaluated in order, so the log is read only after the client has
    // finished writing it.
    Served r{client.finish(20s), slurp("self_coupler_ds.log")};
    if (c >= 0) ::close(c);
    ::close(listener);
    return r;
}

TEST(CouplingClient, APairCutShortStopsTheClientNamingTheServer) {
    testing::TempDir dir;
    const Served r = serve([](int c) {
        ASSERT_TRUE(answer(c, 5.0));
        // One complete pair first, so the break falls in the middle of the second one.
        send_reals(c, {1.0, 2.0});
        send_reals(c, {2.0});  // 8 of the 16 bytes, then the server dies
        ::shutdown(c, SHUT_RDWR);
    });
    EXPECT_EQ(r.status, 1);
    // The number received counts doubles, not pairs: one of the two arrived.
    const std::regex msg(
        "Error receiving time-value pair or remote hung up\\. Number received: 1 \\(server "
        "127\\.0\\.0\\.1:[0-9]+: the "
        "peer closed the connection\\)\\.\n");
    EXPECT_TRUE(std::regex_search(r.log, msg)) << r.log;
    EXPECT_NE(r.log.find("Terminating...\n"), std::string::npos);
    EXPECT_TRUE(r.log.ends_with("] --- Stop logging ---\n"));
}

TEST(CouplingClient, ChecksEverythingTheServerSends) {
    const double nan = std::nan("");
    struct Case {
        double dt;
        std::vector<double> pairs;
        const char* message;
    };
    // The first three cases fail on the announced time step, so they send no pairs. The others
    // break one rule each: a negative time, a negative or NaN value, a repeated time, a time going
    // back, a value too large. The last input appears twice to check the message on both sides of
    // the port number.
    const std::vector<Case> cases = {
        {0.0, {}, "Error: Invalid timestep 0"},
        {-2.0, {}, "Error: Invalid timestep -2"},
        {nan, {}, "Error: Invalid timestep NaN"},
        {5.0, {-1.0, 5.0}, "Error: Invalid time-value pair from server 127.0.0.1:"},
        {5.0, {1.0, -2.0}, "value = -2.00000000E+00; times must be finite, >= 0 and rising"},
        {5.0, {1.0, nan}, "Error: Invalid time-value pair from server"},
        {5.0, {2.0, 1.0, 2.0, 1.0}, "time =  2.0000000000E+00, value =  1.00000000E+00; times must be"},
        {5.0, {1.0, 1.0, 0.5, 1.0}, "Error: Invalid time-value pair from server"},
        {5.0, {1.0, 1.0e300}, " from server 127.0.0.1:"},
        {5.0, {1.0, 1.0e300}, " is beyond any physical discharge (at most "},
    };
    for (const Case& c : cases) {
        // A new directory per case, so a log left by an earlier case cannot satisfy the search.
        testing::TempDir dir;
        const Served r = serve([&](int s) {
            ASSERT_TRUE(answer(s, c.dt));
            if (!c.pairs.empty()) send_reals(s, c.pairs);
            recv_upto(s, 1, 5000);  // until the client closes
        });
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.message << "\n" << r.log;
    }
}

// The windows are as long as the longest step a server announced: a server whose pairs lie
// further apart than that leaves a window without any of its times, and is stopped naming itself
// and the two times, before anything is resampled. Pairs as far apart as the announced step pass.
TEST(CouplingClient, AServerSteppingLongerThanItAnnouncedIsStoppedNamed) {
    std::vector<double> series;  // a 600 s series
    // Time and value alternate: (600, 2), (1200, 3) and so on up to (7200, 13).
    for (int k = 1; k <= 12; ++k) series.push_back(600.0 * k), series.push_back(1.0 + k);
    // Window 1 runs from 0, excluded, to dt, included. With 599 the first pair at 600 falls just
    // outside it; with 600 it lies on the closed end and counts. The tiny steps check that
    // extremely short windows end in the same error.
    for (const double dt : {1.0, 60.0, 599.0, 1e-3, 1e-300, 600.0}) {
        SCOPED_TRACE(dt);
        testing::TempDir dir;
        const Served r = serve([&](int c) {
            ASSERT_TRUE(answer(c, dt));
            send_reals(c, series);
            recv_upto(c, 1, 5000);  // until the client closes
        });
        // Only this step is long enough, and the twelve pairs last for all five rounds of
        // client_run().
        if (dt == 600.0) {
            EXPECT_EQ(r.status, 0) << r.log;
            EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.log;
        const std::regex msg(
            "Error: Server 127\\.0\\.0\\.1:[0-9]+ sent no time-value pair inside time window 1, "
            "\\(0\\.0+E\\+00,[0-9.E+-]+\\]: its pair at time 6\\.0+E\\+02 follows time 0\\.0+E\\+00, "
            "further apart than the window length [0-9.E+-]+, the longest time step the servers "
            "announced\\.\n");
        EXPECT_TRUE(std::regex_search(r.log, msg)) << r.log;
        EXPECT_NE(r.log.find("Terminating...\n"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Cannot interpolate"), std::string::npos) << r.log;
    }
}

// A window holds a bounded number of pairs: a server that sends more is dropped, named.
TEST(CouplingClient, AServerSendingMorePairsThanAWindowHoldsIsDropped) {
    testing::TempDir dir;
    int port = 0;
    const int listener = listen_any(port);
    testing::ProgramRun client(
        [port] {
            // Set inside the child, so the lower limit does not reach other tests. This is why the
            // test does not go through serve(), whose client has no such step.
            ds::maxpairswindow = 50;
            client_run(port);
        },
        "client.out");
    const int c = accept_within(listener, 10000);
    ASSERT_GE(c, 0) << slurp("client.out");
    ASSERT_TRUE(answer(c, 5.0));
    std::vector<double> pairs;
    // The times run from 0.01 to 1.0, all inside a first window of length 5, so the limit of 50 is
    // passed halfway through.
    for (int k = 1; k <= 100; ++k) pairs.push_back(0.01 * k), pairs.push_back(1.0);
    send_reals(c, pairs);
    EXPECT_EQ(client.finish(20s), 1);
    ::close(c);
    ::close(listener);
    const std::string log = slurp("self_coupler_ds.log");
    EXPECT_NE(log.find("Error: Server 127.0.0.1:" + std::to_string(port) +
                       " sent more than 50 time-value pairs in time window 1; dropping it.\n"),
              std::string::npos)
        << log;
}

TEST(CouplingClient, ServerClosingDuringTheHandshakeIsNamed) {
    testing::TempDir dir;
    const Served r = serve([](int c) {
        // Takes the full request and then closes without a reply, which is just what the coupling
        // server does for a hydrograph it does not know; hence the wording the client is expected
        // to log.
        recv_upto(c, 96);
        ::shutdown(c, SHUT_RDWR);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(
        r.log, std::regex("Error: Server 127\\.0\\.0\\.1:[0-9]+ closed the connection during "
                          "the handshake; it does not serve hydrograph Outlet\\.")))
        << r.log;
}

TEST(CouplingClient, AStalledServerIsCutAtTheTimeOut) {
    testing::TempDir dir;
    const auto t0 = std::chrono::steady_clock::now();
    const Served r = serve([](int c) {
        ASSERT_TRUE(answer(c, 5.0));
        send_reals(c, {1.0, 1.0});
        // Keeps the connection open but silent, so the client has to give up by its own clock and
        // not because of a close.
        recv_upto(c, 1, 8000);
    });
    EXPECT_EQ(r.status, 1);
    // The 2 is the client time-out set in client_run(), not the I/O time-out of 1 s.
    EXPECT_NE(r.log.find("sent no time-value pair within 2"), std::string::npos)
        << r.log << slurp("client.out");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
}

// Nobody listens: every failed attempt closes its socket, the sleeps double up to 60 s, and the
// time-out ends the client.
TEST(CouplingClient, RetriesCloseTheirSocketsAndTimeOut) {
    testing::TempDir dir;
    int port = 0;
    ::close(listen_any(port));
    testing::ProgramRun client(
        [port] {
            // Replaces the client's sleep: it prints the requested seconds and the number of open
            // descriptors, then pauses for only 30 ms, so the long waits can be observed in a
            // short test.
            ds::sleepseconds = [](int s) {
                int fds = 0;
                // Listing the directory opens a descriptor of its own, but it adds the same amount
                // each time and so does not disturb the comparison.
                for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++fds;
                std::printf("sleep %d fds %d\n", s, fds);
                std::this_thread::sleep_for(30ms);
            };
            // The 0.4 s are real time. The first eight requested sleeps alone add up to 183 s, yet
            // at 30 ms each they take about a quarter of a second.
            client_run(port, {{"SELF_COUPLER_CLIENT_TIMEOUT_TIME", "0.4"}});
        },
        dir.path() / "client.out");
    EXPECT_EQ(client.finish(20s), 1);
    const std::string out = slurp("client.out");
    std::smatch m;
    std::vector<int> sleeps;
    std::set<std::string> fds;
    const std::regex line("sleep ([0-9]+) fds ([0-9]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        sleeps.push_back(std::stoi((*it)[1]));
        fds.insert((*it)[2]);
    }
    ASSERT_GE(sleeps.size(), 8u) << out;
    // Doubling 32 would give 64, so the seventh sleep is held at 60 and stays there.
    EXPECT_EQ(std::vector<int>(sleeps.begin(), sleeps.begin() + 8),
              (std::vector<int>{1, 2, 4, 8, 16, 32, 60, 60}));
    // One distinct count over all attempts means that no failed attempt left its socket open.
    EXPECT_EQ(fds.size(), 1u) << "the open descriptors grow with the attempts\n" << out;
    const std::string log = slurp("self_coupler_ds.log");
    EXPECT_NE(log.find("Client has timed out trying to establish connections to servers.\n"),
              std::string::npos);
    // Logged along the way, not at the end: the client goes on trying well past the third attempt.
    EXPECT_NE(log.find("Failed to establish connections to servers after 3 attempts.\n"), std::string::npos);
}

}  // namespace
}  // namespace tnw
