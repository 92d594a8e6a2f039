// The driver's frame stream: armed with a frame size (code 340), switched on
// and off by the controller (0xBC), read one frame per code-350 call.
//
// Paced, in continuous acquisition, the sensor finishes a frame every link
// time of the armed frame size from the moment acquisition was switched on,
// whether or not anyone reads. The driver keeps the finished frames in a ring
// (4 by default); a read delivers the oldest one it holds, or waits for the
// next to finish; a frame that finds the ring full pushes the oldest out, and
// that one is lost. The transfer status (code 456) is the number of frames
// lost since the previous read: answering it, the driver sets aside the frame
// that the next read will deliver (the oldest in the ring, or the next one to
// finish), so that a frame finishing between the status query and the read
// changes neither the count nor the frame. A read not preceded by a query
// sets its frame aside the same way.
//
// Unpaced, a frame is made for each read and nothing is ever lost. In
// snapshot acquisition a frame comes for each trigger (snapshot_trigger.h);
// paced, it takes its link time after the trigger.
//
// The number stamped in each frame is the sensor's frame number, counted from
// 1 each time acquisition is switched on; lost frames keep their numbers, so
// gaps in the stamped numbers show them.
#pragma once

#include <cstdint>

#include "frame_renderer.h"
#include "usb_link.h"

namespace tarvex::sim {

class FrameStream {
public:
    static constexpr uint32_t DEFAULT_RING_FRAMES = 4;
    static constexpr uint32_t MAX_RING_FRAMES = 64;

    void arm(uint32_t bytes) { armedBytes_ = bytes; }
    uint32_t armedBytes() const { return armedBytes_; }

    // 0xBC: switching on starts the sensor afresh (timing and frame numbers);
    // switching off drops what the ring holds.
    void setAcquisition(bool on, uint64_t nowUs);
    bool acquiring() const { return acquiring_; }

    bool paced() const { return paced_; }
    // Switched on while acquiring, the sensor's next frame finishes one
    // frame time after the last delivery.
    void setPaced(bool paced);

    uint32_t ringFrames() const { return ringFrames_; }
    bool setRingFrames(int64_t frames);

    // The sensor switched between continuous and snapshot acquisition: the
    // continuous frame timing starts again from `nowUs`.
    void restartTiming(uint64_t nowUs);

    // ---- Paced continuous acquisition ----
    // Code 456: sets aside the frame the next read delivers (unless one is
    // already set aside) and returns the frames lost before it.
    uint32_t setAsideNext(uint64_t nowUs);
    // When the frame set aside for the next read (setting it aside first)
    // is finished.
    uint64_t nextFrameReadyUs(uint64_t nowUs);

    // ---- Paced snapshot acquisition ----
    // When a frame triggered at `triggerUs` has crossed the link.
    uint64_t triggeredFrameReadyUs(uint32_t bytes, uint64_t triggerUs) const;

    // Writes exactly `length` bytes of the next frame into `out`: the frame
    // set aside (paced continuous), else a new one.
    uint32_t deliver(const uint16_t* registers, uint8_t* out, uint32_t length, uint64_t nowUs);

    uint64_t framesDelivered() const { return delivered_; }
    uint64_t framesLost() const { return lost_; }

    // Where the frame timing of the sync level counts from.
    uint64_t timingOriginUs() const { return originUs_; }

private:
    uint64_t frameIntervalUs() const;
    // Frames the sensor has finished by `nowUs` in this run.
    uint64_t finishedBy(uint64_t nowUs) const;
    // When the sensor finishes frame `number` of this run.
    uint64_t finishesAtUs(uint64_t number) const;
    // Starts the sensor's frame timing at `us`, with frame `taken_` as the last one finished.
    void startTiming(uint64_t us);

    FrameRenderer renderer_;
    uint32_t armedBytes_ = 0;
    bool acquiring_ = false;
    bool paced_ = false;
    uint32_t ringFrames_ = DEFAULT_RING_FRAMES;
    uint64_t originUs_ = 0;

    // Frames after `epochFrame_` finish one interval apart from `epochUs_` on.
    uint64_t epochUs_ = 0;
    uint64_t epochFrame_ = 0;
    uint64_t intervalUs_ = 1;
    // The sensor's number of the last frame delivered, lost or set aside.
    uint64_t taken_ = 0;
    bool setAside_ = false;
    uint32_t lostBeforeSetAside_ = 0;
    uint64_t lastDeliveryUs_ = 0;

    uint64_t delivered_ = 0;
    uint64_t lost_ = 0;
};

}  // namespace tarvex::sim
