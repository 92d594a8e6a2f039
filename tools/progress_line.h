// The progress line of a command that runs for a while, on standard error:
// redrawn in place four times a second on a terminal, a line a second in a
// log (standard error sent to a file or a pipe).
#pragma once

#include <chrono>
#include <string>

namespace tarvex_tool {

class ToolContext;

class ProgressLine {
public:
    // `enabled` false shows nothing (--json).
    ProgressLine(ToolContext& context, bool enabled);

    // Whether the next line is due.
    bool due() const;
    void show(const std::string& text);
    // Erases the line on a terminal, so that the summary stands alone.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    ToolContext& context_;
    bool enabled_;
    Clock::duration every_;
    Clock::time_point next_;
};

}  // namespace tarvex_tool
