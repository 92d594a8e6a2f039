/*
 * Reads a device-control request's code, sizes and buffers according to the transfer method in its
 * code, keeping the input apart from the output, and maps system error codes to kernel statuses
 * when a request is completed. A ControlRequest lives for one dispatch: its destructor frees any
 * pool copy of the input.
 */
#include "irp_buffers.h"

#include <cstring>

namespace tarvex::kernel {

namespace {

void* mappedOutput(PIRP irp) {
    // With no MDL there is no output to map; a failed mapping also yields null, which the
    // constructor marks invalid.
    if (irp->MdlAddress == nullptr) return nullptr;
    return MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
}

}  // namespace

ControlRequest::ControlRequest(PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    code_ = stack->Parameters.DeviceIoControl.IoControlCode;
    inSize_ = stack->Parameters.DeviceIoControl.InputBufferLength;
    outSize_ = stack->Parameters.DeviceIoControl.OutputBufferLength;

    // The low two bits of the control code select the transfer method.
    switch (code_ & 3) {
        case METHOD_BUFFERED: {
            void* system = irp->AssociatedIrp.SystemBuffer;
            if (inSize_ != 0) {
                // A buffered request's input and output share one system buffer, so the input is
                // copied before any output is written; inputs beyond the inline array go to pool.
                void* copy = inputCopy_;
                if (inSize_ > sizeof inputCopy_) {
                    pooledCopy_ = ExAllocatePoolWithTag(NonPagedPool, inSize_, TARVEX_POOL_TAG);
                    copy = pooledCopy_;
                }
                if (copy == nullptr || system == nullptr) {
                    valid_ = false;
                    return;
                }
                std::memcpy(copy, system, inSize_);
                in_ = copy;
            }
            // Buffered output is written in place into the system buffer.
            out_ = outSize_ != 0 ? system : nullptr;
            if (outSize_ != 0 && system == nullptr) valid_ = false;
            break;
        }
        case METHOD_IN_DIRECT:
        case METHOD_OUT_DIRECT:
            in_ = inSize_ != 0 ? irp->AssociatedIrp.SystemBuffer : nullptr;
            out_ = outSize_ != 0 ? mappedOutput(irp) : nullptr;
            if ((inSize_ != 0 && in_ == nullptr) || (outSize_ != 0 && out_ == nullptr)) valid_ = false;
            break;
        // These addresses are passed on as given, with no check.
        default:  // METHOD_NEITHER: the caller's own addresses
            in_ = stack->Parameters.DeviceIoControl.Type3InputBuffer;
            out_ = irp->UserBuffer;
            break;
    }
}

ControlRequest::~ControlRequest() {
    if (pooledCopy_ != nullptr) ExFreePoolWithTag(pooledCopy_, TARVEX_POOL_TAG);
}

// Known codes map to matching statuses, for example 995 to STATUS_CANCELLED.
NTSTATUS statusForError(uint32_t error) {
    switch (error) {
        case 0:
            return STATUS_SUCCESS;
        case 2:
            return STATUS_OBJECT_NAME_NOT_FOUND;
        case 5:
            return STATUS_ACCESS_DENIED;
        case 31:
            return STATUS_UNSUCCESSFUL;
        case 87:
            return STATUS_INVALID_PARAMETER;
        case 122:
            return STATUS_BUFFER_TOO_SMALL;
        case 995:
            return STATUS_CANCELLED;
        case 1167:
            return STATUS_DEVICE_NOT_CONNECTED;
        default:
            // A system error code carried in a status of the Win32 facility,
            // which the caller's system hands back unchanged.
            return static_cast<NTSTATUS>(0xC0070000u | (error & 0xFFFFu));
    }
}

// `bytes` becomes the count of bytes returned to the caller.
NTSTATUS completeRequest(PIRP irp, uint32_t error, uint32_t bytes) {
    NTSTATUS status = statusForError(error);
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = bytes;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

}  // namespace tarvex::kernel
