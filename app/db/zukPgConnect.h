#pragma once
// Prepares and opens the program's one PostgreSQL connection: settings from defaults and the
// command line, TLS through libpq (CA, client certificate, key pass phrase), connect, and the two
// connection-wide settings stored after every connect.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// SSL modes in the order the settings number them.
enum TSSLMode {
  smDisable = 0,
  smRequire = 1,
  smPrefer = 2,
  smAllow = 3,
  smVerifyCA = 4,
  smVerifyFull = 5
};

struct ConnectionSettings {
  QString Server;
  QString Database;
  QString User;
  QString Owner;
  // Empty unless "pwd=" gives one: libpq then takes it from its own sources (PGPASSWORD,
  // ~/.pgpass, a service file), so no password is built into the program.
  QString Password;
  QString Schema;
  int Port = 5432;
  QString SslPrefix;
  QString RootCA = QStringLiteral("rootca.crt");
  int SslMode = smRequire;
  // "sslmode=" named a mode: without one, libpq chooses as it does by default (TLS when the
  // server offers it).
  bool SslModeGiven = false;
  bool NoCrl = false;
};

// The one set of connection settings of the program.
extern ConnectionSettings PgConnectSettings;

// Where the TLS files of the connection stand once SetupSSL has accepted them (the in-memory
// certificate storage of the connection): the CA alone, or the CA and the client's pair.
struct CertStorage {
  QString cacert;
  QString clientcert;
  QString clientkey;
  void clear() { *this = CertStorage{}; }
};

QString pgHelpText();

// Blanks the value of every "pwd=" argument in the process's own argument memory (argv's bytes,
// their lengths kept), as database clients do, so that the password does not stay readable in the
// program's command line (/proc/PID/cmdline, ps). Called first thing in main, before the toolkit
// starts; gives back the values blanked, in their order.
QStringList hidePasswordArguments(int argc, char** argv);
// The program's arguments as the toolkit hands them over (the "pwd=" values blanked), each
// "pwd=" argument given back, in order, the value hidePasswordArguments took from it.
QStringList withHiddenPasswords(QStringList arguments, const QStringList& passwords);
// libpq's sslmode keyword for one of our modes.
QString sslModeKeyword(int mode);

class PgConnect {
 public:
  // Asks for the key's pass phrase: caption, prompt; an empty answer gives up.
  using AskPasswordFn = std::function<QString(const QString& caption, const QString& prompt)>;

  PgConnect();
  ~PgConnect();
  PgConnect(const PgConnect&) = delete;
  PgConnect& operator=(const PgConnect&) = delete;

  // Stores the connection (by its Qt connection name) and the application name sent at connect.
  void InitPgConnect(const QString& connectionName, const QString& applicationName);
  // Reads the arguments (without the program's own name) into PgConnectSettings and applies them.
  void ParseCommandLine(const QStringList& arguments);
  // A tool's way to the same connection: a libpq connection string in place of the command line.
  // Its host, port, database, user and password become the settings, every other keyword goes to
  // libpq as it stands. False with the reason when libpq cannot read it.
  bool UseConnInfo(const QString& conninfo, QString& errorText);
  // Prepares TLS from SslPrefix, RootCA and SslMode; never raises, its errors become messages.
  // When "sslmode=" asked for TLS (REQUIRE, VERIFYCA, VERIFYFULL) and it cannot be set up as
  // asked, the connection is refused (tlsRefusal) rather than made in clear.
  void SetupSSL();
  // Opens the connection, watched for the refusals the screens explain (watchSqlRefusals) and
  // for its loss (reopened with the same settings and pass phrase); on failure false with the
  // error's message in errorText, our French words first when we know why.
  bool ConnectDatabase(QString& errorText);
  // Runs after every successful opening: "Reconnect !" unless ConnectDatabase is opening it,
  // then the session's settings, "myvars.owner" and "myvars.schema" among them.
  void AfterConnect();

  // Tests and the data module see what SetupSSL chose.
  const CertStorage& storage() const { return storage_; }
  int connectionSslMode() const { return connSslMode_; }
  bool usesTls() const { return useTls_; }
  // Why TLS asked for could not be set up (the connection is then refused); empty otherwise.
  const QString& tlsRefusal() const { return tlsRefusal_; }
  bool disableCrlValidation() const { return DisableCRLValidation; }
  // The libpq options handed to Qt (never a secret among them).
  QString connectOptions() const;
  void setAskPassword(AskPasswordFn fn) { askPassword_ = std::move(fn); }
  // The folder relative certificate paths are taken from (the current folder at start).
  static QString& CurrentDir();

 private:
  bool LoadClientCertificate(const QString& passPhrase);
  QString askPassPhrase() const;
  QSqlDatabase connection() const;
  void checkKeyFileMode(const QString& keyFile) const;
  // A mode that needs TLS was asked for: what SetupSSL cannot set up refuses the connection.
  bool tlsRequired() const;
  // Records why TLS cannot be set up, when it is required.
  void tlsMissing(const QString& what);
  // The session's own settings, once it is open, in one exchange with the server: the driver's
  // (recorded at the first opening, made again after a reopening), "myvars.owner" and
  // "myvars.schema", then the search path.
  void sessionSettings();
  // Opens the lost connection again (libpq's reset: same parameters, same pass phrase).
  bool reopen(QString& reason, QString& explanation);
  // The connection's libpq parameters, for a second attempt that says why the first failed.
  QString probeConnInfo() const;

  QString connectionName_;
  QString applicationName_;
  // Keywords of a tool's connection string that are not settings, already quoted for libpq.
  QStringList extraOptions_;
  CertStorage storage_;
  int connSslMode_ = smDisable;
  bool useTls_ = false;
  bool DisableCRLValidation = false;
  bool Connecting = false;
  QString tlsRefusal_;
  // The driver's session settings and their values (client encoding, date style...).
  QList<std::pair<QString, QString>> driverSettings_;
  // The pass phrase that opened the key, in memory only: libpq reads the key again at every
  // reopening of the connection. Wiped when the connection set-up ends.
  QByteArray keyPassPhrase_;
  AskPasswordFn askPassword_;
};
