#include "TPSScript.h"

#include "ImpException.h"
#include "PsCompiler.h"
#include "PsRuntime.h"

using namespace ps;

// ------------------------------------------------------------------ messages

QString TPSCompilerMessage::MessageToString() const {
  const char* k = kind == Error ? "[Error] " : kind == Warning ? "[Warning] " : "[Hint] ";
  return QString::fromLatin1(k) + QStringLiteral("(%1:%2): ").arg(row).arg(col) + message;
}

// ------------------------------------------------------------------ values by declared type

namespace {

QString slotText(const PsType* t, const Slot& s) {
  switch (t->cat()) {
    case Cat::Ord:
      if (t->k == BK::Char) return QString(QChar(char16_t(s.i)));
      if (t->k == BK::Boolean) return boolToText(s.i != 0);
      return QString::number(s.i);
    case Cat::Flt:
      return floatToStr(s.d);
    case Cat::Cur:
      return currToStr(s.i);
    case Cat::Str:
      return s.s;
    case Cat::Var:
      return varToStr(s.v);
    default:
      return {};
  }
}

void setSlotText(const PsType* t, Slot& s, const QString& v) {
  switch (t->cat()) {
    case Cat::Ord:
      if (t->k == BK::Char)
        s.i = v.isEmpty() ? 0 : v[0].unicode();
      else if (t->k == BK::Boolean)
        s.i = v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
      else
        s.i = wrapOrd(t, strToInt(v));
      break;
    case Cat::Flt:
      s.d = strToFloat(v);
      break;
    case Cat::Cur:
      s.i = roundCurrency(strToFloat(v));
      break;
    case Cat::Str:
      s.s = v;
      break;
    case Cat::Var:
      s.v = ImpValue::fromText(v);
      break;
    default:
      break;
  }
}

ImpValue slotVariant(const PsType* t, const Slot& s) {
  switch (t->cat()) {
    case Cat::Ord:
      if (t->k == BK::Boolean) return ImpValue::fromBool(s.i != 0);
      if (t->k == BK::Char) return ImpValue::fromText(QString(QChar(char16_t(s.i))));
      if (t->k == BK::Int64 || t->k == BK::Cardinal) return ImpValue::fromInt64(s.i);
      return ImpValue::fromInt32(int32_t(s.i));
    case Cat::Flt:
      return t->isDate ? ImpValue::fromDateTime(s.d) : ImpValue::fromDouble(s.d);
    case Cat::Cur:
      return ImpValue::fromCurrencyRaw(s.i);
    case Cat::Str:
      return ImpValue::fromText(s.s);
    case Cat::Var:
      return s.v;
    default:
      return {};
  }
}

void setSlotVariant(const PsType* t, Slot& s, const ImpValue& v) {
  switch (t->cat()) {
    case Cat::Ord:
      if (t->k == BK::Boolean)
        s.i = varToBool(v);
      else if (t->k == BK::Char) {
        QString x = varToStr(v);
        s.i = x.isEmpty() ? 0 : x[0].unicode();
      } else
        s.i = wrapOrd(t, varToInt(v));
      break;
    case Cat::Flt:
      s.d = varToFloat(v);
      break;
    case Cat::Cur:
      s.i = varToCurrency(v);
      break;
    case Cat::Str:
      s.s = varToStr(v);
      break;
    case Cat::Var:
      s.v = v;
      break;
    default:
      break;
  }
}

double slotReal(const PsType* t, const Slot& s) {
  switch (t->cat()) {
    case Cat::Ord:
      return double(s.i);
    case Cat::Flt:
      return s.d;
    case Cat::Cur:
      return double(s.i) / 10000.0;
    case Cat::Str:
      return strToFloat(s.s);
    case Cat::Var:
      return varToFloat(s.v);
    default:
      return 0;
  }
}

int64_t slotInt(const PsType* t, const Slot& s) {
  switch (t->cat()) {
    case Cat::Ord:
      return s.i;
    case Cat::Flt:
      return roundHalfEven(s.d);
    case Cat::Cur:
      return roundHalfEven(double(s.i) / 10000.0);
    case Cat::Str:
      return strToInt(s.s);
    case Cat::Var:
      return varToInt(s.v);
    default:
      return 0;
  }
}

void setSlotReal(const PsType* t, Slot& s, double v) {
  switch (t->cat()) {
    case Cat::Ord:
      s.i = wrapOrd(t, roundHalfEven(v));
      break;
    case Cat::Flt:
      s.d = v;
      break;
    case Cat::Cur:
      s.i = roundCurrency(v);
      break;
    case Cat::Str:
      s.s = floatToStr(v);
      break;
    case Cat::Var:
      s.v = ImpValue::fromDouble(v);
      break;
    default:
      break;
  }
}

void setSlotInt(const PsType* t, Slot& s, int64_t v) {
  switch (t->cat()) {
    case Cat::Ord:
      s.i = wrapOrd(t, v);
      break;
    case Cat::Flt:
      s.d = double(v);
      break;
    case Cat::Cur:
      s.i = v * 10000;
      break;
    case Cat::Str:
      s.s = QString::number(v);
      break;
    case Cat::Var:
      s.v = (v >= INT32_MIN && v <= INT32_MAX) ? ImpValue::fromInt32(int32_t(v))
                                               : ImpValue::fromInt64(v);
      break;
    default:
      break;
  }
}

}  // namespace

