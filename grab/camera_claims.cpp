/*
 * Keeps one process-wide list of claimed camera handles behind a single mutex; claimCamera adds a
 * handle only when it is absent, and releaseCamera removes it.
 */
#include "camera_claims.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tarvex::grab {

namespace {

struct Claims {
    std::mutex lock;
    std::vector<CameraHandle> cameras;
};

Claims& claims() {
    // Built on first call, and the language makes that first initialization thread-safe.
    static Claims instance;
    return instance;
}

}  // namespace

bool claimCamera(CameraHandle camera) {
    Claims& all = claims();
    std::lock_guard guard(all.lock);
    if (std::find(all.cameras.begin(), all.cameras.end(), camera) != all.cameras.end()) return false;
    all.cameras.push_back(camera);
    return true;
}

void releaseCamera(CameraHandle camera) {
    Claims& all = claims();
    std::lock_guard guard(all.lock);
    std::erase(all.cameras, camera);
}

}  // namespace tarvex::grab
