#include "explore/server.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/socket.h>

namespace quelvint::explore {

struct Server::State {
    httplib::Server http;
    Limits limits;
    socket_t listening = -1;  // the socket the last bind made
    std::string host;         // as the last bind was given it, e.g. "127.0.0.1" or a name
    std::jthread thread;
};

namespace {

void send(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    res.set_content(r.body, "application/json");
    res.set_header("Cache-Control", "no-store");
    for (const auto& [name, value] : r.headers) res.set_header(name.c_str(), value);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// An address as a Host header writes it: an IPv6 address in brackets.
std::string as_host(const std::string& address) {
    return address.find(':') != std::string::npos && address.front() != '[' ? "[" + address + "]" : address;
}

// The Host header's name without its port: "[::1]:8017" -> "[::1]",
// "localhost:8017" -> "localhost".
std::string host_name(const std::string& host) {
    if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.rfind(':'));
}

// Whether a request names this server in its Host header.  A page of
// another site whose name has been made to resolve to this machine (DNS
// rebinding) is then same-origin to the browser, and only its Host header,
// which carries that other name, tells it apart.
bool names_this_server(const httplib::Request& req, const std::string& bound_host) {
    if (!req.has_header("Host")) return false;
    const std::string name = lower(host_name(req.get_header_value("Host")));
    if (name.empty()) return false;
    // The address the connection came in on is the bound one, also when the
    // server listens on every interface (an IPv4 client of an IPv6 socket
    // arrives as ::ffff:a.b.c.d).
    std::string local = req.local_addr;
    if (local.rfind("::ffff:", 0) == 0 && local.find('.') != std::string::npos) local.erase(0, 7);
    for (const std::string& own : {std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]"),
                                   as_host(bound_host), as_host(local)})
        if (!own.empty() && name == lower(own)) return true;
    return false;
}

// The page asks for nothing from elsewhere, and may not be made to.
constexpr const char* page_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
    "form-action 'none'; base-uri 'none'; frame-ancestors 'none'";

}  // namespace

const Asset* find_asset(const std::string& path) {
    const std::string wanted = path == "/" ? "/index.html" : path;
    for (const Asset* a = page_assets(); a->path != nullptr; ++a)
        if (wanted == a->path) return a;
    return nullptr;
}

Server::Server(Limits limits, unsigned threads) : state_(std::make_unique<State>()) {
    state_->limits = limits;
    const unsigned n = threads != 0 ? threads : std::max(32u, 2 * std::thread::hardware_concurrency());
    httplib::Server& http = state_->http;
    http.new_task_queue = [n] { return new httplib::ThreadPool(n); };
    // A second server on a port in use must fail to bind, not share the
    // port (the library's default also sets SO_REUSEPORT).  SO_REUSEADDR
    // alone lets a restart take the port back from connections in TIME_WAIT.
    State* st = state_.get();
    http.set_socket_options([st](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        st->listening = sock;
    });
    http.set_keep_alive_max_count(100);
    // A reply goes out as headers and body in two writes; without this the
    // body waits for the client's delayed acknowledgement of the headers
    // (some 40 ms on every kept-alive request).
    http.set_tcp_nodelay(true);
    // A browser keeps idle connections open, each holding a thread of the
    // pool while it waits: let them go soon.
    http.set_keep_alive_timeout(2);
    // A longer body is read and thrown away (so the connection stays in
    // step) and answered 413, which the error handler turns into a 400.
    http.set_payload_max_length(limits.max_body);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);

    // A page of another site may not drive the API through the user's
    // browser: a request must name this server as its host, and one that
    // names an origin must come from this server.  The API takes POST
    // only, the page GET (and HEAD, its headers alone).
    http.set_pre_routing_handler([st](const httplib::Request& req, httplib::Response& res) {
        using Outcome = httplib::Server::HandlerResponse;
        if (!names_this_server(req, st->host)) {
            const std::string named = req.has_header("Host") ? "another host (\"" + req.get_header_value("Host") + "\")"
                                                             : "no host (it has no Host header)";
            send(res, error_reply(403, "the request names " + named +
                                           "; this server answers to the address it listens on and to localhost"));
            return Outcome::Handled;
        }
        if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + req.get_header_value("Host")) {
            send(res, error_reply(403, "requests from another origin are refused"));
            return Outcome::Handled;
        }
        const bool api = req.path.rfind("/api/", 0) == 0;
        if (api && req.method != "POST") {
            send(res, error_reply(405, "the API takes POST requests with a JSON body (see docs/api-http.md), not " +
                                           req.method));
            res.set_header("Allow", "POST");
            return Outcome::Handled;
        }
        if (!api && req.method != "GET" && req.method != "HEAD") {
            send(res, error_reply(405, "the page is read with GET, not " + req.method));
            res.set_header("Allow", "GET, HEAD");
            return Outcome::Handled;
        }
        return Outcome::Unhandled;
    });

    const Limits* lim = &state_->limits;
    http.Post("/api/.*", [lim](const httplib::Request& req, httplib::Response& res) {
        send(res, handle(req.path, req.body, *lim));
    });
    http.Get("/.*", [](const httplib::Request& req, httplib::Response& res) {
        const Asset* a = find_asset(req.path);
        if (a == nullptr) {
            send(res, error_reply(404, "no page " + req.path));
            return;
        }
        res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->content_type);
        res.set_header("Content-Security-Policy", page_policy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-cache");
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse([lim](const httplib::Request&, httplib::Response& res) {
        if (res.status == 413) {
            send(res, error_reply(400, "the request body is over the limit of " + std::to_string(lim->max_body) +
                                           " bytes"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (res.body.empty()) {
            send(res, error_reply(res.status, "HTTP " + std::to_string(res.status) + ": the request could not be read"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        send(res, error_reply(500, "internal error: " + what));
    });
}

Server::~Server() { stop(); }

BindOutcome Server::bind(const std::string& host, int port) {
    state_->host = host;
    if (port == 0) {
        const int p = state_->http.bind_to_any_port(host);
        if (p <= 0) return BindOutcome::failed;
        port_ = p;
    } else {
        if (!state_->http.bind_to_port(host, port)) return BindOutcome::failed;
        port_ = port;
    }
    // The library listens with a backlog of 5: twenty clients connecting at
    // once would overflow it and wait a second for their SYN to be sent
    // again.  Listening again on the bound socket only widens the queue.
    if (state_->listening >= 0) ::listen(state_->listening, SOMAXCONN);
    return BindOutcome::bound;
}

bool Server::serve() { return state_->http.listen_after_bind(); }

void Server::start() {
    state_->thread = std::jthread([this] { serve(); });
    // listen_after_bind sets the running flag before it accepts; the socket
    // already queues connections, so this only spares a test the race.
    for (int i = 0; i < 5000 && !state_->http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Server::stop() {
    if (!state_) return;
    state_->http.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace quelvint::explore
