#include "db/zukPgConnect.h"

#include "ImpException.h"
#include "db/ConnectProbe.h"
#include "db/ConnectionLoss.h"
#include "db/PgNative.h"
#include "db/SqlError.h"
#include "Rodod32.h"
#include "common/zukAskPassword.h"
#include "common/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QVariant>

#include <libpq-fe.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

#include <sys/stat.h>

ConnectionSettings PgConnectSettings;

namespace {
const QString kCertName = QStringLiteral("clientcert");
const QString kCaCertName = QStringLiteral("cacert");

// libpq asks for the key's pass phrase through one process-wide hook; it reads the phrase that
// the connection being opened has checked, and nothing else.
const QByteArray* gPassPhrase = nullptr;

int keyPassHook(char* buf, int size, PGconn*) {
  if (!gPassPhrase || size <= 0) return 0;
  const int n = std::min<int>(int(gPassPhrase->size()), size - 1);
  memcpy(buf, gPassPhrase->constData(), size_t(n));
  buf[n] = '\0';
  return n;
}

// While it lives, libpq may read the key with `phrase` (a connection, a second attempt, a reset).
class KeyPassHook {
 public:
  explicit KeyPassHook(const QByteArray& phrase) {
    gPassPhrase = &phrase;
    PQsetSSLKeyPassHook_OpenSSL(keyPassHook);
  }
  ~KeyPassHook() {
    PQsetSSLKeyPassHook_OpenSSL(nullptr);
    gPassPhrase = nullptr;
  }
  KeyPassHook(const KeyPassHook&) = delete;
  KeyPassHook& operator=(const KeyPassHook&) = delete;
};

// The settings the driver makes for its session when it opens it, which a reset forgets.
const char* const kDriverSettings[] = {"client_encoding", "DateStyle", "bytea_output", "TimeZone"};

int opensslPassCallback(char* buf, int size, int, void* userdata) {
  const QByteArray* phrase = static_cast<const QByteArray*>(userdata);
  if (phrase->isEmpty() || size <= 0) return 0;  // an encrypted key never opens without a phrase
  const int n = std::min<int>(int(phrase->size()), size);
  memcpy(buf, phrase->constData(), size_t(n));
  return n;
}

void wipe(QByteArray& secret) {
  if (!secret.isEmpty()) OPENSSL_cleanse(secret.data(), size_t(secret.size()));
  secret.clear();
}

bool isRelative(const QString& path) {
  return QDir::isRelativePath(path);
}

// Qt turns every ';' of its connect options into a space, so such a path cannot reach libpq.
void checkOptionPath(const QString& path) {
  if (path.contains(QLatin1Char(';')))
    throw MessageError(QStringLiteral("le chemin \"%1\" contient un ';'").arg(path));
}
}  // namespace

QString pgHelpText() {
  const char* lines[] = {"db=<Database name>",
                         "srv=<Server name or address>",
                         "user=<User name>",
                         "schema=<Schema name>",
                         "owner=<Role name for DDL>",
                         "pwd=<Passwrd>",
                         "root=<root-ca.crt>",
                         "ssl=<prefix>",
                         "backup=<filename_%DATE%>",
                         "sslmode=VERIFYCA|REQUIRE|PREFER|ALLOW|VERIFYFULL",
                         "nocrl"};
  QString text;
  for (const char* line : lines) text += QLatin1String(line) + QLatin1String("\r\n");
  return text;
}

namespace {
constexpr char kPasswordPrefix[] = "pwd=";
constexpr size_t kPasswordPrefixLength = sizeof kPasswordPrefix - 1;
}  // namespace

QStringList hidePasswordArguments(int argc, char** argv) {
  QStringList passwords;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (!arg || qstrnicmp(arg, kPasswordPrefix, kPasswordPrefixLength) != 0) continue;
    char* value = arg + kPasswordPrefixLength;
    passwords << QString::fromLocal8Bit(value);
    memset(value, 0, strlen(value));
  }
  return passwords;
}

QStringList withHiddenPasswords(QStringList arguments, const QStringList& passwords) {
  qsizetype next = 0;
  for (QString& a : arguments) {
    if (next == passwords.size()) break;
    if (a.size() == qsizetype(kPasswordPrefixLength) &&
        a.startsWith(QLatin1String(kPasswordPrefix), Qt::CaseInsensitive))
      a += passwords[next++];
  }
  return arguments;
}

