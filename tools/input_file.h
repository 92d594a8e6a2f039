// The files the tool reads (firmware and EEPROM images, bytes for device
// memory) are small regular files. Each is looked at before it is read, and
// no more than its limit is read, so that a device such as /dev/zero, a FIFO
// that nobody writes to, a directory or a huge file is refused at once with
// a message that names the problem.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvex_tool {

// The content of `path`, a regular file of at most `limit` bytes. Throws
// UsageError when the file cannot be opened or read, is a directory or is not
// a regular file; a larger file is refused with the message tooLarge(size),
// and at most limit + 1 of its bytes are read.
std::string readInputFile(const std::string& path, uint64_t limit,
                          const std::function<std::string(uint64_t size)>& tooLarge);

}  // namespace tarvex_tool
