// The host's declarations: a level, a field definition or a global field is refused under a name
// already declared; a global field resets the host's variable as it is declared.

#include "ImpDeclarations.h"

#include "ImpNames.h"

TImpLevel* ImpDeclarations::AddLevel(TImpLevel* AParent, const QString& AName) {
  // Level names are compared as given, so "Head" and "head" are two levels, unlike field names.
  for (const auto& l : Levels_)
    if (l->fname == AName)
      throw EImporterException(QStringLiteral("Le niveau \"%1\" existe déjà").arg(AName));
  auto level = std::make_unique<TImpLevel>();
  level->fname = AName;
  level->fParent = AParent;
  TImpLevel* result = level.get();
  Levels_.Add(std::move(level));
  return result;
}

namespace {

std::unique_ptr<TImpFieldDef> newFieldDef(const TImpFieldDefList& defs, TImpLevel* ALevel,
                                          const QString& AName, impFieldType AType,
                                          int AMaxLength) {
  // The name is stored lowered with impAsciiLower, so "Total" and "TOTAL" clash; the check covers
  // every definition, whatever its level.
  const QString name = impAsciiLower(AName);
  for (const auto& d : defs)
    if (d->fname == name) throw EImporterException(QStringLiteral("Champ %1 dupliqué").arg(name));
  auto def = std::make_unique<TImpFieldDef>();
  def->flevel = ALevel;
  def->fname = name;
  def->ftype = AType;
  def->fMaxLength = AMaxLength;
  return def;
}

// Integer and Date cells become a 32-bit zero, Float a currency zero, String empty text and
// Boolean false.
void resetVariantCell(ImpValue& cell, impFieldType type) {
  switch (type) {
    case iftString:
      cell = ImpValue::fromText(QString());
      break;
    case iftInteger:
    case iftDate:
      cell = ImpValue::fromInt32(0);
      break;
    case iftFloat:
      cell = ImpValue::fromCurrencyRaw(0);
      break;
    case iftBoolean:
      cell = ImpValue::fromBool(false);
      break;
    case iftNull:
      cell = ImpValue::null();
      break;
  }
}

// The pointer must point to the type the switch casts to: a QString, an int32_t, a double for
// Float and Date, or a bool; for iftNull it is left untouched.
void resetPlainVariable(void* var, impFieldType type) {
  switch (type) {
    case iftString:
      static_cast<QString*>(var)->clear();
      break;
    case iftInteger:
      *static_cast<int32_t*>(var) = 0;
      break;
    case iftFloat:
    case iftDate:
      *static_cast<double*>(var) = 0.0;
      break;
    case iftBoolean:
      *static_cast<bool*>(var) = false;
      break;
    case iftNull:
      break;
  }
}

}  // namespace

// This overload links the definition to a host value; the other stores a field name instead.
TImpFieldDef* ImpDeclarations::AddFieldDef(TImpLevel* ALevel, const QString& AName,
                                           impFieldType AType, ImpValue* ALink, int AMaxLength) {
  auto def = newFieldDef(FieldDefs_, ALevel, AName, AType, AMaxLength);
  def->fFieldLink = ALink;
  TImpFieldDef* result = def.get();
  FieldDefs_.Add(std::move(def));
  return result;
}

TImpFieldDef* ImpDeclarations::AddFieldDef(TImpLevel* ALevel, const QString& AName,
                                           impFieldType AType, const QString& AFieldName,
                                           int AMaxLength) {
  auto def = newFieldDef(FieldDefs_, ALevel, AName, AType, AMaxLength);
  def->fFieldName = AFieldName;
  TImpFieldDef* result = def.get();
  FieldDefs_.Add(std::move(def));
  return result;
}

TImpGlobalField* ImpDeclarations::AddGlobalField(const QString& AName, impFieldType AType,
                                                 void* ALink, bool IsVariant) {
  const QString name = impAsciiLower(AName);
  // Stored names are lowered again before comparing, so names that differ only in case clash.
  for (const auto& g : GlobalFields_)
    if (impAsciiLower(g->fname) == name)
      throw EImporterException(QStringLiteral("Champ global %1 dupliqué").arg(name));
  auto field = std::make_unique<TImpGlobalField>();
  field->fname = name;
  field->ftype = AType;
  field->fValuePtr = ALink;
  field->IsVariant = IsVariant;
  // A null link is stored as is and nothing is reset.
  if (ALink) {
    if (IsVariant)
      resetVariantCell(*static_cast<ImpValue*>(ALink), AType);
    else
      resetPlainVariable(ALink, AType);
  }
  TImpGlobalField* result = field.get();
  GlobalFields_.Add(std::move(field));
  return result;
}
