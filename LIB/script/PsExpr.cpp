// Expressions: parsing, typing, implicit conversions and folding of constants.
#include "PsBuiltins.h"
#include "PsParser.h"

namespace ps {

namespace {
bool isInt(const PsType* t) {
  return t->isInteger();
}
bool isNum(const PsType* t) {
  return isInt(t) || t->cat() == Cat::Flt || t->cat() == Cat::Cur;
}
bool isStrLike(const PsType* t) {
  return t->cat() == Cat::Str || t->k == BK::Char;
}
bool isVar(const PsType* t) {
  return t->cat() == Cat::Var;
}
bool isScalar(const PsType* t) {
  Cat c = t->cat();
  return c == Cat::Ord || c == Cat::Flt || c == Cat::Cur || c == Cat::Str || c == Cat::Var;
}

const PsType* intResult(const PsType* a, const PsType* b) {
  if (a->k == BK::Int64 || b->k == BK::Int64) return basicType(BK::Int64);
  if (a->k == BK::Cardinal && b->k == BK::Cardinal) return basicType(BK::Cardinal);
  if (a->k == BK::Cardinal || b->k == BK::Cardinal) return basicType(BK::Int64);
  return basicType(BK::Integer);
}

bool sameAgg(const PsType* a, const PsType* b) {
  if (a == b) return true;
  if (a->k != b->k) return false;
  if (a->k == BK::DynArray) return a->elem == b->elem || sameAgg(a->elem, b->elem);
  if (a->k == BK::StaticArray) return a->lo == b->lo && a->hi == b->hi && sameAgg(a->elem, b->elem);
  return false;
}
}  // namespace

ExprP Parser::makeConst(const PsType* t, Slot v, int offset) {
  return std::make_unique<ConstExpr>(t, offset, std::move(v));
}

ExprP Parser::fold(ExprP e) {
  if (!e->isConst || dynamic_cast<ConstExpr*>(e.get())) return e;
  if (e->type->cat() == Cat::Agg || e->type->cat() == Cat::Void) return e;
  Ctx c;
  Slot v;
  try {
    storeInto(c, e->type, v, *e);
  } catch (const std::exception& ex) {
    errorAt(exceptionText(ex), e->pos);
  }
  return makeConst(e->type, std::move(v), e->pos);
}

Slot Parser::constValue(ExprP e, const PsType*& t) {
  if (!e->isConst) errorAt(QStringLiteral("Constant Expression Expected"), e->pos);
  e = fold(std::move(e));
  t = e->type;
  auto* c = dynamic_cast<ConstExpr*>(e.get());
  if (!c) errorAt(QStringLiteral("Constant Expression Expected"), e->pos);
  return c->val;
}

ExprP Parser::coerce(ExprP e, const PsType* to) {
  const PsType* from = e->type;
  if (from == to) return e;
  auto mismatch = [&]() -> ExprP { errorAt(QStringLiteral("Type mismatch"), e->pos); };
  Cat fc = from->cat(), tc = to->cat();
  switch (tc) {
    case Cat::Ord:
      if (isInt(to) && isInt(from)) return e;
      if (to->k == BK::Boolean && from->k == BK::Boolean) return e;
      if (to->k == BK::Char && from->k == BK::Char) return e;
      if (to->k == BK::Enum && from->k == BK::Enum &&
          (from == to || to->enumNames == from->enumNames))
        return e;
      if (to->k == BK::Char && fc == Cat::Str) {
        auto* c = dynamic_cast<ConstExpr*>(e.get());
        if (!c || c->val.s.size() != 1) return mismatch();
        Slot v;
        v.i = c->val.s[0].unicode();
        return makeConst(to, v, e->pos);
      }
      if (fc == Cat::Var && to->k != BK::Enum)
        return fold(std::make_unique<ConvExpr>(to, std::move(e)));
      return mismatch();
    case Cat::Flt:
    case Cat::Cur:
      if (isInt(from) || fc == Cat::Flt || fc == Cat::Cur || fc == Cat::Var)
        return fold(std::make_unique<ConvExpr>(to, std::move(e)));
      return mismatch();
    case Cat::Str:
      if (from->k == BK::Char) {
        if (auto* c = dynamic_cast<ConstExpr*>(e.get())) {
          Slot v;
          v.s = QString(QChar(char16_t(c->val.i)));
          return makeConst(to, v, e->pos);
        }
        return std::make_unique<ConvExpr>(to, std::move(e));
      }
      if (fc == Cat::Str) return e;
      if (fc == Cat::Var) return std::make_unique<ConvExpr>(to, std::move(e));
      return mismatch();
    case Cat::Var:
      if (isScalar(from)) return fold(std::make_unique<ConvExpr>(to, std::move(e)));
      return mismatch();
    case Cat::Set:
      if (fc == Cat::Set) return e;
      return mismatch();
    case Cat::Agg:
      if (fc == Cat::Agg && sameAgg(from, to)) return e;
      return mismatch();
    default:
      return mismatch();
  }
}

// ------------------------------------------------------------------ operators

ExprP Parser::binary(Op op, ExprP l, ExprP r, int off) {
  const PsType *a = l->type, *b = r->type;
  auto mismatch = [&]() -> ExprP { errorAt(QStringLiteral("Type mismatch"), off); };
  const int height = std::max(l->height, r->height) + 1;
  if (height > 400) errorAt(QStringLiteral("Syntax error"), off);
  auto make = [&](const PsType* t, Cat oc, ExprP x, ExprP y) {
    ExprP e = std::make_unique<BinExpr>(t, off, op, oc, std::move(x), std::move(y));
    e->height = height;
    return fold(std::move(e));
  };
  const PsType* tv = basicType(BK::Variant);
  const PsType* tb = basicType(BK::Boolean);
  const PsType* td = basicType(BK::Double);
  const PsType* tc = basicType(BK::Currency);
  const bool anyVar = (isVar(a) && isScalar(b)) || (isVar(b) && isScalar(a));
  switch (op) {
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
      if (anyVar) return make(tb, Cat::Var, coerce(std::move(l), tv), coerce(std::move(r), tv));
      if (isInt(a) && isInt(b)) return make(tb, Cat::Ord, std::move(l), std::move(r));
      if (isNum(a) && isNum(b)) {
        if (a->cat() != Cat::Flt && b->cat() != Cat::Flt)
          return make(tb, Cat::Cur, coerce(std::move(l), tc), coerce(std::move(r), tc));
        return make(tb, Cat::Flt, coerce(std::move(l), td), coerce(std::move(r), td));
      }
      if (a->k == BK::Char && b->k == BK::Char)
        return make(tb, Cat::Ord, std::move(l), std::move(r));
      if (isStrLike(a) && isStrLike(b)) {
        const PsType* ts = basicType(BK::String);
        return make(tb, Cat::Str, coerce(std::move(l), ts), coerce(std::move(r), ts));
      }
      if (a->isOrdinal() && b->isOrdinal()) {
        coerce(std::make_unique<ConstExpr>(b, off, Slot()), a);  // same family or mismatch
        return make(tb, Cat::Ord, std::move(l), std::move(r));
      }
      if (a->cat() == Cat::Set && b->cat() == Cat::Set && op != Op::Lt && op != Op::Gt)
        return make(tb, Cat::Set, std::move(l), std::move(r));
      return mismatch();
    }
    case Op::In:
      if (b->cat() != Cat::Set) return mismatch();
      if (isVar(a)) l = coerce(std::move(l), basicType(BK::Integer));
      if (!l->type->isOrdinal()) return mismatch();
      return make(tb, Cat::Ord, std::move(l), std::move(r));
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
      if (anyVar) return make(tv, Cat::Var, coerce(std::move(l), tv), coerce(std::move(r), tv));
      if (op == Op::Add && isStrLike(a) && isStrLike(b)) {
        const PsType* ts = basicType(BK::String);
        return make(ts, Cat::Str, coerce(std::move(l), ts), coerce(std::move(r), ts));
      }
      if (isInt(a) && isInt(b)) return make(intResult(a, b), Cat::Ord, std::move(l), std::move(r));
      if (isNum(a) && isNum(b)) {
        if (a->cat() != Cat::Flt && b->cat() != Cat::Flt)
          return make(tc, Cat::Cur, coerce(std::move(l), tc), coerce(std::move(r), tc));
        return make(td, Cat::Flt, coerce(std::move(l), td), coerce(std::move(r), td));
      }
      if (a->cat() == Cat::Set && b->cat() == Cat::Set)
        return make(a, Cat::Set, std::move(l), std::move(r));
      return mismatch();
    case Op::FDiv:
      if (anyVar) return make(tv, Cat::Var, coerce(std::move(l), tv), coerce(std::move(r), tv));
      if (isNum(a) && isNum(b))
        return make(td, Cat::Flt, coerce(std::move(l), td), coerce(std::move(r), td));
      return mismatch();
    case Op::Div:
    case Op::Mod:
    case Op::Shl:
    case Op::Shr:
      if (anyVar) return make(tv, Cat::Var, coerce(std::move(l), tv), coerce(std::move(r), tv));
      if (isInt(a) && isInt(b)) return make(intResult(a, b), Cat::Ord, std::move(l), std::move(r));
      return mismatch();
    case Op::And:
    case Op::Or:
    case Op::Xor:
      if (anyVar) return make(tv, Cat::Var, coerce(std::move(l), tv), coerce(std::move(r), tv));
      if (a->k == BK::Boolean && b->k == BK::Boolean)
        return make(tb, Cat::Ord, std::move(l), std::move(r));
      if (isInt(a) && isInt(b)) return make(intResult(a, b), Cat::Ord, std::move(l), std::move(r));
      return mismatch();
  }
  return mismatch();
}

