#pragma once
// The compiler: parses a script, checks its types and builds the node tree with every name
// resolved. Also parses the declaration texts of native routines.

#include <QHash>
#include <deque>

#include "PsLexer.h"
#include "PsNodes.h"

namespace ps {

struct Sym {
  enum Kind { Var, Const, Type, Routine, Native, Builtin } kind = Var;
  const PsType* type = nullptr;
  enum Where { Global, Local, Ref } where = Global;
  int idx = 0;
  bool writable = true;
  Slot cval;
  Proc* proc = nullptr;
  NativeProc* native = nullptr;
  int builtin = -1;
};

struct GlobalVarInfo {
  QString name;
  const PsType* type = nullptr;
  bool host = false;
};

// Everything a compiled script holds: types, routines, globals and the main block.
class Program {
 public:
  std::deque<PsType> types;
  std::vector<std::unique_ptr<Proc>> procs;
  std::vector<std::unique_ptr<NativeProc>> natives;
  std::vector<GlobalVarInfo> globalInfo;
  std::vector<Slot> globals;
  std::vector<std::pair<int, ExprP>> initialValues;  // typed constants and initialised variables
  QHash<QString, Sym> scope;                         // host declarations and script globals
  StmtP main;
  bool dateTime = false;

  PsType* newType() { return &types.emplace_back(); }
};

struct CompileError {
  QString message;
  int row = 0, col = 0;
};

// The platform's basic types, shared by every script.
const PsType* basicType(BK k);
const PsType* dateTimeType();
const PsType* replaceFlagsType();
// A basic type by its name (lower case), or nullptr.
const PsType* basicTypeByName(const QString& lname);

// Runs the whole compilation of src into prog (whose scope already holds the host's
// declarations). Throws CompileError.
void compileProgram(Program& prog, const QString& src, bool shortCircuit);

// Parses "function Name(params): Type;" or "procedure Name(params);" into np.
// Throws CompileError.
void parseDeclaration(Program& prog, const QString& text, NativeProc& np);

// Run-time routines known to every script, found by lower-case name.
struct BuiltinInfo {
  const char* name;
  const char* decl;  // fixed signature; null when the compiler checks the arguments itself
  BuiltinFn fn;
  bool pure;      // may be folded when its arguments are constants
  bool dateTime;  // only after RegisterDateTimeDeclarations
};
int findBuiltin(const QString& lname);
const BuiltinInfo& builtinAt(int i);
const NativeProc& builtinSignature(int i);  // parameters and result of a fixed signature

}  // namespace ps
