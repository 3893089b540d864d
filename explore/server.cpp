#include "explore/server.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quelvint::explore {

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

namespace {

using Clock = std::chrono::steady_clock;

// The library's server, for the parsing, routing and writing of one request
// at a time; the sockets are this file's.
struct Http : httplib::Server {
    using httplib::Server::process_request;
    socket_t take_listening() { return svr_sock_.exchange(INVALID_SOCKET); }
};

// One request on this thread: its limits (the deadline counted from its
// arrival), and whether a route below took it, which leaves the connection
// in step for the next one.  A refusal before the routes leaves `routed`
// false, and the connection is closed after the reply.
class Wire;
struct Exchange {
    const Limits* limits = nullptr;
    const Call* call = nullptr;
    Wire* wire = nullptr;
    bool routed = false;
};
thread_local Exchange* current = nullptr;

const char* reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

// A refusal written before the request reached the library, always the last
// reply on its connection.
std::string raw_reply(int status, const std::string& message, int retry_after = 0) {
    const std::string body = error_reply(status, message).body;
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    r += "Content-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n";
    if (retry_after > 0) r += "Retry-After: " + std::to_string(retry_after) + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
}

void send_now(int fd, const std::string& s) { (void)::send(fd, s.data(), s.size(), MSG_DONTWAIT | MSG_NOSIGNAL); }

std::string trim(std::string_view v) {
    const std::size_t a = v.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return std::string(v.substr(a, v.find_last_not_of(" \t") - a + 1));
}

// Requests that may take a good part of a second or more wait for threads
// of their own, so that a crowd of them cannot delay an evaluation or the page.
bool is_long(std::string_view path) {
    for (std::string_view quick : {"/api/evaluate", "/api/leaf/", "/api/toml/"})
        if (path.rfind(quick, 0) == 0) return false;
    return path.rfind("/api/", 0) == 0;
}

// The framing of a request, from its head (request line and headers, up to
// and with the blank line): how long its body is, or why it is refused.  The
// body is taken only with one Content-Length, so that the end of a request
// is never in doubt; anything else that would leave it in doubt is refused.
struct Framing {
    int status = 0;  // 0: to be read; otherwise the refusal
    std::string error;
    std::size_t body = 0;
    std::string path;
    bool expect_continue = false;
};

Framing frame(std::string_view head, const ServerLimits& bounds, const Limits& limits) {
    Framing f;
    const auto refuse = [&f](int status, std::string message) {
        f.status = status;
        f.error = std::move(message);
        return f;
    };
    for (std::size_t i = 0; i < head.size(); ++i)
        if ((head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) || (head[i] == '\r' && head[i + 1] != '\n') ||
            head[i] == '\0')
            return refuse(400, "the request's head holds a bare line feed, carriage return or NUL");
    std::size_t eol = head.find("\r\n");
    const std::string_view line = head.substr(0, eol);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return refuse(400, "the request line is not METHOD PATH HTTP/1.1");
    const std::string method(line.substr(0, sp1));
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    f.path = std::string(target.substr(0, target.find('?')));
    std::size_t lines = 0, lengths = 0;
    bool transfer_encoding = false;
    for (std::size_t pos = eol + 2;;) {
        const std::size_t end = head.find("\r\n", pos);
        if (end == pos || end == std::string_view::npos) break;
        const std::string_view h = head.substr(pos, end - pos);
        pos = end + 2;
        if (++lines > bounds.max_header_lines)
            return refuse(431,
                          "the request has more than " + std::to_string(bounds.max_header_lines) + " header lines");
        const std::size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0 || h.substr(0, colon).find_first_of(" \t") != h.npos)
            return refuse(400, "header line " + std::to_string(lines) + " is not \"Name: value\"");
        const std::string name = lower(std::string(h.substr(0, colon)));
        const std::string value = trim(h.substr(colon + 1));
        if (name == "content-length") {
            unsigned long long n = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (++lengths > 1) return refuse(400, "the request gives its Content-Length more than once");
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size())
                return refuse(400, "the Content-Length \"" + value.substr(0, 40) + "\" is not a number of bytes");
            if (n > limits.max_body)
                return refuse(400, "the request body of " + value + " bytes is over the limit of " +
                                       std::to_string(limits.max_body) + " bytes");
            f.body = static_cast<std::size_t>(n);
        } else if (name == "transfer-encoding") {
            transfer_encoding = true;
        } else if (name == "content-encoding" && lower(value) != "identity") {
            return refuse(415, "the request body is encoded (" + value.substr(0, 40) +
                                   "); send it as plain JSON, without a Content-Encoding");
        } else if (name == "expect" && lower(value) == "100-continue") {
            f.expect_continue = true;
        }
    }
    if (transfer_encoding)
        return refuse(411, "a request body is taken with a Content-Length only, not in chunks (Transfer-Encoding)");
    // The methods whose body the library reads; any other has none.
    const bool has_body =
        method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
    if (has_body && lengths == 0) return refuse(411, "a " + method + " request must give its body's Content-Length");
    // A body the library would leave unread: on the page's methods it is
    // refused here; any other method is refused 405 before the routes, which
    // ends the connection with its body.
    if ((method == "GET" || method == "HEAD") && f.body > 0) return refuse(400, "a " + method + " request has no body");
    return f;
}

