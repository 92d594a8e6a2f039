/*
 * Limits how often the progress line is written: callers ask due() before building the text,
 * show() writes it and moves the deadline on by one period, and clear() wipes it before the
 * summary. On a terminal the line is redrawn in place with a carriage return; elsewhere each
 * update is a whole line.
 */
#include "progress_line.h"

#include "tool_context.h"

namespace tarvex_tool {

namespace {

constexpr std::chrono::milliseconds kTerminalEvery{250};
constexpr std::chrono::milliseconds kLogEvery{1000};
constexpr size_t kWidth = 70;

}  // namespace

ProgressLine::ProgressLine(ToolContext& context, bool enabled)
    : context_(context),
      enabled_(enabled),
      every_(context.progressOnTerminal ? kTerminalEvery : kLogEvery),
      next_(Clock::now() + every_) {}

bool ProgressLine::due() const {
    return enabled_ && Clock::now() >= next_;
}

void ProgressLine::show(const std::string& text) {
    if (!enabled_) return;
    // The trailing spaces cover the end of a longer line drawn before.
    if (context_.progressOnTerminal)
        context_.err << "\r" << text << "   " << std::flush;
    else
        context_.err << text << "\n";
    // The deadline moves by whole periods from the first one, not from now, so a late show() makes
    // the next due() come true sooner.
    next_ += every_;
}

void ProgressLine::clear() {
    if (enabled_ && context_.progressOnTerminal) context_.err << "\r" << std::string(kWidth, ' ') << "\r";
}

}  // namespace tarvex_tool
