#include "platform/files/folder_case.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace platform::files {

namespace {
// ASCII only: script and library names are ASCII by their rules.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

bool IsPlainEntryName(std::string_view name) {
  // A NUL would cut the path short (at the folder itself), a separator or a
  // dot entry would leave the folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\0/\\", 3)) == std::string_view::npos;
}

std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, std::string_view name) {
  if (!IsPlainEntryName(name)) return std::nullopt;
  std::error_code ec;
  const auto exact = folder / std::string(name);
  if (std::filesystem::exists(exact, ec)) return exact;
  const std::string wanted = Lower(name);
  std::optional<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) != wanted) continue;
    // Several spellings: the first by name, so the answer does not depend
    // on the order the folder lists them in.
    if (!found || it->path() < *found) found = it->path();
  }
  return found;
}

std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder,
                                                      std::string_view extension) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  const std::string wanted = Lower(extension);
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    if (Lower(it->path().extension().string()) == wanted) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::filesystem::path> PathForWriting(const std::filesystem::path& folder, std::string_view name) {
  if (!IsPlainEntryName(name)) return std::nullopt;
  if (auto existing = FindInFolder(folder, name)) return *existing;
  std::filesystem::path file(std::string{name});
  const std::string extension = Lower(file.extension().string());
  return folder / (file.stem().string() + extension);
}

}  // namespace platform::files