// One connection, owned by the watching thread, or by one worker while it
// answers the connection's request.
struct Connection {
    int fd = -1;
    std::string in;                // received and not yet answered
    Clock::time_point since;       // went idle, or the request under way arrived, or began closing
    std::size_t request_size = 0;  // the bytes of `in` the complete request takes
    bool continue_sent = false;    // "100 Continue" written for the request under way
    bool closing = false;          // refused and shut for writing: what still comes is dropped
    int served = 0;
};

std::string numeric(const sockaddr_storage& a, socklen_t len, int& port) {
    char host[NI_MAXHOST] = "", serv[NI_MAXSERV] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    port = std::atoi(serv);
    return host;
}

// The stream the library reads a request from and writes its reply to: the
// request is the one gathered whole, the reply goes to the socket within
// its time.  Reading past the request, or not all of it, leaves the
// connection out of step, and it is closed.
class Wire : public httplib::Stream {
public:
    Wire(int fd, std::string_view request, bool continue_sent, std::chrono::milliseconds reply_time)
        : fd_(fd), request_(request), continue_sent_(continue_sent), reply_time_(reply_time) {}

    // The reply is ready: its time to be written counts from now, however
    // long the work before it took.
    void reply_from_now() { deadline_ = Clock::now() + reply_time_; }

    bool is_readable() const override { return pos_ < request_.size(); }
    bool is_writable() const override { return wait_writable(); }
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ >= request_.size()) {
            overread_ = true;
            return 0;
        }
        const std::size_t n = std::min(size, request_.size() - pos_);
        std::memcpy(ptr, request_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        // The watcher has answered "Expect: 100-continue" already.
        if (continue_sent_ && std::string_view(ptr, size).rfind("HTTP/1.1 100 ", 0) == 0) {
            continue_sent_ = false;
            return static_cast<ssize_t>(size);
        }
        std::size_t done = 0;
        while (done < size) {
            if (!wait_writable()) return failed();
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) return failed();
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = numeric(a, len, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = numeric(a, len, port);
    }
    socket_t socket() const override { return fd_; }

    bool in_step() const { return pos_ == request_.size() && !overread_ && !failed_; }

private:
    bool wait_writable() const {
        if (!deadline_) deadline_ = Clock::now() + reply_time_;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000))) > 0 && (p.revents & POLLOUT);
    }
    ssize_t failed() {
        failed_ = true;
        return -1;
    }
    int fd_;
    std::string_view request_;
    std::size_t pos_ = 0;
    bool continue_sent_;
    bool overread_ = false, failed_ = false;
    std::chrono::milliseconds reply_time_;
    mutable std::optional<Clock::time_point> deadline_;  // from the first write, or reply_from_now()
};

// Whether the client of a connection under way has closed it (or reset
// it): the end of its stream is readable.  A request sent behind the one
// under way is not an end.
bool peer_closed(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) return true;
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

struct Server::State {
    Http http;
    Limits limits;
    ServerLimits bounds;
    std::string host;  // as the last bind was given it, e.g. "127.0.0.1" or a name
    int listening = -1;
    int wake[2] = {-1, -1};  // a byte written wakes the watcher
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> open{0};  // connections open, wherever they are

    std::mutex m;  // guards what follows
    std::condition_variable ready[2];
    std::deque<std::unique_ptr<Connection>> queue[2];   // complete requests: [0] quick, [1] long
    std::vector<std::unique_ptr<Connection>> returned;  // answered, kept alive: back to the watcher
    std::set<int> at_work;                              // sockets a worker is answering on

