// "setupapi.dll": loaded by name, its four entry points found by name, and
// device-interface enumeration over the device namespace.
//
// A device information set is a snapshot: a member removed afterwards still
// enumerates in it, and opening its path then fails, as on Windows.
#include "platform/linux/setup_api.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/device_namespace.h"
#include "platform/linux/handle_table.h"
#include "platform/linux/test_switches.h"
#include "platform/win32.h"

namespace tarvex::platform {
namespace {

// The size fields the system accepts: those of the build's word size.
constexpr DWORD kInterfaceDataSize = sizeof(void*) == 8 ? 32 : 28;
constexpr DWORD kDetailDataSize = sizeof(void*) == 8 ? 8 : 5;
// These tie the record sizes checked against cbSize to this build's struct layout, so a layout
// change stops the build instead of making every call fail.
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == kInterfaceDataSize);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == kDetailDataSize);

// SetupDiGetClassDevsA accepts exactly this pair: either flag alone, or any other bit added, is
// refused.
constexpr DWORD kSupportedFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;

// A set owns the paths captured when it was made; it lives on the heap and is freed only by
// SetupDiDestroyDeviceInfoList.
struct DeviceInfoSet {
    GUID interfaceClass{};
    std::vector<std::string> paths;
};

// The HandleTable has no lock of its own; every use of sets goes through this mutex.
struct SetTable {
    std::mutex lock;
    HandleTable<DeviceInfoSet*> sets{HandleKind::DeviceInfoSet};
};

SetTable& setTable() {
    // Made on first use, with a thread-safe local static, and never deleted, so calls made after
    // static destructors have run still find it.
    static SetTable* table = new SetTable();
    return *table;
}

// One of TARVEX_SETUPAPI_*. It is read at each LoadLibraryA and GetProcAddress, so a change shows
// on the next call.
constinit std::atomic<int> libraryState{TARVEX_SETUPAPI_PRESENT};
// The LoadLibraryA calls not yet matched by FreeLibrary; GetProcAddress refuses the module while
// this is zero.
constinit std::atomic<uint32_t> loads{0};

// The module handle: a fixed value that is no address.
HMODULE setupApiModule() {
    return reinterpret_cast<HMODULE>(std::uintptr_t{0x7A5E0002u});
}

bool isSetupApiName(std::string_view name) {
    // The known names are lowercase, so only the given name is folded. "SetupAPI.DLL" matches, but
    // a name with a folder or a trailing space does not.
    for (std::string_view known : {std::string_view("setupapi.dll"), std::string_view("setupapi")}) {
        if (name.size() != known.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == known[i];
        if (same) return true;
    }
    return false;
}

// The interface record's reference to its member: the member's index + 1.
bool memberOf(DeviceInfoSet& set, const SP_DEVICE_INTERFACE_DATA& data, const std::string*& path) {
    // A Reserved of 0 marks a record that enumeration never filled. Reserved 3 names paths[2], and
    // a value past the set's size is refused.
    if (data.Reserved == 0 || data.Reserved > set.paths.size()) return false;
    path = &set.paths[data.Reserved - 1];
    return true;
}

// Sets the last error and returns false, which converts to FALSE in the BOOL-returning entry
// points.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

uint32_t setupApiLoads() {
    return loads.load();
}

uint32_t liveDeviceInfoSets() {
    SetTable& table = setTable();
    std::lock_guard guard(table.lock);
    return table.sets.live();
}

}  // namespace tarvex::platform

using namespace tarvex::platform;

extern "C" void tarvex_system_set_setupapi(int state) {
    libraryState.store(state);
}

extern "C" HMODULE LoadLibraryA(LPCSTR name) {
    // With the library missing, every name fails; any other state loads, and each load is counted.
    if (name == nullptr || !isSetupApiName(name) || libraryState.load() == TARVEX_SETUPAPI_MISSING) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    loads.fetch_add(1);
    return setupApiModule();
}

