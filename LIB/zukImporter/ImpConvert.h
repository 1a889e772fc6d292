#pragma once
// Conversions between filter and cell texts, the engine's values and texts again, and the one
// text argument put into a user's message.

#include <QString>
#include <utility>

#include "ImpNumberText.h"
#include "ImpTypes.h"
#include "ImpValue.h"

int ColumnLettersToIndex(const QString& AText);
// The readers take a view, so that a cell can be converted where it stands in its line.
ImpValue TextToFloatValue(QStringView AText);
// Throws EConvertError("Argument incorrect pour l'encodage de date") for a recognised form
// whose parts make no real date.
ImpValue TextToDateValue(QStringView AText);
ImpValue TextToIntegerValue(QStringView AText);
ImpValue TextToBooleanValue(QStringView AText);
inline ImpValue TextToFloatValue(const QString& AText) {
  return TextToFloatValue(QStringView(AText));
}
inline ImpValue TextToDateValue(const QString& AText) {
  return TextToDateValue(QStringView(AText));
}
inline ImpValue TextToIntegerValue(const QString& AText) {
  return TextToIntegerValue(QStringView(AText));
}
inline ImpValue TextToBooleanValue(const QString& AText) {
  return TextToBooleanValue(QStringView(AText));
}
std::pair<QString, QString> SplitDottedName(const QString& AText);

// The value a text of a filter gives for a type: "null" (any case) is Null; EConvertError for a
// text the type cannot read.
ImpValue TextToValue(impFieldType AType, const QString& AText);
// The type a value is of; iftNull for Null and the unassigned value.
impFieldType ValueKind(const ImpValue& AValue);
// Formats a user message that may hold one string placeholder (%s, with optional '-', width and
// precision) and literal "%%", as the platform's Format does. Any other placeholder, or a second
// one, raises EConvertError as the platform's Format does on a mismatched argument list.
QString formatOneString(const QString& format, const QString& arg);
// A value as the checks, conditions and messages read it: numbers in the general format with the
// regional decimal separator, Booleans "true" or "false", dates "yyyy-mm-dd".
QString ValueToText(const ImpValue& AValue);
// The "null" test: letters A to Z made small, compared exactly with "null".
bool IsNullText(QStringView AText);
inline bool IsNullText(const QString& AText) {
  return IsNullText(QStringView(AText));
}
