// The explorer's server on the wire, as a hostile client would use it: raw
// sockets, requests framed by hand.  A refused request must not leave the
// connection open for what follows it; a body or header is bounded as it is
// read, whatever its framing; slow and idle clients hold no thread; and a
// stop ends every connection at once.
#include "explore/server.hpp"

#include "support/example_spring.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quelvint::explore {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One TCP connection to 127.0.0.1:port, written and read by hand.
class Raw {
public:
    explicit Raw(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() { ::close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool connected() const { return connected_; }

    // False once the server has closed (or reset) the connection.
    bool send(const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            const ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Everything the server sends until it closes the connection or `ms`
    // pass; `closed` tells which.
    std::string read_all(int ms, bool* closed = nullptr) {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        bool eof = false;
        while (!eof) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                eof = true;
            else
                got.append(buf, static_cast<std::size_t>(n));
        }
        if (closed != nullptr) *closed = eof;
        return got;
    }
    // One reply, its head and its body (as far as it came within `ms`).
    std::string one_reply(int ms) {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const std::size_t head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t at = got.find("Content-Length: ");
                if (at != std::string::npos && got.size() >= head + 4 + std::stoul(got.substr(at + 16))) break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The first reply's status, read until its header ends (0: none came).
    int status(int ms) {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (got.find("\r\n\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return 0;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(got.substr(9, 3)) : 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

int count_replies(const std::string& s) {
    int n = 0;
    for (std::size_t at = s.find("HTTP/1.1 "); at != std::string::npos; at = s.find("HTTP/1.1 ", at + 1)) ++n;
    return n;
}

std::string evaluate_body() {
    json s;
    for (std::string_view name : field_names) s[std::string(name)] = *field(support::example_suspension(), name);
    return json{{"suspension", s}, {"svg", false}}.dump();
}

std::string post(const std::string& path, const std::string& body, const std::string& extra = {}) {
    const std::string type = extra.find("Content-Type") == std::string::npos ? "Content-Type: text/plain\r\n" : "";
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + type + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class WireTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.bind("127.0.0.1", 0), BindOutcome::bound);
        server.start();
    }
    // An ordinary evaluation on a fresh connection: its status and how long it took.
    std::pair<int, double> timed_evaluate(int timeout_ms = 20000) const {
        const auto t = Clock::now();
        Raw c(server.port());
        if (!c.send(post("/api/evaluate", evaluate_body()))) return {0, ms_since(t)};
        const int status = c.status(timeout_ms);
        return {status, ms_since(t)};
    }
    Server server;
};

// What a page of another site can make a browser send (text/plain, no
// preflight): a refused request whose body is a second request, with a Host
// of the sender's choosing and no Origin.  The second must never be read.
TEST_F(WireTest, ARefusedRequestEndsItsConnection) {
    const std::string smuggled = std::string(4000, ' ') + post("/api/evaluate", evaluate_body());
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"another origin", post("/api/sweep", smuggled, "Origin: http://127.0.0.1:9999\r\n"), 403},
        {"another host",
         "POST /api/evaluate HTTP/1.1\r\nHost: attacker.example\r\nContent-Length: " + std::to_string(smuggled.size()) +
             "\r\n\r\n" + smuggled,
         403},
        {"a method the API does not take",
         "PUT /api/evaluate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(smuggled.size()) +
             "\r\n\r\n" + smuggled,
         405},
        {"a body on a GET",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" +
             smuggled,
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(server.port());
        ASSERT_TRUE(raw.connected());
        raw.send(c.request);
        bool closed = false;
        const std::string got = raw.read_all(3000, &closed);
        EXPECT_EQ(got.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << got.substr(0, 200);
        EXPECT_EQ(count_replies(got), 1) << got.substr(0, 400);
        EXPECT_TRUE(closed);
    }
}

// Requests sent one behind the other on a connection are each answered, in
// order: the framing that stops a smuggled request keeps honest ones in step.
TEST_F(WireTest, RequestsSentBackToBackAreAnsweredInOrder) {
    Raw raw(server.port());
    const std::string page = "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    raw.send(post("/api/evaluate", evaluate_body()) + page + post("/api/evaluate", "{}"));
    const std::string got = raw.read_all(1500);
    ASSERT_EQ(count_replies(got), 3) << got.substr(0, 400);
    const std::size_t second = got.find("HTTP/1.1 ", 1), third = got.find("HTTP/1.1 ", second + 1);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(got.compare(second, 12, "HTTP/1.1 200"), 0);
    EXPECT_NE(got.find("javascript", second), std::string::npos);
    EXPECT_EQ(got.compare(third, 12, "HTTP/1.1 400"), 0);
    EXPECT_NE(got.find("is missing", third), std::string::npos);
}

// Chunked, compressed and unmeasured bodies are refused on their headers,
// before a byte of them is kept; headers past their bound are refused before
// they end.
TEST_F(WireTest, BodiesAndHeadersAreBoundedAsTheyAreRead) {
    struct Case {
        const char* name;
        std::string head;  // sent, then (body) megabytes follow until the server answers or closes
        int status;
    };
    const std::string start = "POST /api/evaluate HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const Case cases[] = {
        {"chunked", start + "Transfer-Encoding: chunked\r\n\r\n100000\r\n", 411},
        {"no length", start + "\r\n", 411},
        {"gzip", start + "Content-Encoding: gzip\r\nContent-Length: 60000\r\n\r\n", 415},
        {"a length over the limit", start + "Content-Length: 300000000\r\n\r\n", 400},
        {"two lengths", start + "Content-Length: 10\r\nContent-Length: 20\r\n\r\n", 400},
        {"a length that is not a number", start + "Content-Length: 1e3\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(server.port());
        raw.send(c.head);
        const auto t = Clock::now();
        EXPECT_EQ(raw.status(3000), c.status);
        EXPECT_LT(ms_since(t), 2000.0);
    }
    // The library reads a form's body up to 8 KiB only: the message says so,
    // not that the body is over the API's limit.
    Raw form(server.port());
    form.send(post("/api/evaluate", evaluate_body() + std::string(10000, ' '),
                   "Content-Type: application/x-www-form-urlencoded\r\n"));
    const std::string form_reply = form.one_reply(3000);
    EXPECT_EQ(form_reply.rfind("HTTP/1.1 400", 0), 0u) << form_reply;
    EXPECT_NE(form_reply.find("send it as application/json"), std::string::npos) << form_reply;
    // Two hundred thousand header lines (2.6 MB): answered before they end.
    Raw flood(server.port());
    flood.send(start);
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
    bool refused = false;
    for (int i = 0; i < 20 && !refused; ++i) refused = !flood.send(lines);
    bool closed = false;
    const std::string got = flood.read_all(3000, &closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 431", 0), 0u) << got.substr(0, 200);
    EXPECT_TRUE(closed);
}

// Clients that hold connections open, idle or sending a byte at a time, do
// not delay an ordinary request.
TEST_F(WireTest, IdleAndTricklingClientsDelayNoOne) {
    std::vector<std::unique_ptr<Raw>> idle, trickling;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<Raw>(server.port()));
    for (int i = 0; i < 40; ++i) {
        trickling.push_back(std::make_unique<Raw>(server.port()));
        trickling.back()->send("P");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& t : trickling) t->send("O");
    const auto [status, ms] = timed_evaluate();
    std::printf("an evaluation beside 300 idle and 40 trickling connections: %d in %.1f ms\n", status, ms);
    EXPECT_EQ(status, 200);
    EXPECT_LT(ms, 1000.0);
}

// A stop ends connections that are still sending, within a second.
TEST(WireStop, AStopEndsATricklingConnectionAtOnce) {
    auto server = std::make_unique<Server>();
    ASSERT_EQ(server->bind("127.0.0.1", 0), BindOutcome::bound);
    server->start();
    Raw raw(server->port());
    std::atomic<bool> done{false};
    std::jthread trickle([&] {
        const std::string request = post("/api/evaluate", evaluate_body());
        for (std::size_t i = 0; i < request.size() && !done; ++i) {
            if (!raw.send(request.substr(i, 1))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t = Clock::now();
    server.reset();
    const double ms = ms_since(t);
    done = true;
    std::printf("stopped beside a trickling client in %.1f ms\n", ms);
    EXPECT_LT(ms, 1000.0);
}

}  // namespace
}  // namespace quelvint::explore

namespace quelvint::explore {
namespace {

// Long requests wait in a bounded queue of their own: one past it is
// refused at once, and an evaluation meanwhile is answered at once.  The
// deadline counts from a request's arrival: a sweep that waited for its
// thread is given up that much sooner.
TEST(WireQueue, LongRequestsWaitBoundedAndNeverDelayAnEvaluation) {
    Limits limits;
    limits.sweep_jobs = 1;
    limits.max_sweep_points = 20000;  // some five seconds of work
    limits.deadline = std::chrono::milliseconds(1000);
    ServerLimits bounds;
    bounds.search_workers = 1;
    bounds.queue = 1;
    Server server(limits, bounds);
    ASSERT_EQ(server.bind("127.0.0.1", 0), BindOutcome::bound);
    server.start();
    json sweep = json::parse(evaluate_body());
    sweep.erase("svg");
    sweep["field"] = "xu";
    sweep["from"] = -1.9;
    sweep["to"] = -1.7;
    sweep["points"] = 20000;
    const std::string request = post("/api/sweep", sweep.dump());

    Raw running(server.port()), waiting(server.port()), refused(server.port()), quick(server.port());
    const auto t0 = Clock::now();
    running.send(request);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    waiting.send(request);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    refused.send(request);
    const std::string busy = refused.read_all(500);
    const double busy_ms = ms_since(t0);
    quick.send(post("/api/evaluate", evaluate_body()));
    EXPECT_EQ(quick.status(500), 200);
    const double quick_ms = ms_since(t0);
    const std::string first = running.one_reply(5000);
    const std::string second = waiting.one_reply(5000);
    const double second_ms = ms_since(t0);

    EXPECT_EQ(busy.rfind("HTTP/1.1 503", 0), 0u) << busy;
    EXPECT_NE(busy.find("Retry-After: 1"), std::string::npos) << busy;
    EXPECT_NE(busy.find("requests of this kind wait already"), std::string::npos) << busy;
    EXPECT_LT(busy_ms, 600.0);
    EXPECT_LT(quick_ms, 800.0);  // while the first sweep runs
    for (const std::string* r : {&first, &second}) {
        EXPECT_EQ(r->rfind("HTTP/1.1 503", 0), 0u) << r->substr(0, 300);
        EXPECT_NE(r->find("given up"), std::string::npos) << r->substr(0, 300);
    }
    // Arrived at 150 ms, began near 1000 ms: given up near 1150 ms, not 2000.
    EXPECT_LT(second_ms, 1600.0);
    std::printf("the queued sweep was given up %.0f ms after the first arrived\n", second_ms);
}

// A sweep of the example spring's xu over `points` points on one thread:
// some 0.25 ms of work a point.
std::string long_sweep(int points) {
    json sweep = json::parse(evaluate_body());
    sweep.erase("svg");
    sweep.update({{"field", "xu"}, {"from", -1.9}, {"to", -1.7}, {"points", points}});
    return post("/api/sweep", sweep.dump());
}

Limits one_thread_sweeps() {
    Limits limits;
    limits.sweep_jobs = 1;
    limits.max_sweep_points = 20000;
    return limits;
}

// The time to write a reply counts from the reply, not from the request:
// work that takes longer than that window is still answered.
TEST(WireDeadline, AReplyIsWrittenHoweverLongTheWorkTook) {
    ServerLimits bounds;
    bounds.reply = std::chrono::milliseconds(50);
    Server server(one_thread_sweeps(), bounds);
    ASSERT_EQ(server.bind("127.0.0.1", 0), BindOutcome::bound);
    server.start();
    Raw c(server.port());
    const auto t0 = Clock::now();
    ASSERT_TRUE(c.send(long_sweep(2000)));
    const std::string reply = c.one_reply(10000);
    const double took = ms_since(t0);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 300);
    EXPECT_GT(took, 100.0) << "the sweep was quicker than the window it is to outlast";
}

// max_seconds up to the documented deadline is taken whenever the body
// arrives; a client that closes its connection frees its thread at once.
TEST(WireDeadline, TheDocumentedMostIsTakenAndAClosedClientEndsItsWork) {
    ServerLimits bounds;
    bounds.search_workers = 1;
    Server server(one_thread_sweeps(), bounds);
    ASSERT_EQ(server.bind("127.0.0.1", 0), BindOutcome::bound);
    server.start();
    json optimize = json::parse(evaluate_body());
    optimize.erase("svg");
    optimize.update({{"mass_kp", 3.0},
                     {"period_s", 15.0},
                     {"bounds", {{"wu", {27.0, 33.0}}}},
                     {"max_candidates", 2},
                     {"max_seconds", 5}});
    {
        Raw late(server.port());
        const std::string request = post("/api/optimize", optimize.dump());
        const std::size_t head = request.find("\r\n\r\n") + 4;
        ASSERT_TRUE(late.send(request.substr(0, head)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(late.send(request.substr(head)));
        const std::string reply = late.one_reply(10000);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 300);
    }
    // Some five seconds of work, abandoned by its client at once.
    {
        Raw abandoned(server.port());
        ASSERT_TRUE(abandoned.send(long_sweep(20000)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const auto t0 = Clock::now();
    Raw next(server.port());
    ASSERT_TRUE(next.send(long_sweep(5)));
    EXPECT_EQ(next.status(10000), 200);
    const double waited = ms_since(t0);
    EXPECT_LT(waited, 1500.0) << "the abandoned sweep held the only thread";
    std::printf("a request behind an abandoned sweep was answered in %.0f ms\n", waited);
}

}  // namespace
}  // namespace quelvint::explore
