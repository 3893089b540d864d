// The explorer's server on loopback: many clients at once, each reply
// checked against the library, and requests it must refuse without ceasing
// to serve.
#include "explore/server.hpp"

#include "support/example_spring.hpp"
#include "support/suspension_json.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace quelvint::explore {
namespace {

using nlohmann::json;
using support::suspension_json;

// GoogleTest builds a new fixture for each test, so each has its own server and port, and nothing
// one test does to a server reaches the next.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so server.port() means something only after
        // this call. A failed assertion here keeps the test body from running.
        ASSERT_EQ(server.bind("127.0.0.1", 0), BindOutcome::bound);
        server.start();
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", server.port()); }
    // Whether the server still answers an ordinary evaluation correctly.
    bool still_serving() const {
        // A new connection, apart from whichever one the calling test has been using: it shows
        // that the server still accepts clients.
        auto c = client();
        const auto r =
            c.Post("/api/evaluate",
                   json{{"suspension", suspension_json(support::example_suspension())}, {"svg", false}}.dump(),
                   "application/json");
        // The reply is tested before it is dereferenced, since it is empty when the connection
        // failed. The doubles are compared without tolerance: the numbers must pass through JSON
        // text in both directions without losing a bit.
        return r && r->status == 200 &&
               json::parse(r->body)["evaluation"]["fr2"].get<double>() == evaluate(support::example_suspension()).fr2;
    }
    Server server;
};

TEST_F(ServerTest, TwentyClientsTwoHundredRequestsAllAnsweredExactly) {
    constexpr int clients = 20, each = 10;
    // Every request its own suspension, so that a reply sent to the wrong
    // request could not pass.
    std::vector<Suspension> designs;
    std::vector<Evaluation> expected;
    for (int i = 0; i < clients * each; ++i) {
        // The first argument alone makes each design distinct: it runs from -1.95 at i = 0 to
        // -1.751 at i = 199. The second cycles through seven values, -0.6 to -0.5994.
        designs.push_back(support::example_suspension(-1.95 + 0.001 * i, -0.6 + 0.0001 * (i % 7)));
        // Worked out before any thread starts, so the threads only read designs and expected and
        // need no lock for them.
        expected.push_back(evaluate(designs.back()));
    }
    std::atomic<int> right{0}, wrong{0}, failed{0};
    // Sized in advance: each thread writes its own elements and the vector never reallocates, so
    // this needs no lock either.
    std::vector<double> latency_ms(designs.size());
    const auto t0 = std::chrono::steady_clock::now();
    {
        // The jthreads join when this vector is destroyed at the end of the block. Only then are
        // the counts and latencies complete, so total_ms must be taken after the block.
        std::vector<std::jthread> threads;
        // c is captured by value because the loop goes on changing it while the threads run; all
        // else is captured by reference and outlives them.
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                httplib::Client http("127.0.0.1", server.port());
                http.set_keep_alive(c % 2 == 0);  // half keep one connection, half open one per request
                http.set_tcp_nodelay(true);       // as browsers do: the body is not held back behind the headers
                http.set_read_timeout(30, 0);
                for (int k = 0; k < each; ++k) {
                    // Each client owns ten consecutive designs: client 3 sends 30 to 39.
                    const int i = c * each + k;
                    const auto start = std::chrono::steady_clock::now();
                    const auto r = http.Post("/api/evaluate", json{{"suspension", suspension_json(designs[i])}}.dump(),
                                             "application/json");
                    // Recorded before the reply is judged, so a failed request leaves its time too
                    // and not a zero. The time includes writing the request's JSON.
                    latency_ms[i] =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    if (!r || r->status != 200) {
                        ++failed;
                        continue;
                    }
                    const json e = json::parse(r->body)["evaluation"];
                    const bool same =
                        e["fr2"].get<double>() == expected[i].fr2 && e["nlin1"].get<double>() == expected[i].nlin1 &&
                        e["mass"].get<double>() == expected[i].mass && e["rmin"].get<double>() == expected[i].rmin &&
                        e["torq"].get<double>() == expected[i].torq;
                    // The conditional yields the chosen counter itself, not a copy, so the
                    // increment lands on the shared atomic.
                    ++(same ? right : wrong);
                }
            });
    }
    const double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(right.load(), clients * each);
    // Percentiles are read by position: of 200 sorted values, index 100 is the median, 190 the
    // 95th percentile and the last the maximum. From here on an index no longer matches its
    // design.
    std::sort(latency_ms.begin(), latency_ms.end());
    std::printf(
        "load: %d requests from %d clients in %.1f ms (%.0f requests/s); latency median %.2f ms, "
        "95th percentile %.2f ms, max %.2f ms\n",
        clients * each, clients, total_ms, clients * each / (total_ms / 1000.0), latency_ms[latency_ms.size() / 2],
        latency_ms[latency_ms.size() * 95 / 100], latency_ms.back());
    RecordProperty("total_ms", std::to_string(total_ms));
    // A request of a fraction of a millisecond that waits a second is a
    // connection dropped from a full listen queue and sent again.
    EXPECT_LT(latency_ms.back(), 900.0);
    EXPECT_TRUE(still_serving());
}