QString sslModeKeyword(int mode) {
  switch (mode) {
    case smRequire:
      return QStringLiteral("require");
    case smPrefer:
      return QStringLiteral("prefer");
    case smAllow:
      return QStringLiteral("allow");
    case smVerifyCA:
      return QStringLiteral("verify-ca");
    case smVerifyFull:
      return QStringLiteral("verify-full");
    default:
      return QStringLiteral("disable");
  }
}

QString& PgConnect::CurrentDir() {
  static QString dir = QDir::currentPath() + QLatin1Char('/');
  return dir;
}

PgConnect::PgConnect() {
  CurrentDir();
}

PgConnect::~PgConnect() {
  if (!connectionName_.isEmpty()) unwatchConnectionLoss(connectionName_);
  wipe(keyPassPhrase_);
}

QSqlDatabase PgConnect::connection() const {
  return QSqlDatabase::database(connectionName_, false);
}

void PgConnect::InitPgConnect(const QString& connectionName, const QString& applicationName) {
  connectionName_ = connectionName;
  applicationName_ = applicationName;
}

void PgConnect::ParseCommandLine(const QStringList& arguments) {
  ConnectionSettings& s = PgConnectSettings;
  s.SslMode = smRequire;
  s.SslModeGiven = false;
  s.NoCrl = false;
  auto valueAfter = [](const QString& arg, const char* prefix) {
    return arg.mid(int(qstrlen(prefix)));
  };
  for (const QString& arg : arguments) {
    const QString lower = arg.toLower();
    auto starts = [&](const char* prefix) { return lower.startsWith(QLatin1String(prefix)); };
    if (starts("db=")) {
      s.Database = valueAfter(arg, "db=");
    } else if (starts("srv=")) {
      s.Server = valueAfter(arg, "srv=");
    } else if (starts("user=")) {
      s.User = valueAfter(arg, "user=").remove(QLatin1Char('.'));
    } else if (starts("port=")) {
      s.Port = StrToIntZero(valueAfter(arg, "port="));
    } else if (starts("owner=")) {
      s.Owner = valueAfter(arg, "owner=");
    } else if (starts("nocrl")) {
      s.NoCrl = true;
    } else if (starts("pwd=")) {
      s.Password = valueAfter(arg, "pwd=");
    } else if (starts("schema=")) {
      s.Schema = valueAfter(arg, "schema=");
    } else if (starts("ssl=")) {
      s.SslPrefix = valueAfter(arg, "ssl=");
    } else if (starts("sslmode=")) {
      const QString mode = valueAfter(arg, "sslmode=").toUpper();
      static const std::pair<const char*, int> modes[] = {{"REQUIRE", smRequire},
                                                          {"PREFER", smPrefer},
                                                          {"ALLOW", smAllow},
                                                          {"VERIFYCA", smVerifyCA},
                                                          {"VERIFYFULL", smVerifyFull}};
      for (const auto& [name, value] : modes)
        if (mode == QLatin1String(name)) {
          s.SslMode = value;
          s.SslModeGiven = true;
        }
    } else if (starts("root=")) {
      s.RootCA = valueAfter(arg, "root=");
    } else if (arg == QLatin1String("/?") || lower == QLatin1String("/help")) {
      ShowMessage(pgHelpText());
    }
  }
  DisableCRLValidation = s.NoCrl;
  if (connectionName_.isEmpty()) return;
  QSqlDatabase db = connection();
  db.setHostName(s.Server);
  db.setDatabaseName(s.Database);
  db.setUserName(s.User);
  db.setPassword(s.Password);
  db.setPort(s.Port);
}

bool PgConnect::UseConnInfo(const QString& conninfo, QString& errorText) {
  char* parseError = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &parseError);
  if (!options) {
    errorText = parseError ? QString::fromUtf8(parseError).trimmed()
                           : QStringLiteral("chaîne de connexion illisible");
    PQfreemem(parseError);
    return false;
  }
  ConnectionSettings& s = PgConnectSettings;
  QSqlDatabase db = connection();
  extraOptions_.clear();
  // A keyword left out stays libpq's to choose (its environment, its defaults).
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const QLatin1String key(o->keyword);
    const QString value = QString::fromUtf8(o->val);
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
      s.Server = value;
      db.setHostName(value);
    } else if (key == QLatin1String("port")) {
      s.Port = StrToIntZero(value);
      db.setPort(s.Port);
    } else if (key == QLatin1String("dbname")) {
      s.Database = value;
      db.setDatabaseName(value);
    } else if (key == QLatin1String("user")) {
      s.User = value;
      db.setUserName(value);
    } else if (key == QLatin1String("password")) {
      s.Password = value;
      db.setPassword(value);
    } else {
      extraOptions_ << key + QLatin1Char('=') + conninfoValue(value);
    }
  }
  PQconninfoFree(options);
  return true;
}

