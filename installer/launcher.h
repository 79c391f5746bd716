#pragma once
// QVru, the installer launcher: it carries the terminal's installation
// program appended to its own file, writes it as "qvinstall.exe" into the
// user's documents folder, runs it and waits for it, deletes it and records
// the launcher's promotion code in the registry store (key "FxHvC_Reg",
// value "PromoCode"), where the terminal reads it at start-up.
//
// A packed launcher is the launcher's program file followed by the payload,
// the payload's size (8 bytes, little-endian) and the promotion code (a
// 20-byte field, zero-filled); tools/qvru-pack makes one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace installer {

inline constexpr std::size_t kPromoCodeBytes = 20;
inline constexpr std::size_t kTrailerBytes = 8 + kPromoCodeBytes;
inline constexpr const char* kPromoKey = "FxHvC_Reg";
inline constexpr const char* kPromoValue = "PromoCode";
inline constexpr const char* kIntermediateName = "qvinstall.exe";
inline constexpr const char* kErrorCaption = "Velmora Installation Error";
inline constexpr const char* kErrorText = "Can't create intermediate file";

// Where a packed launcher's payload lies in its file.
struct Payload {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string promoCode;  // up to the first zero of its field
};

// The payload of a packed launcher; nullopt when the file has none (not
// packed, cut short, or its size field does not fit the file).
std::optional<Payload> FindPayload(const std::filesystem::path& launcher);

// Appends the payload and the trailer to a copy of the launcher. False with
// the reason in `error`; the code must fit its field with its end zero.
bool Pack(const std::filesystem::path& launcher, const std::filesystem::path& payload, const std::filesystem::path& out,
          const std::string& promoCode, std::string* error);

// The documents folder: XDG_DOCUMENTS_DIR, else ~/Documents; made when
// missing. Empty when there is none to make.
std::filesystem::path LauncherDocumentsFolder();

// The names the written installer may take, in order: "qvinstall.exe",
// then "qvinstall-2.exe" ... when a file of the name is there already.
inline constexpr int kIntermediateNames = 9;
std::string IntermediateName(int n);

enum class LaunchResult {
  kDone,             // the installer ran and ended well; the code is recorded
  kNoDocuments,      // no documents folder
  kNoPayload,        // nothing packed into the launcher, or a damaged trailer
  kCannotWrite,      // the intermediate file could not be made (another copy holds it)
  kCannotStart,      // the written bytes could not be started; the file is removed
  kInstallerFailed,  // the installer ended with an error or a signal; the code is recorded
};

// The launcher's run. `launcher`: the packed program file (its own). Every
// result but kDone shows the error box (caption kErrorCaption) with its
// text; nothing the launcher wrote stays behind, and a file of the user's
// of the intermediate name is neither written nor removed.
LaunchResult RunLauncher(const std::filesystem::path& launcher);
// The error box's text of a result (`status` is the installer's wait
// status); empty for kDone.
std::string RefusalText(LaunchResult result, int status = 0);
// 0 only for kDone.
int ExitCode(LaunchResult result);

}  // namespace installer
