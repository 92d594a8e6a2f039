// tarvex view: a live viewer in the browser, served by the tool itself.
#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "commands/commands.h"
#include "failures.h"
#include "interrupt.h"
#include "tool_context.h"
#include "view/view_server.h"

namespace tarvex_tool {

namespace {

constexpr int kDefaultPort = 8517;
constexpr const char* kLoopback = "127.0.0.1";
// How often the command looks at Ctrl-C while the server runs.
constexpr std::chrono::milliseconds kInterruptPoll{100};

struct ViewOptions {
    int port = kDefaultPort;
    std::string bind = kLoopback;
};

bool isLoopback(const std::string& address) {
    return address == kLoopback || address == "localhost" || address == "::1";
}

int serveViewer(ToolContext& context, const ViewOptions& options) {
    // The server is given the camera chosen on the command line and serves the session it opens.
    view::ViewServer server(context.cameraToOpen());
    // Port 0 lets the system pick a port, which is why server.port() and not options.port is
    // printed below.
    server.start(options.bind, options.port);
    // An IPv6 address contains ':' and must be in brackets inside a URL.
    std::string host = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
    // A wildcard address cannot be typed into a browser, so the machine's host name is shown, or
    // "localhost" when it cannot be had.
    if (options.bind == "0.0.0.0" || options.bind == "::") {
        // The buffer starts zeroed and only 255 bytes are offered, so the name always ends in a
        // NUL.
        char name[256] = {};
        host = gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
    }
    // Prints the warning for any address that is not loopback.
    if (!isLoopback(options.bind))
        context.out << "Listening on " << options.bind << " port " << server.port()
                    << ": every machine that can reach this one can watch and control the camera "
                       "(there is no password)\n";
    view::SessionStatus status = server.session().status();
    context.out << "Viewer of camera " << status.identity.index << " (" << status.identity.model
                << ") at http://" << host << ":" << server.port() << "/  (Ctrl-C stops it)" << std::endl;
    while (!interrupted()) std::this_thread::sleep_for(kInterruptPoll);
    // Reached only after Ctrl-C, once the polling loop has seen the interrupt flag.
    server.stop();
    context.out << "Viewer stopped; the camera is closed\n";
    return kExitOk;
}

}  // namespace

void addViewCommand(CLI::App& app, ToolContext& context, CommandList& commands) {
    // Shared so that the values CLI11 writes into after parsing outlive this function and reach
    // the deferred lambda.
    auto options = std::make_shared<ViewOptions>();
    CLI::App* command = app.add_subcommand(
        "view", "Serve a live viewer with every control to a browser; Ctrl-C stops it and closes the camera");
    command->add_option("--port", options->port, "TCP port (default 8517; 0 picks a free one)")
        ->check(CLI::Range(0, 65535));
    command
        ->add_option("--bind", options->bind,
                     "Address to listen on (default 127.0.0.1, this machine only; 0.0.0.0 for every network)")
        ->type_name("ADDR");
    // context is captured by reference, so it must live until the command runs.
    commands.push_back({command, [&context, options] { return serveViewer(context, *options); }});
}

}  // namespace tarvex_tool
