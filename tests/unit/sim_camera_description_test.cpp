// The camera description of tarvex_sim_attach / TARVEX_SIM: good and bad
// specs and lists, and the all-or-nothing attach of a list.
#include <cstring>

#include "core/camera_description.h"
#include "linux/sim_runtime.h"
#include "sim_driver_fixture.h"
#include "support/row_names.h"

namespace tarvex_test {
namespace {

using tarvex::sim::CameraDescription;
using tarvex::sim::CameraList;
using tarvex::sim::parseCameraList;

// One row of the list table: the text to parse, the code expected back, and, only when that code
// is 0, the camera count and the identification the first camera gets.
struct ListCase {
    const char* text;
    int32_t result;  // 0 or the TARVEX_SIM_E* code
    uint32_t count;
    const char* firstIdent;  // identification of the first camera
};

// Prints the row as its quoted text, so a failing row is reported by the spec it parsed.
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class Lists : public ::testing::TestWithParam<ListCase> {};

TEST_P(Lists, ParseAsDocumented) {
    const ListCase& c = GetParam();
    auto list = std::make_unique<CameraList>();
    // The length is passed beside the text, so the parser gets exactly the characters of the row.
    EXPECT_EQ(c.result, parseCameraList(c.text, static_cast<uint32_t>(std::strlen(c.text)), *list));
    // A refused text is judged by its code alone; what it left in the list is not examined.
    if (c.result != 0) return;
    EXPECT_EQ(c.count, list->count);
    // Empty lists ("" and "0") have no first camera to compare.
    if (c.count != 0) {
        EXPECT_STREQ(c.firstIdent, list->specs[0].ident);
    }
}

// A lone number is a count of cameras, 1 to 64, each with the identification UA-TVX1280; "1,2"
// yields two cameras whose first is S4-TVX1280, while "2,1" starts with UA-TVX1280, so a number
// inside a list is read differently from a lone one. An identification such as "u" or "UAxyz" is
// kept exactly as written, and "model=" may be empty.
INSTANTIATE_TEST_SUITE_P(
    Good, Lists,
    ::testing::Values(ListCase{"", 0, 0, ""}, ListCase{"0", 0, 0, ""}, ListCase{"2", 0, 2, "UA-TVX1280"},
                      ListCase{"1", 0, 1, "UA-TVX1280"}, ListCase{"64", 0, 64, "UA-TVX1280"},
                      ListCase{"3:paced=0", 0, 3, "UA-TVX1280"}, ListCase{"S4", 0, 1, "S4"},
                      ListCase{"S4,UA:serial=0042", 0, 2, "S4"}, ListCase{"1,2", 0, 2, "S4-TVX1280"},
                      ListCase{"2,1", 0, 2, "UA-TVX1280"},
                      ListCase{"UA:model=X:release=0x0213:number=9:paced=1:inputs=0xF8", 0, 1, "UA"},
                      ListCase{"UA:ring=1", 0, 1, "UA"}, ListCase{"2:ring=64", 0, 2, "UA-TVX1280"},
                      ListCase{"UA:model=", 0, 1, "UA"}, ListCase{"u", 0, 1, "u"},
                      ListCase{"UAxyz:serial=7", 0, 1, "UAxyz"}),
    [](const auto& info) { return textName(info.param.text); });

// Refused rows mark each option's limits: paced 0 or 1, number 1 to 65535, release 0 to 0xFFFF
// with digits after "0x", inputs 0 to 0xFF, ring 1 to 64. Empty items, a trailing ':' or an option
// without '=' give EINVAL; a count above 64, even one too large for 32 bits, gives ENOSPACE.
// "2:number=65535" fails because the second camera would need 65536.
INSTANTIATE_TEST_SUITE_P(
    Bad, Lists,
    ::testing::Values(
        ListCase{",", TARVEX_SIM_EINVAL, 0, ""}, ListCase{"UA,", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{",UA", TARVEX_SIM_EINVAL, 0, ""}, ListCase{"UA,,S4", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{":paced=1", TARVEX_SIM_EINVAL, 0, ""}, ListCase{"UA:", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:paced", TARVEX_SIM_EINVAL, 0, ""}, ListCase{"UA:paced=2", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:colour=red", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:number=0", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:number=65536", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:release=0x10000", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:release=12a", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:release=0x", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:inputs=256", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:inputs=-1", TARVEX_SIM_EINVAL, 0, ""}, ListCase{"2:model", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"UA:ring=0", TARVEX_SIM_EINVAL, 0, ""}, ListCase{"UA:ring=65", TARVEX_SIM_EINVAL, 0, ""},
        ListCase{"65", TARVEX_SIM_ENOSPACE, 0, ""}, ListCase{"99999999999999", TARVEX_SIM_ENOSPACE, 0, ""},
        ListCase{"2:number=65535", TARVEX_SIM_EINVAL, 0, ""}),
    [](const auto& info) { return textName(info.param.text); });

// Each option of a single spec lands in its own field; ring= fills ringFrames, and model= also
// sets hasModel.
TEST(CameraDescriptions, OptionsReachTheDescription) {
    auto list = std::make_unique<CameraList>();
    const char* text = "UA:model=AB:release=0x0213:number=9:paced=1:ring=9:inputs=0xF8";
    ASSERT_EQ(0, parseCameraList(text, static_cast<uint32_t>(std::strlen(text)), *list));
    const CameraDescription& description = list->specs[0];
    EXPECT_TRUE(description.hasModel);
    EXPECT_STREQ("AB", description.model);
    EXPECT_EQ(0x0213, description.release);
    EXPECT_EQ(9u, description.number);
    EXPECT_EQ(1, description.paced);
    EXPECT_EQ(9u, description.ringFrames);
    EXPECT_EQ(0xF8, description.inputs);
}

TEST(CameraDescriptions, CountWithNumberNumbersConsecutively) {
    auto list = std::make_unique<CameraList>();
    // A count with number= numbers the cameras upward from it: 5, 6, 7. The length 10 is the whole
    // of "3:number=5".
    ASSERT_EQ(0, parseCameraList("3:number=5", 10, *list));
    ASSERT_EQ(3u, list->count);
    EXPECT_EQ(5u, list->specs[0].number);
    EXPECT_EQ(7u, list->specs[2].number);
}

// Identifications are capped at 126 characters: the same 127-character buffer is refused whole and
// accepted when only 126 of it are passed, so the length argument, not the terminator, bounds what
// is read.
TEST(CameraDescriptions, IdentificationOfMoreThan126CharactersIsRefused) {
    std::string ident(127, 'U');
    CameraDescription description;
    EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex::sim::parseCameraDescription(ident.data(), 127, description));
    EXPECT_EQ(0, tarvex::sim::parseCameraDescription(ident.data(), 126, description));
}

// A refused text says why, and where the part at fault starts, so that a
// message can quote that part instead of the whole text.
struct ProblemCase {
    const char* text;
    const char* what;  // the start of the reason
    // Byte index into the whole text where the faulty part starts.
    uint32_t offset;
};

void PrintTo(const ProblemCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class Problems : public ::testing::TestWithParam<ProblemCase> {};

// Checks that a refused text fills the problem: a reason that begins with the row's text and the
// exact offset.
TEST_P(Problems, NameTheReasonAndThePlace) {
    const ProblemCase& c = GetParam();
    auto list = std::make_unique<CameraList>();
    // The problem is the optional fourth argument of parseCameraList; the list tests omit it.
    tarvex::sim::DescriptionProblem problem;
    EXPECT_NE(0, parseCameraList(c.text, static_cast<uint32_t>(std::strlen(c.text)), *list, &problem));
    ASSERT_NE(nullptr, problem.what);
    // Only a prefix of the reason is compared, so the message may go on with detail.
    EXPECT_EQ(0, std::strncmp(c.what, problem.what, std::strlen(c.what))) << problem.what;
    EXPECT_EQ(c.offset, problem.offset);
}

// Offsets point at the faulty item or key, not at the separator before it: in
// "S4,UA:serial=1:colour=red" the 'c' of colour is byte 15. Count problems and "number= leaves no
// room" point at the start of their item, 0 here.
INSTANTIATE_TEST_SUITE_P(
    Refused, Problems,
    ::testing::Values(ProblemCase{"UA,,S4", "a camera without an identification", 3},
                      ProblemCase{":paced=1", "a camera without an identification", 0},
                      ProblemCase{"S4,UA:paced", "an option without '='", 6},
                      ProblemCase{"S4,UA:serial=1:colour=red", "an unknown key", 15},
                      ProblemCase{"UA:release=0x10000", "release= takes a number from 0 to 0xFFFF", 3},
                      ProblemCase{"UA:number=0", "number= takes a number from 1 to 65535", 3},
                      ProblemCase{"UA:paced=2", "paced= takes 0 or 1", 3},
                      ProblemCase{"UA:inputs=256", "inputs= takes a number from 0 to 0xFF", 3},
                      ProblemCase{"UA:ring=0", "ring= takes a number from 1 to 64", 3},
                      ProblemCase{"S4,UA:ring=65", "ring= takes a number from 1 to 64", 6},
                      ProblemCase{"65", "more than 64 cameras", 0},
                      ProblemCase{"99999999999999", "more than 64 cameras", 0},
                      ProblemCase{"2:number=65535", "number= leaves no room", 0},
                      ProblemCase{"2:model", "an option without '='", 2}));

TEST(CameraDescriptions, ProblemsOfLongTextsPointIntoThem) {
    auto list = std::make_unique<CameraList>();
    tarvex::sim::DescriptionProblem problem;
    // The 127 'U's form the second item, which starts after "S4," at byte 3.
    std::string text = "S4," + std::string(127, 'U');
    EXPECT_EQ(TARVEX_SIM_EINVAL,
              parseCameraList(text.data(), static_cast<uint32_t>(text.size()), *list, &problem));
    EXPECT_STREQ("an identification longer than 126 characters", problem.what);
    EXPECT_EQ(3u, problem.offset);

    // 118 digits exceed the 117 that serial= allows; only the reason is checked here.
    text = "UA:serial=" + std::string(118, '7');
    EXPECT_EQ(TARVEX_SIM_EINVAL,
              parseCameraList(text.data(), static_cast<uint32_t>(text.size()), *list, &problem));
    EXPECT_STREQ("serial= is longer than 117 characters", problem.what);

    std::string many;
    // Builds 65 items of "UA"; item k starts at 3k, so the 65th, the first beyond the limit,
    // starts at 64 * 3 = 192.
    for (int i = 0; i < 65; ++i) many += i == 0 ? "UA" : ",UA";
    EXPECT_EQ(TARVEX_SIM_ENOSPACE,
              parseCameraList(many.data(), static_cast<uint32_t>(many.size()), *list, &problem));
    EXPECT_STREQ("more than 64 cameras", problem.what);
    EXPECT_EQ(64u * 3, problem.offset);
    // A good text leaves no reason behind.
    EXPECT_EQ(0, parseCameraList("UA", 2, *list, &problem));
    EXPECT_EQ(nullptr, problem.what);
}

// ---- Attaching ----

TEST_F(SimDriverTest, AttachListIsAllOrNothing) {
    // A single camera takes number 2 before the lists are tried.
    ASSERT_GT(tarvex_sim_attach("UA:number=2"), 0);
    // The third camera asks for a number that is taken: none of the list is attached.
    EXPECT_EQ(TARVEX_SIM_ENOSPACE, tarvex_sim_attach_list("S4,UA,UA:number=2"));
    // An invalid option in any item refuses the whole list.
    EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex_sim_attach_list("S4,UA:paced=3"));
    // With null and 0 the call returns the number of attached cameras, still only the first.
    EXPECT_EQ(1, tarvex_sim_cameras(nullptr, 0));
    // A good list returns how many cameras it attached.
    EXPECT_EQ(2, tarvex_sim_attach_list("S4,UA"));
    int32_t ids[4] = {};
    ASSERT_EQ(3, tarvex_sim_cameras(ids, 4));
    // Lowest free numbers: 1 and 3.
    EXPECT_EQ(1, property(ids[1], TARVEX_SIM_PROP_NUMBER));
    // ids[1] is the S4 camera from the list, which reports variant 1.
    EXPECT_EQ(1, property(ids[1], TARVEX_SIM_PROP_VARIANT));
    // The UA camera skips the taken number 2 and gets 3.
    EXPECT_EQ(3, property(ids[2], TARVEX_SIM_PROP_NUMBER));
}

// tarvex_sim_attach takes exactly one spec, so null, empty and a two-item list are refused; the
// table holds 64 cameras and the 65th attach leaves the count at 64.
TEST_F(SimDriverTest, AttachRefusesBadSpecsAndFullTables) {
    EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex_sim_attach(nullptr));
    EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex_sim_attach(""));
    EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex_sim_attach("UA,S4"));
    EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex_sim_attach_list(nullptr));
    EXPECT_EQ(64, tarvex_sim_attach_list("64"));
    EXPECT_EQ(TARVEX_SIM_ENOSPACE, tarvex_sim_attach("UA"));
    EXPECT_EQ(64, tarvex_sim_cameras(nullptr, 0));
}

