/*
 * Checks a configuration file of named, nestable sections holding KEY=VALUE entries, mostly by
 * loading bytes, changing values through the interface and comparing the saved bytes. GetSection
 * turns a parent index and a name into an index, creating the section if needed, and that index is
 * what GetValue and SetValue work on. Load fills the object from disk and Save writes it back,
 * with foreign lines kept. The later tests cover malformed input, refused values, failed saves and
 * paths that are no ordinary file.
 */
#include "foundation/config/section_config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

class SectionConfigFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const char* name = "export.cfg") const { return (dir_.path() / name).string(); }

  // Writes the bytes as the file and loads it.
  SectionConfigFile LoadBytes(const std::string& bytes) {
    testsupport::WriteFile(PathOf(), bytes);
    SectionConfigFile config(PathOf());
    EXPECT_TRUE(config.Load());
    return config;
  }
  // Reads back from the object's own file name, so the comparison covers the bytes on disk rather
  // than the state in memory.
  std::string Saved(const SectionConfigFile& config) {
    EXPECT_TRUE(config.Save());
    return testsupport::ReadFile(config.FileName());
  }

  testsupport::TempDir dir_;
};

// "[NAME]" / "KEY=VALUE" lines with CR LF ends, the way the file is written.
std::string Crlf(const std::vector<std::string>& lines) {
  // Each line gets its own end, so a leading "" in a list becomes the blank line that a save puts
  // before a section.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

TEST_F(SectionConfigFileTest, LowerCaseNamesAndKeysAreFoundInAnyCase) {
  // Blanks around the name, the key and the value are dropped: "[ names ]" becomes NAMES and
  // "eurusd = 1" becomes EURUSD with "1".
  SectionConfigFile config = LoadBytes("[ names ]\r\neurusd = 1\r\n[\\names]\r\n");
  ASSERT_EQ(config.Sections().size(), 1u);
  EXPECT_EQ(config.Sections()[0].name, "NAMES");
  ASSERT_EQ(config.Sections()[0].entries.size(), 1u);
  EXPECT_EQ(config.Sections()[0].entries[0].key, "EURUSD");
  // The parent index -1 stands for the top level. GetSection creates what it does not find, which
  // is why the number of sections is checked again below.
  EXPECT_EQ(config.GetSection(-1, "names"), 0);
  EXPECT_EQ(config.Sections().size(), 1u) << "the look-up must not create a section";
  EXPECT_EQ(config.GetValue(0, "EurUsd", "0"), "1");
  EXPECT_EQ(config.GetValue(0, "gbpusd", "dflt"), "dflt");
}

TEST_F(SectionConfigFileTest, NewSectionIsAppendedAndSavedEvenWhenEmpty) {
  SectionConfigFile config(PathOf());
  EXPECT_EQ(config.GetSection(-1, "address"), 0);
  // The second call differs only in case and must find index 0 instead of adding a section.
  EXPECT_EQ(config.GetSection(-1, "ADDRESS"), 0);
  EXPECT_EQ(Saved(config), "\r\n[ADDRESS]\r\n[\\ADDRESS]\r\n");
}

TEST_F(SectionConfigFileTest, ExporterFileWrittenFromScratch) {
  SectionConfigFile config(PathOf());
  const int names = config.GetSection(-1, "names");
  config.SetValue(names, "EURUSD_BID", "EURUSD_BID");
  config.SetValue(names, "EURUSD_ASK", "EURUSD_ASK");
  config.SetValue(names, "EURUSD", "1");
  const int address = config.GetSection(-1, "address");
  // Keys are stored in upper case, as the saved ADDRESS and PORT show; values keep their case.
  config.SetValue(address, "address", "10.0.0.1");
  config.SetValue(address, "port", "2010");
  EXPECT_EQ(Saved(config), Crlf({"", "[NAMES]", "EURUSD_BID=EURUSD_BID", "EURUSD_ASK=EURUSD_ASK", "EURUSD=1",
                                 "[\\NAMES]", "", "[ADDRESS]", "ADDRESS=10.0.0.1", "PORT=2010", "[\\ADDRESS]"}));
}

TEST_F(SectionConfigFileTest, SetValueReplacesInPlaceAndKeepsTheKeysPlace) {
  SectionConfigFile config = LoadBytes(Crlf({"[NAMES]", "A=1", "B=2", "C=3", "[\\NAMES]"}));
  // "b" finds the entry B, whose value changes without moving it behind C. The save also adds a
  // blank line before the section that the loaded bytes did not have.
  EXPECT_TRUE(config.SetValue(0, "b", "Twenty Two"));
  EXPECT_EQ(Saved(config), Crlf({"", "[NAMES]", "A=1", "B=Twenty Two", "C=3", "[\\NAMES]"}));
}

TEST_F(SectionConfigFileTest, ValuesKeepInnerBlanksOnly) {
  SectionConfigFile config = LoadBytes("[S]\r\n   key  =   a  b   c   \r\nx==y\r\n[\\S]\r\n");
  // Blanks at both ends go, but the runs of two and three inside stay as they were.
  EXPECT_EQ(config.GetValue(0, "KEY", ""), "a  b   c");
  EXPECT_EQ(config.GetValue(0, "x", ""), "=y") << "only the first '=' separates";
}

// A file written on Linux (LF), on old Macs (CR) or on Windows (CR LF) reads
// alike: the same sections and entries.
TEST_F(SectionConfigFileTest, AnyLineEndLoadsTheSameContents) {
  const std::vector<std::string> lines = {"[OUTER]", "K1=v 1", "[INNER]", "K2=v2", "[\\INNER]", "K3=v3", "[\\OUTER]"};
  // With "\n\r" or a doubled CR LF the extra line ends look like blank lines, which must add
  // neither sections nor entries.
  for (const std::string end : {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n"}) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + end;
    SectionConfigFile config = LoadBytes(bytes);
    ASSERT_EQ(config.Sections().size(), 2u) << "line end " << testing::PrintToString(end);
    EXPECT_EQ(config.GetValue(0, "K1", ""), "v 1");
    EXPECT_EQ(config.GetValue(0, "K3", ""), "v3");
    // Sections are listed in the order they open, so INNER is index 1; its parent is recorded by
    // name.
    EXPECT_EQ(config.Sections()[1].parent, "OUTER");
    EXPECT_EQ(config.GetValue(1, "K2", ""), "v2");
    // K3 stood after INNER in the input but is written before it: here a section's entries come
    // first and its child sections follow.
    EXPECT_EQ(Saved(config), Crlf({"", "[OUTER]", "K1=v 1", "K3=v3", "", "[INNER]", "K2=v2", "[\\INNER]",
                                   "[\\OUTER]"}));
  }
}

// A file as the program writes it, with windows-1251 text (Cyrillic, the
// undefined byte 0x98), nesting and blank values, is written back byte for
// byte; and the names read as upper-cased UTF-8 inside.
TEST_F(SectionConfigFileTest, SavedFileRoundTripsByteForByte) {
  const std::string original = Crlf({"", "[\xc8\xcc\xc5\xcd\xc0]",  // ИМЕНА
                                     "\xca\xcb\xde\xd7=\xef\xf0\xe8\xe2\xe5\xf2 \x98 mixed Case",  // КЛЮЧ=привет ...
                                     "EMPTY=", "", "[CHILD]", "X=1", "", "[GRANDCHILD]", "[\\GRANDCHILD]",
                                     "[\\CHILD]", "[\\\xc8\xcc\xc5\xcd\xc0]", "", "[ADDRESS]",
                                     "ADDRESS=127.0.0.1", "PORT=2010", "[\\ADDRESS]"});
  SectionConfigFile config = LoadBytes(original);
  // File order gives the indices used below: 0 for the Cyrillic section, 1 for CHILD, 2 for
  // GRANDCHILD, 3 for ADDRESS.
  ASSERT_EQ(config.Sections().size(), 4u);
  EXPECT_EQ(config.GetSection(-1, "имена"), 0);
  // The byte 0x98 reads as U+0098, so it has a character of its own and can be written back as the
  // same byte.
  EXPECT_EQ(config.GetValue(0, "ключ", ""), "привет \u0098 mixed Case");
  // The inner call returns 1, which then serves as the parent for the second look-up. The count
  // below proves that neither call created a section.
  EXPECT_EQ(config.GetSection(config.GetSection(0, "child"), "grandchild"), 2);
  EXPECT_EQ(config.Sections().size(), 4u);
  EXPECT_EQ(Saved(config), original);

  // A fresh object reads the saved file, so nothing left in the first object can hide a loss.
  SectionConfigFile again(PathOf());
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.Sections().size(), config.Sections().size());
  for (std::size_t i = 0; i < config.Sections().size(); ++i) {
    EXPECT_EQ(again.Sections()[i].name, config.Sections()[i].name);
    EXPECT_EQ(again.Sections()[i].parent, config.Sections()[i].parent);
    ASSERT_EQ(again.Sections()[i].entries.size(), config.Sections()[i].entries.size());
    for (std::size_t e = 0; e < config.Sections()[i].entries.size(); ++e) {
      EXPECT_EQ(again.Sections()[i].entries[e].key, config.Sections()[i].entries[e].key);
      EXPECT_EQ(again.Sections()[i].entries[e].value, config.Sections()[i].entries[e].value);
    }
  }
}

// Sections are linked to their parent by name only, so a section nested in
// one of the same name is its own child by name: writing must still end, and
// write each section once.
TEST_F(SectionConfigFileTest, SectionNestedInOneOfTheSameNameIsWrittenOnce) {
  // K has a different value at each level, so a section written twice or at the wrong depth shows
  // in the comparison.
  const std::string nested = Crlf({"", "[A]", "K=outer", "", "[A]", "K=inner", "", "[A]", "K=innermost",
                                   "[\\A]", "[\\A]", "[\\A]"});
  SectionConfigFile config = LoadBytes(nested);
  ASSERT_EQ(config.Sections().size(), 3u);
  EXPECT_EQ(Saved(config), nested);

  // The same shapes made through the interface, including two sections that
  // name each other as parent.
  SectionConfigFile built(PathOf("built.cfg"));
  // The indices are 0, 1 and 2: A at the top, B under A, and a second A under B.
  const int a = built.GetSection(-1, "a");
  const int b = built.GetSection(a, "b");
  const int a2 = built.GetSection(b, "a");
  // The look-up compares the parent's name, not its index. The parent a2 is called A, and B
  // already has a parent called A, so index 1 comes back and no fourth section appears.
  EXPECT_EQ(built.GetSection(a2, "b"), b) << "B under a section named A already exists";
  built.SetValue(a2, "k", "v");
  // Only the inner A has K=v, because SetValue goes by index and does not confuse the two sections
  // of that name.
  EXPECT_EQ(Saved(built), Crlf({"", "[A]", "", "[B]", "", "[A]", "K=v", "[\\A]", "[\\B]", "[\\A]"}));
}

TEST_F(SectionConfigFileTest, DeepNestingFromAFileNeitherOverflowsNorLoses) {
  // One call frame per level could exhaust the stack at this depth, so loading and saving must
  // both manage without recursing that deep.
  constexpr int kDepth = 200000;
  std::string bytes;
  for (int i = 0; i < kDepth; ++i) bytes += "[S" + std::to_string(i) + "]\r\n";
  bytes += "LEAF=1\r\n";
  // Closing lines run from the innermost section outwards, matching the opening order in reverse.
  for (int i = kDepth - 1; i >= 0; --i) bytes += "[\\S" + std::to_string(i) + "]\r\n";
  SectionConfigFile config = LoadBytes(bytes);
  ASSERT_EQ(config.Sections().size(), static_cast<std::size_t>(kDepth));
  // S0 is index 0, so the innermost section, which holds LEAF, is kDepth - 1.
  EXPECT_EQ(config.GetValue(kDepth - 1, "leaf", ""), "1");
  // Called for the save and its check; the returned text is not needed, since the file is loaded
  // again below.
  Saved(config);
  SectionConfigFile again(config.FileName());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Sections().size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(again.GetValue(kDepth - 1, "leaf", ""), "1");
}

TEST_F(SectionConfigFileTest, MalformedFilesAreReadAroundTheirForeignLines) {
  struct Case {
    const char* what;
    std::string bytes;
    // In the order the sections open, including one whose name is empty.
    std::vector<std::string> names;  // sections expected
    // "none" is the default passed to GetValue below; it stands both for a missing key and for a
    // file without any section 0.
    std::string value_of_k;          // GetValue(0, "K")
  };
  const std::string long_value(5000, 'v');
  // In the lone bracket case "[" opens a section with an empty name and "[\]" closes it, so the
  // last line closes A. The NUL case gives its lengths explicitly, because a string built from a
  // plain literal would end at the first NUL.
  const Case cases[] = {
      {"text outside a section is passed over", "[A]\r\nK=1\r\n[\\A]\r\nstray=2\r\n[B]\r\n[\\B]\r\n", {"A", "B"}, "1"},
      {"so is a closing line at the top level", "[A]\r\nK=1\r\n[\\A]\r\n[\\A]\r\n[B]\r\n", {"A", "B"}, "1"},
      {"a line without '=' is no entry", "[A]\r\nno equals sign\r\nK=1\r\n[\\A]\r\n", {"A"}, "1"},
      {"nor is it a key", "[A]\r\nK\r\n[\\A]\r\n", {"A"}, "none"},
      {"unclosed sections at the end", "[A]\r\nK=1\r\n[B]\r\n", {"A", "B"}, "1"},
      {"a lone bracket is a section without a name", "[A]\r\nK=1\r\n[\r\n[\\]\r\n[\\A]\r\n", {"A", ""}, "1"},
      {"a line far beyond 1000 bytes", "[A]\r\nK=" + long_value + "\r\n[\\A]\r\n", {"A"}, long_value},
      {"an empty file", "", {}, "none"},
      {"NUL bytes stay inside the value", std::string("[A]\r\nK=a\0b\r\n[\\A]\r\n", 19), {"A"}, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    // Adds the case's description to a failure message, since the checks are the same for each
    // row.
    SCOPED_TRACE(c.what);
    SectionConfigFile config = LoadBytes(c.bytes);
    std::vector<std::string> names;
    for (const auto& s : config.Sections()) names.push_back(s.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(config.GetValue(0, "K", "none"), c.value_of_k);
  }
}

// What a user wrote beside the values (comments, plain lines, a section of
// another name, a stray closing line) survives a save where it stood.
TEST_F(SectionConfigFileTest, ForeignLinesSurviveASave) {
  // The file holds foreign lines in each position: before the first section, inside one, between
  // two, and after the last.
  const std::string file = Crlf({"; written by hand", "[NAMES]", "EURUSD=0", "# keep me", "[\\NAMES]", "plain line",
                                 "[OTHER]", "X=2", "[\\OTHER]", "[\\STRAY]", "tail"});
  SectionConfigFile config = LoadBytes(file);
  ASSERT_TRUE(config.SetValue(config.GetSection(-1, "names"), "EURUSD", "1"));
  // GBPUSD is a new key, so it goes to the end of the section, behind the "# keep me" line; EURUSD
  // above is changed where it stands.
  ASSERT_TRUE(config.SetValue(config.GetSection(-1, "names"), "GBPUSD", "0"));
  const std::string expected =
      Crlf({"; written by hand", "", "[NAMES]", "EURUSD=1", "# keep me", "GBPUSD=0", "[\\NAMES]", "plain line", "",
            "[OTHER]", "X=2", "[\\OTHER]", "[\\STRAY]", "tail"});
  EXPECT_EQ(Saved(config), expected);
  EXPECT_EQ(config.GetValue(config.GetSection(-1, "other"), "X", ""), "2");

  // The first save put a blank line before each section. Loading and saving again must not add
  // another, or the file would grow each time.
  SectionConfigFile again(config.FileName());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Saved(again), expected) << "a second save changes nothing";
}

TEST_F(SectionConfigFileTest, MissingFileLeavesTheConfigurationEmpty) {
  SectionConfigFile config(PathOf("absent.cfg"));
  EXPECT_FALSE(config.Load());
  EXPECT_TRUE(config.Sections().empty());
  // The object stays usable after a failed load: GetSection creates ADDRESS, which has no port, so
  // the default comes back.
  EXPECT_EQ(config.GetValue(config.GetSection(-1, "address"), "port", "2010"), "2010");

  // A folder exists under this name, so this load must fail for another reason than a missing
  // path.
  std::filesystem::create_directory(dir_.path() / "folder.cfg");
  SectionConfigFile folder(PathOf("folder.cfg"));
  EXPECT_FALSE(folder.Load());
}

TEST_F(SectionConfigFileTest, LoadReplacesWhatWasHeld) {
  SectionConfigFile config = LoadBytes("[A]\r\nK=1\r\n[\\A]\r\n");
  // This section exists only in memory. The second Load reads the unchanged file and must drop it
  // instead of merging.
  config.GetSection(-1, "extra");
  ASSERT_TRUE(config.Load());
  ASSERT_EQ(config.Sections().size(), 1u);
  EXPECT_EQ(config.GetValue(0, "K", ""), "1");
}

TEST_F(SectionConfigFileTest, BadIndicesAndUnstorableTextsChangeNothing) {
  SectionConfigFile config(PathOf());
  // The only section, index 0, so index 1 in the table below is one past the end.
  const int s = config.GetSection(-1, "S");
  EXPECT_EQ(config.GetSection(5, "child"), -1);
  // Written out, this name would be split over two lines, and the next one would read back as a
  // closing line. Both are refused with -1.
  EXPECT_EQ(config.GetSection(-1, "two\nlines"), -1);
  EXPECT_EQ(config.GetSection(-1, "\\closing"), -1);
  EXPECT_EQ(config.GetValue(-1, "K", "d"), "d");
  EXPECT_EQ(config.GetValue(7, "K", "d"), "d");
  struct Set {
    int section;
    const char* key;
    const char* value;
  };
  // Each text would read back as something else. A CR or LF starts a new line, so the first value
  // would even close the section; "A=B" would split at the wrong place; a key beginning with "[",
  // also after blanks, would look like a section line.
  const Set refused[] = {{-1, "K", "v"},        {1, "K", "v"},         {s, "K", "a\r\n[\\S]"},
                         {s, "K", "a\rb"},      {s, "K\n", "v"},       {s, "A=B", "v"},
                         {s, "[X]", "v"},       {s, "  [X", "v"}};
  for (const Set& set : refused) EXPECT_FALSE(config.SetValue(set.section, set.key, set.value)) << set.key;
  EXPECT_EQ(config.Sections().size(), 1u);
  EXPECT_TRUE(config.Sections()[0].entries.empty());
  // The refused calls must leave no trace in the saved file either.
  EXPECT_EQ(Saved(config), "\r\n[S]\r\n[\\S]\r\n");
}

TEST_F(SectionConfigFileTest, FailedSaveLeavesNoFileBehind) {
  SectionConfigFile config((dir_.path() / "missing" / "export.cfg").string());
  config.SetValue(config.GetSection(-1, "S"), "K", "V");
  EXPECT_FALSE(config.Save());
  // Save must not create the missing parent folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));

  // The target cannot be replaced (it is a folder): it stays, and no
  // temporary file is left beside it.
  std::filesystem::create_directories(dir_.path() / "busy.cfg" / "inside");
  SectionConfigFile busy(PathOf("busy.cfg"));
  busy.GetSection(-1, "S");
  EXPECT_FALSE(busy.Save());
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "busy.cfg" / "inside"));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename());
  // The listing covers the whole temporary folder, so it would also reveal something left behind
  // by the first failed save.
  EXPECT_EQ(left, std::vector<std::string>{"busy.cfg"});
}

