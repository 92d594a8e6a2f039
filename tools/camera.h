// An open camera, closed by its destructor, so that a command that fails
// half-way (or is interrupted) leaves the camera closed. The commands that
// stream (snap, stream, record) use the C++ interface, tarvex.hpp, instead.
#pragma once

#include <cstdint>

#include "tarvex.h"

namespace tarvex_tool {

class Camera {
public:
    // Opens camera `index` (1-based). Throws CameraCallFailed.
    explicit Camera(int32_t index);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    CameraHandle handle() const { return handle_; }
    int32_t index() const { return index_; }

    // Closes now and reports a failure (the destructor cannot).
    void close();

private:
    CameraHandle handle_ = nullptr;
    int32_t index_;
};

}  // namespace tarvex_tool
