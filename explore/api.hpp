// The explorer's JSON API, one request at a time and without a network: a
// path under /api/ and a request body in, a status and a JSON reply out.
// Every figure in a reply comes from the quelvint library.  The server
// (explore/server.hpp) only carries requests here, so the whole API can be
// tested in-process.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvint::explore {

// What one request may ask for.  A request past a limit is refused before
// any work is done (400 with a message); a request that still runs past
// `deadline` (the machine is busier than its size foretold) stops and is
// answered 503, to be asked again later, instead of holding its thread;
// an optimisation stops at it and answers the best candidate so far.
struct Limits {
    std::size_t max_body = 64 * 1024;  // bytes of a request body
    int max_sweep_points = 2001;       // one sweep evaluates at most this many suspensions
    int max_candidates = 400;          // candidates the optimiser assesses in one request
    int max_builds = 100'000;          // builds of one yield study (some 150 bytes each while it runs)
    std::chrono::milliseconds deadline{5000};
    unsigned sweep_jobs = 0;  // threads of one sweep (0: every hardware thread)
};

struct Reply {
    int status = 200;  // 200; 400 bad request; 404 no such endpoint; 422 the library could not do it;
                       // 503 given up under load
    std::string body;  // JSON
    std::vector<std::pair<std::string, std::string>> headers;  // beside the body's (e.g. Retry-After)
};

// What the server knows of one request beyond its body.  The work of a
// long request is cancelled at `deadline` (answered 503, or with what it has
// and a word that it is unfinished, as its endpoint says) and as soon as
// `client_gone` (asked now and then while the work runs) says the client has
// closed its connection.
struct Call {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::function<bool()> client_gone;
};

// Answers one POST to `path` (e.g. "/api/evaluate") with `body`, its work
// cancelled at limits.deadline from now.
Reply handle(std::string_view path, std::string_view body, const Limits& limits = {});
// The same for the request of `call`.
Reply handle(std::string_view path, std::string_view body, const Limits& limits, const Call& call);

// An error reply: {"error": message} and, when given, {"field": name}.
Reply error_reply(int status, const std::string& message, const std::string& field = {});

}  // namespace quelvint::explore