ExprP Parser::expr() {
  enter();
  int off = tok().offset;
  ExprP l = simpleExpr();
  for (;;) {
    Op op;
    switch (tok().t) {
      case Tok::Eq:
        op = Op::Eq;
        break;
      case Tok::Ne:
        op = Op::Ne;
        break;
      case Tok::Lt:
        op = Op::Lt;
        break;
      case Tok::Le:
        op = Op::Le;
        break;
      case Tok::Gt:
        op = Op::Gt;
        break;
      case Tok::Ge:
        op = Op::Ge;
        break;
      case Tok::KwIn:
        op = Op::In;
        break;
      default:
        leave();
        return l;
    }
    off = tok().offset;
    next();
    l = binary(op, std::move(l), simpleExpr(), off);
  }
}

ExprP Parser::simpleExpr() {
  ExprP l = term();
  for (;;) {
    Op op;
    switch (tok().t) {
      case Tok::Plus:
        op = Op::Add;
        break;
      case Tok::Minus:
        op = Op::Sub;
        break;
      case Tok::KwOr:
        op = Op::Or;
        break;
      case Tok::KwXor:
        op = Op::Xor;
        break;
      default:
        return l;
    }
    int off = tok().offset;
    next();
    l = binary(op, std::move(l), term(), off);
  }
}

