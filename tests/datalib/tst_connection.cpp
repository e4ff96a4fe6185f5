#include "ServerAddress.h"
#include "TestEnv.h"
#include "clsDBRecord.h"
#include "clsRellmark.h"

#include <QFile>
#include <QSqlDatabase>
#include <QtTest>

class TestConnection : public QObject {
    Q_OBJECT
    struct Shown {
        QString text, title;
        clsRellmark::Icon icon;
    };
    QList<Shown> shown;

    static QString firstTable(clsRellmark& db) {
        clsDBRecord r;
        r.setParentConnectClass(&db);
        r.GetRecordSet_free("select name from sqlite_master where type = 'table' order by name");
        return r.Column("name").toString();
    }

private slots:
    void init() {
        shown.clear();
        clsRellmark::setMessageHandler(
            [this](const QString& t, const QString& title, clsRellmark::Icon i) {
                shown.append({t, title, i});
            });
    }

    void secondConnectKeepsTheFirst() {
        TestEnv a, b;
        a.runSql({"create table in_a (x)"});
        b.runSql({"create table in_b (x)"});
        clsRellmark db;
        db.connect(a.dbPath());
        db.connect(b.dbPath());
        QCOMPARE(firstTable(db), QStringLiteral("in_a"));
        QCOMPARE(db.dbFileName(), a.dbPath());
        db.DisConnect();
        db.connect(b.dbPath());
        QCOMPARE(firstTable(db), QStringLiteral("in_b"));
    }

    // Closing what was never opened, or was closed already, neither fails
    // nor shows anything, and the object can still connect.
    void disconnectWithoutConnectionIsQuiet() {
        TestEnv env;
        env.runSql({"create table t (x)"});
        clsRellmark db;
        db.DisConnect();
        QVERIFY(db.GetConnection() == nullptr);
        db.connect(env.dbPath());
        QVERIFY(db.GetConnection() != nullptr);
        QCOMPARE(firstTable(db), QStringLiteral("t"));
        db.DisConnect();
        db.DisConnect();
        QVERIFY(db.GetConnection() == nullptr);
        QVERIFY(shown.isEmpty());
        db.connect(env.dbPath());
        QCOMPARE(firstTable(db), QStringLiteral("t"));
    }

    void missingFileIsAnErrorAndNeverCreated() {
        TestEnv env;
        clsRellmark db;
        try {
            db.connect(env.dbPath());
            QFAIL("no error");
        } catch (const RellmarkError& e) {
            QVERIFY(e.description().contains(env.dbPath()));
        }
        QVERIFY(!QFile::exists(env.dbPath()));
        // the failed connection object stays: a second connect does nothing,
        // closing it is an error, and the object still ends cleanly
        db.connect(env.dbPath());
        QVERIFY_THROWS_EXCEPTION(RellmarkError, db.DisConnect());
    }

    void notADatabase() {
        TestEnv env;
        QFile f(env.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
        f.close();
        clsRellmark db;
        QVERIFY_THROWS_EXCEPTION(RellmarkError, db.connect(env.dbPath()));
    }

    void accessFileNeedsItsDriver() {
        if (QSqlDatabase::isDriverAvailable("QODBC")) QSKIP("an ODBC driver is present");
        TestEnv env;
        QFile f(env.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray head(4096, '\0');
        head.replace(4, 15, "Standard Jet DB");
        f.write(head);
        f.close();
        clsRellmark db;
        try {
            db.connect(env.dbPath());
            QFAIL("no error");
        } catch (const RellmarkError& e) {
            QCOMPARE(e.number(), RellmarkErr::NoDriver);
            QVERIFY(e.description().contains(env.dbPath()));
        }
    }

    void tempDirectoryIsSharedAndResetByNewObjects() {
        TestEnv env;
        env.runSql({"create table t (x)"});
        clsRellmark a;
        a.setTempDirectoryPath("/somewhere");
        QCOMPARE(a.TempDirectoryPath(), QStringLiteral("/somewhere"));
        a.connect(env.dbPath()); // a value written before connect survives it
        QCOMPARE(a.TempDirectoryPath(), QStringLiteral("/somewhere"));
        clsRellmark b;
        QCOMPARE(a.TempDirectoryPath(), QString());
        b.connect(env.dbPath());
        QVERIFY(!a.TempDirectoryPath().isEmpty());
        QVERIFY(QFileInfo(a.TempDirectoryPath()).isDir());
        QVERIFY(!a.TempDirectoryPath().endsWith('/'));
    }

    void execQryRunsAndReportsFailures() {
        TestEnv env;
        env.runSql({"create table t (x)"});
        clsRellmark db;
        db.ExecQry("insert into t values (1)");
        QCOMPARE(shown.size(), 1); // before connect: the missing connection is shown
        QCOMPARE(shown[0].title, QStringLiteral("Rellmark"));
        QCOMPARE(shown[0].icon, clsRellmark::Icon::Critical);
        db.connect(env.dbPath());
        db.ExecQry("insert into t values (2)");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(env.scalar("select sum(x) from t").toInt(), 2);
        db.ExecQry("insert into nosuchtable values (1)");
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[1].text.contains("nosuchtable"));
        QCOMPARE(shown[1].icon, clsRellmark::Icon::Critical);
    }

    // Whatever an address looks like, a message never shows its password.
    void passwordNeverShown_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("one slash") << "postgresql:/tamroc:s3cret@db.example/book";
        QTest::newRow("no slash") << "postgres:tamroc:s3cret@db.example/book";
        QTest::newRow("no colon") << "postgresql//tamroc:s3cret@db.example/book";
        QTest::newRow("scheme misspelt") << "postgresq://tamroc:s3cret@db.example/book";
        QTest::newRow("slash in the password") << "postgresql:/tamroc:s3/cr@et@db.example/book";
        QTest::newRow("no scheme") << "tamroc:s3cret@db.example/book";
        QTest::newRow("parameter") << "postgresql:///book?password=s3cret&port=x";
        QTest::newRow("quoted parameter") << "postgresq://h/b?user=u&password='s3cret'";
    }
    void passwordNeverShown() {
        QFETCH(QString, text);
        const QString shown = ServerAddress::hidePassword(text);
        QVERIFY2(!shown.contains("s3") && !shown.contains("cret"), qPrintable(shown));
        QVERIFY(shown.contains("***"));
        clsRellmark db;
        try {
            db.connect(text);
            QFAIL("connected");
        } catch (const RellmarkError& e) {
            QVERIFY2(!e.description().contains("cret"), qPrintable(e.description()));
        }
        QVERIFY(!db.dbFileName().contains("cret"));
    }

    void execQryAfterAnotherProgramChangedATable() {
        TestEnv env;
        env.runSql({"create table t (x)", "insert into t values (1)"});
        clsRellmark db;
        db.connect(env.dbPath());
        db.ExecQry("select * from t");
        env.runSql({"alter table t add column y default 2", "alter table t add column z"});
        db.ExecQry("select * from t");
        db.ExecQry("insert into t select x + 1, y, z from t");
        db.ExecQry("begin");
        db.ExecQry("insert into t (x) values (9)");
        db.ExecQry("commit");
        QVERIFY(shown.isEmpty());
        QCOMPARE(env.scalar("select sum(x) + sum(y) from t").toInt(), 1 + 2 + 9 + 2 + 2 + 2);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
