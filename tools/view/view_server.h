// The viewer's HTTP server: the page, the camera's state as JSON, the
// newest picture as JPEG (a request waits for a picture newer than the one
// it names), the controls, the trigger, the peripheral inputs and a PNG
// snapshot. Requests that only read (GET) never reach the camera: several
// browser tabs may watch, and only a control changes the camera.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "view/camera_session.h"
#include "view/frame_store.h"

namespace httplib {
class Server;
}

namespace tarvex_tool::view {

class ViewServer {
public:
    // A viewer of camera `cameraIndex` (1-based).
    explicit ViewServer(int32_t cameraIndex);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // Binds to `address`:`port` (0: a free port), opens the camera, starts
    // its stream and serves on a thread of its own. Throws ToolFailure when
    // the address cannot be bound (the camera is not touched then),
    // tarvex::Error when the camera cannot be opened.
    void start(const std::string& address, int port);
    // Stops serving, then the stream, and closes the camera.
    void stop();

    int port() const { return port_; }
    CameraSession& session() { return *session_; }
    FrameStore& frames() { return *store_; }

private:
    void addRoutes();

    std::unique_ptr<FrameStore> store_;
    std::unique_ptr<CameraSession> session_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
};

// The state as the page reads it (GET /api/state).
std::string stateJson(const SessionStatus& status, const FrameStore& frames);

}  // namespace tarvex_tool::view
