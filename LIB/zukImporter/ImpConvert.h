#pragma once
// Conversions between filter and cell texts, the engine's values and texts again.

#include <QString>
#include <utility>

#include "ImpValue.h"

int ColumnLettersToIndex(const QString& AText);
ImpValue TextToFloatValue(const QString& AText);
// Throws EConvertError("Argument incorrect pour l'encodage de date") for a recognised form
// whose parts make no real date.
ImpValue TextToDateValue(const QString& AText);
ImpValue TextToIntegerValue(const QString& AText);
ImpValue TextToBooleanValue(const QString& AText);
std::pair<QString, QString> SplitDottedName(const QString& AText);
// The "null" test: letters A to Z made small, compared exactly with "null".
bool IsNullText(const QString& AText);

// The decimal separator of the user's regional settings, read from the system locale at first
// use; a host (or a test) may set another one.
QChar impDecimalSeparator();
void setImpDecimalSeparator(QChar c);