void PgConnect::checkKeyFileMode(const QString& keyFile) const {
  struct stat st {};
  if (::stat(QFile::encodeName(keyFile).constData(), &st) != 0) return;
  // libpq refuses a key that others may read; say so before the connect fails obscurely.
  const bool open = st.st_uid == 0 ? (st.st_mode & (S_IWGRP | S_IXGRP | S_IRWXO))
                                   : (st.st_mode & (S_IRWXG | S_IRWXO));
  if (open)
    throw MessageError(
        QStringLiteral("la clé privée \"%1\" est lisible par d'autres (droits 0600 attendus)")
            .arg(keyFile));
}

QString PgConnect::askPassPhrase() const {
  const QString caption = QStringLiteral("Déchiffrer votre clé privée");
  const QString prompt = QStringLiteral("Entrez le mot de passe de votre clé privée");
  return askPassword_ ? askPassword_(caption, prompt) : ::AskPassword(caption, prompt);
}

bool PgConnect::LoadClientCertificate(const QString& passPhrase) {
  const ConnectionSettings& s = PgConnectSettings;
  const QByteArray crtFile = QFile::encodeName(s.SslPrefix + QStringLiteral(".crt"));
  const QByteArray keyFile = QFile::encodeName(s.SslPrefix + QStringLiteral(".key"));
  QByteArray phrase = passPhrase.toUtf8();
  bool ok = false;
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  if (BIO* bio = BIO_new_file(crtFile.constData(), "r")) {
    cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
  }
  if (cert) {
    if (BIO* bio = BIO_new_file(keyFile.constData(), "r")) {
      key = PEM_read_bio_PrivateKey(bio, nullptr, opensslPassCallback, &phrase);
      BIO_free(bio);
    }
  }
  ok = cert && key && X509_check_private_key(cert, key) == 1;
  EVP_PKEY_free(key);
  X509_free(cert);
  ERR_clear_error();
  if (!ok) {
    storage_.clientcert.clear();
    storage_.clientkey.clear();
    wipe(phrase);
    return false;
  }
  storage_.clientcert = QFile::decodeName(crtFile);
  storage_.clientkey = QFile::decodeName(keyFile);
  wipe(keyPassPhrase_);
  keyPassPhrase_ = phrase;
  wipe(phrase);
  return true;
}

bool PgConnect::tlsRequired() const {
  const ConnectionSettings& s = PgConnectSettings;
  return s.SslModeGiven &&
         (s.SslMode == smRequire || s.SslMode == smVerifyCA || s.SslMode == smVerifyFull);
}

void PgConnect::tlsMissing(const QString& what) {
  if (tlsRequired() && tlsRefusal_.isEmpty()) tlsRefusal_ = what;
}

