// TLS against a second cluster of our own that serves TLS (ssl=on) and takes connections in clear
// as well, with certificates made here by openssl: what the command line asks for is what the
// session gets, and a connection that cannot be made as asked is not made in clear instead.
#include "AppTestSupport.h"
#include "TestSupport.h"
#include "db/Datamodule.h"
#include "db/SqlError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

using testsupport::MessageRecorder;

namespace {
const QString kFailed = "La connexion au serveur PostgreSQL a échoué \r\n public.postgres@";

QString readTrimmed(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// What a start came to.
struct Session {
  bool connected = false;
  bool tls = false;
  QString clientDn;
};

class Tls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString bin = testsupport::binaryDir();
    certs = new testsupport::TestCertificates(
        testsupport::makeTestCertificates(bin + "/certs-tls", "postgres"));
    const QString d = certs->dir + '/';
    // A certificate without its key, a key without its certificate, a key others may read.
    QFile::copy(certs->plainPrefix() + ".crt", d + "keyless.crt");
    QFile::copy(certs->plainPrefix() + ".key", d + "crtless.key");
    QFile::copy(certs->plainPrefix() + ".crt", d + "open.crt");
    QFile::copy(certs->plainPrefix() + ".key", d + "open.key");
    QFile::setPermissions(d + "open.key", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
    clusterDir = new QString(bin + "/pgtls");
    qputenv("PG_SSL_DIR", certs->dir.toUtf8());
    qputenv("PG_SSL_CLEAR", "1");
    QString out;
    ASSERT_TRUE(testsupport::runProgram(testsupport::sourceDir() + "/scripts/pg",
                                        {"fresh", *clusterDir}, &out))
        << out.toStdString();
    qunsetenv("PG_SSL_DIR");
    qunsetenv("PG_SSL_CLEAR");
    port = readTrimmed(*clusterDir + "/port").toInt();
    qputenv("PGPASSWORD", readTrimmed(*clusterDir + "/password").toUtf8());
  }
  static void TearDownTestSuite() {
    testsupport::runProgram(testsupport::sourceDir() + "/scripts/pg", {"stop", *clusterDir});
    delete certs;
    delete clusterDir;
  }

  // One start of the data module against the cluster; prompts are answered from `answers`.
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

  // The data module's own session, as the server sees it.
  static Session session(TDM& dm) {
    Session s;
    QSqlQuery q(dm.PgConnection1());
    if (dm.terminateRequested() ||
        !q.exec(
            "SELECT ssl, coalesce(client_dn, '') FROM pg_stat_ssl WHERE pid = pg_backend_pid()") ||
        !q.next())
      return s;
    return {true, q.value(0).toBool(), q.value(1).toString()};
  }

  // Checks a start that must not connect: the failed-connection message, which says what is
  // missing and that it did not go on in clear, after `before` (the set-up's own message).
  static void expectRefused(TDM& dm, const QString& mode, QStringList texts,
                            const QString& before) {
    EXPECT_FALSE(session(dm).connected);
    EXPECT_TRUE(dm.terminateRequested());
    ASSERT_FALSE(texts.isEmpty());
    const QString failure = texts.takeLast();
    EXPECT_TRUE(failure.startsWith(kFailed +
                                   "localhost\r\nLa connexion chiffrée (TLS) demandée "
                                   "par sslmode=" +
                                   mode + " n'a pas pu être préparée : "))
        << failure.toStdString();
    EXPECT_TRUE(
        failure.endsWith("Le programme ne s'est pas connecté en clair à la place : "
                         "corrigez cela, puis relancez-le."))
        << failure.toStdString();
    EXPECT_EQ(texts, before.isEmpty() ? QStringList{} : QStringList{before});
  }

  static testsupport::TestCertificates* certs;
  static QString* clusterDir;
  static int port;
  int prompts = 0;
};
testsupport::TestCertificates* Tls::certs = nullptr;
QString* Tls::clusterDir = nullptr;
int Tls::port = 0;

const char* const kModes[] = {"", "REQUIRE", "PREFER", "ALLOW", "VERIFYCA", "VERIFYFULL"};

bool needsTls(const QString& mode) {
  return mode == "REQUIRE" || mode == "VERIFYCA" || mode == "VERIFYFULL";
}

// Every mode of the command line with a client certificate, each of its pieces missing in turn:
// connected as asked, or not connected and told why; never connected in clear when the mode
// asked for TLS.
TEST_F(Tls, EachModeWithEachMissingPieceConnectsAsAskedOrNotAtAll) {
  const QString d = certs->dir + '/';
  const QString ca = "root=" + certs->caCrt();
  struct Piece {
    const char* missing;
    QStringList args;
    QStringList answers;
    QString told;           // what the set-up says first, whatever the mode (empty: nothing)
    QString toldWhenClear;  // what it says instead when the mode does not need TLS
  };
  const Piece pieces[] = {
      {nullptr, {"ssl=" + certs->clientPrefix(), ca}, {certs->passPhrase}, {}, {}},
      {"the CA",
       {"ssl=" + certs->clientPrefix(), "root=" + d + "none.crt"},
       {},
       "Certificat de la CA non trouvé : " + d + "none.crt",
       {}},
      {"the certificate",
       {"ssl=" + d + "crtless", ca},
       {},
       "Certificat personnel non trouvé : " + d + "crtless.crt",
       {}},
      {"the key",
       {"ssl=" + d + "keyless", ca},
       {},
       "Clé privée \"" + d + "keyless.key\" non trouvée",
       {}},
      {"the pass phrase (cancelled)",
       {"ssl=" + certs->clientPrefix(), ca},
       {""},
       {},
       "Clé privée \"" + d +
           "client.key\" non déchiffrée : la connexion se fait sans certificat "
           "personnel"},
      {"a key others may not read",
       {"ssl=" + d + "open", ca},
       {},
       "Erreur: la clé privée \"" + d +
           "open.key\" est lisible par d'autres (droits 0600 attendus)",
       {}},
  };
  for (const char* mode : kModes) {
    const QString m = QString::fromLatin1(mode);
    for (const Piece& p : pieces) {
      SCOPED_TRACE(
          ("sslmode=" + m + ", missing " + (p.missing ? p.missing : "nothing")).toStdString());
      QStringList args = QStringList{"srv=localhost"} + p.args;
      if (!m.isEmpty()) args << "sslmode=" + m;
      MessageRecorder rec;
      auto dm = start(args, p.answers);
      if (p.missing && needsTls(m)) {
        expectRefused(*dm, m, rec.texts(), p.told);
        continue;
      }
      const Session s = session(*dm);
      ASSERT_TRUE(s.connected) << rec.texts().join('\n').toStdString();
      // ALLOW tries a connection in clear first, and this server takes it.
      EXPECT_EQ(s.tls, m != "ALLOW");
      EXPECT_EQ(s.clientDn, !p.missing && s.tls ? "/CN=postgres" : "");
      const QString told = p.toldWhenClear.isEmpty() ? p.told : p.toldWhenClear;
      EXPECT_EQ(rec.texts(), told.isEmpty() ? QStringList{} : QStringList{told});
    }
  }
}

// Without a client certificate: REQUIRE alone encrypts without checking the server, no mode at
// all takes TLS when the server offers it, the verifying modes need the CA.
TEST_F(Tls, WithoutClientCertificateEachModeGetsWhatItAsks) {
  const QString none = certs->dir + "/none.crt";
  const QString caMissing = "Certificat de la CA non trouvé : " + none;
  struct Case {
    const char* mode;
    bool caThere;
    bool tls;      // when it connects
    QString told;  // the set-up's message, if any
    bool refused;  // not connected
  };
  const Case cases[] = {
      {"", true, true, {}, false},           {"", false, true, {}, false},
      {"REQUIRE", true, true, {}, false},    {"REQUIRE", false, true, {}, false},
      {"PREFER", true, true, {}, false},     {"PREFER", false, true, caMissing, false},
      {"ALLOW", true, false, {}, false},     {"ALLOW", false, false, caMissing, false},
      {"VERIFYCA", true, true, {}, false},   {"VERIFYCA", false, false, caMissing, true},
      {"VERIFYFULL", true, true, {}, false}, {"VERIFYFULL", false, false, caMissing, true},
  };
  for (const Case& c : cases) {
    const QString m = QString::fromLatin1(c.mode);
    SCOPED_TRACE(("sslmode=" + m + (c.caThere ? ", CA there" : ", CA missing")).toStdString());
    QStringList args{"srv=localhost", "root=" + (c.caThere ? certs->caCrt() : none)};
    if (!m.isEmpty()) args << "sslmode=" + m;
    MessageRecorder rec;
    auto dm = start(args);
    if (c.refused) {
      expectRefused(*dm, m, rec.texts(), c.told);
      continue;
    }
    const Session s = session(*dm);
    ASSERT_TRUE(s.connected) << rec.texts().join('\n').toStdString();
    EXPECT_EQ(s.tls, c.tls);
    if (needsTls(m)) {
      EXPECT_TRUE(s.tls) << "connected in clear when TLS was asked for";
    }
    EXPECT_EQ(rec.texts(), c.told.isEmpty() ? QStringList{} : QStringList{c.told});
  }
}

TEST_F(Tls, WrongPassPhrasesAskAgainUntilTheRightOne) {
  MessageRecorder rec;
  auto dm = start({"srv=127.0.0.1", "sslmode=VERIFYCA", "ssl=" + certs->clientPrefix(),
                   "root=" + certs->caCrt()},
                  {"wrong", "s3cret", certs->passPhrase});
  EXPECT_EQ(prompts, 3);
  EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
  EXPECT_EQ(session(*dm).clientDn, "/CN=postgres");
}

TEST_F(Tls, AServerCertificateFromAnotherCaIsRefused) {
  // The client's own certificate stands in for a CA that did not sign the server's.
  MessageRecorder rec;
  auto dm = start({"srv=127.0.0.1", "sslmode=VERIFYCA", "root=" + certs->plainPrefix() + ".crt"});
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.texts()[0].startsWith(kFailed + "127.0.0.1\r\n"));
  EXPECT_TRUE(rec.texts()[0].contains("certificate verify failed")) << rec.texts()[0].toStdString();
  EXPECT_TRUE(dm->terminateRequested());
}

