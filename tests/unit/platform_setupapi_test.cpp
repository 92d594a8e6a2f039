// The stand-in's "setupapi.dll": loading it by name, its entry points and
// their absence, enumeration snapshots in creation order, the record sizes
// and the size protocol of the interface detail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/setup_api.h"
#include "platform/linux/test_switches.h"
#include "platform/win32.h"
#include "support/row_names.h"
#include "tarvex_device.h"

namespace {

using tarvex::platform::liveDeviceInfoSets;
using tarvex::platform::setupApiLoads;
using tarvex_test::textName;

// Text form of the interface class that the members below are created with; kTestClass holds the
// same value in binary for the SetupDi calls.
constexpr const char* kTestClassText = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1}";
constexpr GUID kTestClass = {0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF1}};
// Differs from kTestClassText only in its last digit, so members of this class must stay out of
// snapshots of kTestClass.
constexpr const char* kOtherClassText = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F2}";
// The only flag combination SetupDiGetClassDevsA accepts here;
// ListsOnlyPresentInterfaceMembersOfOneClass refuses every other value it tries.
constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
// SP_DEVICE_INTERFACE_DATA holds a DWORD, a GUID, a DWORD and a pointer-sized field: 4 + 16 + 4 +
// 4 = 28 bytes on a 32-bit build, and 32 on a 64-bit one, where the last field is eight bytes.
constexpr DWORD kInterfaceDataSize = sizeof(void*) == 8 ? 32 : 28;
// The cbSize the detail record must carry, which depends on the word size of the build and not on
// the buffer length; 13 minus it gives the value of the other word size.
constexpr DWORD kDetailDataSize = sizeof(void*) == 8 ? 8 : 5;

constexpr tarvex_device_ops kAcceptingOps = {nullptr, nullptr, nullptr, nullptr};

// For n = 3 this yields \\?\root#platform_setupapi#0003#{...} with the class GUID in lower case; a
// single-digit n keeps the instance field at four characters.
std::string memberPath(int n) {
    return "\\\\?\\root#platform_setupapi#000" + std::to_string(n) +
           "#{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f1}";
}

// Counts library loads and live device info sets before each test and checks in TearDown that both
// are back where they were, so every test must free each module it loads and destroy each set it
// creates.
class PlatformSetupApi : public ::testing::Test {
protected:
    void SetUp() override {
        loadsBefore_ = setupApiLoads();
        setsBefore_ = liveDeviceInfoSets();
    }
    // Removes the created members first, then restores the library to its present state, since a
    // test may leave it missing or without an entry point; only then are the two counters
    // compared.
    void TearDown() override {
        for (uint32_t id : devices_) tarvex_device_remove(id);
        tarvex_system_set_setupapi(TARVEX_SETUPAPI_PRESENT);
        EXPECT_EQ(setupApiLoads(), loadsBefore_);
        EXPECT_EQ(liveDeviceInfoSets(), setsBefore_);
    }

    // The id is recorded even when creation fails, in which case it stays 0; EXPECT rather than
    // ASSERT lets the test go on to show what enumeration sees.
    uint32_t addMember(const std::string& path, const char* interfaceClass = kTestClassText) {
        tarvex_device_desc desc{nullptr, interfaceClass, path.c_str(), &kAcceptingOps, nullptr};
        uint32_t id = 0;
        EXPECT_EQ(tarvex_device_create(&desc, &id), 0u) << path;
        devices_.push_back(id);
        return id;
    }

    // A zeroed record whose cbSize is this build's size; enumeration refuses any other size.
    static SP_DEVICE_INTERFACE_DATA interfaceRecord() {
        SP_DEVICE_INTERFACE_DATA record{};
        record.cbSize = kInterfaceDataSize;
        return record;
    }

