// The cameras a grabber streams from. One grab thread per camera: a second
// grabber on a camera that streams is refused at its start.
#pragma once

#include "tarvex.h"

namespace tarvex::grab {

// True when `camera` was free and is now claimed.
bool claimCamera(CameraHandle camera);
void releaseCamera(CameraHandle camera);

}  // namespace tarvex::grab