ExprP Parser::term() {
  ExprP l = factor();
  for (;;) {
    Op op;
    switch (tok().t) {
      case Tok::Star:
        op = Op::Mul;
        break;
      case Tok::Slash:
        op = Op::FDiv;
        break;
      case Tok::KwDiv:
        op = Op::Div;
        break;
      case Tok::KwMod:
        op = Op::Mod;
        break;
      case Tok::KwAnd:
        op = Op::And;
        break;
      case Tok::KwShl:
        op = Op::Shl;
        break;
      case Tok::KwShr:
        op = Op::Shr;
        break;
      default:
        return l;
    }
    int off = tok().offset;
    next();
    l = binary(op, std::move(l), factor(), off);
  }
}

ExprP Parser::factor() {
  enter();
  int off = tok().offset;
  ExprP e;
  switch (tok().t) {
    case Tok::Int: {
      Slot v;
      v.i = tok().ival;
      next();
      e = makeConst(basicType(v.i >= INT32_MIN && v.i <= INT32_MAX ? BK::Integer : BK::Int64), v,
                    off);
      break;
    }
    case Tok::Float: {
      Slot v;
      v.d = tok().fval;
      next();
      e = makeConst(basicType(BK::Double), v, off);
      break;
    }
    case Tok::String: {
      Slot v;
      v.s = tok().text;
      next();
      if (v.s.size() == 1) {
        v.i = v.s[0].unicode();
        e = makeConst(basicType(BK::Char), v, off);
      } else {
        e = makeConst(basicType(BK::String), v, off);
      }
      break;
    }
    case Tok::LParen: {
      next();
      e = expr();
      expect(Tok::RParen, "Closing parenthesis expected");
      e = selectors(std::move(e));
      break;
    }
    case Tok::LBrack: {
      next();
      auto s = std::make_unique<SetCtorExpr>(basicType(BK::Set), off);
      if (!is(Tok::RBrack)) {
        do {
          ExprP a = expr();
          if (isVar(a->type)) a = coerce(std::move(a), basicType(BK::Integer));
          if (!a->type->isOrdinal()) errorAt(QStringLiteral("Type mismatch"), a->pos);
          ExprP b;
          if (accept(Tok::DotDot)) {
            b = coerce(expr(), a->type);
          }
          s->isConst = s->isConst && a->isConst && (!b || b->isConst);
          s->items.emplace_back(std::move(a), std::move(b));
        } while (accept(Tok::Comma));
      }
      expect(Tok::RBrack, "Closing square bracket (']') expected");
      e = fold(std::move(s));
      break;
    }
    case Tok::KwNot: {
      next();
      ExprP x = factor();
      const PsType* t = x->type;
      if (t->k == BK::Boolean || isInt(t))
        e = fold(std::make_unique<UnExpr>(t->k == BK::Boolean ? t : intResult(t, t), off, true,
                                          std::move(x)));
      else if (isVar(t))
        e = std::make_unique<UnExpr>(t, off, true, std::move(x));
      else
        errorAt(QStringLiteral("Type mismatch"), off);
      break;
    }
    case Tok::Minus:
    case Tok::Plus: {
      bool neg = is(Tok::Minus);
      next();
      ExprP x = factor();
      const PsType* t = x->type;
      if (!isNum(t) && !isVar(t)) errorAt(QStringLiteral("Type mismatch"), off);
      if (!neg) {
        e = std::move(x);
      } else {
        const PsType* rt = isInt(t)               ? intResult(t, t)
                           : t->cat() == Cat::Flt ? basicType(BK::Double)
                                                  : t;
        e = fold(std::make_unique<UnExpr>(rt, off, false, std::move(x)));
      }
      break;
    }
    case Tok::Ident:
      e = designator();
      break;
    case Tok::Eof:
      error(QStringLiteral("Unexpected end of file"));
    default:
      error(QStringLiteral("Syntax error"));
  }
  leave();
  return e;
}