// ------------------------------------------------------------------ native call arguments

int TPSCallArgs::count() const {
  return int(params_->size());
}
QString TPSCallArgs::getString(int i) const {
  return slotText((*params_)[size_t(i)].type, *args_[i]);
}
int32_t TPSCallArgs::getInt(int i) const {
  return int32_t(slotInt((*params_)[size_t(i)].type, *args_[i]));
}
double TPSCallArgs::getReal(int i) const {
  return slotReal((*params_)[size_t(i)].type, *args_[i]);
}
bool TPSCallArgs::getBool(int i) const {
  return slotInt((*params_)[size_t(i)].type, *args_[i]) != 0;
}
ImpValue TPSCallArgs::getVariant(int i) const {
  return slotVariant((*params_)[size_t(i)].type, *args_[i]);
}
void TPSCallArgs::setString(int i, const QString& v) {
  setSlotText((*params_)[size_t(i)].type, *args_[i], v);
}
void TPSCallArgs::setInt(int i, int64_t v) {
  setSlotInt((*params_)[size_t(i)].type, *args_[i], v);
}
void TPSCallArgs::resultString(const QString& v) {
  if (resultType_) setSlotText(resultType_, *result_, v);
}
void TPSCallArgs::resultInt(int64_t v) {
  if (resultType_) setSlotInt(resultType_, *result_, v);
}
void TPSCallArgs::resultReal(double v) {
  if (resultType_) setSlotReal(resultType_, *result_, v);
}
void TPSCallArgs::resultBool(bool v) {
  if (resultType_) setSlotInt(resultType_, *result_, v ? 1 : 0);
}
void TPSCallArgs::resultVariant(const ImpValue& v) {
  if (resultType_) setSlotVariant(resultType_, *result_, v);
}

// ------------------------------------------------------------------ variables

Slot& TPSVariable::slot() const {
  return prog_->globals[size_t(index_)];
}
const PsType* TPSVariable::type() const {
  return prog_->globalInfo[size_t(index_)].type;
}
QString TPSVariable::GetString() const {
  return slotText(type(), slot());
}
void TPSVariable::SetString(const QString& v) {
  setSlotText(type(), slot(), v);
}
int32_t TPSVariable::GetInt() const {
  return int32_t(slotInt(type(), slot()));
}
void TPSVariable::SetInt(int32_t v) {
  setSlotInt(type(), slot(), v);
}
double TPSVariable::GetReal() const {
  return slotReal(type(), slot());
}
void TPSVariable::SetReal(double v) {
  setSlotReal(type(), slot(), v);
}
ImpValue TPSVariable::GetVariant() const {
  return slotVariant(type(), slot());
}
void TPSVariable::SetVariant(const ImpValue& v) {
  setSlotVariant(type(), slot(), v);
}
QString TPSVariable::typeName() const {
  return type()->name;
}

// ------------------------------------------------------------------ the script

TPSScript::TPSScript() : prog_(std::make_unique<Program>()) {}
TPSScript::~TPSScript() = default;

int TPSScript::CompilerMessageCount() const {
  return int(messages_.size());
}
const TPSCompilerMessage& TPSScript::GetCompMsg(int i) const {
  return messages_.at(size_t(i));
}
QString TPSScript::CompilerErrorToStr(int i) const {
  return messages_.at(size_t(i)).MessageToString();
}

void TPSScript::RegisterDateTimeDeclarations() {
  prog_->dateTime = true;
}

