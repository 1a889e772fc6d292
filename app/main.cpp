// Program block of Vornel.
#include "common/FrenchLocale.h"
#include "common/Messages.h"
#include "db/zukPgConnect.h"
#include "shell/Startup.h"
#include "ImpException.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv) {
  // Before anything else runs, so that the command line never shows the password.
  const QStringList passwords = hidePasswordArguments(argc, argv);
  QApplication app(argc, argv);
  if (!installFrenchLocale(app))
    qWarning("Qt's French translations were not found: Qt's own texts stay in English");
  QStringList arguments = withHiddenPasswords(QApplication::arguments(), passwords);
  arguments.removeFirst();
  try {
    return runVornel(app, arguments);
  } catch (const std::exception& e) {
    ShowError(exceptionText(e));
    return 1;
  }
}
