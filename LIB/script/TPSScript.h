#pragma once
// TPSScript: a compiled Pascal script. A host sets the source, the options and the hooks,
// compiles once (declaring its own routines and variables from the compile hook), then
// executes as often as it needs; variables are read and written between runs.
//
// The language is a Delphi subset: programs ending in "end.", const/type/var sections,
// procedures and functions, ordinal, floating, currency, string, variant, enumeration, set,
// array and record types, the usual statements including try/except/finally and raise. A
// script reaches nothing outside the engine; a runaway script ends on the host's abort flag,
// the step limit or the depth limit.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ImpValue.h"

namespace ps {
struct Slot;
struct PsType;
struct ParamInfo;
class Program;
}  // namespace ps

enum TPSCompilerOption : uint32_t {
  icBooleanShortCircuit = 1,
  icAllowNoBegin = 2,
  icAllowUnit = 4,
  icAllowNoEnd = 8,
};
using TPSCompOptions = uint32_t;

struct TPSCompilerMessage {
  enum Kind { Error, Warning, Hint };
  Kind kind = Error;
  int row = 0;  // from 1; 0 when the message has no place in the text
  int col = 0;
  QString message;  // the short text, such as "Unknown identifier 'x'"
  // The full text: "[Error] (row:col): message".
  QString MessageToString() const;
};

// The arguments of a native routine during a call: read (and, for var parameters, written)
// by position, converted from the declared type.
class TPSCallArgs {
 public:
  int count() const;
  QString getString(int i) const;
  int32_t getInt(int i) const;
  double getReal(int i) const;
  bool getBool(int i) const;
  ImpValue getVariant(int i) const;
  void setString(int i, const QString& v);
  void setInt(int i, int64_t v);

  void resultString(const QString& v);
  void resultInt(int64_t v);
  void resultReal(double v);
  void resultBool(bool v);
  void resultVariant(const ImpValue& v);

  // internal
  TPSCallArgs(ps::Slot** a, const std::vector<ps::ParamInfo>* p, ps::Slot* r, const ps::PsType* rt)
      : args_(a), params_(p), result_(r), resultType_(rt) {}

 private:
  ps::Slot** args_;
  const std::vector<ps::ParamInfo>* params_;
  ps::Slot* result_;
  const ps::PsType* resultType_;
};

using TPSNativeRoutine = std::function<void(TPSCallArgs&)>;

// A global variable of a compiled script, read and written through its declared type.
class TPSVariable {
 public:
  QString GetString() const;
  void SetString(const QString& v);
  int32_t GetInt() const;
  void SetInt(int32_t v);
  double GetReal() const;
  void SetReal(double v);
  ImpValue GetVariant() const;
  void SetVariant(const ImpValue& v);
  QString typeName() const;

  // internal
  TPSVariable(ps::Program* p, int index) : prog_(p), index_(index) {}

 private:
  ps::Slot& slot() const;
  const ps::PsType* type() const;
  ps::Program* prog_;
  int index_;
};

class TPSScript {
 public:
  TPSScript();
  ~TPSScript();
  TPSScript(const TPSScript&) = delete;
  TPSScript& operator=(const TPSScript&) = delete;

  QString Script;
  TPSCompOptions CompilerOptions = 0;
  std::function<void(TPSScript*)> OnCompile;
  std::function<void(TPSScript*)> OnExecute;
  std::function<void(TPSScript*)> OnAfterExecute;
  // Limits of one run: statements and calls counted (0: none), nesting of calls.
  uint64_t MaxSteps = 20'000'000;
  int MaxDepth = 200;
  // Set by the host (any thread) to stop the run at its next step.
  bool AbortRequested = false;

  bool Compile();
  int CompilerMessageCount() const;
  const TPSCompilerMessage& GetCompMsg(int i) const;
  QString CompilerErrorToStr(int i) const;

  // Inside OnCompile. Errors (a declaration that does not parse, a name declared twice) raise
  // MessageError, which Compile turns into a compile error.
  void RegisterDateTimeDeclarations();
  void AddFunction(TPSNativeRoutine fn, const QString& declaration);
  TPSVariable* AddRegisteredVariable(const QString& name, const QString& typeName);

  bool Execute();
  QString ExecErrorToString() const;
  int ExecErrorProcNo() const;
  int ExecErrorByteCodePosition() const;

  // A global variable (host or script) by name, letter case ignored; nullptr when unknown or
  // before a successful compilation for script variables.
  TPSVariable* GetVariable(const QString& name);

 private:
  std::unique_ptr<ps::Program> prog_;
  std::vector<std::unique_ptr<TPSVariable>> varTable_;
  std::vector<TPSCompilerMessage> messages_;
  bool compiled_ = false;
  QString execError_;
  int execProc_ = -1;
  int execPos_ = -1;
};