// ------------------------------------------------------------------ designators and calls

ExprP Parser::designator() {
  int off = tok().offset;
  QString n = identifier();
  QString shown = lastShown_;
  auto s = find(n);
  if (!s) errorAt(QStringLiteral("Unknown identifier '%1'").arg(shown), off);
  ExprP e;
  switch (s->kind) {
    case Sym::Var:
      e = varNode(*s, off);
      break;
    case Sym::Const:
      e = makeConst(s->type, s->cval, off);
      break;
    case Sym::Type: {
      if (!is(Tok::LParen)) errorAt(QStringLiteral("Type mismatch"), off);
      next();
      ExprP x = expr();
      expect(Tok::RParen, "Closing parenthesis expected");
      const PsType* to = s->type;
      if (to->isOrdinal() && x->type->isOrdinal()) {
        // a value cast between ordinal types keeps the number
        auto c = std::make_unique<ConvExpr>(to, std::move(x));
        e = fold(std::move(c));
      } else if (to->isOrdinal() && isVar(x->type)) {
        e = coerce(std::move(x), to);
      } else if ((to->cat() == Cat::Flt || to->cat() == Cat::Cur) && isNum(x->type)) {
        e = coerce(std::move(x), to);
      } else {
        e = coerce(std::move(x), to);
      }
      break;
    }
    case Sym::Routine:
    case Sym::Native:
      e = callRoutine(*s, off);
      break;
    case Sym::Builtin:
      e = callBuiltin(s->builtin, off);
      break;
  }
  return selectors(std::move(e));
}