    // The device paths that a snapshot enumerates.
    static std::vector<std::string> enumeratedPaths(HDEVINFO set) {
        std::vector<std::string> paths;
        SP_DEVICE_INTERFACE_DATA record = interfaceRecord();
        // Asks for index 0, 1, 2 and so on until the call fails, reusing and overwriting the same
        // record on each pass.
        for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, i, &record); ++i) {
            DWORD required = 0;
            // The size query: with no buffer, only required is filled with the bytes the detail
            // needs.
            SetupDiGetDeviceInterfaceDetailA(set, &record, nullptr, 0, &required, nullptr);
            std::vector<unsigned char> storage(required);
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
            // cbSize is the fixed record size, not the buffer length; a buffer-sized value is
            // refused with ERROR_INVALID_USER_BUFFER.
            detail->cbSize = kDetailDataSize;
            EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &record, detail, required, nullptr, nullptr));
            // The path starts at the DevicePath offset and is read up to its terminator.
            paths.emplace_back(reinterpret_cast<const char*>(storage.data()) +
                               offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath));
        }
        // The loop must have ended because the members ran out; a failure for any other reason
        // leaves a different error here.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
        return paths;
    }

    std::vector<uint32_t> devices_;
    uint32_t loadsBefore_ = 0;
    uint32_t setsBefore_ = 0;
};

// One library name and whether LoadLibraryA should return a module for it.
struct LibraryName {
    const char* name;
    bool loads;
};

class LoadByName : public PlatformSetupApi, public ::testing::WithParamInterface<LibraryName> {};

TEST_P(LoadByName, FindsOnlySetupApiInAnyCase) {
    // Cleared first, so the error checked below can only come from this load.
    SetLastError(0);
    HMODULE module = LoadLibraryA(GetParam().name);
    if (!GetParam().loads) {
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        return;
    }
    ASSERT_NE(module, nullptr);
    // A successful load raises the count by exactly one, and the FreeLibrary that follows brings
    // it back for TearDown.
    EXPECT_EQ(setupApiLoads(), loadsBefore_ + 1);
    EXPECT_TRUE(FreeLibrary(module));
}

// Matching ignores case but nothing else: another module, a shortened or prefixed name, the empty
// string and null are all refused with ERROR_MOD_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(
    Names, LoadByName,
    ::testing::Values(LibraryName{"setupapi.dll", true}, LibraryName{"SETUPAPI.DLL", true},
                      LibraryName{"SetupAPI.dll", true}, LibraryName{"kernel32.dll", false},
                      LibraryName{"setupapi.dl", false}, LibraryName{"xsetupapi.dll", false},
                      LibraryName{"", false}, LibraryName{nullptr, false}),
    [](const auto& info) { return textName(info.param.name); });

// Which entry points GetProcAddress finds in each state of the library.
struct EntryPointCase {
    // One of the TARVEX_SETUPAPI_ states passed to tarvex_system_set_setupapi.
    int state;
    bool enumFound;
    bool detailFound;
};

class EntryPoints : public PlatformSetupApi, public ::testing::WithParamInterface<EntryPointCase> {};