TEST_F(SimDriverTest, AttachedCameraIsFoundUnderBothNames) {
    int32_t camera = tarvex_sim_attach("UA:number=12");
    ASSERT_GT(camera, 0);
    // Share mode 3 is FILE_SHARE_READ | FILE_SHARE_WRITE; the numbered name uses the decimal
    // number 12.
    HANDLE numbered = CreateFileA("\\\\.\\KQ-TarvexNT12", GENERIC_READ | GENERIC_WRITE, 3, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, numbered);
    // The interface path carries the same number as four digits, "0012".
    HANDLE member = CreateFileA("\\\\?\\root#tarvex#0012#{2217c0a0-97cf-11de-a807-444553540000}\\0",
                                GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, member);
    EXPECT_EQ(2, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
    std::vector<tarvex_sim_call> logged = calls(camera);
    ASSERT_EQ(2u, logged.size());
    // Each open is logged with the text that follows the device name: nothing for the numbered
    // name, the trailing `\0` for the interface path.
    EXPECT_STREQ("", reinterpret_cast<const char*>(logged[0].in));
    EXPECT_STREQ("\\0", reinterpret_cast<const char*>(logged[1].in));
    CloseHandle(numbered);
    CloseHandle(member);
    EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
    // Closing a handle is logged with code 1.
    EXPECT_EQ(1u, calls(camera).back().code);  // a close
}

TEST_F(SimDriverTest, EnvironmentCamerasRunPacedUnlessTheySayOtherwise) {
    // The true argument marks the environment path, where cameras are paced unless their spec says
    // paced=0.
    EXPECT_EQ(2, tarvex::sim::attachCameraList("UA,UA:paced=0", true));
    int32_t ids[2];
    ASSERT_EQ(2, tarvex_sim_cameras(ids, 2));
    EXPECT_EQ(1, property(ids[0], TARVEX_SIM_PROP_PACED));
    EXPECT_EQ(0, property(ids[1], TARVEX_SIM_PROP_PACED));
    // Attached through the API, cameras are unpaced by default.
    int32_t plain = tarvex_sim_attach("UA");
    EXPECT_EQ(0, property(plain, TARVEX_SIM_PROP_PACED));
}

TEST_F(SimDriverTest, SpecOptionsReachTheCamera) {
    // Spec options reach the running camera: inputs= as the peripheral inputs, ring= as the ring
    // frame count, release= in device memory.
    int32_t camera = tarvex_sim_attach("UA:inputs=0x07:release=0x0300:ring=12");
    EXPECT_EQ(7, property(camera, TARVEX_SIM_PROP_PERIPHERAL_INPUTS));
    EXPECT_EQ(12, property(camera, TARVEX_SIM_PROP_RING_FRAMES));
    // A camera without ring= gets 4 frames.
    EXPECT_EQ(4, property(tarvex_sim_attach("UA"), TARVEX_SIM_PROP_RING_FRAMES));
    uint8_t release[2];
    // The release sits at byte 12 of the device descriptor, low byte first: 0x0300 reads as 00 03.
    ASSERT_EQ(2, tarvex_sim_read_memory(camera, TARVEX_SIM_MEM_DEVICE_DESCRIPTOR, 12, release, 2));
    EXPECT_EQ(0x00, release[0]);
    EXPECT_EQ(0x03, release[1]);
    EXPECT_EQ(2, property(camera, TARVEX_SIM_PROP_VARIANT));
    // UA reports variant 2; an unknown identification such as XY reports 0.
    EXPECT_EQ(0, property(tarvex_sim_attach("XY"), TARVEX_SIM_PROP_VARIANT));
}

}  // namespace
}  // namespace tarvex_test
