// Statements: parsing and checking of the statement forms, with their loop and handler scopes.
#include "PsParser.h"

namespace ps {

// ------------------------------------------------------------------ statements

StmtP Parser::compound() {
  expect(Tok::KwBegin, "'BEGIN' expected");
  StmtP s = statementList({Tok::KwEnd});
  expect(Tok::KwEnd, "'END' expected");
  return s;
}

StmtP Parser::statementList(std::initializer_list<Tok> enders) {
  auto block = std::make_unique<BlockStmt>();
  block->pos = tok().offset;
  auto ends = [&]() {
    for (Tok t : enders)
      if (is(t)) return true;
    return false;
  };
  for (;;) {
    if (ends()) break;
    if (accept(Tok::Semi)) continue;
    if (is(Tok::Eof)) error(QStringLiteral("Unexpected end of file"));
    if (StmtP s = statement()) block->list.push_back(std::move(s));
    if (ends()) break;
    if (!accept(Tok::Semi)) error(QStringLiteral("Semicolon (';') expected"));
  }
  return block;
}

StmtP Parser::statement() {
  enter();
  int off = tok().offset;
  StmtP s;
  switch (tok().t) {
    case Tok::KwBegin:
      s = compound();
      break;
    case Tok::KwIf:
      s = ifStmt();
      break;
    case Tok::KwWhile:
      s = whileStmt();
      break;
    case Tok::KwRepeat:
      s = repeatStmt();
      break;
    case Tok::KwFor:
      s = forStmt();
      break;
    case Tok::KwCase:
      s = caseStmt();
      break;
    case Tok::KwTry:
      s = tryStmt();
      break;
    case Tok::KwRaise:
      s = raiseStmt();
      break;
    case Tok::Ident:
      s = simpleStmt();
      break;
    case Tok::Semi:
    case Tok::KwEnd:
      break;
    default:
      error(QStringLiteral("Syntax error"));
  }
  if (s) s->pos = off;
  leave();
  return s;
}

StmtP Parser::ifStmt() {
  next();
  auto s = std::make_unique<IfStmt>();
  s->cond = coerce(expr(), basicType(BK::Boolean));
  expect(Tok::KwThen, "'THEN' expected");
  if (!is(Tok::KwElse)) s->then = statement();
  if (accept(Tok::KwElse)) s->els = statement();
  return s;
}

StmtP Parser::whileStmt() {
  next();
  auto s = std::make_unique<WhileStmt>();
  s->cond = coerce(expr(), basicType(BK::Boolean));
  expect(Tok::KwDo, "'DO' expected");
  ++loops_;
  s->body = statement();
  --loops_;
  return s;
}

StmtP Parser::repeatStmt() {
  next();
  auto s = std::make_unique<WhileStmt>();
  s->repeat = true;
  ++loops_;
  s->body = statementList({Tok::KwUntil});
  --loops_;
  expect(Tok::KwUntil, "'UNTIL' expected");
  s->cond = coerce(expr(), basicType(BK::Boolean));
  return s;
}

StmtP Parser::forStmt() {
  next();
  auto s = std::make_unique<ForStmt>();
  int off = tok().offset;
  s->var = designator();
  if (!s->var->assignable() || !s->var->type->isOrdinal() || !dynamic_cast<SlotExpr*>(s->var.get()))
    errorAt(QStringLiteral("Variable Expected"), off);
  expect(Tok::Assign, "Assignment expected");
  s->from = coerce(expr(), s->var->type);
  if (accept(Tok::KwDownto))
    s->down = true;
  else
    expect(Tok::KwTo, "'TO' expected");
  s->to = coerce(expr(), s->var->type);
  expect(Tok::KwDo, "'DO' expected");
  ++loops_;
  s->body = statement();
  --loops_;
  return s;
}

StmtP Parser::caseStmt() {
  next();
  auto s = std::make_unique<CaseStmt>();
  int off = tok().offset;
  s->sel = expr();
  const PsType* st = s->sel->type;
  bool isStr = st->cat() == Cat::Str;
  if (!isStr && !st->isOrdinal()) errorAt(QStringLiteral("Type mismatch"), off);
  expect(Tok::KwOf, "'OF' expected");
  while (!is(Tok::KwElse) && !is(Tok::KwEnd)) {
    CaseStmt::Branch br;
    do {
      int o = tok().offset;
      const PsType* t;
      Slot lo = constValue(coerce(expr(), isStr ? basicType(BK::String) : st), t);
      Slot hi = lo;
      if (accept(Tok::DotDot)) {
        if (isStr) errorAt(QStringLiteral("Type mismatch"), o);
        hi = constValue(coerce(expr(), st), t);
      }
      br.ranges.emplace_back(std::move(lo), std::move(hi));
    } while (accept(Tok::Comma));
    expect(Tok::Colon, "colon (':') expected");
    br.body = statement();
    s->branches.push_back(std::move(br));
    if (!accept(Tok::Semi)) break;
  }
  if (accept(Tok::KwElse)) s->els = statementList({Tok::KwEnd});
  expect(Tok::KwEnd, "'END' expected");
  return s;
}

StmtP Parser::tryStmt() {
  next();
  auto s = std::make_unique<TryStmt>();
  s->body = statementList({Tok::KwExcept, Tok::KwFinally});
  if (accept(Tok::KwFinally)) {
    s->fin = statementList({Tok::KwEnd});
  } else {
    expect(Tok::KwExcept, "'EXCEPT' expected");
    s->isExcept = true;
    ++excepts_;
    if (is(Tok::KwOn)) {
      while (accept(Tok::KwOn)) {
        TryStmt::Handler h;
        QString vn = identifier();
        QString shown = lastShown_;
        bool hasVar = accept(Tok::Colon);
        if (hasVar) identifier();  // the class: every exception is an Exception
        expect(Tok::KwDo, "'DO' expected");
        std::optional<Sym> shadow;
        QHash<QString, Sym>& scope = cur_ ? locals_ : prog_.scope;
        if (hasVar) {
          if (scope.contains(vn)) shadow = scope.take(vn);
          int idx = newVar(vn, shown, basicType(BK::Exception), tok().offset);
          Sym sy = *find(vn);
          h.var = varNode(sy, tok().offset);
          (void)idx;
        }
        h.body = statement();
        if (hasVar) {
          scope.remove(vn);
          if (shadow) scope.insert(vn, *shadow);
        }
        s->handlers.push_back(std::move(h));
        if (!accept(Tok::Semi)) break;
      }
      if (accept(Tok::KwElse)) s->exceptBody = statementList({Tok::KwEnd});
    } else {
      s->exceptBody = statementList({Tok::KwEnd});
    }
    --excepts_;
  }
  expect(Tok::KwEnd, "'END' expected");
  return s;
}

StmtP Parser::raiseStmt() {
  next();
  auto s = std::make_unique<RaiseStmt>();
  if (is(Tok::Semi) || is(Tok::KwEnd) || is(Tok::KwElse) || is(Tok::KwUntil)) {
    if (!excepts_) error(QStringLiteral("Syntax error"));
    return s;
  }
  QString cls = identifier();
  if (!cls.startsWith(u'e')) error(QStringLiteral("Class type expected"));
  expect(Tok::Dot, "period ('.') expected");
  QString ctor = identifier();
  if (ctor != QLatin1String("create"))
    errorAt(QStringLiteral("Unknown identifier '%1'").arg(lastShown_), tok().offset);
  expect(Tok::LParen, "opening parenthesis expected");
  s->msg = coerce(expr(), basicType(BK::String));
  expect(Tok::RParen, "Closing parenthesis expected");
  return s;
}

StmtP Parser::simpleStmt() {
  int off = tok().offset;
  const QString n = tok().text;
  if (!locals_.contains(n) && !prog_.scope.contains(n)) {
    if (n == QLatin1String("break") || n == QLatin1String("continue")) {
      next();
      if (!loops_) errorAt(QStringLiteral("Not in a loop"), off);
      auto f = std::make_unique<FlowStmt>();
      f->f = n == QLatin1String("break") ? Flow::Break : Flow::Continue;
      return f;
    }
    if (n == QLatin1String("exit")) {
      next();
      auto block = std::make_unique<BlockStmt>();
      if (accept(Tok::LParen)) {
        if (!cur_ || !cur_->result) errorAt(QStringLiteral("Invalid number of parameters"), off);
        auto a = std::make_unique<AssignStmt>();
        a->pos = off;
        Sym rs = locals_.value(QStringLiteral("result"));
        a->lhs = varNode(rs, off);
        a->rhs = coerce(expr(), cur_->result);
        expect(Tok::RParen, "Closing parenthesis expected");
        block->list.push_back(std::move(a));
      }
      auto f = std::make_unique<FlowStmt>();
      f->f = Flow::Exit;
      f->pos = off;
      block->list.push_back(std::move(f));
      return block;
    }
  }
  ExprP lhs;
  if (cur_ && cur_->result && n == cur_->name && peekTok().t == Tok::Assign &&
      !locals_.contains(n)) {
    next();
    lhs = varNode(locals_.value(QStringLiteral("result")), off);
  } else {
    lhs = designator();
  }
  if (accept(Tok::Assign)) {
    int roff = tok().offset;
    if (auto* si = dynamic_cast<StrIndexExpr*>(lhs.get())) {
      if (!si->base->assignable()) errorAt(QStringLiteral("Variable Expected"), off);
      auto s = std::make_unique<StrCharAssign>();
      s->str = std::move(si->base);
      s->index = std::move(si->index);
      s->ch = coerce(expr(), basicType(BK::Char));
      return s;
    }
    if (!lhs->assignable()) errorAt(QStringLiteral("Variable Expected"), off);
    auto s = std::make_unique<AssignStmt>();
    ExprP r = expr();
    (void)roff;
    s->rhs = coerce(std::move(r), lhs->type);
    s->lhs = std::move(lhs);
    return s;
  }
  if (!dynamic_cast<CallExpr*>(lhs.get()))
    errorAt(QStringLiteral("Assignment expected"), tok().offset);
  auto s = std::make_unique<ExprStmt>();
  s->e = std::move(lhs);
  return s;
}

}  // namespace ps
