/**
 * @file tarvex_device.h
 * @brief The device interface of the Linux build: how a driver joins the system.
 *
 * On Windows the library reaches the camera's kernel driver through device
 * names, device-interface enumeration and device-control calls. The Linux
 * build carries its own small stand-in for those system services, and this
 * header is how a driver (the simulated camera, a test driver, a bridge to
 * real hardware) takes part in it: it creates its devices here, the way a
 * kernel driver creates its device objects on Windows, and may remove them
 * at any time while the library runs (hot-plug).
 *
 * **Driver modules.** The stand-in for the kernel drivers a system has
 * installed are shared objects that the library loads when it is loaded,
 * before it counts the cameras for the first time:
 * - every `*.so` file of its drivers folder, `tarvex/drivers/` beside the
 *   library's own file (`<libdir>/tarvex/drivers/` once installed; the build
 *   tree has the same shape), in the order of their names;
 * - then those named in the environment variable `TARVEX_DRIVERS`: a
 *   ':'-separated list of module files and of folders (whose `*.so` files are
 *   loaded in the order of their names).
 *
 * Each module exports one entry point, tarvex_driver_entry(), which the
 * library calls once, explicitly, after loading it. A module that cannot be
 * loaded, lacks the entry point or refuses to start is skipped with one line
 * on standard error; the library itself always loads. The same module named
 * twice (or also linked by the program) is one module and is entered once.
 * Modules stay loaded until the process ends.
 *
 * Thread safety: every function here may be called from any thread.
 * Linux only.
 */
#ifndef TARVEX_DEVICE_H
#define TARVEX_DEVICE_H

#include <stdint.h>

/** Exports the device interface from the library. */
#if defined(TARVEX_BUILDING_LIBRARY)
#define TARVEX_DEVICE_API __attribute__((visibility("default")))
#else
#define TARVEX_DEVICE_API
#endif

