// Fuzz target: one request to the explorer's API, as the server hands it
// over, without a network.  The bytes are the path, a line feed, and the
// body.  Whatever they hold, the answer is a status the API documents and a
// JSON object, with a message when it is a refusal; nothing escapes as an
// exception (a fault of the library would, and is a finding).
#include "explore/api.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fail(const char* what, std::string_view path, const quelvint::explore::Reply& r) {
    std::fprintf(stderr, "%s: %.*s -> %d %s\n", what, static_cast<int>(path.size()), path.data(), r.status,
                 r.body.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small limits, so that every request answers in milliseconds: the
    // limits' checks are reached all the same, and a long search or travel
    // is given up at the deadline (503).
    quelvint::explore::Limits limits;
    limits.max_body = 8192;
    limits.max_sweep_points = 33;
    limits.sweep_jobs = 1;
    limits.deadline = std::chrono::milliseconds(250);
    if (size > limits.max_body + 64) return -1;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = bytes.find('\n');
    const std::string_view path = bytes.substr(0, eol);
    const std::string_view body = eol == std::string_view::npos ? std::string_view() : bytes.substr(eol + 1);

    const quelvint::explore::Reply r = quelvint::explore::handle(path, body, limits);
    if (r.status != 200 && r.status != 400 && r.status != 404 && r.status != 422 && r.status != 503)
        fail("a status the API does not give", path, r);
    const nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    if (!j.is_object()) fail("the reply is not a JSON object", path, r);
    if (r.status != 200 && !(j.contains("error") && j["error"].is_string() && !j["error"].get<std::string>().empty()))
        fail("a refusal without a message", path, r);
    // A message quotes at most a part of the request (escaped, up to six
    // bytes for one), never a value written out again and again.
    if (r.status != 200 && r.body.size() > 1024 + 6 * size) fail("a refusal out of all proportion", path, r);
    return 0;
}
