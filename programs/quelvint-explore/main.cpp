// quelvint-explore: serves the design page on this machine and prints its
// address.  Ends on Ctrl-C (SIGINT) or SIGTERM.
#include "explore/server.hpp"
#include "programs/startup/program.hpp"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

extern char** environ;

namespace {

bool is_loopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

// Hands the address to the desktop's browser; the server runs on whether
// or not that works.
void open_in_browser(const quelvint::programs::Program& program, const std::string& url) {
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        program.say("cannot start xdg-open; open " + url + " by hand");
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quelvint::programs;  // the exit statuses
    Program program("quelvint-explore", "quelvint-explore: design a leaf-spring suspension in the browser",
                    "usage: quelvint-explore [--host ADDRESS] [--port N] [--open]");
    // Before the server's sockets are opened: none may take the number of a
    // closed standard descriptor and receive the messages.
    if (const auto status = program.start()) return *status;
    CLI::App& app = program.options();
    program.add_version();  // first in --help, before the server's options
    std::string host = "127.0.0.1";
    int port = 8017;
    bool open = false;
    app.add_option("--host", host, "Address to listen on (anything but a loopback address lets others in)")
        ->capture_default_str()
        ->type_name("ADDRESS");
    app.add_option("--port", port, "Port to listen on, 0 to 65535; 0 takes a free one")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535).description(""))
        ->type_name("N");
    app.add_flag("--open", open, "Open the page in the desktop's browser");
    if (const auto status = program.parse(argc, argv)) return *status;

    if (!is_loopback(host))
        program.say("warning: listening on " + host +
                    ", not on a loopback address: anyone who can reach it can use this server and load this machine");

    // The signals are taken by one thread of their own, blocked everywhere
    // else (the server's threads inherit the mask).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    quelvint::explore::Server server;
    if (server.bind(host, port) != quelvint::explore::BindOutcome::bound) {
        program.say("cannot listen on " + host + " port " + std::to_string(port) +
                    " (in use, or not an address of this machine)");
        return exit_failed;
    }
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const std::string url = "http://" + shown + ":" + std::to_string(server.port()) + "/";
    std::cout << program.name() << ": serving " << url << " (Ctrl-C stops)" << std::endl;
    if (open) open_in_browser(program, url);

    // serve() also returns when listening fails: the waiter then sees
    // `served` within its tick and ends, without a signal sent to wake it
    // (one sent as it ends, its own having come, would end the process).
    std::atomic<bool> served{false};
    std::jthread waiter([&] {
        const timespec tick{0, 100'000'000};
        while (!served)
            if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) {
                server.stop();
                return;
            }
    });
    const bool stopped = server.serve();
    served = true;
    waiter.join();
    if (!stopped) {
        program.say("the listening socket failed; the server has stopped");
        return exit_failed;
    }
    std::cout << program.name() << ": stopped" << std::endl;
    return exit_done;
}
