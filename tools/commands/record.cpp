// tarvex record: frames to a multi-page TIFF file. A writer thread takes the
// frames from the grabber's queue and writes them, one page each, while the
// grab thread goes on reading the camera, so that a paced camera loses
// nothing at its full rate; the command's own thread shows the progress.
// Ctrl-C ends the recording: the frames already fetched are written and the
// file is closed properly.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli_checks.h"
#include "commands/commands.h"
#include "failures.h"
#include "image_options.h"
#include "interrupt.h"
#include "progress_line.h"
#include "result_codes.h"
#include "stream_statistics.h"
#include "tarvex.hpp"
#include "tiff_recording.h"
#include "tool_context.h"

namespace tarvex_tool {

namespace {

using Clock = std::chrono::steady_clock;

// Passed to the grabber as failuresToGiveUp.
constexpr uint32_t kFailuresInARowToGiveUp = 50;
// Both how long one wait for a frame lasts and how often the command's thread looks at the writer.
constexpr std::chrono::milliseconds kPollEvery{50};

// The command refuses a run with neither frames nor duration, and the options exclude each other.
struct RecordOptions {
    std::string output;
    std::optional<uint64_t> frames;
    std::optional<double> duration;
    uint32_t buffers = 16;
    bool bigTiff = false;
    ImageOptions image;
};

// The writer thread's side. The counters are read by the command's thread
// for the progress line; the rest once the writer has finished.
struct Writer {
    // Holds references only; the camera, grabber and file are owned by record() and outlive the
    // writer thread.
    Writer(tarvex::Camera& camera, tarvex::Grabber& grabber, TiffRecording& file, uint64_t frameLimit,
           std::optional<double> duration, bool softwareTrigger)
        : camera(camera),
          grabber(grabber),
          file(file),
          frameLimit(frameLimit),
          duration(duration),
          softwareTrigger(softwareTrigger) {}

    tarvex::Camera& camera;
    tarvex::Grabber& grabber;
    TiffRecording& file;
    uint64_t frameLimit;  // 0: until the time is up or Ctrl-C
    std::optional<double> duration;
    bool softwareTrigger;

    // Written by the writer thread and read by the command's thread for the progress line, hence
    // atomic.
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> lost{0};
    // Set last in run on every path; the command's thread polls it to know when to join.
    std::atomic<bool> finished{false};
    // Not atomic: read only after the writer thread has been joined.
    StreamStatistics statistics;
    // Kept rather than thrown, so that the file is still closed and the frames before are kept and
    // reported.
    std::optional<tarvex::CameraLost> cameraLost;
    std::optional<tarvex::Error> stopFailed;
    std::exception_ptr failure;  // a page that could not be written, a failed trigger

    // True on Ctrl-C, once the page count reaches a frame limit, or once the duration has passed;
    // with --duration 2.5 the first check after 2.5 s stops.
    bool timeToStop(Clock::time_point start) const {
        if (interrupted()) return true;
        if (frameLimit != 0 && file.pages() >= frameLimit) return true;
        return duration && std::chrono::duration<double>(Clock::now() - start).count() >= *duration;
    }

    // A failing stop is recorded rather than thrown, so run goes on draining the queue until the
    // grabber reports it has ended.
    void stopGrabbing() {
        try {
            grabber.stop();
        } catch (const tarvex::Error& error) {
            stopFailed = error;
        }
    }

