#pragma once
// Variant arithmetic, comparison and conversion for scripts, with the platform's rules: Null
// spreads through arithmetic, an unassigned variant reads as 0 or the empty text, a text takes
// part in arithmetic as the number it reads as.

#include <QString>

#include "ImpValue.h"

namespace ps {

enum class VarOp { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr };

ImpValue varBinary(VarOp op, const ImpValue& a, const ImpValue& b);
ImpValue varNegate(const ImpValue& a);
ImpValue varNot(const ImpValue& a);
// -1, 0 or 1; 'unordered' when one side is Null (equal only to Null).
int varCompare(const ImpValue& a, const ImpValue& b, bool& unordered);

QString varToStr(const ImpValue& v);
int64_t varToInt(const ImpValue& v);
double varToFloat(const ImpValue& v);
bool varToBool(const ImpValue& v);
int64_t varToCurrency(const ImpValue& v);

// The platform's type names in conversion messages, such as "UnicodeString" or "Null".
QString varTypeName(const ImpValue& v);
[[noreturn]] void varCastError(const ImpValue& v, const char* target);

}  // namespace ps