TEST_F(ServerTest, RefusedRequestsLeaveItServing) {
    const std::string good = json{{"suspension", suspension_json(support::example_suspension())}}.dump();
    struct Case {
        const char* name;
        std::string body;
        const char* message;
    };
    // Neither oversized body is valid JSON, so the message expected shows that size is judged
    // before parsing. The last case drops the closing brace of a good body and adds a member,
    // giving {"suspension": {...}, "x": 1}.
    const Case cases[] = {
        {"oversized", std::string(100 * 1024, '{'), "over the limit of 65536 bytes"},
        {"far oversized", std::string(4 * 1024 * 1024, ' '), "over the limit of 65536 bytes"},
        {"malformed", "{\"suspension\": {", "malformed JSON"},
        {"NaN", "{\"suspension\": {\"xu\": NaN}}", "malformed JSON"},
        {"unknown member", good.substr(0, good.size() - 1) + ", \"x\": 1}", "unknown member \"x\""},
    };
    // One connection kept alive across the refusals: each refusal must leave
    // it in step for the next request.
    auto http = client();
    http.set_keep_alive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = http.Post("/api/evaluate", c.body, "application/json");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 400);
        // Only a part of the message is looked for, so its other wording may change; a reply
        // without an "error" member throws and fails the test.
        EXPECT_NE(json::parse(r->body).at("error").get<std::string>().find(c.message), std::string::npos) << r->body;
        const auto after = http.Post("/api/evaluate", good, "application/json");
        ASSERT_TRUE(after) << httplib::to_string(after.error());
        EXPECT_EQ(after->status, 200);
        EXPECT_TRUE(still_serving());
    }
}

TEST_F(ServerTest, ServesThePageAndNothingFromElsewhere) {
    auto http = client();
    const auto page = http.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // With default-src 'none' a browser loads nothing that another directive of the policy does
    // not allow.
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    for (const char* id : {"id=\"period\"", "id=\"status\"", "id=\"fr2\"", "id=\"target_period\"", "id=\"find_period\"",
                           "id=\"fields\"", "id=\"sweep_field\""})
        EXPECT_NE(page->body.find(id), std::string::npos) << id;
    // The form's rows are made from the parameters the API serves.
    const auto parameters = http.Post("/api/parameters", "{}", "application/json");
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->status, 200);
    // The quotes are part of the search, so a short name such as di is not found inside a longer
    // one.
    for (const char* name : {"\"xu\"", "\"di\"", "\"mass_arm\""})
        EXPECT_NE(parameters->body.find(name), std::string::npos) << name;
    // Every file of the page is served, and none names another host to load from.
    for (const Asset* a = page_assets(); a->path != nullptr; ++a) {
        const auto r = http.Get(a->path);
        ASSERT_TRUE(r) << a->path;
        EXPECT_EQ(r->status, 200) << a->path;
        EXPECT_EQ(r->body.size(), a->size);
        for (const char* remote : {"src=\"http", "href=\"http", "url(http", "fetch(\"http", "fetch('http", "//cdn"})
            EXPECT_EQ(r->body.find(remote), std::string::npos) << a->path << " " << remote;
    }
    // An unknown file is 404, while an API path asked for with the wrong method is 405.
    EXPECT_EQ(http.Get("/elsewhere.js")->status, 404);
    EXPECT_EQ(http.Get("/api/evaluate")->status, 405);
}

TEST_F(ServerTest, ARequestFromAnotherOriginIsRefused) {
    auto http = client();
    const std::string body = json{{"suspension", suspension_json(support::example_suspension())}}.dump();
    const auto foreign = http.Post("/api/evaluate", {{"Origin", "http://example.invalid"}}, body, "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    // An origin is scheme, host and port together, and the port is known only once the server is
    // bound. Both requests carry the same body, so the header alone decides the outcome.
    const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
    const auto same = http.Post("/api/evaluate", {{"Origin", own}}, body, "application/json");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 200);
}