TEST_P(EntryPoints, AreFoundByNameUnlessMissing) {
    // Set before loading, so the module is opened in the chosen state; TearDown restores the
    // present state.
    tarvex_system_set_setupapi(GetParam().state);
    HMODULE module = LoadLibraryA("setupapi.dll");
    ASSERT_NE(module, nullptr);
    struct Expected {
        const char* name;
        FARPROC address;
        bool found;
    };
    // A found entry point must be the very function this test links against, so addresses are
    // compared; the W variant is not found in any of the three states.
    const Expected expected[] = {
        {"SetupDiGetClassDevsA", reinterpret_cast<FARPROC>(&SetupDiGetClassDevsA), true},
        {"SetupDiEnumDeviceInterfaces", reinterpret_cast<FARPROC>(&SetupDiEnumDeviceInterfaces),
         GetParam().enumFound},
        {"SetupDiGetDeviceInterfaceDetailA", reinterpret_cast<FARPROC>(&SetupDiGetDeviceInterfaceDetailA),
         GetParam().detailFound},
        {"SetupDiDestroyDeviceInfoList", reinterpret_cast<FARPROC>(&SetupDiDestroyDeviceInfoList), true},
        {"SetupDiGetClassDevsW", nullptr, false},
        {"setupdigetclassdevsa", nullptr, false},  // names are exact
    };
    for (const Expected& entry : expected) {
        // Cleared on each pass, so a stale ERROR_PROC_NOT_FOUND left by an earlier name cannot
        // satisfy the check.
        SetLastError(0);
        FARPROC address = GetProcAddress(module, entry.name);
        EXPECT_EQ(address, entry.found ? entry.address : nullptr) << entry.name;
        if (!entry.found) {
            EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << entry.name;
        }
    }
    EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(States, EntryPoints,
                         ::testing::Values(EntryPointCase{TARVEX_SETUPAPI_PRESENT, true, true},
                                           EntryPointCase{TARVEX_SETUPAPI_NO_ENUM, false, true},
                                           EntryPointCase{TARVEX_SETUPAPI_NO_DETAIL, true, false}),
                         [](const auto& info) {
                             // Any state other than present and no-enum is named without_detail,
                             // which covers the third case.
                             return std::string(info.param.state == TARVEX_SETUPAPI_PRESENT ? "present"
                                                : info.param.state == TARVEX_SETUPAPI_NO_ENUM
                                                    ? "without_enumeration"
                                                    : "without_detail");
                         });

TEST_F(PlatformSetupApi, MissingLibraryCannotBeLoaded) {
    // Unlike the entry-point states, the missing state makes the load itself fail.
    tarvex_system_set_setupapi(TARVEX_SETUPAPI_MISSING);
    EXPECT_EQ(LoadLibraryA("setupapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(PlatformSetupApi, UnloadedModuleFindsNothingAndFreesNoMore) {
    HMODULE module = LoadLibraryA("setupapi.dll");
    ASSERT_TRUE(FreeLibrary(module));
    // Checked only when no other load keeps the module alive: then the freed handle finds no entry
    // point and a second FreeLibrary fails. FreeLibrary(nullptr) fails either way.
    if (setupApiLoads() == 0) {
        EXPECT_EQ(GetProcAddress(module, "SetupDiGetClassDevsA"), nullptr);
        EXPECT_FALSE(FreeLibrary(module));
    }
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(PlatformSetupApi, SnapshotListsPresentMembersOfTheClassInCreationOrder) {
    // Created as 3, 1, a member of the other class, 2, and a named device with no interface class
    // or path. Expecting 3 then 1 shows creation order rather than path order, and that the other
    // class, the named device and the removed member are all left out.
    addMember(memberPath(3));
    addMember(memberPath(1));
    addMember("\\\\?\\root#other#0000", kOtherClassText);
    uint32_t removed = addMember(memberPath(2));
    tarvex_device_desc named{"\\\\.\\KQ-PlatformSetupApi1", nullptr, nullptr, &kAcceptingOps, nullptr};
    uint32_t namedId = 0;
    ASSERT_EQ(tarvex_device_create(&named, &namedId), 0u);
    devices_.push_back(namedId);
    // Removed before SetupDiGetClassDevsA, so member 2 is never in the snapshot.
    tarvex_device_remove(removed);

    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    EXPECT_EQ(enumeratedPaths(set), (std::vector<std::string>{memberPath(3), memberPath(1)}));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(PlatformSetupApi, EmptyClassGivesAnEmptySet) {
    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA record = interfaceRecord();
    // With no members even index 0 fails, and with ERROR_NO_MORE_ITEMS rather than a parameter
    // error.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &record));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(PlatformSetupApi, MemberRemovedAfterTheSnapshotStillEnumeratesButDoesNotOpen) {
    uint32_t id = addMember(memberPath(1));
    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // Plugged in after the snapshot: not in it.
    addMember(memberPath(2));
    // Removing member 1 after the snapshot still leaves its path in the set, as the next check
    // shows.
    tarvex_device_remove(id);
    EXPECT_EQ(enumeratedPaths(set), std::vector<std::string>{memberPath(1)});
    std::string path = memberPath(1) + "\\0";
    // Share mode 3 is read and write sharing. The open fails because the device behind the path is
    // gone, even though the snapshot still lists it.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(PlatformSetupApi, ListsOnlyPresentInterfaceMembersOfOneClass) {
    // 0, each required flag alone, and the required pair plus an extra bit are all refused; only
    // kPresentInterfaces passes.
    const DWORD flags[] = {0, DIGCF_PRESENT, DIGCF_DEVICEINTERFACE, kPresentInterfaces | 0x4};
    for (DWORD flag : flags) {
        SetLastError(0);
        EXPECT_EQ(SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, flag), INVALID_HANDLE_VALUE) << flag;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << flag;
    }
    // A null class is refused as well.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, kPresentInterfaces), INVALID_HANDLE_VALUE);
}

TEST_F(PlatformSetupApi, InterfaceRecordMustCarryTheSizeOfTheBuild) {
    addMember(memberPath(1));
    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    // 0, the size for the other word size (28 + 32 - 32 = 28 on a 64-bit build, 32 on a 32-bit
    // one), four bytes over, and the largest DWORD.
    const DWORD otherSizes[] = {0, 28 + 32 - kInterfaceDataSize, kInterfaceDataSize + 4, 0xFFFFFFFF};
    for (DWORD size : otherSizes) {
        SP_DEVICE_INTERFACE_DATA record{};
        record.cbSize = size;
        SetLastError(0);
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &record)) << size;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << size;
    }
    SP_DEVICE_INTERFACE_DATA record = interfaceRecord();
    // Only the build's own size succeeds; it fills in the class GUID and marks the interface
    // SPINT_ACTIVE.
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &record));
    EXPECT_EQ(std::memcmp(&record.InterfaceClassGuid, &kTestClass, sizeof kTestClass), 0);
    EXPECT_EQ(record.Flags, SPINT_ACTIVE);
    // With one member, index 1 and the largest index both run past the end.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 1, &record));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0xFFFFFFFF, &record));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    // The result goes unchecked here, but TearDown still requires the set count to come back.
    SetupDiDestroyDeviceInfoList(set);
}

