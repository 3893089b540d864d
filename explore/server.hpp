// The explorer's web server: the embedded page at /, the JSON API at /api/,
// nothing else.  It listens on one address (127.0.0.1 unless told
// otherwise).  One thread watches every connection and gathers each request
// whole, within its bounds; only a complete request is handed to a thread of
// the pool, so an idle or slow client holds no thread.
#pragma once

#include "explore/api.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace quelvint::explore {

enum class BindOutcome {
    bound,
    failed,  // the address or port cannot be had (in use, or not an address of this machine)
};

// What the server holds for its clients.  Past a bound a request is refused
// with a status and a message and its connection closed; nothing is
// buffered beyond the bounds.
struct ServerLimits {
    unsigned workers = 8;                      // threads for the page and the quick requests (evaluate, leaf, toml)
    unsigned search_workers = 3;               // threads for sweeps, searches, designs and the other long requests
    std::size_t queue = 32;                    // complete requests waiting for a thread, of each kind; one more: 503
    std::size_t max_connections = 512;         // open at once; one more is answered 503 and closed
    std::size_t max_header = 32 * 1024;        // bytes of the request line and headers (431)
    std::size_t max_header_lines = 100;        // lines of headers (431)
    std::chrono::milliseconds idle{5000};      // a connection with no request under way is closed
    std::chrono::milliseconds request{10000};  // from a request's first byte to its last (408)
    std::chrono::milliseconds reply{10000};    // to write a reply to a client that reads it slowly
    int keep_alive_max = 100;                  // requests on one connection
};

class Server {
public:
    explicit Server(Limits limits = {}, ServerLimits server = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port; port 0 takes a free port.  port() is then the one bound.
    BindOutcome bind(const std::string& host, int port);
    int port() const { return port_; }

    // Serves until stop(), on the calling thread.  False when it stopped
    // because the listening socket failed, not because stop() was called.
    bool serve();
    // Serves on a thread of its own (the tests; returns once listening).
    void start();
    // Ends serving: every connection is closed at once, a request under way
    // is answered no more.  Safe from any thread (not from a signal handler).
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
    int port_ = 0;
};

// The embedded page: the files under explore/page/, built into the binary.
struct Asset {
    const char* path;          // as requested, e.g. "/app.js"
    const char* content_type;  // e.g. "text/javascript; charset=utf-8"
    const unsigned char* data;
    unsigned long size;
};
const Asset* page_assets();  // ends with an entry whose path is nullptr
const Asset* find_asset(const std::string& path);

}  // namespace quelvint::explore
