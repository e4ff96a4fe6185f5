// The shared book on a PostgreSQL server: addresses, connecting, moving a
// book between a file and a server, and two editors on one book at once.
// The tests that need a server are skipped without one (tools/pgcluster.sh
// starts a throwaway one and names it in TAMROC_TEST_PG).
#include "BookCopy.h"
#include "FakeDialogs.h"
#include "FormsRegistry.h"
#include "ServerAddress.h"
#include "StatementInfo.h"
#include "TestEnv.h"
#include "clsDBRecord.h"
#include "clsRellmark.h"
#include "frmInput.h"
#include "modMorvi.h"
#include "usrFlg.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using Rows = QList<QStringList>;

namespace {
bool haveServer() {
    return !qEnvironmentVariableIsEmpty("TAMROC_TEST_PG") &&
           QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
}

// Rows of a query on an SQLite file, as TestEnv::rows gives them.
Rows fileRows(const QString& file, const QString& sql) {
    Rows out;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(sql)) out << QStringList{q.lastError().text()};
            while (q.next()) {
                QStringList r;
                for (int i = 0; i < q.record().count(); ++i)
                    r << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
                out << r;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

void fileSql(const QString& file, const QStringList& statements) {
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            QVERIFY2(q.exec(s), qPrintable(s + ": " + q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

#define NEED_SERVER()                                                                              \
    do {                                                                                           \
        if (!haveServer()) QSKIP("skipped: no PostgreSQL server (tools/pgcluster.sh starts one)"); \
    } while (false)

class TestServer : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<FakeDialogs> fake;
    std::unique_ptr<frmInput> ed;

    // The catalog and book of the editor tests: purchases with a category
    // and a shop shown by their names.
    void makeBook() {
        QString ini = "[buy]\nTableJPName=購入\n";
        ini += iniColumn(1, "id", "番号", 0, "eInteger", "MainKey=1;Unique=1");
        ini += iniColumn(2, "name", "品名", 1, "eText", "InputPlus=1");
        ini += iniColumn(3, "cat_id", "分類", 2, "eInteger",
                         "GaibuTableName=cat;GaibuTableColName=cat_name;GaibuTableColKey=cat_id;"
                         "GaibuTableColeDataType=eText;InputPlus=1;NullPermmit=1");
        ini += iniColumn(4, "price", "金額", 3, "eInteger", "NullPermmit=1");
        env->writeIni(ini);
        env->runSql(
            {"create table buy (id integer primary key, name text not null, cat_id "
             "integer, price integer)",
             "create table cat (cat_id integer primary key, cat_name text unique)",
             "insert into cat values (0, '食費'), (1, '日用品'), (2, '外食'), (4, '交通費')",
             "insert into buy values (5, 'パン', 0, 150), (7, '電車', 4, 300), "
             "(9, '牛乳', 0, 200)"});
    }

    frmInput* openEditor() {
        auto* w = new frmInput;
        w->mTblNum = 1;
        Forms::setTag(w, "1");
        if (!w->Form_Load()) {
            delete w;
            return nullptr;
        }
        return w;
    }
    static int rowOf(frmInput* w, const QString& key) {
        for (int r = 1; r < w->grid()->MaxRow(); ++r)
            if (w->grid()->Field(r, 0) == key) return r;
        return -1;
    }
    static void put(frmInput* w, int r, int c, const QString& text) {
        w->grid()->setField(r, c, text);
        w->grid()->notifyEdited();
    }

    // Another Tamroc on the same book, started and left running.
    QProcess* startPeer(const QStringList& edits) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // a busy machine may start the second one late: the first waits for it
        p->start(
            QCoreApplication::applicationDirPath() + "/tamroc_test_peer",
            QStringList{env->path(), env->dbPath() + "&options=-c%20lock_timeout%3D120s", "1"} +
                edits);
        return p;
    }
    static QString finish(QProcess* p, int* code) {
        if (!p->waitForFinished(60000)) p->kill();
        *code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        return QString::fromUtf8(p->readAll());
    }
    QString runPeer(const QStringList& edits, int* code) { return finish(startPeer(edits), code); }

private slots:
    void initTestCase() {
        // the TestEnvs of this program are the server's where there is one
        if (haveServer()) qputenv("TAMROC_TEST_SERVER", "1");
    }
    void init() { fake = std::make_unique<FakeDialogs>(); }
    void cleanup() {
        if (ed) ed->setUnloadApproved();
        ed.reset();
        if (env) env->stopProgram();
        env.reset();
        fake.reset();
    }

    // ---- addresses -------------------------------------------------------

    void addresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("dbname");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all parts") << "postgresql://kazoku:himitsu@db.example:5433/kakeibo"
                                   << "kazoku"
                                   << "himitsu"
                                   << "db.example" << 5433 << "kakeibo"
                                   << "kazoku@db.example:5433/kakeibo";
        QTest::newRow("short scheme, no password") << "postgres://kazoku@db.example/kakeibo"
                                                   << "kazoku"
                                                   << ""
                                                   << "db.example" << -1 << "kakeibo"
                                                   << "kazoku@db.example/kakeibo";
        QTest::newRow("encoded password") << "postgresql://u:p%40ss%3Aw@h/b"
                                          << "u"
                                          << "p@ss:w"
                                          << "h" << -1 << "b"
                                          << "u@h/b";
        QTest::newRow("socket folder encoded") << "postgresql://u@%2Fvar%2Frun%2Fpostgresql/b"
                                               << "u"
                                               << ""
                                               << "/var/run/postgresql" << -1 << "b"
                                               << "u@/var/run/postgresql/b";
        QTest::newRow("parameters") << "postgresql://u@/b?host=/tmp/s&port=6000&password=pw"
                                    << "u"
                                    << "pw"
                                    << "/tmp/s" << 6000 << "b"
                                    << "u@/tmp/s:6000/b";
        QTest::newRow("IPv6") << "postgresql://[::1]:5432/b"
                              << ""
                              << ""
                              << "::1" << 5432 << "b"
                              << "::1:5432/b";
        QTest::newRow("bad port") << "postgresql://h:70000/b"
                                  << ""
                                  << ""
                                  << "" << 0 << ""
                                  << "";
        QTest::newRow("bad port parameter") << "postgresql://h/b?port=x"
                                            << ""
                                            << ""
                                            << "" << 0 << ""
                                            << "";
        QTest::newRow("a file") << "/home/kazoku/Tamroc.mdb"
                                << ""
                                << ""
                                << "" << 0 << ""
                                << "";
    }
    void addresses() {
        QFETCH(QString, text);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, dbname);
        QFETCH(QString, shown);
        QString why;
        const auto a = ServerAddress::parse(text, &why);
        QCOMPARE(a.has_value(), !shown.isEmpty());
        if (!a) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(a->user, user);
        QCOMPARE(a->password, password);
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
        QCOMPARE(a->dbname, dbname);
        QCOMPARE(a->display(), shown);
        // what may be kept and shown never holds the password, and still
        // names the same book
        const QString kept = a->withoutPassword();
        if (!password.isEmpty()) QVERIFY2(!kept.contains(password), qPrintable(kept));
        const auto again = ServerAddress::parse(kept);
        QVERIFY(again);
        QCOMPARE(again->user, user);
        QCOMPARE(again->host, host);
        QCOMPARE(again->port, port);
        QCOMPARE(again->dbname, dbname);
        QVERIFY(again->password.isEmpty());
    }

    void chosenDatabase_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("book");
        QTest::addColumn<bool>("error");
        QTest::newRow("none") << QStringList{"Tamroc"} << ""
                              << "" << false;
        QTest::newRow("environment") << QStringList{"Tamroc"} << "postgresql://h/b"
                                     << "postgresql://h/b" << false;
        QTest::newRow("option wins")
            << QStringList{"Tamroc", "--database", "postgresql://a/b"} << "postgresql://h/b"
            << "postgresql://a/b" << false;
        QTest::newRow("option with =") << QStringList{"Tamroc", "--database=/tmp/x.mdb"} << ""
                                       << "/tmp/x.mdb" << false;
        QTest::newRow("option without value")
            << QStringList{"Tamroc", "--database"} << "postgresql://h/b"
            << "" << true;
    }
    void chosenDatabase() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, book);
        QFETCH(bool, error);
        const QByteArray saved = qgetenv("TAMROC_DATABASE");
        qputenv("TAMROC_DATABASE", environment.toUtf8());
        QString why;
        QCOMPARE(modMorvi::chosenDatabase(arguments, &why), book);
        QCOMPARE(!why.isEmpty(), error);
        qputenv("TAMROC_DATABASE", saved);
    }

    // What a server is given to answer as SQLite does: NULL first in every
    // order, groups in the order of their values, one statement only.
    void serverStatements_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sent"); // empty: refused
        QTest::newRow("order by") << "select a from t order by a"
                                  << "select a from t order by a NULLS FIRST";
        QTest::newRow("descending and ascending") << "select a from t order by a desc, t.b"
                                                  << "select a from t order by a desc NULLS "
                                                     "LAST, t.b NULLS FIRST";
        QTest::newRow("own NULL order kept") << "select a from t order by a nulls last"
                                             << "select a from t order by a nulls last";
        QTest::newRow("group by") << "select sum( t.x ) as SUM , t.y as ty from t where t.z = "
                                     "'group by q' group by t.y, t.w"
                                  << "select sum( t.x ) as SUM , t.y as ty from t where t.z = "
                                     "'group by q' group by t.y, t.w ORDER BY t.y NULLS FIRST, "
                                     "t.w NULLS FIRST";
        QTest::newRow("group by, having, limit")
            << "select a from t group by a having count(*) > 1 limit 5"
            << "select a from t group by a having count(*) > 1 ORDER BY a NULLS FIRST limit 5";
        QTest::newRow("inner order untouched")
            << "select (select c from d order by c limit 1) as x from t"
            << "select (select c from d order by c limit 1) as x from t";
        QTest::newRow("compound untouched") << "select a from t union select b from u order by 1"
                                            << "select a from t union select b from u order by 1";
        QTest::newRow("end mark") << "select a from t;  "
                                  << "select a from t";
        QTest::newRow("marks in values and comments")
            << "select ';', \"a;b\" from t -- ; delete from t"
            << "select ';', \"a;b\" from t -- ; delete from t";
        QTest::newRow("a second statement") << "select a from t; delete from t"
                                            << "";
        QTest::newRow("after a comment") << "select a from t /* x */; drop table t"
                                         << "";
        QTest::newRow("empty") << "  "
                               << "";
        QTest::newRow("only an end mark") << " ; "
                                          << "";
    }
    void serverStatements() {
        QFETCH(QString, sql);
        QFETCH(QString, sent);
        QString refusal;
        QCOMPARE(serverStatement(sql, &refusal), sent);
        QCOMPARE(refusal.isEmpty(), !sent.isEmpty());
    }

    // ---- connecting ------------------------------------------------------

    void connectionFailuresNameTheServerNeverThePassword_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        const QString tcp = qEnvironmentVariable("TAMROC_TEST_PG_TCP");
        const auto a = ServerAddress::parse(tcp);
        const QString port = a ? QString::number(a->port) : QString();
        QTest::newRow("wrong password")
            << "postgresql://tamroc:wrong-Secret-42@127.0.0.1:" + port + "/postgres"
            << "password authentication failed";
        QTest::newRow("no server there")
            << "postgresql://tamroc:wrong-Secret-42@127.0.0.1:1/postgres"
            << "127.0.0.1";
        QTest::newRow("no such book")
            << "postgresql://tamroc:tamroc-test-pw@127.0.0.1:" + port + "/no_such_book"
            << "no_such_book";
    }
    void connectionFailuresNameTheServerNeverThePassword() {
        NEED_SERVER();
        QFETCH(QString, address);
        QFETCH(QString, reason);
        const QString password = ServerAddress::parse(address)->password;
        clsRellmark db;
        try {
            db.connect(address);
            QFAIL("connected");
        } catch (const RellmarkError& e) {
            const QString server = ServerAddress::parse(address)->display();
            QVERIFY2(e.description().contains(server), qPrintable(e.description()));
            QVERIFY2(e.description().contains(reason), qPrintable(e.description()));
            QVERIFY(!e.description().contains(password));
        }
        QVERIFY(!db.dbFileName().contains(password));
        // the program starts all the same and tells the user why the book is
        // not there, as for a missing file
        env = std::make_unique<TestEnv>();
        env->writeIni("[buy]\nTableJPName=購入\n" + iniColumn(1, "id", "番号", 0, "eInteger"));
        modMorvi::InitEnvironmentAt(env->path(), address);
        QCOMPARE(fake->shown.size(), 1);
        QCOMPARE(fake->shown[0].title, QStringLiteral("Rellmark"));
        QVERIFY(fake->shown[0].text.contains(ServerAddress::parse(address)->display()));
        QVERIFY(!fake->shown[0].text.contains(password));
        QVERIFY(!modMorvi::strDbPath.contains(password));
        QVERIFY(modMorvi::objDB);
        modMorvi::setProgramEndHandler([] {});
        modMorvi::EndProgram();
    }

    // Without a password in the address, PGPASSWORD and then ~/.pgpass.
    void passwordFromEnvironmentOrPassFile() {
        NEED_SERVER();
        const auto tcp = ServerAddress::parse(qEnvironmentVariable("TAMROC_TEST_PG_TCP"));
        QVERIFY(tcp);
        ServerAddress bare = *tcp;
        const QString password = bare.password;
        bare.password.clear();
        const QString address = bare.withoutPassword();
        const QByteArray home = qgetenv("HOME");
        QTemporaryDir dir;
        qputenv("HOME", dir.path().toUtf8());
        auto connects = [&] {
            clsRellmark db;
            try {
                db.connect(address);
                return true;
            } catch (const RellmarkError&) {
                return false;
            }
        };
        QVERIFY(!connects());
        qputenv("PGPASSWORD", password.toUtf8());
        QVERIFY(connects());
        qunsetenv("PGPASSWORD");
        QFile pass(dir.path() + "/.pgpass");
        QVERIFY(pass.open(QIODevice::WriteOnly));
        pass.write(
            QStringLiteral("127.0.0.1:%1:*:tamroc:%2\n").arg(bare.port).arg(password).toUtf8());
        pass.close();
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(connects());
        qputenv("HOME", home);
    }

    // ---- moving a book ---------------------------------------------------

    void copyToServerAndBack() {
        NEED_SERVER();
        QTemporaryDir dir;
        const QString file = dir.path() + "/book.mdb";
        fileSql(file,
                {"create table cat (cat_id INTEGER PRIMARY KEY, cat_name TEXT NOT NULL "
                 "UNIQUE)",
                 "create table Buy (id integer primary key, y text, amount integer, rate "
                 "real, data blob, memo text, qty smallint)",
                 "create table plan (y text, m integer, budget integer, primary key (y, m))",
                 "create table pair (a integer, b text, unique (a, b))",
                 "create table nokey (a text)", "insert into cat values (0, '食費'), (3, '外食')",
                 "insert into Buy values (1, '2024', 3000000000, 0.5, x'00ff', null, 2), "
                 "(2, '2025', null, null, null, '①''引用''', null)",
                 "insert into plan values ('2024', 1, 100), ('2024', 2, 200)",
                 "insert into pair values (1, 'x'), (1, null)", "insert into nokey values ('z')"});
        env = std::make_unique<TestEnv>();
        QCOMPARE(BookCopy::copy(file, env->dbPath()), QString());
        // every row, and names as the catalog writes them (unquoted)
        QCOMPARE(env->rows("select id, y, amount, rate, data, memo, qty from buy order by id"),
                 Rows({{"1", "2024", "3000000000", "0.5", QString(QByteArray("\x00\xff", 2)),
                        "<null>", "2"},
                       {"2", "2025", "<null>", "<null>", "<null>", "①'引用'", "<null>"}}));
        QCOMPARE(env->rows("select * from cat order by cat_id"),
                 Rows({{"0", "食費"}, {"3", "外食"}}));
        QCOMPARE(env->rows("select count(*) from plan"), Rows({{"2"}}));
        QCOMPARE(env->rows("select count(*) from nokey"), Rows({{"1"}}));
        // keys, unique constraints and NOT NULL came along
        for (const char* refused :
             {"insert into cat values (0, 'x')", "insert into cat values (9, '食費')",
              "insert into cat values (9, null)", "insert into plan values ('2024', 1, 5)",
              "insert into pair values (1, 'x')"})
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, env->runSql({refused}));
        // a row added without its whole-number key is numbered, as in the file
        env->runSql({"insert into cat (cat_name) values ('新')"});
        QCOMPARE(env->rows("select cat_id from cat where cat_name = '新'"), Rows({{"4"}}));

        // and back into a new file
        const QString back = dir.path() + "/back.mdb";
        QCOMPARE(BookCopy::copy(env->dbPath(), back), QString());
        QCOMPARE(
            fileRows(back,
                     "select id, y, amount, rate, quote(data), memo, qty from buy order by id"),
            Rows({{"1", "2024", "3000000000", "0.5", "X'00FF'", "<null>", "2"},
                  {"2", "2025", "<null>", "<null>", "NULL", "①'引用'", "<null>"}}));
        QCOMPARE(fileRows(back, "select * from cat order by cat_id"),
                 Rows({{"0", "食費"}, {"3", "外食"}, {"4", "新"}}));
        fileSql(back, {"insert into cat (cat_name) values ('次')"}); // a row id again
        QCOMPARE(fileRows(back, "select cat_id from cat where cat_name = '次'"), Rows({{"5"}}));
        QCOMPARE(fileRows(back, "select count(*) from pair where a = 1 and b = 'x'"),
                 Rows({{"1"}}));
        QCOMPARE(fileRows(back, "select name from pragma_index_list('pair') where \"unique\""),
                 Rows({{"sqlite_autoindex_pair_1"}}));
    }

    void copyIsAllOrNothing_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("message");
        QTest::newRow("tables already there") << "there"
                                              << "すでに";
        QTest::newRow("a value the server refuses") << "value"
                                                    << "bigint";
    }
    void copyIsAllOrNothing() {
        NEED_SERVER();
        QFETCH(QString, trouble);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.path() + "/book.mdb";
        fileSql(file, {"create table a (id integer primary key, n integer)",
                       "create table b (id integer primary key, n integer)",
                       "insert into a values (1, 1)", "insert into b values (1, 1)"});
        env = std::make_unique<TestEnv>();
        if (trouble == "there") env->runSql({"create table b (x text)"});
        if (trouble == "value") fileSql(file, {"insert into b values (2, 'two')"});
        const QString failure = BookCopy::copy(file, env->dbPath());
        QVERIFY2(failure.contains(message), qPrintable(failure));
        QCOMPARE(env->rows("select count(*) from information_schema.tables where table_schema = "
                           "current_schema() and table_name = 'a'"),
                 Rows({{"0"}}));
    }

    void copyNeverOverwritesAFile() {
        QTemporaryDir dir;
        const QString file = dir.path() + "/book.mdb", other = dir.path() + "/other.mdb";
        fileSql(file, {"create table a (id integer primary key)", "insert into a values (1)"});
        fileSql(other, {"create table keep (x)", "insert into keep values ('mine')"});
        const QString failure = BookCopy::copy(file, other);
        QVERIFY2(failure.contains("すでに"), qPrintable(failure));
        QCOMPARE(fileRows(other, "select x from keep"), Rows({{"mine"}}));
    }

    // The demo book is built on a server the same way as in a file.
    void demoBookOnAServer() {
        NEED_SERVER();
        env = std::make_unique<TestEnv>();
        QProcess mkdb;
        mkdb.setProcessChannelMode(QProcess::MergedChannels);
        mkdb.start(QCoreApplication::applicationDirPath() + "/tamroc-mkdb",
                   {QStringLiteral(TAMROC_SOURCE_DIR) + "/db/demo.sql", env->dbPath()});
        QVERIFY(mkdb.waitForFinished(120000));
        QVERIFY2(mkdb.exitCode() == 0, mkdb.readAll().constData());
        QCOMPARE(env->rows("select count(*), sum(amount) > 0 from buy_tbl"),
                 Rows({{"1620", "true"}}));
        QCOMPARE(env->rows("select count(*) from category_tbl"), Rows({{"12"}}));
    }

    // ---- two editors at once --------------------------------------------

    void eachSavesItsOwnRows() {
        NEED_SERVER();
        env = std::make_unique<TestEnv>();
        makeBook();
        env->startProgram();
        frmInput* a = openEditor();
        QVERIFY(a);
        ed.reset(a);
        int code = -1;
        const QString out = runPeer({"2:3=310"}, &code); // row 2 is id 7
        QVERIFY2(code == 0, qPrintable(out));
        put(a, rowOf(a, "5"), 3, "160");
        QVERIFY(a->SaveTable());
        QCOMPARE(fake->messages(), QStringList());
        QCOMPARE(env->rows("select id, price from buy order by id"),
                 Rows({{"5", "160"}, {"7", "310"}, {"9", "200"}}));
    }

    void aRowChangedByTheOtherIsAConflict() {
        NEED_SERVER();
        env = std::make_unique<TestEnv>();
        makeBook();
        env->startProgram();
        frmInput* a = openEditor();
        QVERIFY(a);
        ed.reset(a);
        int code = -1;
        const QString out = runPeer({"1:3=111"}, &code); // row 1 is id 5
        QVERIFY2(code == 0, qPrintable(out));
        put(a, rowOf(a, "5"), 3, "222");
        QVERIFY(!a->SaveTable());
        QCOMPARE(fake->messages().size(), 1);
        QVERIFY(fake->messages()[0].startsWith(QStringLiteral("メインテーブルの更新失敗！！")));
        QVERIFY2(fake->messages()[0].contains(QStringLiteral("他で変更または削除")),
                 qPrintable(fake->messages()[0]));
        QCOMPARE(env->rows("select price from buy where id = 5"), Rows({{"111"}}));
        QCOMPARE(a->grid()->Field(rowOf(a, "5"), 3), QStringLiteral("222")); // the edit is kept
    }

    // Both add purchases after loading the same table: each gets a number of
    // its own.
    void newRowsOfBothAreSaved() {
        NEED_SERVER();
        env = std::make_unique<TestEnv>();
        makeBook();
        env->startProgram();
        frmInput* a = openEditor();
        QVERIFY(a);
        ed.reset(a);
        int code = -1;
        const QString out = runPeer({"+1", "1:1=卵", "1:3=250"}, &code);
        QVERIFY2(code == 0, qPrintable(out));
        a->grid()->RowAddWithNum(1, 1);
        put(a, 1, 1, "米");
        put(a, 1, 3, "2000");
        QVERIFY2(a->SaveTable(), qPrintable(fake->messages().join('\n')));
        QCOMPARE(env->rows("select id, name from buy order by id"),
                 Rows({{"5", "パン"}, {"7", "電車"}, {"9", "牛乳"}, {"10", "卵"}, {"11", "米"}}));
    }

    // Two editors save at the same moment, each with a new category text and
    // a new purchase: the numbers both chose are taken once, and the one
    // refused numbers again instead of failing.
    void newTextsAddedByBothAtOnceSurvive_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("different texts") << "新分類A"
                                         << "新分類B";
        QTest::newRow("the same text") << "新分類"
                                       << "新分類";
    }
    void newTextsAddedByBothAtOnceSurvive() {
        NEED_SERVER();
        QFETCH(QString, first);
        QFETCH(QString, second);
        env = std::make_unique<TestEnv>();
        makeBook();
        // Held until both have read the tables and wait to write them.
        const QString name = QUuid::createUuid().toString();
        QSqlDatabase lock = QSqlDatabase::addDatabase("QPSQL", name);
        ServerAddress::parse(env->dbPath())->configure(lock);
        QVERIFY(lock.open());
        {
            QSqlQuery q(lock);
            QVERIFY(lock.transaction());
            QVERIFY(q.exec("lock table cat, buy in share mode"));
            QProcess* one = startPeer({"+1", "1:1=卵", "1:2=" + first});
            QProcess* two = startPeer({"+1", "1:1=米", "1:2=" + second});
            QElapsedTimer t;
            t.start();
            int waiting = 0;
            while (waiting < 2 && t.elapsed() < 60000) {
                QTest::qWait(100);
                // the statistics are read afresh, not as at the transaction's start
                QVERIFY(q.exec("select pg_stat_clear_snapshot()"));
                QVERIFY(q.exec("select count(*) from pg_stat_activity where datname = "
                               "current_database() and wait_event_type = 'Lock'"));
                waiting = q.next() ? q.value(0).toInt() : 0;
            }
            QVERIFY(lock.commit());
            int c1 = -1, c2 = -1;
            const QString o1 = finish(one, &c1), o2 = finish(two, &c2);
            QVERIFY2(waiting == 2, qPrintable(o1 + "\n" + o2));
            QVERIFY2(c1 == 0 && c2 == 0, qPrintable(o1 + "\n" + o2));
        }
        lock.close();
        lock = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        const Rows texts = env->rows("select cat_id, cat_name from cat where cat_id > 4 or "
                                     "cat_id = 3 order by cat_id");
        QCOMPARE(texts.size(), first == second ? 1 : 2);
        QCOMPARE(env->rows("select b.name, c.cat_name from buy b join cat c on c.cat_id = "
                           "b.cat_id where b.id > 9 order by b.name"),
                 Rows({{"卵", first}, {"米", second}}));
        QCOMPARE(env->rows("select count(*) from buy"), Rows({{"5"}}));
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