    std::jthread thread;                // serve() when start() runs it
    std::vector<std::jthread> workers;  // last, so joined first

    void close(int fd) {
        ::close(fd);
        --open;
    }
    void wake_watcher() {
        const char c = 1;
        (void)!::write(wake[1], &c, 1);
    }
    void work(int kind);
    // The request of `c` answered on this thread; true when the connection
    // may carry another.
    bool answer(Connection& c);
};

bool Server::State::answer(Connection& c) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c.since);
    if (waited >= limits.deadline) {
        send_now(c.fd, raw_reply(503,
                                 "the request waited " + std::to_string(waited.count()) +
                                     " ms for a free thread, past the deadline of " +
                                     std::to_string(limits.deadline.count()) + " ms: ask again later",
                                 1));
        return false;
    }
    // The deadline counts from the request's arrival; a closed connection
    // ends the work at once.  The limits are the server's as documented:
    // a request is refused for what it asks, not for the time it waited.
    Call call;
    call.deadline = c.since + limits.deadline;
    const int fd = c.fd;
    call.client_gone = [fd] { return peer_closed(fd); };
    Wire wire(c.fd, std::string_view(c.in).substr(0, c.request_size), c.continue_sent, bounds.reply);
    Exchange exchange{&limits, &call, &wire, false};
    current = &exchange;
    bool closed = false;
    const bool last = c.served + 1 >= bounds.keep_alive_max;
    const bool ok = http.process_request(wire, last, closed, [](httplib::Request&) {});
    current = nullptr;
    c.in.erase(0, c.request_size);
    c.request_size = 0;
    c.continue_sent = false;
    c.since = Clock::now();
    ++c.served;
    return ok && !closed && !last && exchange.routed && wire.in_step();
}

void Server::State::work(int kind) {
    for (;;) {
        std::unique_ptr<Connection> c;
        {
            std::unique_lock lock(m);
            ready[kind].wait(lock, [&] { return stopping || !queue[kind].empty(); });
            if (stopping) return;
            c = std::move(queue[kind].front());
            queue[kind].pop_front();
            at_work.insert(c->fd);
        }
        const bool keep = answer(*c);
        {
            std::lock_guard lock(m);
            at_work.erase(c->fd);
            if (keep && !stopping) {
                returned.push_back(std::move(c));
                wake_watcher();
                continue;
            }
        }
        close(c->fd);
    }
}

