/*
 * Builds the command-line parser, registers each subcommand with its runner, and runs the single
 * subcommand chosen. Global options write into the shared ToolContext, which the subcommands read
 * when they run. Parse problems give kExitUsage, or kExitOk for --help and --version. Camera and
 * tool failures print a message, and sometimes a hint, then give kExitFailed. An interruption
 * gives kExitInterrupted.
 */
#include "tool.h"

#include <CLI/CLI.hpp>

#include "cli_checks.h"
#include "commands/commands.h"
#include "failures.h"
#include "tarvex.hpp"
#include "tool_context.h"

#ifndef TARVEX_TOOL_VERSION
// Used when the build does not define the version.
#define TARVEX_TOOL_VERSION "unknown"
#endif

namespace tarvex_tool {

namespace {

constexpr const char* kFooter = R"(Examples:
  tarvex --sim list                      attach a simulated camera and list the cameras
  tarvex --sim stream --frames 90        stream 90 frames and show the frame rate
  tarvex --sim snap -o frame.png         save one frame
  tarvex --sim UA:paced=1 record --frames 60 -o a.tif   60 frames to a multi-page TIFF file
  tarvex --sim S4,UA:serial=0042 list    two simulated cameras, one of each variant
  tarvex --camera 2 info --json          every record of camera 2, as JSON
  tarvex --sim UA:paced=1 view           a live viewer at http://127.0.0.1:8517/
Without --sim the cameras are the attached ones (and those of TARVEX_SIM).
Every subcommand has --help.)";

void addGlobalOptions(CLI::App& app, ToolContext& context) {
    // positive() rejects 0 and negative indexes while parsing.
    app.add_option("-c,--camera", context.cameraIndex, "Camera to use, from 1 (default 1; see `tarvex list`)")
        ->check(positive())
        ->type_name("N");
    // expected(0, 1) lets --sim stand alone or take one value.
    app.add_option("--sim", context.simSpec,
                   "Attach simulated cameras for this run: a count (default 1) or specs such as "
                   "\"S4,UA:serial=0042\", as in TARVEX_SIM")
        ->expected(0, 1)
        ->default_str("1")
        ->type_name("[CAMERA]");
}

void printFailureHint(const std::string& function, int32_t code, ToolContext& context) {
    // Only a failed open for lack of a device counts the cameras. With two cameras and --camera 3
    // it prints "2 cameras are attached; choose one with --camera 1..2".
    if (function == "BeginTarvex" && code == TARVEX_ERR_NO_DEVICE) {
        int32_t count = context.cameraCount();
        if (count == 0)
            context.err << "tarvex: no camera is attached; --sim attaches a simulated one\n";
        else
            context.err << "tarvex: " << count << (count == 1 ? " camera is" : " cameras are")
                        << " attached; choose one with --camera 1.." << count << "\n";
    } else if (code == TARVEX_ERR_NOT_SUPPORTED) {
        // This hint follows any call that reports the port as not supported.
        context.err
            << "tarvex: the peripheral port exists on cameras of variant 2 (identification \"UA\") only\n";
    }
}

}  // namespace

int runTool(const std::vector<std::string>& arguments, const ToolStreams& streams) {
    ToolContext context(streams.out, streams.err);
    // The progress style follows whether standard error is a terminal.
    context.progressOnTerminal = streams.errIsTerminal;

    CLI::App app(
        "tarvex - look at a Tarvex camera: list, info, snap, stream, record, registers, memory, firmware",
        "tarvex");
    app.set_version_flag("--version", "tarvex " TARVEX_TOOL_VERSION);
    // One subcommand; checked after the parse so that a misspelt one is named.
    app.require_subcommand(0, 1);
    app.fallthrough();  // the global options may also follow the subcommand
    app.footer(kFooter);
    addGlobalOptions(app, context);

    CommandList commands;
    addListCommand(app, context, commands);
    addInfoCommand(app, context, commands);
    addSnapCommand(app, context, commands);
    addStreamCommand(app, context, commands);
#if defined(TARVEX_TOOL_HAS_RECORD)
    addRecordCommand(app, context, commands);
#endif
#if defined(TARVEX_TOOL_HAS_VIEW)
    addViewCommand(app, context, commands);
#endif
    addRegisterCommands(app, context, commands);
    addMemoryCommands(app, context, commands);
    addFirmwareCommand(app, context, commands);
    addEepromCommand(app, context, commands);
    addPortCommands(app, context, commands);
    addSyncCommand(app, context, commands);
    addTriggerCommand(app, context, commands);

    try {
        // CLI11's vector form of parse expects the arguments in reverse order, last one first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
        // No subcommand at all is raised as a RequiredError, so the ParseError branch prints it.
        if (app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
    } catch (const CLI::ExtrasError& error) {
        std::vector<std::string> left = app.remaining();
        // With no subcommand parsed, a leftover word not starting with '-' is taken as a misspelt
        // subcommand and named.
        if (app.get_subcommands().empty() && !left.empty() && left.front().rfind('-', 0) != 0) {
            streams.err << "tarvex: unknown subcommand '" << left.front()
                        << "' (list, info, snap, stream, record, view, reg, mem, firmware, eeprom, io, "
                           "sync, trigger)\n"
                           "Run with --help for more information.\n";
            return kExitUsage;
        }
        // Any other extra argument gets CLI11's own message.
        app.exit(error, streams.out, streams.err);
        return kExitUsage;
    } catch (const CLI::ParseError& error) {
        // CLI11 returns 0 for --help and --version, which end the run successfully.
        int status = app.exit(error, streams.out, streams.err);
        return status == 0 ? kExitOk : kExitUsage;
    }

    try {
        // Runs the first subcommand whose app was parsed.
        for (const Command& command : commands)
            if (command.app->parsed()) return command.run();
        return kExitUsage;  // a subcommand was parsed: one of them ran
    } catch (const UsageError& error) {
        streams.err << "tarvex: " << error.what() << "\nRun with --help for more information.\n";
        return kExitUsage;
    } catch (const CameraCallFailed& failure) {
        streams.err << "tarvex: camera " << context.cameraIndex << ": " << failure.what() << "\n";
        printFailureHint(failure.function(), failure.code(), context);
        return kExitFailed;
    } catch (const tarvex::Error& failure) {  // from the C++ interface (snap, stream, record)
        // Rewrapped as a CameraCallFailed, so C++ interface failures print and hint exactly like C
        // calls.
        CameraCallFailed same(failure.function(), failure.result());
        streams.err << "tarvex: camera " << context.cameraIndex << ": " << same.what() << "\n";
        printFailureHint(same.function(), same.code(), context);
        return kExitFailed;
    } catch (const ToolFailure& failure) {
        streams.err << "tarvex: " << failure.what() << "\n";
        return kExitFailed;
    } catch (const Interrupted&) {
        streams.err << "tarvex: interrupted; the stream was stopped and the camera closed\n";
        return kExitInterrupted;
    } catch (const std::exception& error) {  // out of memory for a frame buffer, say
        streams.err << "tarvex: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace tarvex_tool