// The detail call: the size query, a buffer too small, a wrong size field and
// the call that copies the path, in the order the system checks them.
struct DetailCase {
    // Names the generated test.
    const char* what;
    // When false, the call gets a null buffer and a size of 0.
    bool withBuffer;
    int bufferShortBy;  // bytes below the required size
    // Written into the record's cbSize before the call.
    DWORD sizeField;
    BOOL succeeds;
    DWORD error;
};

class InterfaceDetail : public PlatformSetupApi, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(InterfaceDetail, FollowsTheSizeProtocol) {
    const DetailCase& call = GetParam();
    std::string path = memberPath(7);
    addMember(path);
    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    SP_DEVICE_INTERFACE_DATA record = interfaceRecord();
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &record));

    // The offset of DevicePath, plus the 70 characters of memberPath(7), plus one terminator.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    // Sixteen spare bytes, all set to 0xCC, so a byte written past needed, or into the buffer of a
    // failed call, shows up.
    std::vector<unsigned char> storage(needed + 16, 0xCC);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
    detail->cbSize = call.sizeField;
    // In buffer cases the size is needed minus bufferShortBy, so one_byte_short passes needed - 1.
    DWORD size = call.withBuffer ? needed - call.bufferShortBy : 0;
    DWORD required = 0;
    SetLastError(0);
    BOOL result = SetupDiGetDeviceInterfaceDetailA(set, &record, call.withBuffer ? detail : nullptr, size,
                                                   &required, nullptr);
    EXPECT_EQ(result, call.succeeds);
    if (!call.succeeds) {
        EXPECT_EQ(GetLastError(), call.error);
    }
    // required is set on success and on ERROR_INSUFFICIENT_BUFFER and must stay 0 on any other
    // failure, so a bad size field is refused before any size is reported.
    bool sizeReported = call.succeeds || call.error == ERROR_INSUFFICIENT_BUFFER;
    EXPECT_EQ(required, sizeReported ? needed : 0u);
    const char* copied = reinterpret_cast<const char*>(storage.data()) +
                         offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    if (call.succeeds) {
        EXPECT_STREQ(copied, path.c_str());
        EXPECT_EQ(storage[needed], 0xCC);  // nothing written past the record
    } else if (call.withBuffer) {
        // A failed call must not have begun copying the path.
        EXPECT_EQ(static_cast<unsigned char>(copied[0]), 0xCC);
    }
    SetupDiDestroyDeviceInfoList(set);
}