void TPSScript::AddFunction(TPSNativeRoutine fn, const QString& declaration) {
  auto np = std::make_unique<NativeProc>();
  try {
    parseDeclaration(*prog_, declaration, *np);
  } catch (const CompileError& e) {
    throw MessageError(QStringLiteral("Invalid declaration '%1': %2").arg(declaration, e.message));
  }
  QString key = np->name;
  if (prog_->scope.contains(key))
    throw MessageError(QStringLiteral("Duplicate identifier '%1'").arg(key));
  np->fn = std::move(fn);
  Sym s;
  s.kind = Sym::Native;
  s.native = np.get();
  s.type = np->result;
  prog_->scope.insert(key, s);
  prog_->natives.push_back(std::move(np));
}

TPSVariable* TPSScript::AddRegisteredVariable(const QString& name, const QString& typeName) {
  QString key = name.toLower();
  const PsType* t = basicTypeByName(typeName.toLower());
  if (!t && typeName.compare(QStringLiteral("TDateTime"), Qt::CaseInsensitive) == 0)
    t = dateTimeType();
  if (!t) throw MessageError(QStringLiteral("Unknown type '%1'").arg(typeName));
  if (prog_->scope.contains(key) || basicTypeByName(key))
    throw MessageError(QStringLiteral("Duplicate identifier '%1'").arg(name));
  Sym s;
  s.kind = Sym::Var;
  s.where = Sym::Global;
  s.type = t;
  s.idx = int(prog_->globalInfo.size());
  prog_->globalInfo.push_back({name, t, true});
  prog_->globals.emplace_back();
  initSlot(t, prog_->globals.back());
  prog_->scope.insert(key, s);
  return GetVariable(name);
}

bool TPSScript::Compile() {
  prog_ = std::make_unique<Program>();
  varTable_.clear();
  messages_.clear();
  compiled_ = false;
  try {
    if (OnCompile) OnCompile(this);
  } catch (const std::exception& e) {
    messages_.push_back({TPSCompilerMessage::Error, 0, 0, exceptionText(e)});
    return false;
  }
  try {
    compileProgram(*prog_, Script, (CompilerOptions & icBooleanShortCircuit) != 0);
  } catch (const CompileError& e) {
    messages_.push_back({TPSCompilerMessage::Error, e.row, e.col, e.message});
    return false;
  }
  prog_->globals.resize(prog_->globalInfo.size());
  compiled_ = true;
  return true;
}

bool TPSScript::Execute() {
  execError_.clear();
  execProc_ = -1;
  execPos_ = -1;
  if (OnExecute) OnExecute(this);
  bool ok = true;
  if (!compiled_) {
    ok = false;
    execError_ = QStringLiteral("Script not compiled");
  } else {
    Program& p = *prog_;
    for (size_t i = 0; i < p.globalInfo.size(); ++i)
      if (!p.globalInfo[i].host) initSlot(p.globalInfo[i].type, p.globals[i]);
    Ctx c;
    char base;
    c.stackBase = &base;
    c.globals = p.globals.data();
    c.maxSteps = MaxSteps;
    c.maxDepth = MaxDepth;
    c.abortFlag = &AbortRequested;
    c.shortCircuit = (CompilerOptions & icBooleanShortCircuit) != 0;
    struct Running {
      Ctx* previous = runningCtx();
      explicit Running(Ctx* c) { runningCtx() = c; }
      ~Running() { runningCtx() = previous; }
    } running(&c);
    try {
      for (auto& [idx, e] : p.initialValues)
        storeInto(c, p.globalInfo[size_t(idx)].type, p.globals[size_t(idx)], *e);
      p.main->exec(c);
    } catch (const std::exception& e) {
      ok = false;
      execError_ = exceptionText(e);
      execProc_ = c.proc;
      execPos_ = c.pos;
    }
  }
  if (OnAfterExecute) OnAfterExecute(this);
  return ok;
}

QString TPSScript::ExecErrorToString() const {
  return execError_;
}
int TPSScript::ExecErrorProcNo() const {
  return execProc_;
}
int TPSScript::ExecErrorByteCodePosition() const {
  return execPos_;
}

TPSVariable* TPSScript::GetVariable(const QString& name) {
  auto it = prog_->scope.constFind(name.toLower());
  if (it == prog_->scope.constEnd() || it->kind != Sym::Var) return nullptr;
  size_t idx = size_t(it->idx);
  if (varTable_.size() <= idx) varTable_.resize(prog_->globalInfo.size());
  if (idx >= varTable_.size()) return nullptr;
  if (!varTable_[idx]) varTable_[idx] = std::make_unique<TPSVariable>(prog_.get(), int(idx));
  return varTable_[idx].get();
}
