#pragma once
// The variant rules of the original platform that helpers, checks and scripts rely on: a value
// as text, the comparison with the empty text, addition (texts join, numbers add, Null wins),
// the variant type codes that messages show, the equality of checks and change conditions, and
// the equality of a located row.

#include <QString>
#include <cstdint>

#include "ImpTypes.h"
#include "ImpValue.h"

class ImpMemTable;

// The value as the platform's VarToStr writes it: Null and empty give the empty text, numbers
// their decimal text (floats in the regional format), Booleans "True" or "False", date-times
// the short date (dd/mm/yyyy) with the time (hh:mm:ss) when it is not midnight.
QString impVariantText(const ImpValue& v);

// The platform's variant type code: empty 0, Null 1, integer 3, double 5, currency 6, date 7,
// Boolean 11, 64-bit integer 20, text 258.
int impVarType(const ImpValue& v);

// v = '' as variants compare: true for the empty text and for an empty (unassigned) value,
// false for Null and for other texts; a number, Boolean or date compares numerically, so the
// empty text cannot be converted and EConvertError is raised.
bool impVariantEqualsEmptyText(const ImpValue& v);

// a + b as variants add: Null with anything gives Null; two texts join; with a number (or
// Boolean, date) among them the addition is numeric and a text that is not a number raises
// EConvertError.
ImpValue impVariantAdd(const ImpValue& a, const ImpValue& b);

// A double held as currency: rounded to the nearest ten-thousandth, halves to even. Outside the
// currency range (or not a number) raises EConvertError.
int64_t impDoubleToCurrencyRaw(double d);

// The column of an in-memory table by name; a missing column raises EImporterException with
// the platform's "Champ '%s' non trouvé".
int impRequireColumn(const ImpMemTable& table, const QString& name);

// Variant equality as checks and change conditions use it: Null (or never assigned) equals only
// Null; numbers, Booleans and dates compare by value; texts compare exactly; a text and a number
// compare through the number's text.
bool impVariantEquals(const ImpValue& a, const ImpValue& b);

// The exact locate of the platform: does cell hold value? Compared as texts in a text column,
// as numbers in the others; Null finds only Null.
bool impLocateEquals(const ImpValue& cell, const ImpValue& value, impFieldType columnType);
