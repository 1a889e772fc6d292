#pragma once
// Reading aids shared by the filter loader's units: attribute presence and values, flags and
// numbers read the loader's way, child elements chosen by tag name, and the messages of
// EImporterException. Elements are always chosen by comparing tag and attribute texts, never by
// building a path expression, so no name written in a filter is ever interpreted.

#include <QDomElement>
#include <QString>
#include <initializer_list>
#include <map>
#include <vector>

#include "ImpNames.h"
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

}  // namespace imploader

// The "zone" elements under every "zones", by the text of their "name" attribute, in document
// order. A zone owns the children of every element that carries its name; elements are matched by
// comparing the attribute text, so a name holding quotes, brackets or slashes is only a name.
class ImpZoneElementIndex {
 public:
  explicit ImpZoneElementIndex(const QDomElement& ARoot) {
    const QString nameAttr = QStringLiteral("name");
    for (const QDomElement& ze :
         imploader::nestedElements(ARoot, QStringLiteral("zones"), QStringLiteral("zone"))) {
      all_.push_back(ze);
      if (ze.hasAttribute(nameAttr)) byName_[ze.attribute(nameAttr)].push_back(ze);
    }
  }
  const std::vector<QDomElement>& zones() const { return all_; }

  // The ATag children that the zone named AName owns; AZoneElement is the element being read:
  // written without "name", it owns nothing.
  std::vector<QDomElement> children(const QDomElement& AZoneElement, const QString& AName,
                                    const QString& ATag) const {
    std::vector<QDomElement> out;
    if (!AZoneElement.hasAttribute(QStringLiteral("name"))) return out;
    const auto it = byName_.find(AName);
    if (it == byName_.end()) return out;
    for (const QDomElement& ze : it->second)
      for (const QDomElement& c : imploader::childElements(ze, ATag)) out.push_back(c);
    return out;
  }

 private:
  std::vector<QDomElement> all_;
  std::map<QString, std::vector<QDomElement>> byName_;
};

namespace imploader {

// A flag is on when its value reads as a number above 0 ("yes" and "true" read as 0).
inline bool flagValue(const QString& AValue) {
  return StrToIntZero(AValue) > 0;
}

// Sets ATarget from the flag AName when the element carries it; an absent flag changes nothing.
inline void readFlag(const QDomElement& AElement, const QString& AName, bool& ATarget) {
  if (AElement.hasAttribute(AName)) ATarget = flagValue(AElement.attribute(AName));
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