// A page of another site whose name resolves to 127.0.0.1 (DNS rebinding)
// reaches the server as same-origin: only the Host header shows it.
TEST_F(ServerTest, ARequestForAnotherHostIsRefused) {
    const std::string body =
        json{{"suspension", suspension_json(support::example_suspension())}, {"svg", false}}.dump();
    const std::string port = ":" + std::to_string(server.port());
    struct Case {
        std::string host;
        int status;
    };
    // Case does not matter and the port may be left out, but the whole name must match: beginning
    // with an accepted name is not enough. The last case has a port and no name at all.
    const Case cases[] = {
        {"127.0.0.1" + port, 200},
        {"localhost" + port, 200},
        {"LocalHost", 200},
        {"[::1]" + port, 200},
        {"attacker.example" + port, 403},
        {"127.0.0.1.attacker.example" + port, 403},
        {"localhost.attacker.example", 403},
        {"[::2]" + port, 403},
        {port, 403},
    };
    auto http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // The page is held to the same rule as the API, so each host is tried on both.
        for (const char* path : {"/api/evaluate", "/"}) {
            const auto r = std::string(path) == "/" ? http.Get(path, {{"Host", c.host}})
                                                    : http.Post(path, {{"Host", c.host}}, body, "application/json");
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->status, c.status) << path;
            // Only refusals are parsed: an accepted "/" answers with HTML, which is not JSON.
            if (c.status == 403) {
                EXPECT_NE(json::parse(r->body).at("error").get<std::string>().find("another host"), std::string::npos);
            }
        }
    }
}

TEST(ServerHost, TheAddressItWasBoundToIsItsName) {
    // Loopback holds all of 127/8: a server on 127.0.0.2 answers to that
    // address and to the loopback names, not to a neighbour.
    Server other;
    ASSERT_EQ(other.bind("127.0.0.2", 0), BindOutcome::bound);
    other.start();
    httplib::Client http("127.0.0.2", other.port());
    const std::string port = ":" + std::to_string(other.port());
    EXPECT_EQ(http.Get("/", {{"Host", "127.0.0.2" + port}})->status, 200);
    EXPECT_EQ(http.Get("/", {{"Host", "localhost" + port}})->status, 200);
    EXPECT_EQ(http.Get("/", {{"Host", "127.0.0.3" + port}})->status, 403);
}

TEST_F(ServerTest, OtherMethodsAreAnswered405WithWhatIsAllowed) {
    auto http = client();
    struct Case {
        const char* method;
        const char* path;
        const char* allow;
    };
    // Under /api/ the method is judged before the path: a GET of /api/nothing, which is no call of
    // the API, gets 405 and not 404.
    const Case cases[] = {
        {"GET", "/api/evaluate", "POST"},   {"PUT", "/api/evaluate", "POST"},     {"DELETE", "/api/sweep", "POST"},
        {"PATCH", "/api/evaluate", "POST"}, {"OPTIONS", "/api/evaluate", "POST"}, {"HEAD", "/api/evaluate", "POST"},
        {"GET", "/api/nothing", "POST"},    {"POST", "/", "GET, HEAD"},           {"PUT", "/app.js", "GET, HEAD"},
        {"DELETE", "/", "GET, HEAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // Built by hand so that one loop can send any method, whatever the client's own calls
        // offer.
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        // GET and HEAD go without a body, so that the method is the only thing to refuse.
        if (std::string(c.method) != "GET" && std::string(c.method) != "HEAD") req.body = "{}";
        const auto r = http.send(req);
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 405);
        EXPECT_EQ(r->get_header_value("Allow"), c.allow);
        // A reply to HEAD has no body by the rules of HTTP, so only its status and Allow header
        // can be checked.
        if (std::string(c.method) != "HEAD") {
            EXPECT_TRUE(json::parse(r->body).contains("error")) << r->body;
        }
    }
    EXPECT_TRUE(still_serving());
}

TEST(ServerLoad, ASweepGivenUpIsAnswered503WithRetryAfter) {
    Limits quick;
    // A deadline of zero has passed as soon as the sweep is begun, so the outcome does not depend
    // on the speed of the machine.
    quick.deadline = std::chrono::milliseconds(0);
    Server busy(quick);
    ASSERT_EQ(busy.bind("127.0.0.1", 0), BindOutcome::bound);
    busy.start();
    httplib::Client http("127.0.0.1", busy.port());
    const json request = {{"suspension", suspension_json(support::example_suspension())},
                          {"field", "yu"},
                          {"from", -0.7},
                          {"to", -0.5},
                          {"points", 200}};
    const auto r = http.Post("/api/sweep", request.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    // The header must hold a whole number of seconds; if it is absent, stoi throws on the empty
    // text and the test fails.
    EXPECT_GE(std::stoi(r->get_header_value("Retry-After")), 1);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
}

TEST(ServerBind, APortInUseIsReportedNotTaken) {
    Server first;
    // first lives to the end of the test and so holds its port while second tries for it. Neither
    // server is started: the outcome comes from bind alone, as a return value.
    ASSERT_EQ(first.bind("127.0.0.1", 0), BindOutcome::bound);
    Server second;
    EXPECT_EQ(second.bind("127.0.0.1", first.port()), BindOutcome::failed);
}

}  // namespace
}  // namespace quelvint::explore
