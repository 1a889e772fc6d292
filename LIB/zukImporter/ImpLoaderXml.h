#pragma once
// Reading aids shared by the filter loader's units: attribute presence and values, flags and
// numbers read the loader's way, child elements chosen by tag name, and the messages of
// EImporterException. Elements are always chosen by comparing tag and attribute texts, never by
// building a path expression, so no name written in a filter is ever interpreted.

#include <QDomElement>
#include <QString>
#include <initializer_list>
#include <vector>

#include "ImpTypes.h"
#include "Rodod32.h"

namespace imploader {

// The direct child elements of AParent whose tag is exactly ATag, in document order.
inline std::vector<QDomElement> childElements(const QDomElement& AParent, const QString& ATag) {
  std::vector<QDomElement> out;
  for (QDomElement e = AParent.firstChildElement(ATag); !e.isNull(); e = e.nextSiblingElement(ATag))
    out.push_back(e);
  return out;
}

// The AInner children of every AOuter child of ARoot, read as one sequence in document order.
inline std::vector<QDomElement> nestedElements(const QDomElement& ARoot, const QString& AOuter,
                                               const QString& AInner) {
  std::vector<QDomElement> out;
  for (const QDomElement& outer : childElements(ARoot, AOuter))
    for (const QDomElement& inner : childElements(outer, AInner)) out.push_back(inner);
  return out;
}

// The ATag children of every "zone" element (under any "zones") that carries the name AName:
// the elements a zone of that name owns. They are matched by comparing the attribute text, so a
// name holding quotes, brackets or slashes is only a name. AZoneElement is the element being read;
// written without "name", it owns nothing.
inline std::vector<QDomElement> zoneChildren(const QDomElement& ARoot,
                                             const QDomElement& AZoneElement, const QString& AName,
                                             const QString& ATag) {
  std::vector<QDomElement> out;
  const QString nameAttr = QStringLiteral("name");
  if (!AZoneElement.hasAttribute(nameAttr)) return out;
  for (const QDomElement& ze :
       nestedElements(ARoot, QStringLiteral("zones"), QStringLiteral("zone"))) {
    if (!ze.hasAttribute(nameAttr) || ze.attribute(nameAttr) != AName) continue;
    for (const QDomElement& c : childElements(ze, ATag)) out.push_back(c);
  }
  return out;
}

// A flag is on when its value reads as a number above 0 ("yes" and "true" read as 0).
inline bool flagValue(const QString& AValue) {
  return StrToIntZero(AValue) > 0;
}

// Sets ATarget from the flag AName when the element carries it; an absent flag changes nothing.
inline void readFlag(const QDomElement& AElement, const QString& AName, bool& ATarget) {
  if (AElement.hasAttribute(AName)) ATarget = flagValue(AElement.attribute(AName));
}

// Words of a filter are ASCII: only A-Z and a-z change case, as the filter format expects.
inline QString asciiLower(const QString& AText) {
  QString s = AText;
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return s;
}
inline QString asciiUpper(const QString& AText) {
  QString s = AText;
  for (QChar& c : s)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return s;
}

// Fills each "%s" of APattern with the next argument, in one pass, so that an argument holding
// "%s" or "%1" is shown as it stands.
inline QString fmtMsg(const QString& APattern, std::initializer_list<QString> AArgs) {
  QString out;
  out.reserve(APattern.size() + 32);
  auto next = AArgs.begin();
  for (qsizetype i = 0; i < APattern.size(); ++i) {
    if (APattern[i] == u'%' && i + 1 < APattern.size() && APattern[i + 1] == u's' &&
        next != AArgs.end()) {
      out += *next++;
      ++i;
    } else {
      out += APattern[i];
    }
  }
  return out;
}

[[noreturn]] inline void fail(const QString& APattern, std::initializer_list<QString> AArgs = {}) {
  throw EImporterException(fmtMsg(APattern, AArgs));
}

}  // namespace imploader
