#pragma once
#include "rellmark_global.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QSqlDatabase;

// The address of an account book kept on a PostgreSQL server, written as
// PostgreSQL users write it:
//   postgresql://user:password@host:port/dbname?param=value&...
// (also "postgres://"). Host, port, user, password and dbname may be given
// as parameters as well; a host that is a folder names the server's socket.
// Without a password the server's own rules apply: PGPASSWORD, then
// ~/.pgpass.
struct RELLMARK_EXPORT ServerAddress {
    QString user;
    QString password;
    QString host;
    int port = -1;
    QString dbname;
    QList<QPair<QString, QString>> params; // the other connection parameters

    // Whether the text names a server rather than a file: it begins with
    // "postgresql:" or "postgres:", mistyped or not (a mistyped one is then
    // refused by parse, never taken for a file's name).
    static bool isServerAddress(const QString& text);
    // The text as it may be shown, whatever it looks like: the password of
    // anything shaped like an address (scheme:...user:password@host, with any
    // number of slashes, or none) and of every password= parameter is
    // replaced by "***".
    static QString hidePassword(const QString& text);
    // nullopt and the reason when the text is not a usable address.
    static std::optional<ServerAddress> parse(const QString& text, QString* error = nullptr);

    // The server and book for messages: user@host:port/dbname, never the
    // password.
    QString display() const;
    // The address again, without its password: what may be kept and shown.
    QString withoutPassword() const;
    // Sets up a QPSQL connection for this address.
    void configure(QSqlDatabase& db) const;
};
