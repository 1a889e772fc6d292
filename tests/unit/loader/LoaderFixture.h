#pragma once
// A small host for loader tests: two levels with a few typed field definitions, a temporary
// folder where each test writes its filter, and shorthands to build filter documents.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "ImpImporter.h"

// Readable failures for QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(QChar c, std::ostream* os) {
  *os << "U+" << std::hex << unsigned(c.unicode());
}

namespace loadertest {

// A value as "str:ACME", "int:30", "null"... (ImpValue has no equality of its own).
inline std::string dbg(const ImpValue& v) {
  return v.debugString().toStdString();
}

// A document element around the given body.
inline QString doc(const QString& body) {
  return "<filtre>" + body + "</filtre>";
}

// A zone of level "diffusions" named Main, with one field unless `inner` brings its own, and
// one "always" condition unless `inner` brings its own newrec.
inline QString zone(const QString& attrs, const QString& inner = {}) {
  QString body = inner.isEmpty() ? QStringLiteral("<field name=\"titre\" col=\"1\"/>") : inner;
  if (!body.contains(QStringLiteral("<newrec")))
    body += "<newrec><condition type=\"always\"/></newrec>";
  return "<zone name=\"Main\" level=\"diffusions\" " + attrs + ">" + body + "</zone>";
}
inline QString zones(const QString& z) {
  return "<zones>" + z + "</zones>";
}

class Host {
 public:
  Host() {
    diffusions = imp.AddLevel(nullptr, QStringLiteral("diffusions"));
    detail = imp.AddLevel(diffusions, QStringLiteral("detail"));
    imp.AddFieldDef(diffusions, QStringLiteral("titre"), iftString, &cells[0], 0);
    imp.AddFieldDef(diffusions, QStringLiteral("duree"), iftInteger, &cells[1], 0);
    imp.AddFieldDef(diffusions, QStringLiteral("montant"), iftFloat, &cells[2], 0);
    imp.AddFieldDef(diffusions, QStringLiteral("jour"), iftDate, &cells[3], 0);
    imp.AddFieldDef(diffusions, QStringLiteral("ok"), iftBoolean, &cells[4], 0);
    imp.AddFieldDef(diffusions, QStringLiteral("scratch"), iftString,
                    static_cast<ImpValue*>(nullptr), 0);
    imp.AddFieldDef(detail, QStringLiteral("ligne"), iftString, &cells[5], 0);
    imp.AddFieldDef(detail, QStringLiteral("code"), iftString, QStringLiteral("CodeFilm"), 0);
  }

  ImpImporter imp;
  TImpLevel* diffusions = nullptr;
  TImpLevel* detail = nullptr;
  ImpValue cells[8];
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setImpMessageBoxHook([this](const QString& text) { messages.push_back(text); });
  }
  void TearDown() override { setImpMessageBoxHook(nullptr); }

  QString writeFilter(const QString& content, const QString& name = QStringLiteral("t.filter")) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content.toUtf8());
    return path;
  }

  // Loads the document into a fresh host; the host stays for inspection.
  void load(const QString& content) {
    host = std::make_unique<Host>();
    host->imp.LoadFilter(writeFilter(content));
  }

  // Loads and returns the EImporterException message, or "<loaded>" / "<other: ...>".
  QString loadError(const QString& content) {
    try {
      load(content);
    } catch (const EImporterException& e) {
      return e.message();
    } catch (const std::exception& e) {
      return "<other: " + QString::fromUtf8(e.what()) + ">";
    }
    return QStringLiteral("<loaded>");
  }

  TImpZone* zoneAt(int i) const { return host->imp.model().Zones().Items(i); }
  TImpZoneField* fieldAt(int zi, int fi) const { return zoneAt(zi)->fFields->Items(fi); }

  std::unique_ptr<Host> host;
  std::vector<QString> messages;

 private:
  QTemporaryDir dir_;
};

}  // namespace loadertest
