// What the start-up says when the connection cannot be made as asked or the server refuses it,
// and when its schema steps wait for another user, as real message boxes and the splash (their
// pictures under screenshots/).
#include "AppTestSupport.h"
#include "PgTestDb.h"
#include "TestSupport.h"
#include "db/Datamodule.h"
#include "common/zukInfo.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

const QString kFailed = "La connexion au serveur PostgreSQL a échoué \r\n public.";

TEST(StartMessages, ATlsRefusalAndARefusedConnectionAreToldBeforeTheProgramEnds) {
  testsupport::ScratchDatabase db(QStringLiteral("startmessages"));
  QTemporaryDir dir;
  const testsupport::TestCertificates certs =
      testsupport::makeTestCertificates(dir.path(), QStringLiteral("postgres"));
  struct Case {
    const char* picture;
    QStringList args;
    QStringList said;  // how each box starts
  };
  const Case cases[] = {
      {"tls-ca-absente",
       db.args() << "sslmode=VERIFYFULL"
                 << "root=" + dir.path() + "/absente.crt",
       {"Certificat de la CA non trouvé : " + dir.path() + "/absente.crt",
        kFailed + db.name() +
            "@127.0.0.1\r\nLa connexion chiffrée (TLS) demandée par "
            "sslmode=VERIFYFULL n'a pas pu être préparée : le certificat de la "
            "CA « " +
            dir.path() + "/absente.crt » est introuvable."}},
      {"tls-mot-de-passe-refuse",
       db.args() << "sslmode=VERIFYCA"
                 << "ssl=" + certs.clientPrefix() << "root=" + certs.caCrt(),
       {kFailed + db.name() +
        "@127.0.0.1\r\nLa connexion chiffrée (TLS) demandée par "
        "sslmode=VERIFYCA n'a pas pu être préparée : la clé privée « " +
        certs.clientPrefix() + ".key » n'a pas été déchiffrée, faute de son mot de passe."}},
      {"connexion-refusee",
       {"srv=127.0.0.1", QStringLiteral("port=%1").arg(testsupport::closedPort()),
        "db=" + db.name()},
       {kFailed + db.name() +
        "@127.0.0.1\r\nLe serveur PostgreSQL ne répond pas à l'adresse "
        "127.0.0.1"}},
      {"base-absente",
       {"srv=127.0.0.1", QStringLiteral("port=%1").arg(testsupport::pgPort()), "db=absente"},
       {kFailed + "absente@127.0.0.1\r\nLa base de données demandée n'existe pas, ou plus, sur "
                  "ce serveur"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    testsupport::MessageBoxShots shots(QString::fromLatin1(c.picture));
    TDM dm;
    dm.pgConnect().setAskPassword([](const QString&, const QString&) { return QString(); });
    dm.DataModuleCreate(c.args);
    EXPECT_TRUE(dm.terminateRequested());
    ASSERT_EQ(shots.texts.size(), c.said.size()) << shots.texts.join("\n--\n").toStdString();
    for (qsizetype i = 0; i < c.said.size(); ++i)
      EXPECT_TRUE(shots.texts[i].startsWith(c.said[i])) << shots.texts[i].toStdString();
  }
}

TEST(StartMessages, AnUpgradeBehindAnotherUsersTransactionShowsItsWaitThenItsMessage) {
  testsupport::ScratchDatabase db(QStringLiteral("upgradewait"));
  {
    testsupport::MessageRecorder quiet;
    TDM first;
    first.DataModuleCreate(db.args());
  }
  db.exec("ALTER TABLE annonceurs DROP COLUMN observe");
  QSqlDatabase other = testsupport::openDatabase(db.name(), QStringLiteral("other_user"));
  ASSERT_TRUE(other.transaction());
  QSqlQuery hold(other);
  ASSERT_TRUE(hold.exec("SELECT count(*) FROM annonceurs"));
  TFInfo splash;
  splash.LCopyright->setText(programNotice());
  splash.setGradientEndColor(QColor(103, 114, 211));
  splash.show();
  FInfo = &splash;
  {
    testsupport::MessageBoxShots shots(QStringLiteral("mise-a-jour-attente"));
    TDM dm;
    dm.DataModuleCreate(db.args());
    ASSERT_EQ(shots.texts.size(), 1);
    EXPECT_TRUE(
        shots.texts[0].startsWith("Un autre utilisateur de la base se servait de cette "
                                  "table"))
        << shots.texts[0].toStdString();
  }
  FInfo = nullptr;
  EXPECT_TRUE(splash.lines().contains(
      "Mise à jour de Annonceurs : un autre utilisateur de la base s'en sert, attente de sa fin"));
  testsupport::saveScreenshot(&splash, "mise-a-jour-attente-splash");
  other.rollback();
  other.close();
  other = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("other_user"));
}

}  // namespace
