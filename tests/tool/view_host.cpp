// The viewer on a paced simulated camera, for the browser test
// (view_browser.py): it serves on a free port of 127.0.0.1, prints
// "port N", and then answers commands on standard input, one a line, so
// that the test can read the camera's traffic and plug and unplug it:
//   clear      forget the traffic so far                  -> "ok"
//   traffic    the traffic since, one call a line          -> the lines, then "end"
//   unplug     unplug the camera                            -> "ok"
//   plug       plug a camera in again                       -> "ok"
// End of input stops the viewer.
#include <iostream>
#include <string>

#include "support/sim_fixture.h"
#include "view/view_server.h"

namespace {

constexpr const char* kCamera = "UA:paced=1";

std::vector<tarvex_sim_call> calls(int32_t camera) {
    std::vector<tarvex_sim_call> all(static_cast<size_t>(tarvex_sim_log_count(camera)));
    int32_t read = tarvex_sim_log_read(camera, 0, all.data(), static_cast<int32_t>(all.size()));
    all.resize(read < 0 ? 0 : static_cast<size_t>(read));
    return all;
}

}  // namespace

int main() {
    tarvex_sim_detach_all();
    int32_t camera = tarvex_sim_attach(kCamera);
    if (camera <= 0 || tarvex::cameraCount() < 1) {
        std::cerr << "view_host: no simulated camera\n";
        return 1;
    }
    tarvex_tool::view::ViewServer server(1);
    server.start("127.0.0.1", 0);
    std::cout << "port " << server.port() << std::endl;
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "clear") {
            tarvex_sim_log_clear(camera);
        } else if (command == "traffic") {
            for (const tarvex_sim_call& call : calls(camera))
                std::cout << tarvex_test::describe(call) << "\n";
            std::cout << "end" << std::endl;
            continue;
        } else if (command == "unplug") {
            tarvex_sim_detach(camera);
        } else if (command == "plug") {
            camera = tarvex_sim_attach(kCamera);
        } else {
            std::cout << "unknown command" << std::endl;
            continue;
        }
        std::cout << "ok" << std::endl;
    }
    server.stop();
    return 0;
}