// A connection lost comes back as it was made: TLS, the client's certificate, its key opened
// with the pass phrase the user gave at the start (not asked again).
TEST_F(Tls, ALostConnectionComesBackWithItsCertificateAndPassPhrase) {
  MessageRecorder rec;
  auto dm = start({"srv=localhost", "sslmode=VERIFYFULL", "ssl=" + certs->clientPrefix(),
                   "root=" + certs->caCrt()},
                  {certs->passPhrase});
  ASSERT_EQ(session(*dm).clientDn, "/CN=postgres");
  QSqlQuery q(dm->PgConnection1());
  ASSERT_TRUE(q.exec("SELECT pg_backend_pid()") && q.next());
  const int pid = q.value(0).toInt();
  {
    QSqlDatabase other = QSqlDatabase::addDatabase("QPSQL", "tls_admin");
    other.setHostName("127.0.0.1");
    other.setPort(port);
    other.setUserName("postgres");
    other.setDatabaseName("postgres");
    ASSERT_TRUE(other.open());
    QSqlQuery kill(other);
    ASSERT_TRUE(kill.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
  }
  QSqlDatabase::removeDatabase("tls_admin");
  QSqlQuery lost(dm->PgConnection1());
  EXPECT_FALSE(lost.exec("SELECT 1"));
  EXPECT_TRUE(sqlErrorText(lost.lastError())
                  .startsWith("La connexion au serveur PostgreSQL a été perdue, puis rétablie."));
  EXPECT_EQ(rec.texts(), QStringList{"Reconnect !"});
  EXPECT_EQ(prompts, 1);
  const Session after = session(*dm);
  EXPECT_TRUE(after.tls);
  EXPECT_EQ(after.clientDn, "/CN=postgres");
}
}  // namespace
