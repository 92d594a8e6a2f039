/*
 * Serves the viewer over cpp-httplib. GET routes read the FrameStore and the session's status and
 * turn them into JSON or JPEG, while the POST routes and the PNG snapshot go through
 * CameraSession, whose outcome sets the HTTP status. Picture requests long-poll with an id: they
 * wait on the store for a newer frame and stream the slot itself to the socket, holding it through
 * a shared_ptr until it is written. start binds the port before it opens the camera and starts the
 * listener thread. stop closes the store first, so waiting picture requests return before the
 * server is stopped, and stops the session last.
 */
#include "view/view_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "failures.h"
#include "json_writer.h"
#include "view/jpeg_encoder.h"
#include "view/view_page.h"

namespace tarvex_tool::view {

namespace {

// Picture slots: one being encoded, the rest for browsers still reading older ones.
constexpr size_t kSlots = 6;
// How long a request for a newer picture waits before it is answered with 204.
constexpr std::chrono::milliseconds kPictureWait{2000};
// Threads serving requests: a tab keeps about two connections (pictures and
// state), and a browser up to six to one server.
constexpr size_t kServerThreads = 24;

// An unset output is written as null, which keeps it apart from an output set to 0.
void writeSettings(JsonWriter& json, const ViewSettings& s) {
    json.key("settings").beginObject();
    json.key("mode").value(s.mode);
    json.key("window")
        .beginArray()
        .value(s.window.x)
        .value(s.window.y)
        .value(s.window.width)
        .value(s.window.height)
        .endArray();
    json.key("blanking").beginArray().value(s.blankingHorizontal).value(s.blankingVertical).endArray();
    json.key("mirror").value(s.mirror);
    json.key("exposure").value(s.exposure);
    json.key("exposure_delay").value(s.exposureDelay);
    json.key("gains").beginArray();
    for (int32_t gain : s.gains) json.value(gain);
    json.endArray().key("adc_levels").beginArray();
    for (int32_t level : s.adcLevels) json.value(level);
    json.endArray();
    json.key("adc_mode").value(s.adcMode);
    json.key("snapshot_mode").value(s.snapshotMode);
    json.key("outputs").beginArray();
    for (const auto& output : s.outputs) output ? json.value(*output) : json.null();
    json.endArray().endObject();
}

void writeHealth(JsonWriter& json, const StreamHealth& h, const FrameStore& frames) {
    LatencySummary latency = frames.latency();
    json.key("stream").beginObject();
    json.key("frames").value(static_cast<int64_t>(h.frames));
    json.key("sequence").value(static_cast<int64_t>(h.sequence));
    json.key("width").value(h.width).key("height").value(h.height);
    // Rounded to one decimal: 29.96 fps becomes round(299.6) / 10 = 30.0.
    json.key("fps").value(std::round(h.framesPerSecond * 10) / 10);
    json.key("lost").value(static_cast<int64_t>(h.lostByCamera));
    // The session's latest-only skips plus the store's skips, which happen when no slot was free.
    json.key("skipped").value(static_cast<int64_t>(h.skippedByPool + frames.skipped()));
    json.key("short_frames").value(static_cast<int64_t>(h.shortFrames));
    json.key("failed").value(static_cast<int64_t>(h.failed));
    json.key("failures").beginArray();
    for (const FailureCount& failure : h.failures) {
        // A result with no name is written as an empty string.
        const char* name = tarvex_grab_result_name(failure.result);
        json.beginObject().key("result").value(failure.result).key("name").value(name != nullptr ? name : "");
        json.key("count").value(static_cast<int64_t>(failure.count)).endObject();
    }
    json.endArray();
    json.key("latency_p50_us").value(latency.p50Us).key("latency_p99_us").value(latency.p99Us);
    json.key("viewer_cpu_percent").value(std::round(h.viewerCpuPercent * 10) / 10);
    json.endObject();
}

void writePicture(JsonWriter& json, const FrameStore& frames) {
    std::shared_ptr<const EncodedFrame> latest = frames.latest();
    json.key("picture");
    if (!latest) {
        json.null();
        return;
    }
    // The mean comes from the 256-bin histogram: levels 10, 10 and 20 give a sum of 40 over 3
    // pixels, written as round(133.3) / 10 = 13.3.
    uint64_t pixels = 0, sum = 0;
    for (size_t level = 0; level < latest->histogram.size(); ++level) {
        pixels += latest->histogram[level];
        sum += level * latest->histogram[level];
    }
    json.beginObject();
    json.key("id").value(static_cast<int64_t>(latest->id));
    json.key("sequence").value(static_cast<int64_t>(latest->sequence));
    json.key("width").value(latest->width).key("height").value(latest->height);
    json.key("jpeg_bytes").value(static_cast<int64_t>(latest->size));
    json.key("mean").value(
        pixels != 0 ? std::round(static_cast<double>(sum) * 10 / static_cast<double>(pixels)) / 10 : 0.0);
    // The share of pixels at level 255, from 0 to 1, and 0 when the histogram is empty.
    json.key("saturated")
        .value(pixels != 0 ? static_cast<double>(latest->histogram[255]) / static_cast<double>(pixels) : 0.0);
    json.key("histogram").beginArray();
    for (uint32_t count : latest->histogram) json.value(count);
    json.endArray().endObject();
}

void writeOutcome(JsonWriter& json, const Outcome& outcome) {
    // ok is true only for status 200; 400, 409 and 503 all report false, along with the camera's
    // result code.
    json.key("ok").value(outcome.httpStatus == 200);
    json.key("message").value(outcome.message);
    json.key("result").value(outcome.result);
    json.key("result_name").value(outcome.resultName);
}

// Runs `fill` inside one outer object and returns the text.
std::string json(const std::function<void(JsonWriter&)>& fill) {
    std::ostringstream out;
    JsonWriter writer(out);
    writer.beginObject();
    fill(writer);
    writer.endObject();
    return out.str();
}

}  // namespace

std::string stateJson(const SessionStatus& status, const FrameStore& frames) {
    return json([&](JsonWriter& json) {
        const CameraIdentity& id = status.identity;
        json.key("camera").beginObject();
        json.key("connected").value(status.connected);
        json.key("message").value(status.message);
        json.key("index").value(id.index);
        json.key("identification").value(id.identification);
        json.key("model").value(id.model);
        char text[16];
        // The high byte in decimal and the low byte as two hex digits, so release 0x0312 reads
        // 3.12.
        std::snprintf(text, sizeof text, "%u.%02X", id.release >> 8, id.release & 0xFFu);
        json.key("release").value(text);
        std::snprintf(text, sizeof text, "0x%04X", id.sensorId);
        json.key("sensor_id").value(text);
        json.key("has_port").value(id.hasPort);
        json.endObject();
        writeSettings(json, status.settings);
        writeHealth(json, status.health, frames);
        writePicture(json, frames);
    });
}

// Each slot holds the largest JPEG of a full-sensor frame, so frames no larger than the sensor
// fit. The store is built before the session, which keeps a reference to it.
ViewServer::ViewServer(int32_t cameraIndex)
    : store_(std::make_unique<FrameStore>(kSlots,
                                          JpegEncoder::bound(TARVEX_SENSOR_WIDTH, TARVEX_SENSOR_HEIGHT))),
      session_(std::make_unique<CameraSession>(cameraIndex, *store_)),
      server_(std::make_unique<httplib::Server>()) {}

ViewServer::~ViewServer() {
    stop();
}

void ViewServer::start(const std::string& address, int port) {
    // A pool of kServerThreads lets long-polling picture requests wait without holding up the
    // other routes.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server_->set_keep_alive_max_count(1000);
    // Reuse the address (a viewer restarted at once finds its port in
    // TIME_WAIT), but not the port: a second viewer on a port in use must
    // fail, not share the connections with the first.
    server_->set_socket_options([](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    addRoutes();
    if (port == 0) {
        port_ = server_->bind_to_any_port(address);
        // bind_to_any_port returns the port or a negative value; mapping a failure to 0 lets the
        // one check below cover both branches, and a failed bind_to_port also leaves port_ at 0.
        if (port_ < 0) port_ = 0;
    } else if (server_->bind_to_port(address, port)) {
        port_ = port;
    }
    // Bound before the camera is opened: an address that cannot be had never reaches the camera.
    if (port_ == 0)
        throw ToolFailure("cannot listen on " + address + " port " + std::to_string(port) +
                          " (in use, or not an address of this machine)");
    // If this throws, the listener thread has not been started yet.
    session_->start();
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // Until the listener runs, stop() could not end it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ViewServer::stop() {
    // Waiting picture requests end first, so that the server's threads can finish.
    store_->close();
    // Only a started listener is stopped and joined, so a stop after a failed start, or a second
    // stop, skips this.
    if (listener_.joinable()) {
        server_->stop();
        listener_.join();
    }
    session_->stop();
}

void ViewServer::addRoutes() {
    httplib::Server& server = *server_;
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(viewPage(), "text/html; charset=utf-8");
    });
    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(stateJson(session_->status(), *store_), "application/json");
    });
    server.Get("/api/frame.jpg", [this](const httplib::Request& request, httplib::Response& response) {
        // A missing or unparsable after parameter is 0, so the request gets whatever frame is
        // published.
        uint64_t after = 0;
        if (request.has_param("after"))
            after = std::strtoull(request.get_param_value("after").c_str(), nullptr, 10);
        // Blocks this server thread for up to kPictureWait (2 s); null means a time-out or a
        // closed store and is answered with 204 and no body.
        std::shared_ptr<const EncodedFrame> frame = store_->waitNewer(after, kPictureWait);
        response.set_header("Cache-Control", "no-store");
        if (!frame) {
            response.status = 204;
            return;
        }
        // The id lets a client name this frame in the after parameter of its next request.
        response.set_header("X-Frame-Id", std::to_string(frame->id));
        response.set_header("X-Frame-Sequence", std::to_string(frame->sequence));
        // The slot is written to the socket as it is, and held until then.
        FrameStore* store = store_.get();
        response.set_content_provider(
            frame->size, "image/jpeg", [frame, store](size_t offset, size_t length, httplib::DataSink& sink) {
                const char* bytes = reinterpret_cast<const char*>(frame->jpeg.data());
                // A failed write aborts the response; the captured frame keeps its slot out of
                // freeSlot until the provider is destroyed.
                if (!sink.write(bytes + offset, length)) return false;
                // Latency is recorded once, when the chunk that ends at frame->size has been
                // written.
                if (offset + length == frame->size) store->recordServed(*frame, tarvex_grab_clock_ns());
                return true;
            });
    });
    server.Get("/api/snapshot.png", [this](const httplib::Request&, httplib::Response& response) {
        Outcome outcome = session_->snapshotPng();
        // A refused snapshot becomes a plain-text body with the outcome's status, such as 503 when
        // there is no camera.
        if (outcome.httpStatus != 200) {
            response.status = outcome.httpStatus;
            response.set_content(outcome.message + "\n", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(std::move(outcome.body), "image/png");
    });
    auto answer = [this](httplib::Response& response, const Outcome& outcome,
                         const std::function<void(JsonWriter&)>& more) {
        response.status = outcome.httpStatus;
        // The status is read after the call, so the settings written show the state after the
        // control was applied or refused.
        SessionStatus status = session_->status();
        response.set_content(json([&](JsonWriter& json) {
                                 writeOutcome(json, outcome);
                                 if (more) more(json);
                                 writeSettings(json, status.settings);
                             }),
                             "application/json");
    };
    server.Post("/api/control", [this, answer](const httplib::Request& request, httplib::Response& response) {
        // A parameter missing from the request comes back from get_param_value as an empty string.
        ControlRequest control{request.get_param_value("name"), request.get_param_value("value")};
        answer(response, session_->control(control), nullptr);
    });
    server.Post("/api/trigger", [this, answer](const httplib::Request&, httplib::Response& response) {
        answer(response, session_->trigger(), nullptr);
    });
    server.Post("/api/inputs", [this, answer](const httplib::Request&, httplib::Response& response) {
        Outcome outcome = session_->readInputs();
        answer(response, outcome,
               [&](JsonWriter& json) { json.key("inputs").value(uint32_t{outcome.inputs}); });
    });
}

}  // namespace tarvex_tool::view
