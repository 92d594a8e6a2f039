// tarvex stream: frames for a count or a time, with the frame rate and the
// frames lost, through the grab library.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli_checks.h"
#include "commands/commands.h"
#include "failures.h"
#include "frame_name_pattern.h"
#include "image_file.h"
#include "image_options.h"
#include "interrupt.h"
#include "json_writer.h"
#include "progress_line.h"
#include "result_codes.h"
#include "stream_statistics.h"
#include "tarvex.hpp"
#include "tool_context.h"

namespace tarvex_tool {

namespace {

using Clock = std::chrono::steady_clock;

// Used only when neither --frames nor --duration is given.
constexpr uint64_t kDefaultFrames = 100;
// A camera that fails this many transfers in a row is not coming back.
constexpr uint32_t kFailuresInARowToGiveUp = 50;
// How long one wait for a frame lasts before Ctrl-C and the time are looked at.
constexpr std::chrono::milliseconds kPollEvery{50};

// Filled in by CLI11 while parsing; frames and duration are mutually exclusive options.
struct StreamOptions {
    std::optional<uint64_t> frames;
    std::optional<double> duration;
    std::string save;
    uint64_t every = 1;
    uint32_t buffers = 4;
    bool json = false;
    ImageOptions image;
};

// Seconds since start, with fractions, on the steady clock.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The rates come from statistics.seconds, which the caller must update before each call.
std::string progressLine(const StreamStatistics& statistics) {
    char text[160];
    std::snprintf(text, sizeof text, "frames %llu  %.1f fps  %.1f MB/s  lost %llu  failed %llu",
                  static_cast<unsigned long long>(statistics.taken()), statistics.framesPerSecond(),
                  statistics.megabytesPerSecond(), static_cast<unsigned long long>(statistics.lost()),
                  static_cast<unsigned long long>(statistics.failed()));
    return text;
}

// The breakdown lines are printed only when their counts are non-zero.
void printSummary(std::ostream& out, const StreamStatistics& statistics, FrameSize size) {
    char text[224];
    std::snprintf(text, sizeof text, "%llu frames of %u x %u in %.2f s: %.1f fps, %.1f MB/s, %llu lost",
                  static_cast<unsigned long long>(statistics.taken()), size.width, size.height,
                  statistics.seconds, statistics.framesPerSecond(), statistics.megabytesPerSecond(),
                  static_cast<unsigned long long>(statistics.lost()));
    out << text << "\n";
    if (statistics.lost() != 0)
        out << statistics.lost() << " frames lost: " << statistics.lostByCamera
            << " read too late (the driver dropped them), " << statistics.lostByPool
            << " with every buffer taken (see --buffers)\n";
    if (statistics.shortFrames != 0)
        out << statistics.shortFrames << " short frames (fewer bytes than the window)\n";
    if (statistics.failed() != 0) {
        out << statistics.failed() << " failed transfers:\n";
        // One line per failure status with the number of times it happened, in the map's order.
        for (const auto& [status, times] : statistics.failures)
            out << "  " << times << " x " << formatResult(status) << "\n";
    }
}

// Every figure of the text summary plus transfers, bytes and whether Ctrl-C ended the run;
// failures become an array of objects, one per status.
void printJson(std::ostream& out, const StreamStatistics& statistics, FrameSize size, bool interrupted) {
    JsonWriter json(out);
    json.beginObject()
        .key("width")
        .value(size.width)
        .key("height")
        .value(size.height)
        .key("transfers")
        .value(static_cast<int64_t>(statistics.transfers))
        .key("frames")
        .value(static_cast<int64_t>(statistics.taken()))
        .key("short_frames")
        .value(static_cast<int64_t>(statistics.shortFrames))
        .key("lost")
        .value(static_cast<int64_t>(statistics.lost()))
        .key("lost_by_camera")
        .value(static_cast<int64_t>(statistics.lostByCamera))
        .key("lost_by_pool")
        .value(static_cast<int64_t>(statistics.lostByPool))
        .key("bytes")
        .value(static_cast<int64_t>(statistics.bytes))
        .key("seconds")
        .value(statistics.seconds)
        .key("fps")
        .value(statistics.framesPerSecond())
        .key("megabytes_per_second")
        .value(statistics.megabytesPerSecond())
        .key("interrupted")
        .value(interrupted)
        .key("failed")
        .value(static_cast<int64_t>(statistics.failed()))
        .key("failures")
        .beginArray();
    for (const auto& [status, times] : statistics.failures) {
        // The status's name and meaning, as formatResult would show them.
        CodeText text = describeResult(status);
        json.beginObject()
            .key("status")
            .value(status)
            .key("name")
            .value(text.name)
            .key("meaning")
            .value(text.meaning)
            .key("count")
            .value(static_cast<int64_t>(times))
            .endObject();
    }
    // Closes the failures array and the outer object in the order they were opened.
    json.endArray().endObject().finish();
}

// Everything runs on this thread: it triggers, takes frames, counts them, saves some and draws the
// progress line.
int stream(ToolContext& context, const StreamOptions& options) {
    FrameSize size = checkImageOptions(options.image);
    std::optional<FrameNamePattern> pattern;
    // The name pattern and its file format are worked out before the camera is opened.
    if (!options.save.empty()) pattern.emplace(options.save);
    std::optional<ImageFormat> saveFormat;
    if (pattern) saveFormat = imageFormatOf(options.save, "--save");
    // With --frames 5 the limit is 5; with only --duration 2 it is 0, meaning no limit; with
    // neither it is 100.
    uint64_t frameLimit = options.frames.value_or(options.duration ? 0 : kDefaultFrames);
    bool softwareTrigger = options.image.snapshotMode.has_value();

    tarvex::Camera camera(context.cameraToOpen());
    applyImageOptions(camera, options.image);
    tarvex::GrabOptions grabOptions;
    grabOptions.buffers = options.buffers;
    grabOptions.failuresToGiveUp = kFailuresInARowToGiveUp;
    tarvex::Grabber grabber(camera, grabOptions);

    StreamStatistics statistics;
    std::optional<tarvex::CameraLost> cameraLost;
    grabber.start();
    Clock::time_point start = Clock::now();
    // No progress line with --json, so that only the JSON reaches the output.
    ProgressLine progress(context, !options.json);
    bool triggered = false;
    for (;;) {
        if (interrupted()) break;
        // Checked before each wait, so no more than frameLimit frames are counted.
        if (frameLimit != 0 && statistics.taken() >= frameLimit) break;
        if (options.duration && secondsSince(start) >= *options.duration) break;
        // In snapshot acquisition each frame wanted gets its trigger.
        if (softwareTrigger && !triggered) {
            camera.trigger();
            triggered = true;
        }
        tarvex::Frame frame;
        try {
            // Waits at most kPollEvery so that Ctrl-C and the time are looked at again soon.
            frame = grabber.next(kPollEvery);
        } catch (const tarvex::CameraLost& lost) {
            // The summary is still printed; the cause is reported after it.
            cameraLost = lost;
            break;
        }
        if (frame) {
            triggered = false;
            statistics.count(frame);
            uint64_t taken = statistics.taken();
            // Files are named by the camera's frame number, so that gaps show lost frames.
            if (pattern && frame.complete() && (taken - 1) % options.every == 0)
                writeGreyImage(pattern->name(frame.sequence()), *saveFormat, frame.data(), size.width,
                               size.height);
        } else if (grabber.ended()) {
            break;
        }
        if (progress.due()) {
            // Updated before the progress line, which computes its rates from it.
            statistics.seconds = secondsSince(start);
            progress.show(progressLine(statistics));
        }
    }
    statistics.seconds = secondsSince(start);
    progress.clear();
    // The summary is printed even when the stop fails; the failure follows it.
    std::optional<tarvex::Error> stopFailed;
    // A throwing stop skips the transfer counts and the close, but the summary below is still
    // printed.
    try {
        grabber.stop();
        statistics.takeTransfers(grabber.statistics());
        camera.close();
    } catch (const tarvex::Error& failure) {
        stopFailed = failure;
    }

    if (options.json)
        printJson(context.out, statistics, size, interrupted());
    else
        printSummary(context.out, statistics, size);
    if (cameraLost) {
        // Tells the grabber giving up after too many failures in a row from a camera lost
        // outright.
        if (grabber.statistics().failed_in_a_row >= kFailuresInARowToGiveUp)
            context.err << "tarvex: stopped after " << kFailuresInARowToGiveUp
                        << " failed transfers in a row\n";
        else
            context.err << "tarvex: the camera was lost: TarvexTransfer failed with "
                        << formatResult(cameraLost->cause()) << "\n";
    }
    // Order of exits: a failed stop first, then Ctrl-C, then the status from the counts.
    if (stopFailed) throw *stopFailed;
    if (interrupted()) throw Interrupted();
    // Any failed transfer, short frame or lost camera makes the exit status a failure.
    bool clean = !cameraLost && statistics.failed() == 0 && statistics.shortFrames == 0;
    return clean ? kExitOk : kExitFailed;
}

}  // namespace

// The options live in a shared_ptr held by the Command's lambda, so they survive until run is
// called.
void addStreamCommand(CLI::App& app, ToolContext& context, CommandList& commands) {
    auto options = std::make_shared<StreamOptions>();
    CLI::App* command = app.add_subcommand(
        "stream", "Stream frames and show the frame rate; Ctrl-C stops the stream and closes the camera");
    CLI::Option* frames =
        command->add_option("-n,--frames", options->frames, "Number of frames (default 100)")
            ->check(positive())
            ->check(fitsIn64Bits());
    CLI::Option* duration =
        command->add_option("-t,--duration", options->duration, "Stream for this many seconds instead")
            ->check(positive())
            ->excludes(frames);
    // Set on both options so that either order on the command line is refused.
    frames->excludes(duration);
    CLI::Option* save = command->add_option(
        "--save", options->save,
        "Save frames as PATTERN, a name with one number field (the camera's frame number): frame-####.png or "
        "frame-%04d.pgm");
    save->type_name("PATTERN");
    command
        ->add_option("--every", options->every, "With --save: keep every K-th frame (default 1, every frame)")
        ->check(positive())
        ->check(fitsIn64Bits())
        ->type_name("K")
        ->needs(save);
    command
        ->add_option("--buffers", options->buffers,
                     "Frame buffers the grabber fills ahead of the command (default 4)")
        ->check(CLI::Range(1, 1024))
        ->type_name("N");
    // The flag also turns the progress line off, through ProgressLine in stream().
    command->add_flag("--json", options->json, "Machine-readable summary (and no progress line)");
    addImageOptions(*command, options->image);
    commands.push_back({command, [&context, options] { return stream(context, *options); }});
}

}  // namespace tarvex_tool