    // Takes frames until the stream has ended, writing those wanted. Every
    // camera call of the command is made here, one at a time.
    void run(Clock::time_point start) {
        // stopped makes the stop happen once; triggered keeps one software trigger outstanding at
        // a time.
        bool stopped = false, triggered = false;
        try {
            for (;;) {
                // After the stop the loop keeps running, taking the frames still queued until
                // grabber.ended().
                if (!stopped && timeToStop(start)) {
                    stopGrabbing();
                    stopped = true;
                }
                // In snapshot acquisition each frame wanted gets its trigger.
                if (!stopped && softwareTrigger && !triggered) {
                    camera.trigger();
                    triggered = true;
                }
                // Waits at most kPollEvery; an empty frame means either that the wait timed out or
                // that the stream has ended.
                tarvex::Frame frame = grabber.next(kPollEvery);
                if (!frame) {
                    // Only an ended stream leaves the loop; a timeout goes round again to look at
                    // the stop conditions.
                    if (grabber.ended()) break;
                    continue;
                }
                // The trigger's frame has arrived, so the next round sends a new trigger.
                triggered = false;
                // Frames fetched after the last one wanted are not written.
                if (frameLimit != 0 && file.pages() >= frameLimit) continue;
                // A page that cannot be written throws, which ends up in failure below.
                file.addPage(frame);
                statistics.count(frame);
                lost += frame.lost();
                ++written;
            }
        } catch (const tarvex::CameraLost& error) {
            // The file keeps the pages written so far; the loop ends here without a stop call.
            cameraLost = error;
        } catch (...) {
            failure = std::current_exception();
            // Stops the grab thread too unless it was already stopped.
            if (!stopped) stopGrabbing();
        }
        // Reached after both normal and failed ends, so the command's polling loop always
        // finishes.
        finished = true;
    }
};

// Frames per second is written over elapsed seconds: 300 frames in 10 s shows 30.0; at zero
// seconds it shows 0 instead of dividing.
std::string progressLine(const Writer& writer, double seconds) {
    char text[160];
    // Loaded once so that the count and the rate shown come from the same value.
    uint64_t written = writer.written;
    std::snprintf(text, sizeof text, "recorded %llu frames  %.1f fps  lost %llu",
                  static_cast<unsigned long long>(written),
                  seconds > 0 ? static_cast<double>(written) / seconds : 0,
                  static_cast<unsigned long long>(writer.lost.load()));
    return text;
}

int record(ToolContext& context, const RecordOptions& options) {
    if (!isTiffName(options.output))
        throw UsageError("--output " + options.output + ": the file name must end in .tif or .tiff");
    // Neither option was given; giving both is already refused by the option exclusion.
    if (!options.frames && !options.duration)
        throw UsageError("say how long to record: --frames N or --duration S");
    FrameSize size = checkImageOptions(options.image);
    // With --duration the size is not known ahead, so only --bigtiff selects BigTIFF then; with
    // --frames the frame count and frame bytes decide.
    bool big = options.bigTiff || (options.frames && needsBigTiff(*options.frames, size.bytes()));

    // Camera, grabber and file are built in this order, so they are destroyed in reverse: the file
    // first, the camera last.
    tarvex::Camera camera(context.cameraToOpen());
    applyImageOptions(camera, options.image);
    tarvex::GrabOptions grabOptions;
    grabOptions.buffers = options.buffers;
    grabOptions.failuresToGiveUp = kFailuresInARowToGiveUp;
    tarvex::Grabber grabber(camera, grabOptions);
    TiffRecording file(options.output, big);

    // A software trigger is sent per frame only when snapshot acquisition was asked for.
    Writer writer{camera,
                  grabber,
                  file,
                  options.frames.value_or(0),
                  options.duration,
                  options.image.snapshotMode.has_value()};
    // The clock starts once the grabber runs; from the thread's start every camera call is made on
    // the writer thread.
    grabber.start();
    Clock::time_point start = Clock::now();
    // The lambda holds writer by reference; the thread is joined below before writer goes out of
    // scope.
    std::thread writing([&writer, start] { writer.run(start); });
    ProgressLine progress(context, true);
    // This thread only sleeps and draws the progress line until the writer reports it has
    // finished.
    while (!writer.finished) {
        std::this_thread::sleep_for(kPollEvery);
        if (progress.due())
            progress.show(progressLine(writer, std::chrono::duration<double>(Clock::now() - start).count()));
    }
    // After the join the writer's non-atomic results may be read.
    writing.join();
    StreamStatistics& statistics = writer.statistics;
    statistics.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    progress.clear();
    // A write or trigger failure ends the command here, before the summary is printed.
    if (writer.failure) std::rethrow_exception(writer.failure);
    file.close();
    // Adds the grabber's transfer counts to the frame statistics before they are printed.
    statistics.takeTransfers(grabber.statistics());
    // A failed stop is thrown only after the file has been closed, so the recording is kept.
    if (writer.stopFailed) throw *writer.stopFailed;
    camera.close();

    char text[256];
    std::snprintf(text, sizeof text, "Recorded %llu frames of %u x %u to %s in %.2f s: %.1f fps, %llu lost",
                  static_cast<unsigned long long>(file.pages()), size.width, size.height,
                  options.output.c_str(), statistics.seconds, statistics.framesPerSecond(),
                  static_cast<unsigned long long>(statistics.lost()));
    context.out << text << "\n";
    if (statistics.shortFrames != 0)
        context.out << statistics.shortFrames << " short frames, completed with black\n";
    // The summary is printed first; this tells the user why the recording ended early.
    if (writer.cameraLost) {
        context.err << "tarvex: the camera was lost: TarvexTransfer failed with "
                    << formatResult(writer.cameraLost->cause()) << "; the file holds the frames before\n";
    }
    // An interrupted run exits as Interrupted after its summary, before the lost-frames advice.
    if (interrupted()) throw Interrupted();
    if (statistics.lost() != 0) {
        context.err << "tarvex: " << statistics.lost() << " frames lost (" << statistics.lostByCamera
                    << " read too late, " << statistics.lostByPool
                    << " with every buffer taken): the recording has gaps; more --buffers may help\n";
    }
    // Lost frames, short frames or a lost camera make the exit status a failure, though the file
    // is kept.
    bool clean = !writer.cameraLost && statistics.lost() == 0 && statistics.shortFrames == 0;
    return clean ? kExitOk : kExitFailed;
}

}  // namespace

// The options live in a shared_ptr held by the Command's lambda, so they survive until run is
// called.
void addRecordCommand(CLI::App& app, ToolContext& context, CommandList& commands) {
    auto options = std::make_shared<RecordOptions>();
    CLI::App* command = app.add_subcommand(
        "record", "Record frames to a multi-page TIFF file; Ctrl-C ends the recording and closes the file");
    command->add_option("-o,--output", options->output, "Output file, .tif or .tiff")->required();
    // Checked so that the count is greater than zero and fits in 64 bits.
    CLI::Option* frames = command->add_option("-n,--frames", options->frames, "Number of frames to record")
                              ->check(positive())
                              ->check(fitsIn64Bits());
    CLI::Option* duration =
        command->add_option("-t,--duration", options->duration, "Record for this many seconds instead")
            ->check(positive())
            ->excludes(frames);
    // Set on both options so that either order on the command line is refused.
    frames->excludes(duration);
    command
        ->add_option("--buffers", options->buffers,
                     "Frame buffers between the camera and the file (default 16)")
        ->check(CLI::Range(1, 1024))
        ->type_name("N");
    command->add_flag("--bigtiff", options->bigTiff,
                      "Write BigTIFF, for recordings beyond 4 GiB (chosen by itself when --frames says so)");
    addImageOptions(*command, options->image);
    // context is captured by reference and must outlive the command list.
    commands.push_back({command, [&context, options] { return record(context, *options); }});
}

}  // namespace tarvex_tool
