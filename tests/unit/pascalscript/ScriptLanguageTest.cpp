// Every program of lang/ runs here and prints what Free Pascal printed for it (lang/NAME.out,
// made by lang/regen.sh).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ScriptTestUtil.h"
#include "TestSupport.h"

namespace {

QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

TEST(ScriptLanguage, ProgramsPrintWhatFreePascalPrints) {
  scripttest::useReferenceSettings();
  QDir dir(testsupport::sourceDir() + QStringLiteral("/tests/unit/pascalscript/lang"));
  const QStringList cases = dir.entryList({QStringLiteral("*.pas")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(cases.isEmpty());
  for (const QString& name : cases) {
    SCOPED_TRACE(name.toStdString());
    const QString src = readText(dir.filePath(name));
    QString expected = readText(
        dir.filePath(QString(name).replace(QStringLiteral(".pas"), QStringLiteral(".out"))));
    auto r = scripttest::run(src);
    ASSERT_TRUE(r.compiled) << r.compileError.toStdString();
    EXPECT_TRUE(r.ran) << r.runError.toStdString();
    QStringList want = expected.split(u'\n');
    if (!want.isEmpty() && want.back().isEmpty()) want.removeLast();
    EXPECT_EQ(r.output.join(u'\n').toStdString(), want.join(u'\n').toStdString());
  }
}

}  // namespace
