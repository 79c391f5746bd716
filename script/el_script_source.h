#pragma once
// Script sources: the editable unit behind every user function, indicator
// and trading signal — name, source text, compiled tree and the settings of
// its kind — with compiling, saving and opening by name, and the "ScriptSrc"
// element of saved screens.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "script/el_library_file.h"
#include "script/el_parser.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

namespace script {

// A complaint of a kind's analysis after a successful parse (the text is
// shown to the user).
struct EL_AnalysisError {
  std::string message;
};

// What one compile gave: cancelled, or finished with a root or an error.
struct EL_CompileOutcome {
  bool finished = false;  // false: the user cancelled
  std::unique_ptr<ELang_Script> root;
  std::optional<EL_VedeRedovavuScanner::Error> scannerError;
  std::optional<EL_VedeRedovavuParser::Error> parseError;
  std::string otherError;
  // What the signal analysis asks of the parser.
  bool longEntries = false, shortEntries = false, exitLong = false, exitShort = false;
};

// Runs one compile (name, text, kind). The editor installs one that shows the
// progress dialog; the default runs the compile thread and waits.
using EL_CompileRunner = std::function<EL_CompileOutcome(const std::string& name, const std::string& text, int kind)>;
void EL_SetCompileRunner(EL_CompileRunner runner);
class EL_ParserThread;
// What a finished (joined) compile thread produced; takes its tree.
EL_CompileOutcome EL_TakeCompileOutcome(EL_ParserThread& thread);
EL_CompileOutcome EL_RunCompile(const std::string& name, const std::string& text, int kind);

class EL_ScriptSource {
 public:
  explicit EL_ScriptSource(std::string name) : m_name(std::move(name)) {}
  virtual ~EL_ScriptSource() = default;

  virtual int Kind() const = 0;          // 0 function, 1 indicator, 2 signal (also the parser mode)
  virtual int KindTitleId() const = 0;   // string table id of the kind's title
  virtual const char* Extension() const = 0;
  virtual void OnSaved() {}
  // Reads the kind's sections: settings, source text and tree.
  virtual void LoadCompiled(EL_LibraryReader& reader) = 0;
  // The kind's checks and settings after a successful parse; throws
  // EL_AnalysisError.
  virtual void Analyse(ELang_Script& root, const EL_CompileOutcome& outcome) = 0;
  // Writes the compiled file (source always, tree when compiled) to the
  // scripts folder. EL_SerializationError when it cannot.
  virtual bool Save() = 0;

  bool Exists(std::string_view name) const;
  // Compiles the text: true with a tree, false when cancelled or when the run
  // ended without one; throws the scanner's or parser's error copy, or the
  // analysis's EL_AnalysisError. The previous tree is dropped first.
  bool Compile();
  bool IsCompiled() const { return m_compiled != nullptr; }
  // From the system library first (read-only), else the scripts folder
  // (read-only when copied from a library or stored without source); false
  // when neither has it.
  bool Load();

  std::string FileName() const { return m_name + Extension(); }
  void SetCompiled(std::unique_ptr<ELang_Script> root);
  ELang_Script* Compiled() const { return m_compiled.get(); }

  // <ScriptSrc type="K"><name/><isDirty/>[<text/>]</ScriptSrc>
  void WriteXml(XML_Parser::Writer& writer) const;
  void ReadXml(const XML_Parser::Tag& element);
  // The source of the "ScriptSrc" child, or none (missing, or a type other
  // than 0, 1, 2).
  static std::unique_ptr<EL_ScriptSource> CreateFromXml(const XML_Parser::Tag& parent);
  // A source of the kind of the extension (".itl", ".ftl", ".stl"), loaded;
  // none for another extension or when no such script can be read.
  static std::unique_ptr<EL_ScriptSource> Open(std::string_view extension, std::string_view name);
  static std::unique_ptr<EL_ScriptSource> Make(int kind, std::string name);

  std::string m_name;
  std::string m_text;
  bool m_readOnly = false;
  bool m_dirty = true;

 protected:
  std::unique_ptr<ELang_Script> m_compiled;
  std::filesystem::path SavePath() const;
};

class EL_FunctionSource : public EL_ScriptSource {
 public:
  using EL_ScriptSource::EL_ScriptSource;
  int Kind() const override { return 0; }
  int KindTitleId() const override { return 311; }
  const char* Extension() const override { return EL_FunctionFileExt(); }
  void OnSaved() override;
  void LoadCompiled(EL_LibraryReader& reader) override;
  void Analyse(ELang_Script& root, const EL_CompileOutcome& outcome) override;
  bool Save() override;
  static bool Exists(std::string_view name);
  EL_FunctionInfo m_info;
};

class EL_IndicatorSource : public EL_ScriptSource {
 public:
  using EL_ScriptSource::EL_ScriptSource;
  int Kind() const override { return 1; }
  int KindTitleId() const override { return 310; }
  const char* Extension() const override { return EL_IndicatorFileExt(); }
  void LoadCompiled(EL_LibraryReader& reader) override;
  void Analyse(ELang_Script& root, const EL_CompileOutcome& outcome) override;
  bool Save() override;
  static bool Exists(std::string_view name);
  EL_IndicatorSettings m_settings;
  bool m_plotsAnything = false;  // not stored
};

class EL_SignalSource : public EL_ScriptSource {
 public:
  using EL_ScriptSource::EL_ScriptSource;
  int Kind() const override { return 2; }
  int KindTitleId() const override { return 471; }
  const char* Extension() const override { return EL_SignalFileExt(); }
  void LoadCompiled(EL_LibraryReader& reader) override;
  void Analyse(ELang_Script& root, const EL_CompileOutcome& outcome) override;
  bool Save() override;
  static bool Exists(std::string_view name);
  EL_SignalInfo m_info;
};

}  // namespace script
