#pragma once
// Texts are cut to a length counted in UTF-16 units, as every length of the engine is. A cut
// never parts the two halves of a character outside the first plane (a surrogate pair, such as
// U+1D11E): the character is kept whole or dropped, never left as half a character that the base
// would store as "?".
#include <QString>
#include <QStringView>

// Where a cut of `text` to at most `maxUnits` units falls: `maxUnits` (or the text's length when
// it is shorter), one unit less when that would fall inside a pair.
qsizetype wholeCharacterCut(QStringView text, qsizetype maxUnits);

// `text` cut there.
QString cutToWholeCharacters(const QString& text, qsizetype maxUnits);
