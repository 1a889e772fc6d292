// Entry point of every test program: one Qt application object for the whole run. The engine's
// programs get a QCoreApplication, since the engine never touches a widget; the application's
// programs are built with VORNEL_TEST_WIDGETS and get a QApplication (offscreen under CTest), so
// database and widget tests share one Qt set-up.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef VORNEL_TEST_WIDGETS
#include "common/FrenchLocale.h"
#include "common/zukGlyphs.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// LeakSanitizer reads its options before main: the suppressions of system libraries come from here
// whatever the environment says.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" VORNEL_DEFAULT_LSAN_SUPP ":print_suppressions=0";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // CTest may hand over only part of the environment (see tests/CMakeLists.txt).
  if (qEnvironmentVariableIsEmpty("VORNEL_SOURCE_DIR"))
    qputenv("VORNEL_SOURCE_DIR", VORNEL_DEFAULT_SOURCE_DIR);
  if (qEnvironmentVariableIsEmpty("VORNEL_BINARY_DIR"))
    qputenv("VORNEL_BINARY_DIR", VORNEL_DEFAULT_BINARY_DIR);
  if (qEnvironmentVariableIsEmpty("VORNEL_PG_DIR")) qputenv("VORNEL_PG_DIR", VORNEL_DEFAULT_PG_DIR);
#ifdef VORNEL_TEST_WIDGETS
  // The application's tests run in the system language the user is least likely to have, so
  // that whatever reads French does so because the program made it French: LANG=C unless
  // VORNEL_TEST_LANG names another one (fr_FR.UTF-8 for the second run of the number tests).
  const QByteArray lang = qEnvironmentVariableIsEmpty("VORNEL_TEST_LANG")
                              ? QByteArray("C")
                              : qgetenv("VORNEL_TEST_LANG");
  qputenv("LC_ALL", lang);
  qputenv("LANG", lang);
  TestApplication app(argc, argv);
  if (!installFrenchLocale(app)) {
    fprintf(stderr, "Qt's French translations are missing (scripts/install-deps installs them)\n");
    return 1;
  }
  // As at start-up: windows shown alone (and their screenshots) carry the program's icon.
  QApplication::setWindowIcon(programIcon());
#else
  TestApplication app(argc, argv);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
