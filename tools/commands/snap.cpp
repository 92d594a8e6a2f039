// tarvex snap -o FILE: one frame to a PNG or PGM file.
#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "failures.h"
#include "image_file.h"
#include "image_options.h"
#include "interrupt.h"
#include "tarvex.hpp"
#include "tool_context.h"

namespace tarvex_tool {

namespace {

// How often the wait for the frame looks at Ctrl-C.
constexpr std::chrono::milliseconds kInterruptPoll{100};

struct SnapOptions {
    std::string output;
    ImageOptions image;
};

// The frame, or Interrupted. One buffer and no second try: the grab thread
// fetches this one frame, and a failed transfer is the command's failure.
tarvex::Frame takeOneFrame(tarvex::Grabber& grabber) {
    for (;;) {
        if (interrupted()) throw Interrupted();
        try {
            tarvex::Frame frame = grabber.next(kInterruptPoll);
            if (frame) return frame;
        } catch (const tarvex::CameraLost& lost) {
            throw CameraCallFailed("TarvexTransfer", lost.cause());
        }
    }
}

int snap(ToolContext& context, const SnapOptions& options) {
    ImageFormat format = imageFormatOf(options.output, "--output");
    FrameSize size = checkImageOptions(options.image);

    tarvex::Camera camera(context.cameraToOpen());
    applyImageOptions(camera, options.image);
    tarvex::GrabOptions grabOptions;
    grabOptions.buffers = 1;
    grabOptions.failuresToGiveUp = 1;
    tarvex::Grabber grabber(camera, grabOptions);
    grabber.start();
    // In snapshot acquisition the grab thread's read waits for this trigger.
    if (options.image.snapshotMode) camera.trigger();
    tarvex::Frame frame = takeOneFrame(grabber);
    if (!frame.complete())
        throw ToolFailure("TarvexTransfer delivered a short frame: " + std::to_string(frame.bytes()) +
                          " of " + std::to_string(size.bytes()) + " bytes; nothing was saved");
    int32_t status = frame.status();
    grabber.stop();

    writeGreyImage(options.output, format, frame.data(), size.width, size.height);
    frame.release();
    camera.close();
    context.out << "Saved " << options.output << ": " << size.width << " x " << size.height
                << " pixels, 8-bit grey";
    if (status > 0) context.out << " (driver transfer status " << status << ")";
    context.out << "\n";
    return kExitOk;
}

}  // namespace

void addSnapCommand(CLI::App& app, ToolContext& context, CommandList& commands) {
    auto options = std::make_shared<SnapOptions>();
    CLI::App* command = app.add_subcommand("snap", "Take one frame and save it as a PNG or PGM file");
    command->add_option("-o,--output", options->output, "Output file; .png or .pgm chooses the format")
        ->required();
    addImageOptions(*command, options->image);
    commands.push_back({command, [&context, options] { return snap(context, *options); }});
}

}  // namespace tarvex_tool