void PgConnect::SetupSSL() {
  ConnectionSettings& s = PgConnectSettings;
  tlsRefusal_.clear();
  try {
    if (isRelative(s.RootCA)) s.RootCA = CurrentDir() + s.RootCA;
    if (!s.SslPrefix.isEmpty()) {
      if (isRelative(s.SslPrefix)) s.SslPrefix = CurrentDir() + s.SslPrefix;
      if (!QFileInfo::exists(s.RootCA)) {
        ShowMessage(QStringLiteral("Certificat de la CA non trouvé : %1").arg(s.RootCA));
        tlsMissing(QStringLiteral("le certificat de la CA « %1 » est introuvable").arg(s.RootCA));
        s.SslPrefix.clear();
        return;
      }
      if (!QFileInfo::exists(s.SslPrefix + QStringLiteral(".crt"))) {
        ShowMessage(QStringLiteral("Certificat personnel non trouvé : %1.crt").arg(s.SslPrefix));
        tlsMissing(
            QStringLiteral("le certificat personnel « %1.crt » est introuvable").arg(s.SslPrefix));
        s.SslPrefix.clear();
        return;
      }
      checkOptionPath(s.RootCA);
      checkOptionPath(s.SslPrefix);
      storage_.clear();
      storage_.cacert = s.RootCA;
      bool ok = false;
      const QString keyFile = s.SslPrefix + QStringLiteral(".key");
      if (QFileInfo::exists(keyFile)) {
        checkKeyFileMode(keyFile);
        ok = LoadClientCertificate(QString());
        while (!ok) {
          QString answer = askPassPhrase();
          if (answer.isEmpty()) break;
          ok = LoadClientCertificate(answer);
          answer.fill(QChar(0));
        }
        if (!ok && tlsRequired())
          tlsMissing(QStringLiteral("la clé privée « %1 » n'a pas été déchiffrée, faute de son "
                                    "mot de passe")
                         .arg(keyFile));
        else if (!ok)
          // Without the key the certificate cannot be used: the user must know before the
          // connection is tried without it.
          ShowMessage(QStringLiteral("Clé privée \"%1.key\" non déchiffrée : la connexion se fait "
                                     "sans certificat personnel")
                          .arg(s.SslPrefix));
      } else {
        ShowMessage(QStringLiteral("Clé privée \"%1.key\" non trouvée").arg(s.SslPrefix));
        tlsMissing(QStringLiteral("la clé privée « %1 » est introuvable").arg(keyFile));
        s.SslPrefix.clear();
        ok = false;
      }
      if (ok) {
        connSslMode_ = s.SslMode;
        useTls_ = true;
      }
    } else if (s.SslMode != smRequire) {
      if (QFileInfo::exists(s.RootCA)) {
        checkOptionPath(s.RootCA);
        storage_.clear();
        storage_.cacert = s.RootCA;
        connSslMode_ = s.SslMode;
        useTls_ = true;
      } else {
        ShowMessage(QStringLiteral("Certificat de la CA non trouvé : %1").arg(s.RootCA));
        // PREFER and ALLOW take the server as it comes; the verifying modes need the CA.
        if (s.SslMode == smVerifyCA || s.SslMode == smVerifyFull)
          tlsMissing(QStringLiteral("le certificat de la CA « %1 » est introuvable").arg(s.RootCA));
      }
    }
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Erreur: %1").arg(exceptionText(e)));
    tlsMissing(exceptionText(e));
  }
}

QString PgConnect::connectOptions() const {
  QStringList options;
  auto add = [&](const char* key, const QString& value) {
    options << QLatin1String(key) + QLatin1Char('=') + conninfoValue(value);
  };
  if (!applicationName_.isEmpty()) add("application_name", applicationName_);
  add("connect_timeout", QStringLiteral("15"));
  // A tool's own keywords come last: libpq takes the last value of a keyword given twice.
  const auto withExtra = [&] { return (options + extraOptions_).join(QLatin1Char(';')); };
  if (!useTls_) {
    // The mode asked for, as libpq reads it (REQUIRE alone: encrypted, the server unchecked);
    // none asked for: libpq's default, which takes TLS when the server offers it.
    if (PgConnectSettings.SslModeGiven) add("sslmode", sslModeKeyword(PgConnectSettings.SslMode));
    return withExtra();
  }
  add("sslmode", sslModeKeyword(connSslMode_));
  if (!storage_.cacert.isEmpty()) add("sslrootcert", storage_.cacert);
  if (!storage_.clientcert.isEmpty()) {
    add("sslcert", storage_.clientcert);
    add("sslkey", storage_.clientkey);
  }
  if (!DisableCRLValidation && !storage_.cacert.isEmpty()) {
    // The CA's revocation list, when one is delivered beside it (rootca.crt -> rootca.crl).
    const QFileInfo ca(storage_.cacert);
    const QString crl =
        ca.path() + QLatin1Char('/') + ca.completeBaseName() + QStringLiteral(".crl");
    if (QFileInfo::exists(crl) && !crl.contains(QLatin1Char(';'))) add("sslcrl", crl);
  }
  return withExtra();
}