// size_field_of_other_word_size uses 13 - kDetailDataSize: 5 on a 64-bit build, 8 on a 32-bit one.
// A cbSize of 200 is refused even though the buffer is large enough.
INSTANTIATE_TEST_SUITE_P(
    Calls, InterfaceDetail,
    ::testing::Values(DetailCase{"size_query", false, 0, 0, FALSE, ERROR_INSUFFICIENT_BUFFER},
                      DetailCase{"exact_buffer", true, 0, kDetailDataSize, TRUE, 0},
                      DetailCase{"one_byte_short", true, 1, kDetailDataSize, FALSE,
                                 ERROR_INSUFFICIENT_BUFFER},
                      DetailCase{"size_field_of_other_word_size", true, 0, 13 - kDetailDataSize, FALSE,
                                 ERROR_INVALID_USER_BUFFER},
                      DetailCase{"size_field_zero", true, 0, 0, FALSE, ERROR_INVALID_USER_BUFFER},
                      DetailCase{"size_field_whole_buffer", true, 0, 200, FALSE, ERROR_INVALID_USER_BUFFER}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PlatformSetupApi, DetailWithoutABufferButWithASizeIsABadBuffer) {
    addMember(memberPath(1));
    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    SP_DEVICE_INTERFACE_DATA record = interfaceRecord();
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &record));
    DWORD required = 0;
    // A null buffer with a nonzero size counts as a bad buffer, not as a size query.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &record, nullptr, 64, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    // A record that this set did not fill names no member.
    SP_DEVICE_INTERFACE_DATA blank = interfaceRecord();
    // Even a pure size query fails, with ERROR_INVALID_PARAMETER, for such a record.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &blank, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(PlatformSetupApi, DestroyedOrForeignSetsAreRefused) {
    HDEVINFO set = SetupDiGetClassDevsA(&kTestClass, nullptr, nullptr, kPresentInterfaces);
    // Creating the set adds one live set; destroying it must bring the count back for TearDown.
    EXPECT_EQ(liveDeviceInfoSets(), setsBefore_ + 1);
    ASSERT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // A GlobalAlloc block is a real handle of another kind, so it shows that the calls take only
    // handles made by SetupDiGetClassDevsA.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    SP_DEVICE_INTERFACE_DATA record = interfaceRecord();
    // The destroyed set, null, INVALID_HANDLE_VALUE and the foreign block must all fail both calls
    // with ERROR_INVALID_HANDLE.
    for (HDEVINFO value : {set, HDEVINFO{}, INVALID_HANDLE_VALUE, static_cast<HDEVINFO>(block)}) {
        SetLastError(0);
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(value, nullptr, &kTestClass, 0, &record));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetupDiDestroyDeviceInfoList(value));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    GlobalFree(block);
}

}  // namespace
