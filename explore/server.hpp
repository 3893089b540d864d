// The explorer's web server: the embedded page at /, the JSON API at /api/,
// nothing else.  It listens on one address (127.0.0.1 unless told
// otherwise) and answers each request on a pool of threads.
#pragma once

#include "explore/api.hpp"

#include <memory>
#include <string>

namespace quelvint::explore {

enum class BindOutcome {
    bound,
    failed,  // the address or port cannot be had (in use, or not an address of this machine)
};

class Server {
public:
    explicit Server(Limits limits = {}, unsigned threads = 0);  // threads 0: two per hardware thread, at least 32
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
    // Ends serving; safe from any thread and from a signal-free context.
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
const Asset* page_assets();   // ends with an entry whose path is nullptr
const Asset* find_asset(const std::string& path);

}  // namespace quelvint::explore
