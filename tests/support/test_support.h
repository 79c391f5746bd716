#pragma once
// Helpers shared by the test suites.
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// The tests/data folder of the source tree.
std::filesystem::path DataDir();

// A fresh folder under the system's temporary folder, removed at the end of
// its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Points CORVANT_HOME at a fresh folder for the life of the object, and back.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  const std::filesystem::path& path() const { return m_dir.path(); }

 private:
  TempDir m_dir;
  std::optional<std::string> m_previous;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

// Switches the C and C++ global locales (for example to "ru_RU.UTF-8", whose
// decimal separator is a comma) and restores them. ok() is false when the
// machine lacks the locale.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  bool ok() const { return m_ok; }

 private:
  std::string m_previous;
  bool m_ok = false;
};

std::string ReadFile(const std::filesystem::path& path);
// The text of a PDF file as pdftotext -layout gives it (pages end with a
// form feed); nullopt when pdftotext fails or is missing.
std::optional<std::string> PdfToText(const std::filesystem::path& pdf);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testsupport
