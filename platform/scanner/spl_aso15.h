// The fingerprint scanner library SPL_ASO15 as Tipscan calls it: nine calls of a C ABI
// with 32-bit results, 0 for success, the other codes below. Only Tipscan links it, at
// load time, from <work>/Client/libSPL_ASO15.so.
//
// Ours is a stand-in: SFEP_Initialize reads the setting Client/scanner.json beside the
// library ({"_format": "vestral-scanner-1", "backend": ...}). "sim" plays the script of
// the setting's "sim" member (scanner_sim.cpp: placements, capture results, template and
// enrolment bytes, an optional trace file); "none", or no setting, is no USB scanner (-6).
// A real scanner comes as a library of this name whose calls forward to its maker's SDK:
// its templates are the terminals' 498/500-byte format, which only that maker's
// algorithm makes.
//
// The finger image: a library cannot draw into another process's window, so the captured
// image goes to the window given to SFEP_SetConfig as WM_COPYDATA (dwData
// SFEP_IMAGE_COPYDATA, an SFEP_IMAGE header and width x height 8-bit grey pixels, rows top
// down); the capture dialog paints it.
#pragma once

#include <cstdint>

extern "C" {

enum : std::int32_t {
  SFEP_OK = 0,
  ERR_MEMORY = -1,
  ERR_INVALID_ID = -2,
  ERR_INVALID_TEMPLATE = -3,
  ERR_NOT_EMPTY = -4,
  ERR_DISK_SIZE = -5,
  ERR_NOT_USBDEV = -6,
  ERR_INVALID_PARAMETER = -7,
  ERR_FAIL_INIT_ENGINE = -8,
  ERR_FAIL_MATCH_PROC = -9,
  ERR_FP_TIMEOUT = -10,
  ERR_BAD_QUALITY = -11,
  ERR_FAIL_GEN = -12,
  ERR_FAIL_FILE_IO = -13,
  ERR_ENROLLED_ID = -14,
  ERR_ENROLLED_FINGER = -15,
  ERR_INVALID_FINGERNUM = -16,
  ERR_FAIL_MATCH = -17,
  ERR_NOT_ENROLLED = -18,
  ERR_FAIL_SET = -19,
  ERR_DUPLICATED = -20,
  ERR_CANCELED = -21,
  ERR_UNKNOWN = -30,
};

constexpr std::uint32_t SFEP_TEMPLATE_SIZE = 498;  // one placement's template
constexpr std::uint32_t SFEP_ENROL_SIZE = 500;     // the enrolment template of three
constexpr std::uint32_t SFEP_IMAGE_COPYDATA = 0x4D495046u;  // "FPIM"

#pragma pack(push, 1)
struct SFEP_IMAGE {
  std::uint32_t Width;
  std::uint32_t Height;  // then Width * Height grey bytes
};
#pragma pack(pop)
static_assert(sizeof(SFEP_IMAGE) == 8);

// The folder for the library's data: a relative name lies in the user's own folder
// ($XDG_STATE_HOME/vestral, else ~/.local/state/vestral), never in the current folder.
std::int32_t SFEP_SetDatabasePath(const char* path);
std::int32_t SFEP_Initialize();
// The window that shows the captured finger image (0: none).
std::int32_t SFEP_SetConfig(std::uint32_t hWndImage);
// Returns at once: nonzero while a finger lies on the sensor.
std::int32_t SFEP_IsFingerPress();
// Takes an image; timeout in the library's unit. ERR_FP_TIMEOUT, ERR_CANCELED (after
// SFEP_FpCancel) or another failure code.
std::int32_t SFEP_CaptureFingerImage(std::int32_t timeout);
// The template of the last image into 498 bytes.
std::int32_t SFEP_CreateTemplate(std::uint8_t* tmpl);
// The enrolment template (500 bytes) of three consecutive 498-byte templates.
std::int32_t SFEP_GetTemplateForRegister(const std::uint8_t* three, std::uint8_t* enrol);
// Ends a capture in progress with ERR_CANCELED.
std::int32_t SFEP_FpCancel();
std::int32_t SFEP_Uninitialize();

}  // extern "C"