// What stands where the file should be and is no file of its kind is not
// read: a FIFO is never waited on, a device never read from, a file over the
// bound (here a sparse one of 3 GiB) never read into memory. The object
// keeps what it held.
TEST_F(SectionConfigFileTest, OnlyARegularFileWithinTheBoundIsRead) {
  namespace fs = std::filesystem;
  const std::string file = PathOf();
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
      {"a sparse file of 3 GiB",
       [&] {
         // The file begins with a proper section line, so a refusal must come from its size and
         // not from its contents.
         testsupport::WriteFile(file, "[NAMES]\r\n");
         // Lengthens the file to 3 * 2^30 = 3221225472 bytes without writing them, so the test
         // needs hardly any disk space.
         ASSERT_EQ(::truncate(file.c_str(), off_t{3} << 30), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the path left by the row before; on the first row there is nothing to remove, which
    // is no error. For the link this removes the link itself, not its target.
    fs::remove(file);
    c.make();
    // Runs the load under a limit, so one that waits on the FIFO or reads the device without end
    // shows as an empty result and fails the test instead of stalling it. The outcome comes back
    // as text.
    const std::optional<std::string> loaded = testsupport::RunBounded([&] {
      SectionConfigFile config(file);
      return std::string(config.Load() ? "loaded" : "refused");
    });
    ASSERT_TRUE(loaded) << "the load waited or grew without bound";
    EXPECT_EQ(*loaded, "refused");
  }
  fs::remove(file);
}
