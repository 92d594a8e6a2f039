/* A driver module whose entry point refuses to start: the library reports it and goes on. */
#include "tarvex_device.h"

TARVEX_DRIVER_EXPORT uint32_t tarvex_driver_entry(uint32_t interface_version) {
    (void)interface_version;
    return TARVEX_DEVICE_ERROR_GEN_FAILURE;
}
