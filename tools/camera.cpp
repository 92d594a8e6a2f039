/*
 * Opens a camera with BeginTarvex and ends it with EndTarvex, either through close() or through
 * the destructor.
 */
#include "camera.h"

#include "failures.h"

namespace tarvex_tool {

Camera::Camera(int32_t index) : index_(index) {
    CameraHandle handle = nullptr;
    check("BeginTarvex", BeginTarvex(index, &handle));
    handle_ = handle;
}

Camera::~Camera() {
    if (handle_ != nullptr) EndTarvex(handle_);
}

void Camera::close() {
    CameraHandle handle = handle_;
    // handle_ is cleared before EndTarvex, so a throwing check leaves nothing for the destructor
    // to end again.
    handle_ = nullptr;
    if (handle != nullptr) check("EndTarvex", EndTarvex(handle));
}

}  // namespace tarvex_tool
