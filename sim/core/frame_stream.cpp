/*
 * Maps camera time to the sensor's frame numbers. startTiming fixes an epoch, and finishedBy and
 * finishesAtUs convert between time and frame numbers from it. setAsideNext reserves the frame for
 * the next read and counts the frames the ring overflowed. deliver then renders that frame, or a
 * new one. A frame set aside is already counted in taken_, so undoing the set-aside must decrement
 * taken_ as well.
 */
#include "frame_stream.h"

namespace tarvex::sim {

void FrameStream::setAcquisition(bool on, uint64_t nowUs) {
    if (on && !acquiring_) {
        originUs_ = nowUs;
        lastDeliveryUs_ = nowUs;
        taken_ = 0;
        setAside_ = false;
        // taken_ is 0 here, so frame 1 finishes one interval after nowUs.
        startTiming(nowUs);
    }
    if (!on) setAside_ = false;  // the ring is emptied with the stream
    acquiring_ = on;
}

void FrameStream::setPaced(bool paced) {
    if (paced && !paced_ && acquiring_) {
        // Timing resumes from the last delivery, not from now.
        startTiming(lastDeliveryUs_);
    } else if (!paced && setAside_) {
        setAside_ = false;  // an unpaced stream makes its frames at the read
        // The set-aside frame was already counted in taken_; giving it back lets the next read
        // number it again.
        --taken_;
    }
    paced_ = paced;
}

bool FrameStream::setRingFrames(int64_t frames) {
    if (frames < 1 || frames > MAX_RING_FRAMES) return false;
    ringFrames_ = static_cast<uint32_t>(frames);
    return true;
}

void FrameStream::restartTiming(uint64_t nowUs) {
    if (!acquiring_) return;
    if (setAside_) {
        setAside_ = false;
        --taken_;
    }
    startTiming(nowUs);
}

void FrameStream::startTiming(uint64_t us) {
    epochUs_ = us;
    epochFrame_ = taken_;
    intervalUs_ = frameIntervalUs();
}

uint64_t FrameStream::frameIntervalUs() const {
    // A stream armed with no size reads out the whole sensor.
    uint64_t us = linkTimeUs(armedBytes_ != 0 ? armedBytes_ : FULL_FRAME_BYTES);
    return us != 0 ? us : 1;
}

uint64_t FrameStream::finishedBy(uint64_t nowUs) const {
    if (nowUs < epochUs_) return epochFrame_;
    // With epochUs_ 1000, epochFrame_ 5, an interval of 200 and nowUs 1650, the result is 5 +
    // 650/200 = 8.
    return epochFrame_ + (nowUs - epochUs_) / intervalUs_;
}

uint64_t FrameStream::finishesAtUs(uint64_t number) const {
    return epochUs_ + (number - epochFrame_) * intervalUs_;
}

uint32_t FrameStream::setAsideNext(uint64_t nowUs) {
    if (setAside_) return lostBeforeSetAside_;
    uint64_t finished = finishedBy(nowUs);
    // With 10 frames finished and a ring of 4, frames 7-10 are kept; with taken_ at 3, next is 7
    // and frames 4-6 are lost (lost = 3).
    uint64_t oldestKept = finished > ringFrames_ ? finished - ringFrames_ + 1 : 1;
    uint64_t next = oldestKept > taken_ + 1 ? oldestKept : taken_ + 1;
    uint64_t lost = next - taken_ - 1;
    lost_ += lost;
    // The status word is signed: a count beyond it is reported as its largest value.
    lostBeforeSetAside_ = lost > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(lost);
    taken_ = next;
    setAside_ = true;
    return lostBeforeSetAside_;
}

uint64_t FrameStream::nextFrameReadyUs(uint64_t nowUs) {
    setAsideNext(nowUs);
    // This time may lie in the future, which is when the read must wait until.
    return finishesAtUs(taken_);
}

uint64_t FrameStream::triggeredFrameReadyUs(uint32_t bytes, uint64_t triggerUs) const {
    if (!paced_) return 0;
    // A trigger that comes before the last delivery starts its link time at that delivery.
    uint64_t from = triggerUs > lastDeliveryUs_ ? triggerUs : lastDeliveryUs_;
    return from + linkTimeUs(bytes);
}

uint32_t FrameStream::deliver(const uint16_t* registers, uint8_t* out, uint32_t length, uint64_t nowUs) {
    renderer_.update(registers);
    // A set-aside frame keeps its number; otherwise the next number is taken.
    uint64_t number = setAside_ ? taken_ : ++taken_;
    setAside_ = false;
    ++delivered_;
    lastDeliveryUs_ = nowUs;
    return renderer_.deliver(static_cast<uint32_t>(number), out, length);
}

}  // namespace tarvex::sim