/** Exports a module's entry point (and anything else the module means to show). */
#define TARVEX_DRIVER_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @name System error codes
 * The codes a driver returns and the library reads with GetLastError (the
 * Windows values).
 * @{
 */
#define TARVEX_DEVICE_ERROR_FILE_NOT_FOUND 2u        /**< no such device */
#define TARVEX_DEVICE_ERROR_ACCESS_DENIED 5u         /**< device removed while a handle was open */
#define TARVEX_DEVICE_ERROR_GEN_FAILURE 31u          /**< the device refused the call */
#define TARVEX_DEVICE_ERROR_NOT_SUPPORTED 50u        /**< a module built for another interface version */
#define TARVEX_DEVICE_ERROR_INVALID_PARAMETER 87u    /**< a malformed call or descriptor */
#define TARVEX_DEVICE_ERROR_INSUFFICIENT_BUFFER 122u /**< the output buffer is too small */
#define TARVEX_DEVICE_ERROR_NOT_CONNECTED 1167u      /**< the device went away during the call */
/** @} */

/**
 * A driver's entry points for one device. `driver` is the context given at
 * creation, `file` the context that `open` gave for this handle.
 */
typedef struct tarvex_device_ops {
    /**
     * A handle is being opened. `name_rest` is what followed the device's name
     * in the opened path ("" when nothing did; "\\0" for an interface path
     * opened with the suffix 0). Return 0 to accept (and set *file), or a
     * system error code to refuse. May be null: every open is accepted.
     */
    uint32_t (*open)(void* driver, const char* name_rest, void** file);
    /** A handle was closed. May be null. Not called after the device was removed. */
    void (*close)(void* driver, void* file);
    /**
     * One device-control call, with the buffer rules of a buffered call: `in`
     * holds in_size bytes; the driver writes at most out_size bytes to `out`
     * (which is also where data for the device travels in, for the codes that
     * pass data in the output buffer) and reports the number of bytes
     * returned in *bytes_returned. Return 0 for success, or a system error
     * code for failure (the caller sees the call fail and reads the code
     * with GetLastError; *bytes_returned still reaches the caller). Calls on
     * one device may come from several threads at once.
     */
    uint32_t (*control)(void* driver, void* file, uint32_t code, const void* in, uint32_t in_size, void* out,
                        uint32_t out_size, uint32_t* bytes_returned);
    /**
     * The namespace holds no more reference to `driver`: the device was
     * removed and its last handle closed and its last call returned. May be
     * null.
     */
    void (*release)(void* driver);
} tarvex_device_ops;

/** What a device is published as, and who answers for it. */
typedef struct tarvex_device_desc {
    /** A numbered device name such as "\\\\.\\KQ-TarvexNT1", or null. */
    const char* dos_name;
    /** A device-interface class as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", or null. */
    const char* interface_class;
    /** With an interface class: the member's device path, as SetupDi reports it. */
    const char* device_path;
    /** The driver's entry points; copied at creation. */
    const tarvex_device_ops* ops;
    /** Handed to every entry point of this device. */
    void* driver;
} tarvex_device_desc;

/**
 * Creates a device. Interface members are enumerated in the order of their
 * creation.
 * @return 0 and a device id > 0 in *id, or a system error code: 87 for a bad
 *         descriptor, 183 when the name or path is already taken.
 */
TARVEX_DEVICE_API uint32_t tarvex_device_create(const tarvex_device_desc* desc, uint32_t* id);

/**
 * Removes a device: it can no longer be opened or enumerated, and calls on
 * handles that are still open fail with error 5 without reaching the driver.
 * The driver's `release` runs when the last reference is gone, possibly
 * before this returns. May be called from inside the device's own `control`.
 * @return 0, or 2 for an unknown id.
 */
TARVEX_DEVICE_API uint32_t tarvex_device_remove(uint32_t id);

/** Number of handles open on devices of the namespace (all devices). */
TARVEX_DEVICE_API uint32_t tarvex_device_open_handles(void);

/**
 * A source of the system's tick count: milliseconds, of which GetTickCount
 * reports the low 32 bits. Called with the context it was installed with.
 */
typedef uint64_t (*tarvex_device_tick_source)(void* context);

/**
 * Installs the source of the system's tick count, for a driver that simulates
 * time; a null source restores the real monotonic clock.
 *
 * The library reads the tick count only while it waits: between the status
 * reads of a busy poll (1000 ms) and between the level reads of the frame-sync
 * wait (5000 ms). Such a wait may call no driver at all: once its device is
 * removed, its calls fail before they reach any driver. A simulated clock
 * must therefore let time pass when the tick count is read again and nothing
 * else moved it (the simulated camera advances it by one step on such a
 * read); a clock that moves only with device calls would make those waits
 * endless.
 *
 * A source stays callable after it was replaced: a reader may have fetched it
 * just before.
 */
TARVEX_DEVICE_API void tarvex_device_set_tick_source(tarvex_device_tick_source source, void* context);

/** The version of this interface that the library passes to tarvex_driver_entry(). */
#define TARVEX_DEVICE_INTERFACE_VERSION 1u

/** The name under which the library looks up a module's entry point. */
#define TARVEX_DRIVER_ENTRY_NAME "tarvex_driver_entry"

/**
 * The one entry point of a driver module, exported under
 * #TARVEX_DRIVER_ENTRY_NAME (declare it with #TARVEX_DRIVER_EXPORT). The
 * library calls it once, after the module was loaded and before it counts
 * the cameras, with the interface version it implements; the module creates
 * the devices it has at start (the simulated camera, those of `TARVEX_SIM`).
 * The library enters a module once however often it is named; a module
 * entered again all the same returns 0 and does nothing.
 * @return 0 when the module runs; any other value (a system error code,
 *         #TARVEX_DEVICE_ERROR_NOT_SUPPORTED for an interface version it does
 *         not know) makes the library report it and leave it alone. A module
 *         that refuses leaves no device behind.
 */
typedef uint32_t (*tarvex_driver_entry_fn)(uint32_t interface_version);

#ifdef __cplusplus
}
#endif

#endif /* TARVEX_DEVICE_H */