bool PgConnect::ConnectDatabase(QString& errorText) {
  const ConnectionSettings& s = PgConnectSettings;
  if (!tlsRefusal_.isEmpty()) {
    errorText = QStringLiteral(
                    "La connexion chiffrée (TLS) demandée par sslmode=%1 n'a pas pu être préparée "
                    ": %2. Le programme ne s'est pas connecté en clair à la place : corrigez cela, "
                    "puis relancez-le.")
                    .arg(sslModeKeyword(s.SslMode).remove(QLatin1Char('-')).toUpper(), tlsRefusal_);
    return false;
  }
  QSqlDatabase db = connection();
  db.setConnectOptions(connectOptions());
  Connecting = true;
  bool opened = false;
  {
    const KeyPassHook hook(keyPassPhrase_);
    opened = db.open();
  }
  if (!opened) {
    const QString words = sqlServerText(db.lastError());
    ConnectFailure failure;
    {
      const KeyPassHook hook(keyPassPhrase_);
      failure = probeConnection(probeConnInfo());
    }
    errorText = explainedSqlError(connectFailureExplanation(failure, s.Server, s.Port), words);
    return false;
  }
  // Refusals the screens explain are told apart by the fields the server gives with them.
  watchSqlRefusals(db);
  watchConnectionLoss(
      db, [this](QString& reason, QString& explanation) { return reopen(reason, explanation); });
  try {
    driverSettings_.clear();
    AfterConnect();
    Connecting = false;
  } catch (const std::exception& e) {
    errorText = exceptionText(e);
    unwatchConnectionLoss(connectionName_);
    db.close();
    return false;
  }
  return true;
}

bool PgConnect::reopen(QString& reason, QString& explanation) {
  pg_conn* conn = pgDriverHandle(connection());
  if (!conn) return false;
  {
    const KeyPassHook hook(keyPassPhrase_);
    PQreset(conn);
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const KeyPassHook hook(keyPassPhrase_);
    const ConnectFailure failure = probeConnection(probeConnInfo());
    explanation =
        connectFailureExplanation(failure, PgConnectSettings.Server, PgConnectSettings.Port);
    return false;
  }
  try {
    AfterConnect();
  } catch (const std::exception& e) {
    reason = exceptionText(e);
    return false;
  }
  return true;
}

QString PgConnect::probeConnInfo() const {
  const QSqlDatabase db = connection();
  QStringList parts;
  auto add = [&](const char* key, const QString& value) {
    if (!value.isEmpty()) parts << QLatin1String(key) + QLatin1Char('=') + conninfoValue(value);
  };
  add("host", db.hostName());
  add("dbname", db.databaseName());
  add("user", db.userName());
  add("password", db.password());
  if (db.port() > 0) add("port", QString::number(db.port()));
  // As the driver hands its options to libpq.
  return parts.join(QLatin1Char(' ')) + QLatin1Char(' ') +
         connectOptions().replace(QLatin1Char(';'), QLatin1Char(' '));
}

void PgConnect::sessionSettings() {
  const QSqlDatabase db = connection();
  // One statement: the driver's settings read (at the first opening) or made again (after a
  // reopening), "myvars.owner" and "myvars.schema", then the search path.
  QStringList columns;
  QList<QByteArray> params;
  auto param = [&](const QString& value) {
    params << value.toUtf8();
    return QLatin1Char('$') + QString::number(params.size());
  };
  const bool reading = driverSettings_.isEmpty();
  if (reading) {
    for (const char* name : kDriverSettings)
      columns << QStringLiteral("current_setting(%1)").arg(param(QString::fromLatin1(name)));
  } else {
    for (const auto& [name, value] : driverSettings_)
      columns << QStringLiteral("set_config(%1, %2, false)").arg(param(name), param(value));
  }
  columns << QStringLiteral("set_config('myvars.owner', %1, false)")
                 .arg(param(PgConnectSettings.Owner));
  columns << QStringLiteral("set_config('myvars.schema', %1, false)")
                 .arg(param(PgConnectSettings.Schema));
  columns << QStringLiteral("set_config('search_path', %1, false)")
                 .arg(param(quoteIdentifier(db, PgConnectSettings.Schema)));
  const QByteArray sql = (QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))).toUtf8();
  const PgRow row = pgExecRow(db, sql.constData(), params);
  if (!row.ok()) throwSqlError(row.error);
  if (!reading) return;
  const qsizetype count = qsizetype(std::size(kDriverSettings));
  if (row.values.size() < count) throwSqlError(QSqlError());
  for (qsizetype i = 0; i < count; ++i)
    driverSettings_.append({QString::fromLatin1(kDriverSettings[i]), row.values[i]});
}

void PgConnect::AfterConnect() {
  if (!Connecting) ShowMessage(QStringLiteral("Reconnect !"));
  sessionSettings();
}
