#pragma once
// Name comparisons of the filter model. Filter names compare their ASCII letters without regard
// to case and every other character exactly, so "É" and "é" stay two names.

#include <QString>

bool impSameAsciiNoCase(const QString& a, const QString& b);
// Letters A to Z made small, every other character kept.
QString impAsciiLower(const QString& s);
// Letters a to z made capital, every other character kept.
QString impAsciiUpper(const QString& s);