Server::Server(Limits limits, ServerLimits bounds) : state_(std::make_unique<State>()) {
    State* st = state_.get();
    st->limits = limits;
    st->bounds = bounds;
    if (::pipe2(st->wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("quelvint-explore: no pipe");
    httplib::Server& http = st->http;
    // A second server on a port in use must fail to bind, not share the
    // port (the library's default also sets SO_REUSEPORT).  SO_REUSEADDR
    // alone lets a restart take the port back from connections in TIME_WAIT.
    http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // What the replies' Keep-Alive header tells the client.
    http.set_keep_alive_max_count(static_cast<std::size_t>(bounds.keep_alive_max));
    http.set_keep_alive_timeout(std::max<time_t>(1, bounds.idle.count() / 1000));

    // A page of another site may not drive the API through the user's
    // browser: a request must name this server as its host, and one that
    // names an origin must come from this server.  The API takes POST
    // only, the page GET (and HEAD, its headers alone).  A refusal here
    // ends the connection: its body, never read, might hold another request.
    http.set_pre_routing_handler([st](const httplib::Request& req, httplib::Response& res) {
        using Outcome = httplib::Server::HandlerResponse;
        const auto refuse = [&res](int status, const std::string& message) {
            send(res, error_reply(status, message));
            res.set_header("Connection", "close");
            return Outcome::Handled;
        };
        if (!names_this_server(req, st->host)) {
            const std::string named = req.has_header("Host") ? "another host (\"" + req.get_header_value("Host") + "\")"
                                                             : "no host (it has no Host header)";
            return refuse(403, "the request names " + named +
                                   "; this server answers to the address it listens on and to localhost");
        }
        if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + req.get_header_value("Host"))
            return refuse(403, "requests from another origin are refused");
        const bool api = req.path.rfind("/api/", 0) == 0;
        if (api && req.method != "POST") {
            res.set_header("Allow", "POST");
            return refuse(405,
                          "the API takes POST requests with a JSON body (see docs/api-http.md), not " + req.method);
        }
        if (!api && req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET, HEAD");
            return refuse(405, "the page is read with GET, not " + req.method);
        }
        return Outcome::Unhandled;
    });

    http.Post("/api/.*", [](const httplib::Request& req, httplib::Response& res) {
        current->routed = true;
        send(res, handle(req.path, req.body, *current->limits, *current->call));
        current->wire->reply_from_now();
    });
    http.Get("/.*", [](const httplib::Request& req, httplib::Response& res) {
        current->routed = true;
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
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            // The library reads a form's body for its fields, up to 8 KiB.
            if (res.status == 413 &&
                req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
                send(res, error_reply(400,
                                      "a body sent as a form (application/x-www-form-urlencoded) is taken up to 8192 "
                                      "bytes only: send it as application/json"));
                return httplib::Server::HandlerResponse::Handled;
            }
            if (res.body.empty()) {
                send(res,
                     error_reply(res.status, "HTTP " + std::to_string(res.status) + ": the request could not be read"));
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

    const unsigned counts[2] = {std::max(1u, bounds.workers), std::max(1u, bounds.search_workers)};
    for (int kind = 0; kind < 2; ++kind)
        for (unsigned i = 0; i < counts[kind]; ++i) st->workers.emplace_back([st, kind] { st->work(kind); });
}

Server::~Server() {
    stop();
    state_->workers.clear();  // joined
    if (state_->listening >= 0) ::close(state_->listening);
    ::close(state_->wake[0]);
    ::close(state_->wake[1]);
}

BindOutcome Server::bind(const std::string& host, int port) {
    State& st = *state_;
    st.host = host;
    if (port == 0) {
        const int p = st.http.bind_to_any_port(host);
        if (p <= 0) return BindOutcome::failed;
        port_ = p;
    } else {
        if (!st.http.bind_to_port(host, port)) return BindOutcome::failed;
        port_ = port;
    }
    if (st.listening >= 0) ::close(st.listening);
    st.listening = st.http.take_listening();
    // The library listens with a backlog of 5: twenty clients connecting at
    // once would overflow it and wait a second for their SYN to be sent
    // again.  Listening again on the bound socket only widens the queue.
    ::listen(st.listening, SOMAXCONN);
    ::fcntl(st.listening, F_SETFL, ::fcntl(st.listening, F_GETFL) | O_NONBLOCK);
    return BindOutcome::bound;
}

// The watching thread: accepts, reads every connection that has something
// to read, gathers each request whole within its bounds, hands it to a
// worker, takes the connection back when it is answered, and closes what
// has been idle, slow or refused too long.
bool Server::serve() {
    State& st = *state_;
    const ServerLimits& b = st.bounds;
    std::map<int, std::unique_ptr<Connection>> conns;
    bool failed = false;
    Clock::time_point accept_again{};

    const auto drop = [&](int fd) {
        conns.erase(fd);
        st.close(fd);
    };
    // Answers and shuts the connection; what the client still sends (the
    // rest of a refused body) is read and dropped for a second, so that the
    // reply is not lost to a reset.
    const auto refuse = [&](Connection& c, int status, const std::string& message, int retry_after = 0) {
        send_now(c.fd, raw_reply(status, message, retry_after));
        ::shutdown(c.fd, SHUT_WR);
        c.closing = true;
        c.in.clear();
        c.since = Clock::now();
    };
    // Looks at what a connection has gathered: a request refused, waiting
    // for more, or whole and handed on.
    const auto advance = [&](int fd) {
        Connection& c = *conns.at(fd);
        if (c.closing || c.in.empty()) return;
        const std::size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 > b.max_header) {
            if (c.in.size() > b.max_header || end != std::string::npos)
                refuse(
                    c, 431,
                    "the request's line and headers are over the limit of " + std::to_string(b.max_header) + " bytes");
            return;
        }
        const Framing f = frame(std::string_view(c.in).substr(0, end + 4), b, st.limits);
        if (f.status != 0) return refuse(c, f.status, f.error);
        const std::size_t size = end + 4 + f.body;
        if (c.in.size() < size) {
            if (f.expect_continue && !c.continue_sent) {
                send_now(fd, "HTTP/1.1 100 Continue\r\n\r\n");
                c.continue_sent = true;
            }
            return;
        }
        c.request_size = size;
        const int kind = is_long(f.path) ? 1 : 0;
        {
            std::lock_guard lock(st.m);
            if (st.queue[kind].size() < b.queue) {
                st.queue[kind].push_back(std::move(conns.at(fd)));
                conns.erase(fd);
                st.ready[kind].notify_one();
                return;
            }
        }
        refuse(c, 503,
               "the server is busy: " + std::to_string(b.queue) + " requests of this kind wait already; ask again soon",
               1);
    };

    while (!st.stopping) {
        std::vector<int> back;
        {
            std::lock_guard lock(st.m);
            for (auto& c : st.returned) {
                back.push_back(c->fd);
                conns[c->fd] = std::move(c);
            }
            st.returned.clear();
        }
        for (int fd : back) advance(fd);  // a request sent behind the last may be whole already

        std::vector<pollfd> polled{{st.wake[0], POLLIN, 0}};
        const auto now = Clock::now();
        const bool accepting = st.open < b.max_connections + 1 && now >= accept_again;
        if (accepting) polled.push_back({st.listening, POLLIN, 0});
        auto next = now + std::chrono::seconds(1);
        for (const auto& [fd, c] : conns) {
            polled.push_back({fd, POLLIN, 0});
            const auto until = c->since + (c->closing      ? std::chrono::milliseconds(1000)
                                           : c->in.empty() ? b.idle
                                                           : b.request);
            next = std::min(next, until);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(0, wait))) < 0 && errno != EINTR)
            break;
        if (polled[0].revents & POLLIN) {
            char buf[64];
            while (::read(st.wake[0], buf, sizeof buf) > 0) {
            }
        }
        std::size_t i = 1;
        if (accepting && (polled[i++].revents & (POLLIN | POLLERR | POLLHUP))) {
            for (;;) {
                const int fd = ::accept4(st.listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        accept_again = Clock::now() + std::chrono::milliseconds(100);  // let some close first
                    else if (errno != EAGAIN && errno != EWOULDBLOCK)
                        failed = true;
                    break;
                }
                ++st.open;
                const int yes = 1;
                // A reply goes out as headers and body in two writes; without
                // this the body waits for the client's delayed acknowledgement.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                if (st.open > b.max_connections) {
                    send_now(fd, raw_reply(503,
                                           "the server has " + std::to_string(b.max_connections) +
                                               " connections open already; ask again soon",
                                           1));
                    st.close(fd);
                    continue;
                }
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                c->since = Clock::now();
                conns[fd] = std::move(c);
            }
            if (failed) break;
        }
        for (; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            const int fd = polled[i].fd;
            auto it = conns.find(fd);
            if (it == conns.end()) continue;
            Connection& c = *it->second;
            char buf[16384];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) {
                drop(fd);
                continue;
            }
            if (c.closing) continue;
            if (c.in.empty()) c.since = Clock::now();  // a request arrives
            c.in.append(buf, static_cast<std::size_t>(n));
            advance(fd);
        }
        const auto late = Clock::now();
        std::vector<int> over;
        for (const auto& [fd, c] : conns) {
            if (c->closing ? late - c->since > std::chrono::milliseconds(1000)
                           : c->in.empty() && late - c->since > b.idle)
                over.push_back(fd);
            else if (!c->closing && !c->in.empty() && late - c->since > b.request)
                refuse(*c, 408,
                       "the request did not arrive whole within " + std::to_string(b.request.count()) +
                           " ms of its first byte");
        }
        for (int fd : over) drop(fd);
    }
    for (const auto& [fd, c] : conns) st.close(fd);
    {
        std::lock_guard lock(st.m);
        for (auto& c : st.returned) st.close(c->fd);
        st.returned.clear();
    }
    if (st.listening >= 0) ::close(st.listening);
    st.listening = -1;
    return !failed;
}

void Server::start() {
    state_->thread = std::jthread([this] { serve(); });
}

void Server::stop() {
    if (!state_) return;
    State& st = *state_;
    st.stopping = true;
    {
        std::lock_guard lock(st.m);
        for (auto& q : st.queue) {
            for (auto& c : q) st.close(c->fd);
            q.clear();
        }
        // A worker still computing finds its connection gone when it replies.
        for (int fd : st.at_work) ::shutdown(fd, SHUT_RDWR);
        for (auto& r : st.ready) r.notify_all();
    }
    st.wake_watcher();
    if (st.thread.joinable()) st.thread.join();
}

}  // namespace quelvint::explore