extern "C" BOOL FreeLibrary(HMODULE module) {
    uint32_t held = loads.load();
    // Decrements only while the count is positive. A failed exchange reloads held and the loop
    // checks again. A foreign module, or a FreeLibrary with no load left, fails and leaves the
    // count unchanged.
    while (module == setupApiModule() && held > 0) {
        if (loads.compare_exchange_weak(held, held - 1)) return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module != setupApiModule() || loads.load() == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The state is read once per call. NO_ENUM and NO_DETAIL each hide one entry point, and a null
    // name is treated as empty and found nowhere.
    int state = libraryState.load();
    std::string_view wanted = name != nullptr ? name : "";
    FARPROC found = nullptr;
    if (wanted == "SetupDiGetClassDevsA") {
        found = reinterpret_cast<FARPROC>(&SetupDiGetClassDevsA);
    } else if (wanted == "SetupDiEnumDeviceInterfaces") {
        if (state != TARVEX_SETUPAPI_NO_ENUM) found = reinterpret_cast<FARPROC>(&SetupDiEnumDeviceInterfaces);
    } else if (wanted == "SetupDiGetDeviceInterfaceDetailA") {
        if (state != TARVEX_SETUPAPI_NO_DETAIL)
            found = reinterpret_cast<FARPROC>(&SetupDiGetDeviceInterfaceDetailA);
    } else if (wanted == "SetupDiDestroyDeviceInfoList") {
        found = reinterpret_cast<FARPROC>(&SetupDiDestroyDeviceInfoList);
    }
    if (found == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return found;
}

// Only the present members of one interface class are listed; an
// enumerator or other flags are not supported by this stand-in.
extern "C" HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND, DWORD flags) {
    if (classGuid == nullptr || enumerator != nullptr || flags != kSupportedFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The paths are captured now; later changes to the device namespace do not reach this set.
    DeviceInfoSet* set = new DeviceInfoSet{*classGuid, presentInterfacePaths(*classGuid)};
    SetTable& table = setTable();
    std::uintptr_t handle;
    {
        std::lock_guard guard(table.lock);
        handle = table.sets.insert(set);
    }
    // A zero handle means the table is full; the set was never stored, so it is deleted here.
    if (handle == 0) {
        delete set;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HDEVINFO>(handle);
}

extern "C" BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    SetTable& table = setTable();
    DeviceInfoSet* set = nullptr;
    bool found;
    {
        std::lock_guard guard(table.lock);
        // A stale handle, or a second destroy of the same handle, fails here. The set is deleted
        // only after the lock is released.
        found = table.sets.erase(reinterpret_cast<std::uintptr_t>(handle), set);
    }
    if (!found) return fail(ERROR_INVALID_HANDLE);
    delete set;
    return TRUE;
}

extern "C" BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* classGuid,
                                            DWORD index, PSP_DEVICE_INTERFACE_DATA interfaceData) {
    SetTable& table = setTable();
    // The lock is held for the whole call, so the set cannot be destroyed while it is read.
    std::lock_guard guard(table.lock);
    DeviceInfoSet** set = table.sets.find(reinterpret_cast<std::uintptr_t>(handle));
    if (set == nullptr) return fail(ERROR_INVALID_HANDLE);
    // The handle is checked before the parameters, so a bad handle reports ERROR_INVALID_HANDLE
    // even with bad records. A class mismatch and an index past the end both give
    // ERROR_NO_MORE_ITEMS, which ends the usual enumeration loop.
    if (classGuid == nullptr || interfaceData == nullptr || interfaceData->cbSize != kInterfaceDataSize)
        return fail(ERROR_INVALID_PARAMETER);
    // Every member of the set belongs to the set's class.
    if (!sameGuid(*classGuid, (*set)->interfaceClass) || index >= (*set)->paths.size())
        return fail(ERROR_NO_MORE_ITEMS);
    interfaceData->InterfaceClassGuid = (*set)->interfaceClass;
    interfaceData->Flags = SPINT_ACTIVE;
    // The index is stored plus one, keeping 0 free as the never-filled marker that memberOf
    // refuses.
    interfaceData->Reserved = static_cast<ULONG_PTR>(index) + 1;
    return TRUE;
}

// The size protocol of the system: without a buffer (size 0), or with one too
// small, the call fails with ERROR_INSUFFICIENT_BUFFER and reports the size
// needed; the record's size field must be that of the fixed part.
extern "C" BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                 PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                                 PDWORD requiredSize, PSP_DEVINFO_DATA) {
    SetTable& table = setTable();
    std::lock_guard guard(table.lock);
    DeviceInfoSet** set = table.sets.find(reinterpret_cast<std::uintptr_t>(handle));
    if (set == nullptr) return fail(ERROR_INVALID_HANDLE);
    const std::string* path = nullptr;
    if (interfaceData == nullptr || interfaceData->cbSize != kInterfaceDataSize ||
        !memberOf(**set, *interfaceData, path))
        return fail(ERROR_INVALID_PARAMETER);
    // A null buffer with a nonzero size is a bad buffer, not a size query.
    if (detail == nullptr && detailSize != 0) return fail(ERROR_INVALID_USER_BUFFER);
    // The size must cover cbSize before that field is read.
    if (detail != nullptr && (detailSize < sizeof(DWORD) || detail->cbSize != kDetailDataSize))
        return fail(ERROR_INVALID_USER_BUFFER);
    // The path and its terminating null follow the 4-byte cbSize, so a 20-character path needs 4 +
    // 20 + 1 = 25 bytes.
    DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path->size() + 1);
    // Written before the size check, so a size query still gets the value.
    if (requiredSize != nullptr) *requiredSize = needed;
    if (detail == nullptr || detailSize < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    char* pathField =
        reinterpret_cast<char*>(detail) + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    // The copy includes the terminating null; cbSize stays as the caller set it.
    std::memcpy(pathField, path->c_str(), path->size() + 1);
    return TRUE;
}
