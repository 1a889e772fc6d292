// TLS against a second cluster of our own that serves TLS only, with certificates made here.
#include "AppTestSupport.h"
#include "TestSupport.h"
#include "db/Datamodule.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

using testsupport::MessageRecorder;

namespace {
const QString kFailed =
    "La connexion au serveur PostgreSQL a échoué \r\n public.postgres@127.0.0.1";

// The failed-connection message: the fixed text, then the client library's reason, which must
// hold `reason`.
void expectFailedWith(const QString& message, const QString& reason) {
  EXPECT_TRUE(message.startsWith(kFailed + "\r\n")) << message.toStdString();
  EXPECT_TRUE(message.mid(kFailed.size()).contains(reason)) << message.toStdString();
}

QString readTrimmed(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

class Tls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString bin = testsupport::binaryDir();
    certs = new testsupport::TestCertificates(
        testsupport::makeTestCertificates(bin + "/certs-tls", "postgres"));
    clusterDir = new QString(bin + "/pgtls");
    qputenv("PG_SSL_DIR", certs->dir.toUtf8());
    QString out;
    ASSERT_TRUE(testsupport::runProgram(testsupport::sourceDir() + "/scripts/pg",
                                        {"start", *clusterDir}, &out))
        << out.toStdString();
    qunsetenv("PG_SSL_DIR");
    port = readTrimmed(*clusterDir + "/port").toInt();
    qputenv("PGPASSWORD", readTrimmed(*clusterDir + "/password").toUtf8());
  }
  static void TearDownTestSuite() {
    testsupport::runProgram(testsupport::sourceDir() + "/scripts/pg", {"stop", *clusterDir});
    delete certs;
    delete clusterDir;
  }

  // One start of the data module against the TLS cluster; prompts are answered from `answers`.
  std::unique_ptr<TDM> start(QStringList args, QStringList answers = {}) {
    args << QStringLiteral("port=%1").arg(port) << "db=postgres";
    auto dm = std::make_unique<TDM>();
    dm->pgConnect().setAskPassword([this, answers](const QString&, const QString&) mutable {
      ++prompts;
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    dm->DataModuleCreate(args);
    return dm;
  }

  // ssl flag and client certificate name of the data module's own session.
  static std::pair<bool, QString> session(TDM& dm) {
    QSqlQuery q(dm.PgConnection1());
    if (!q.exec(
            "SELECT ssl, coalesce(client_dn, '') FROM pg_stat_ssl WHERE pid = pg_backend_pid()") ||
        !q.next())
      return {false, "query failed"};
    return {q.value(0).toBool(), q.value(1).toString()};
  }

  static testsupport::TestCertificates* certs;
  static QString* clusterDir;
  static int port;
  int prompts = 0;
};
testsupport::TestCertificates* Tls::certs = nullptr;
QString* Tls::clusterDir = nullptr;
int Tls::port = 0;

TEST_F(Tls, VerifyCaAndVerifyFullConnectWithTheClientCertificate) {
  struct Case {
    QString server;
    QString mode;
  } cases[] = {{"127.0.0.1", "sslmode=VERIFYCA"},
               {"localhost", "sslmode=VERIFYFULL"},
               {"127.0.0.1", "sslmode=REQUIRE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.toStdString());
    MessageRecorder rec;
    prompts = 0;
    auto dm =
        start({"srv=" + c.server, c.mode, "ssl=" + certs->clientPrefix(), "root=" + certs->caCrt()},
              {certs->passPhrase});
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
    ASSERT_FALSE(dm->terminateRequested());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(session(*dm), std::make_pair(true, QString("/CN=postgres")));
  }
}

TEST_F(Tls, VerifyCaWithTheCaAloneConnectsWithoutClientCertificate) {
  MessageRecorder rec;
  auto dm = start({"srv=127.0.0.1", "sslmode=VERIFYCA", "root=" + certs->caCrt()});
  EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
  ASSERT_FALSE(dm->terminateRequested());
  EXPECT_EQ(session(*dm), std::make_pair(true, QString()));
}

TEST_F(Tls, WrongPassPhrasesAskAgainUntilTheRightOne) {
  MessageRecorder rec;
  auto dm = start({"srv=127.0.0.1", "sslmode=VERIFYCA", "ssl=" + certs->clientPrefix(),
                   "root=" + certs->caCrt()},
                  {"wrong", "s3cret", certs->passPhrase});
  EXPECT_EQ(prompts, 3);
  ASSERT_FALSE(dm->terminateRequested());
  EXPECT_EQ(session(*dm).second, "/CN=postgres");
}

TEST_F(Tls, AnEmptyAnswerGivesUpTlsSaysSoAndTheServerRefusesPlainConnections) {
  MessageRecorder rec;
  auto dm = start({"srv=127.0.0.1", "sslmode=VERIFYCA", "ssl=" + certs->clientPrefix(),
                   "root=" + certs->caCrt()},
                  {"wrong", ""});
  EXPECT_EQ(prompts, 2);
  const QStringList texts = rec.texts();
  ASSERT_EQ(texts.size(), 2) << texts.join('\n').toStdString();
  // Told before the connection is tried, then the server's refusal of a connection in clear.
  EXPECT_EQ(texts[0], "Clé privée \"" + certs->clientPrefix() +
                          ".key\" non déchiffrée : la connexion se fait sans TLS");
  expectFailedWith(texts[1], "no encryption");
  EXPECT_TRUE(dm->terminateRequested());
}

TEST_F(Tls, MissingFilesGiveTheirMessagesBeforeTheConnectionFails) {
  struct Case {
    QStringList args;
    QString message;
  } cases[] = {
      {{"ssl=" + certs->dir + "/nobody", "root=" + certs->caCrt()},
       "Certificat personnel non trouvé : " + certs->dir + "/nobody.crt"},
      {{"ssl=" + certs->clientPrefix(), "root=" + certs->dir + "/none.crt"},
       "Certificat de la CA non trouvé : " + certs->dir + "/none.crt"},
      {{"sslmode=VERIFYFULL", "root=" + certs->dir + "/none.crt"},
       "Certificat de la CA non trouvé : " + certs->dir + "/none.crt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    MessageRecorder rec;
    auto dm = start(QStringList{"srv=127.0.0.1"} + c.args);
    const QStringList texts = rec.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join('\n').toStdString();
    EXPECT_EQ(texts[0], c.message);
    expectFailedWith(texts[1], "no encryption");
    EXPECT_TRUE(dm->terminateRequested());
  }
}

TEST_F(Tls, AServerCertificateFromAnotherCaIsRefused) {
  // The client's own certificate stands in for a CA that did not sign the server's.
  MessageRecorder rec;
  auto dm = start({"srv=127.0.0.1", "sslmode=VERIFYCA", "root=" + certs->plainPrefix() + ".crt"});
  ASSERT_EQ(rec.messages.size(), 1u);
  expectFailedWith(rec.texts()[0], "certificate verify failed");
  EXPECT_TRUE(dm->terminateRequested());
}
}  // namespace
