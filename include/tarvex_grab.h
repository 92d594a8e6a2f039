/**
 * @file tarvex_grab.h
 * @brief The acquisition engine: a grab thread per camera that keeps a pool
 * of buffers filled with frames, in "every frame" or "latest only" mode,
 * with per-frame metadata, loss accounting and one terminal result.
 *
 * The camera library (tarvex.h) creates no threads: TarvexTransfer fetches
 * one frame, on the caller's thread, when asked. A grabber puts a thread of
 * its own on top that calls TarvexTransfer back to back into the buffers of
 * a pool, so that the camera is read while the application works on earlier
 * frames. It is built on the public API of the camera library alone.
 *
 * @par A first program
 * @code
 * tarvex_grab_config config;
 * tarvex_grab_config_init(&config);          // every frame, 4 buffers, 1280 x 1024
 * tarvex_grabber* grabber = NULL;
 * if (tarvex_grab_create(camera, &config, &grabber) != 0) return 1;
 * if (tarvex_grab_start(grabber) == 0) {
 *     for (int i = 0; i < 100; ++i) {
 *         const tarvex_grab_frame* frame = NULL;
 *         int32_t result = tarvex_grab_wait(grabber, 1000, &frame);
 *         if (result != 0) break;            // time-out or the end of the stream
 *         use(frame->data, frame->width, frame->height, frame->sequence);
 *         tarvex_grab_release(grabber, frame);
 *     }
 *     tarvex_grab_stop(grabber);
 * }
 * tarvex_grab_destroy(grabber);
 * @endcode
 *
 * @par Buffers
 * A grabber fills a pool of buffers of at least width x height bytes. It
 * allocates tarvex_grab_config::buffer_count of them itself, and takes any
 * number of the caller's (tarvex_grab_add_buffer: a numpy array, the memory of
 * a GStreamer buffer), each with a user pointer that comes back with every
 * frame in it. The driver writes each frame straight into one of these
 * buffers: no copy is made on the way. A frame handed to the application
 * (tarvex_grab_wait or the callback) stays the application's until it gives
 * it back with tarvex_grab_release; the grabber never writes into it
 * meanwhile. The caller's buffers stay the caller's: the grabber never frees
 * them, and they must live until tarvex_grab_destroy.
 *
 * @par Modes
 * - #TARVEX_GRAB_EVERY_FRAME: every frame fetched is handed out, in order.
 *   When every buffer is taken (frames waiting to be taken or held by the
 *   application), the grab thread waits for one to come back; the frames the
 *   camera finishes meanwhile stay in the driver while it has room for them,
 *   and those it drops are counted as lost by the pool (the frame found no
 *   free buffer), in the frame that follows and in the statistics.
 * - #TARVEX_GRAB_LATEST_ONLY: only the newest frame waits to be taken. When a
 *   new frame is ready, the frame still waiting (unclaimed) is recycled and
 *   counted as lost by the pool. A viewer that takes a frame whenever it can
 *   draw one always gets the newest.
 *
 * @par Metadata and losses
 * Each frame carries its sequence number, host timestamp, byte count, size,
 * transfer status and the frames lost just before it. The sequence number
 * counts the frames the camera finished from the start of the stream, as far
 * as the driver reports them: TarvexTransfer returns, as a positive status,
 * the number of frames the driver dropped since the previous read (see
 * TarvexTransfer in tarvex.h). So for every frame handed out,
 * @code
 *   sequence == previous sequence + 1 + lost_by_camera + lost_by_pool
 * @endcode
 * where "previous" is the frame handed out before it (0 before the first),
 * and the statistics add the same numbers up.
 *
 * @par The end of the stream
 * A stream ends in exactly one of two ways, reported once: stopped by
 * tarvex_grab_stop (#TARVEX_GRAB_E_STOPPED), or the camera was lost
 * (#TARVEX_GRAB_E_CAMERA_LOST). The camera counts as lost
 * - when a transfer finds the handle closed (TARVEX_ERR_INVALID_HANDLE);
 * - when a transfer fails and the driver does not answer its last-error
 *   query either (TarvexGetLastError fails: the camera was unplugged, the
 *   driver handle is gone);
 * - after tarvex_grab_config::failures_to_give_up failed transfers in a row
 *   (a driver that answers but delivers nothing).
 * Other failed transfers (a transaction error, a snapshot read that found no
 * trigger in time) are counted in the statistics and the stream goes on. On
 * the way out of a lost stream the grab thread runs TarvexStopSnap once, so
 * that a camera still there comes to rest. Frames fetched before the end can
 * still be taken; after them tarvex_grab_wait returns the terminal result,
 * and a callback is called one last time with it.
 *
 * @par Threads
 * - tarvex_grab_start and tarvex_grab_stop may be called from any thread;
 *   tarvex_grab_stop also while a transfer is in flight (it runs
 *   TarvexStopSnap, which makes the driver fail the pending read) and from
 *   the callback.
 * - tarvex_grab_wait may be called from several threads at once: each frame
 *   goes to one of them.
 * - tarvex_grab_release, tarvex_grab_add_buffer, tarvex_grab_interrupt and
 *   tarvex_grab_get_stats may be called from any thread at any time.
 * - tarvex_grab_destroy is called once, when no other call on the grabber is
 *   in progress, and never from the callback.
 *
 * @par The camera while grabbing
 * A grabber owns the camera's stream from tarvex_grab_start to the end of the
 * stream: its grab thread calls TarvexTransfer (and, after a failed
 * transfer, TarvexGetLastError), tarvex_grab_start calls
 * TarvexSetOutputWindow and TarvexStartSnap, and the stop calls
 * TarvexStopSnap. Meanwhile the application may change settings on the same
 * CameraHandle (exposure, gains, ADC, mirror, blanking, snap mode,
 * polarities), fire the trigger (TarvexTriggerShot) and make the other calls
 * of tarvex.h: TarvexTransfer shares no state with them. The application's
 * own calls on the camera, tarvex_grab_start among them, are still made one
 * at a time. Until the stream has ended it must not call TarvexTransfer,
 * TarvexStartSnap, TarvexStopSnap, TarvexAbortSnap, TarvexSetOutputWindow,
 * TarvexSetResolution or EndTarvex on that camera: the window and the mode
 * make the frame size, which must stay what the buffers were made for. To
 * change them, stop, make a grabber for the new window and start it.
 *
 * @par Calling convention
 * Every function uses the platform's C calling convention (also on 32-bit
 * Windows), so that foreign-function interfaces load the library as a plain
 * C library.
 */