ExprP Parser::selectors(ExprP e) {
  for (;;) {
    int off = tok().offset;
    if (accept(Tok::LBrack)) {
      do {
        const PsType* t = e->type;
        ExprP ix = expr();
        if (t->cat() == Cat::Str) {
          ix = coerce(std::move(ix), basicType(BK::Integer));
          e = std::make_unique<StrIndexExpr>(basicType(BK::Char), off, std::move(e), std::move(ix));
        } else if (t->k == BK::StaticArray || t->k == BK::DynArray) {
          const PsType* it = t->k == BK::StaticArray && t->index ? t->index : basicType(BK::Int64);
          if (it->k == BK::Enum || it->k == BK::Char || it->k == BK::Boolean)
            ix = coerce(std::move(ix), it);
          else
            ix = coerce(std::move(ix), basicType(BK::Int64));
          e = std::make_unique<ItemExpr>(t->elem, off, std::move(e), std::move(ix),
                                         t->k == BK::StaticArray ? t->lo : 0, -1);
        } else {
          errorAt(QStringLiteral("Type mismatch"), off);
        }
      } while (accept(Tok::Comma));
      expect(Tok::RBrack, "Closing square bracket (']') expected");
    } else if (accept(Tok::Dot)) {
      const PsType* t = e->type;
      int foff = tok().offset;
      QString f = identifier();
      if (t->k == BK::Record) {
        int k = -1;
        for (size_t i = 0; i < t->fields.size(); ++i)
          if (t->fields[i].name == f) k = int(i);
        if (k < 0) errorAt(QStringLiteral("Unknown identifier '%1'").arg(lastShown_), foff);
        e = std::make_unique<ItemExpr>(t->fields[size_t(k)].type, foff, std::move(e), nullptr, 0,
                                       k);
      } else if (t->k == BK::Exception && f == QLatin1String("message")) {
        e = std::make_unique<ExcMessageExpr>(basicType(BK::String), foff, std::move(e));
      } else {
        errorAt(QStringLiteral("Unknown identifier '%1'").arg(lastShown_), foff);
      }
    } else {
      return e;
    }
  }
}

std::vector<ExprP> Parser::parseArgs() {
  std::vector<ExprP> args;
  if (!accept(Tok::LParen)) return args;
  if (accept(Tok::RParen)) return args;
  do args.push_back(expr());
  while (accept(Tok::Comma));
  expect(Tok::RParen, "Closing parenthesis expected");
  return args;
}

void Parser::bindArgs(std::vector<ExprP>& args, const std::vector<ParamInfo>& params, int off) {
  if (args.size() != params.size()) errorAt(QStringLiteral("Invalid number of parameters"), off);
  for (size_t i = 0; i < args.size(); ++i) {
    const ParamInfo& p = params[i];
    if (p.byRef) {
      const PsType* at = args[i]->type;
      if (!args[i]->assignable() || dynamic_cast<StrIndexExpr*>(args[i].get()))
        errorAt(QStringLiteral("Variable Expected"), args[i]->pos);
      bool same = at == p.type ||
                  (at->k == p.type->k && at->cat() != Cat::Agg && at->k != BK::Enum) ||
                  (at->cat() == Cat::Agg && sameAgg(at, p.type));
      if (at->k == BK::Double && p.type->k == BK::Double) same = true;
      if (!same) errorAt(QStringLiteral("Type mismatch"), args[i]->pos);
    } else {
      args[i] = coerce(std::move(args[i]), p.type);
    }
  }
}

ExprP Parser::callRoutine(const Sym& s, int off) {
  std::vector<ExprP> args = parseArgs();
  std::unique_ptr<CallExpr> call;
  if (s.kind == Sym::Routine) {
    bindArgs(args, s.proc->params, off);
    call = std::make_unique<ScriptCall>(s.proc->result ? s.proc->result : basicType(BK::Void), off,
                                        s.proc);
  } else {
    bindArgs(args, s.native->params, off);
    call = std::make_unique<NativeCall>(s.native->result ? s.native->result : basicType(BK::Void),
                                        off, s.native);
  }
  call->args = std::move(args);
  return call;
}

ExprP Parser::callBuiltin(int idx, int off) {
  const BuiltinInfo& bi = builtinAt(idx);
  if (!bi.decl) return checkSpecialBuiltin(*this, idx, off);
  const NativeProc& sig = builtinSignature(idx);
  std::vector<ExprP> args = parseArgs();
  bindArgs(args, sig.params, off);
  auto call =
      std::make_unique<BuiltinCall>(sig.result ? sig.result : basicType(BK::Void), off, bi.fn);
  bool allConst = bi.pure;
  for (auto& a : args) allConst = allConst && a->isConst;
  call->args = std::move(args);
  call->isConst = allConst;
  return fold(std::move(call));
}

}  // namespace ps