#ifndef TARVEX_GRAB_H
#define TARVEX_GRAB_H

#include <stdint.h>

#include "tarvex.h"

/** Export when building the grab library, import when using it. */
#if defined(_WIN32)
#if defined(TARVEX_GRAB_BUILDING)
#define TARVEX_GRAB_API __declspec(dllexport)
#else
#define TARVEX_GRAB_API __declspec(dllimport)
#endif
#elif defined(TARVEX_GRAB_BUILDING)
#define TARVEX_GRAB_API __attribute__((visibility("default")))
#else
#define TARVEX_GRAB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @name Results
 * The functions return 0 on success, one of these codes, or (where a
 * function says so) a result of the camera library (TARVEX_ERR_*, tarvex.h),
 * which never collides with them.
 * @{
 */
/** Success. */
#define TARVEX_GRAB_OK 0
/** No frame came within the time-out; the stream goes on. */
#define TARVEX_GRAB_E_TIMEOUT (-100)
/** The stream ended: stopped by tarvex_grab_stop. Terminal. */
#define TARVEX_GRAB_E_STOPPED (-101)
/** The stream ended: the camera was lost (unplugged, handle closed, driver failing). Terminal. */
#define TARVEX_GRAB_E_CAMERA_LOST (-102)
/** tarvex_grab_interrupt woke the wait; the stream goes on. */
#define TARVEX_GRAB_E_INTERRUPTED (-103)
/** A bad argument: a null pointer, an unknown mode, a buffer smaller than a frame, a frame not held. */
#define TARVEX_GRAB_E_INVALID (-104)
/** Not possible now (the call says why); nothing changed. */
#define TARVEX_GRAB_E_STATE (-105)
/** Memory or a thread could not be obtained; nothing changed. */
#define TARVEX_GRAB_E_NO_MEMORY (-106)
/** @} */

/** @name Modes (tarvex_grab_config::mode)
 * @{ */
/** Every frame fetched is handed out, in order; with no free buffer the grab thread waits. */
#define TARVEX_GRAB_EVERY_FRAME 0
/** Only the newest frame waits to be taken; an unclaimed older one is recycled. */
#define TARVEX_GRAB_LATEST_ONLY 1
/** @} */

/** A grabber: one camera's grab thread and its pool. Opaque. */
typedef struct tarvex_grabber tarvex_grabber;

/**
 * One frame in a buffer of the pool, with what is known about it. The
 * grabber fills it in before handing the frame out and leaves it alone until
 * the frame is released; the application only reads it.
 */
typedef struct tarvex_grab_frame {
    /** The buffer: `bytes` bytes of 8-bit grey pixels, row after row of `width`. */
    void* data;
    /** The user pointer given with tarvex_grab_add_buffer; NULL for the grabber's own buffers. */
    void* user;
    /**
     * The sensor's frame number: 1 for the first frame the camera finished
     * after the start, counting every frame the driver reported lost.
     */
    uint64_t sequence;
    /** tarvex_grab_clock_ns() when the transfer of the frame returned. */
    uint64_t timestamp_ns;
    /** The buffer's place in the pool: 0, 1, ... in the order the buffers came. */
    uint32_t buffer_index;
    /** Bytes the buffer holds. */
    uint32_t capacity;
    /** Bytes the driver placed: width x height, fewer for a short frame. */
    uint32_t bytes;
    /** The output window's width in pixels, as set at the start. */
    uint32_t width;
    /** The output window's height in pixels. */
    uint32_t height;
    /** TarvexTransfer's result for this frame: 0, or the positive status of the driver. */
    int32_t status;
    /** Frames lost just before this one because the grab thread did not read them in time. */
    uint32_t lost_by_camera;
    /**
     * Frames lost just before this one because no buffer was free for them
     * (every frame) or because they were recycled unclaimed (latest only).
     */
    uint32_t lost_by_pool;
} tarvex_grab_frame;

/**
 * Called on the grabber's own delivery thread (never on the grab thread),
 * one call at a time: once for each frame, in order, with `result` 0; then
 * once more, last, with `frame` NULL and the terminal result
 * (#TARVEX_GRAB_E_STOPPED or #TARVEX_GRAB_E_CAMERA_LOST). The frame is the
 * application's until it calls tarvex_grab_release, in the callback or later
 * from any thread. While the callback runs, the grab thread goes on filling
 * other buffers; a callback slower than the camera leads to frames lost by
 * the pool.
 */
typedef void (*tarvex_grab_callback)(void* context, const tarvex_grab_frame* frame, int32_t result);

/** How a grabber works. Fill it with tarvex_grab_config_init, then change what you need. */
typedef struct tarvex_grab_config {
    /** sizeof(tarvex_grab_config), set by tarvex_grab_config_init. */
    uint32_t size;
    /** #TARVEX_GRAB_EVERY_FRAME (the default) or #TARVEX_GRAB_LATEST_ONLY. */
    int32_t mode;
    /** @{ */
    /**
     * Output window position: x the left edge, y the top edge, in pixels of
     * the camera's resolution mode when the stream starts (default 0, 0).
     */
    int32_t x, y;
    /** @} */
    /** @{ */
    /**
     * Output window size in pixels (default 1280 x 1024). Every start sets
     * this window on the camera (TarvexSetOutputWindow), so that the frame
     * size is width x height bytes and fits every buffer. The camera takes a
     * width of 4 or more and a height of 3 or more: a smaller window makes
     * tarvex_grab_start fail with TARVEX_ERR_OUT_OF_RANGE.
     */
    uint32_t width, height;
    /** @} */
    /** Buffers of width x height bytes the grabber allocates itself at create (default 4; 0 allowed). */
    uint32_t buffer_count;
    /** Failed transfers in a row after which the camera counts as lost (default 50; 0: never). */
    uint32_t failures_to_give_up;
    /** NULL (the default): frames are taken with tarvex_grab_wait. Else they go to this callback. */
    tarvex_grab_callback callback;
    /** Passed to the callback as it stands. */
    void* callback_context;
} tarvex_grab_config;

/** A result of failed transfers and how often it came (tarvex_grab_stats::failures). */
typedef struct tarvex_grab_failure_count {
    /** What TarvexTransfer returned: a TARVEX_ERR_* code or a negative driver status, as it stands. */
    int32_t result;
    /** How many transfers of the stream failed with it; 0 marks an entry not used. */
    uint32_t count;
} tarvex_grab_failure_count;

/** Kinds of failed transfers counted one by one in tarvex_grab_stats::failures. */
#define TARVEX_GRAB_FAILURE_KINDS 8

/** What a stream has done so far. Counters start from 0 at each start. */
typedef struct tarvex_grab_stats {
    /** TarvexTransfer calls made. */
    uint64_t transfers;
    /** Frames handed to the application (tarvex_grab_wait or the callback). */
    uint64_t delivered;
    /** Frames lost because the grab thread did not read them in time (sum of the frames' lost_by_camera). */
    uint64_t lost_by_camera;
    /** Frames lost for want of a free buffer or recycled unclaimed (sum of the frames' lost_by_pool). */
    uint64_t lost_by_pool;
    /** Failed transfers, the one that showed a lost camera included (not one cut short by a stop). */
    uint64_t failed;
    /** Frames delivered with fewer bytes than width x height (they are handed out all the same). */
    uint64_t short_frames;
    /** Sequence number of the last frame fetched; 0 before the first. */
    uint64_t last_sequence;
    /** 1 from a successful start until the stream ends, else 0. */
    int32_t running;
    /** 0 until the stream ends; then #TARVEX_GRAB_E_STOPPED or #TARVEX_GRAB_E_CAMERA_LOST. */
    int32_t end_result;
    /**
     * With #TARVEX_GRAB_E_CAMERA_LOST: the result of the transfer that showed
     * it (TARVEX_ERR_INVALID_HANDLE, TARVEX_ERR_DRIVER_CALL, ...); else 0.
     */
    int32_t end_cause;
    /** Failed transfers since the last good one. */
    uint32_t failed_in_a_row;
    /** Buffers in the pool. */
    uint32_t buffers;
    /** Frames fetched and waiting to be taken. */
    uint32_t ready;
    /** Frames the application holds (taken, not yet released). */
    uint32_t held;
    /**
     * 1 while the grab thread waits for a buffer to come back (every buffer
     * is held or waiting to be taken: frames the camera finishes now may be
     * lost by the pool), else 0.
     */
    uint32_t waiting_for_buffer;
    /** Failed transfers by result: the first kinds seen; entries after the last have count 0. */
    tarvex_grab_failure_count failures[TARVEX_GRAB_FAILURE_KINDS];
} tarvex_grab_stats;

/** Fills `config` with the defaults: every frame, window 0, 0, 1280 x 1024, 4 buffers, no callback. */
TARVEX_GRAB_API void tarvex_grab_config_init(tarvex_grab_config* config);

/**
 * Makes a grabber for the open camera `camera` and allocates its own
 * buffers. Nothing is sent to the camera until tarvex_grab_start.
 * @param camera a handle from BeginTarvex; it must stay open while the grabber streams.
 * @param config its settings, copied (config->size must be set, by tarvex_grab_config_init).
 * @param[out] grabber receives the grabber; NULL on failure.
 * @return 0; #TARVEX_GRAB_E_INVALID (a null pointer, an unknown mode, a size
 * of 0 or width x height beyond 2^31 - 1, config->size too small);
 * #TARVEX_GRAB_E_NO_MEMORY.
 */
TARVEX_GRAB_API int32_t tarvex_grab_create(CameraHandle camera, const tarvex_grab_config* config,
                                           tarvex_grabber** grabber);

/**
 * Adds a buffer of the caller's to the pool, free for the grab thread at
 * once (also while the grabber streams). The grabber writes frames into it
 * and never frees it; it must stay valid until tarvex_grab_destroy.
 * @param grabber the grabber.
 * @param data the buffer, at least width x height bytes.
 * @param capacity its size in bytes.
 * @param user comes back as tarvex_grab_frame::user with every frame in this buffer.
 * @return the buffer's index (0 or more); #TARVEX_GRAB_E_INVALID (null
 * grabber or data, capacity below width x height); #TARVEX_GRAB_E_NO_MEMORY.
 */
TARVEX_GRAB_API int32_t tarvex_grab_add_buffer(tarvex_grabber* grabber, void* data, uint32_t capacity,
                                               void* user);

/**
 * Starts a stream: sets the output window of the configuration, starts the
 * camera's stream (TarvexStartSnap) and the grab thread (and, with a
 * callback, the delivery thread). Statistics start again from 0; frames of
 * an earlier stream that were never taken go back to the pool.
 * @return 0; #TARVEX_GRAB_E_STATE (already streaming; no buffer in the pool;
 * another grabber streams from the same camera; called from the callback);
 * #TARVEX_GRAB_E_NO_MEMORY (no thread); the result of TarvexSetOutputWindow
 * or TarvexStartSnap when it failed (after a failed TarvexStartSnap the
 * grabber runs TarvexStopSnap, so that a half-started camera comes to rest).
 * On failure nothing streams.
 */
TARVEX_GRAB_API int32_t tarvex_grab_start(tarvex_grabber* grabber);

/**
 * Ends the stream: the grab thread stops at once, also in the middle of a
 * transfer (TarvexStopSnap makes the driver fail the pending read, and that
 * failure is not counted), and the stream's terminal result becomes
 * #TARVEX_GRAB_E_STOPPED unless it had ended already. Frames already fetched
 * can still be taken. Returns when the grab thread has finished and, with a
 * callback, when the last callback has returned; called from the callback
 * itself it returns at once, and the delivery thread finishes after it.
 * Stopping a grabber that does not stream does nothing and returns 0.
 * @return 0; the result of TarvexStopSnap when it failed (the stream has
 * ended all the same).
 */
TARVEX_GRAB_API int32_t tarvex_grab_stop(tarvex_grabber* grabber);

/**
 * Takes the oldest frame waiting, or waits for one.
 * @param grabber the grabber.
 * @param timeout_ms how long to wait: 0 does not wait, a negative value waits without limit.
 * @param[out] frame receives the frame (the application's until tarvex_grab_release); NULL otherwise.
 * @return 0; #TARVEX_GRAB_E_TIMEOUT; #TARVEX_GRAB_E_INTERRUPTED; the
 * terminal result (#TARVEX_GRAB_E_STOPPED, #TARVEX_GRAB_E_CAMERA_LOST) once
 * the stream has ended and no frame waits any more (and on every call after
 * that); #TARVEX_GRAB_E_STATE (the grabber delivers to a callback, or was
 * never started); #TARVEX_GRAB_E_INVALID (null pointer).
 */
TARVEX_GRAB_API int32_t tarvex_grab_wait(tarvex_grabber* grabber, int32_t timeout_ms,
                                         const tarvex_grab_frame** frame);

/**
 * Hands a frame back to the pool; its buffer may be written again at once.
 * @return 0; #TARVEX_GRAB_E_INVALID (not a frame this grabber handed out and
 * still held: released twice, say; nothing changes).
 */
TARVEX_GRAB_API int32_t tarvex_grab_release(tarvex_grabber* grabber, const tarvex_grab_frame* frame);

/**
 * Wakes every thread waiting in tarvex_grab_wait now: each returns
 * #TARVEX_GRAB_E_INTERRUPTED. The stream goes on; later waits are not
 * affected. For a consumer that must leave its wait (a pipeline flushing).
 * @return 0; #TARVEX_GRAB_E_INVALID (null grabber).
 */
TARVEX_GRAB_API int32_t tarvex_grab_interrupt(tarvex_grabber* grabber);

/**
 * Copies the statistics into `stats`: the first `size` bytes of
 * tarvex_grab_stats (pass sizeof(tarvex_grab_stats)), so that a caller built
 * against an older, shorter version still works.
 * @return 0; #TARVEX_GRAB_E_INVALID (null pointer).
 */
TARVEX_GRAB_API int32_t tarvex_grab_get_stats(const tarvex_grabber* grabber, tarvex_grab_stats* stats,
                                              uint32_t size);

/**
 * Stops the stream if it runs, waits for the grabber's threads and frees the
 * grabber and its own buffers (not the caller's). Frames still held become
 * invalid. NULL does nothing.
 */
TARVEX_GRAB_API void tarvex_grab_destroy(tarvex_grabber* grabber);

/** The clock of tarvex_grab_frame::timestamp_ns: the system's monotonic clock, in nanoseconds. */
TARVEX_GRAB_API uint64_t tarvex_grab_clock_ns(void);

/**
 * The name of a result: "TARVEX_GRAB_E_TIMEOUT", ..., a camera library
 * code's name ("ERR_DRIVER_CALL", "OK"), or NULL for any other value.
 */
TARVEX_GRAB_API const char* tarvex_grab_result_name(int32_t result);

#ifdef __cplusplus
}
#endif

#endif /* TARVEX_GRAB_H */
