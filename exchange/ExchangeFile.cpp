/*
 * Manages exchange files, which are SQLite databases opened with a SQLCipher key, and converts
 * between Qt values and the column types those files declare. ExchangeFile::open checks the path
 * and rejects formats it recognises as something else. It then applies the key and proves it with
 * a first read. ExchangeColumn reads each declared type into a kind, size and scale, and its
 * toStored and fromStored convert values on their way into and out of the file.
 * ExchangeTableWriter binds converted values to one prepared INSERT per row, and
 * ExchangeTableReader steps a select over a plain table. NewExchangeFile builds a file from a
 * template under a temporary name beside the target, moves it into place on commit and deletes it
 * otherwise.
 */
#include "ExchangeFile.h"

#include "Decimal.h"
#include "ExchangeJob.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>
// sqlite3_key is declared only for builds with the codec.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace {

QString sqliteText(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The key is given as its UTF-8 bytes and has to be set before the first read, because that read
// is where SQLCipher first tries it.
void applyKey(sqlite3 *db, const QString &key)
{
    const QByteArray k = key.toUtf8();
    sqlite3_key(db, k.constData(), int(k.size()));
}

// A REAL keeps 15 significant digits exactly; an amount with more would come back altered.
constexpr int ExactDigits = 15;

// Counts the digits of the decimal text without the sign, the point or leading zeros; "-0.0125"
// becomes "00125", then "125", so it has 3. Trailing zeros are counted, so "12.50" has 4.
int significantDigits(const Decimal &d)
{
    QString text = d.toString();
    text.remove(u'-');
    text.remove(u'.');
    while (text.startsWith(u'0'))
        text.remove(0, 1);
    return int(text.size());
}

// smalldatetime holds 1900-01-01 to 2079-06-06, to the minute.
const QDateTime SmallDateTimeFirst(QDate(1900, 1, 1), QTime(0, 0));
// Together with SmallDateTimeFirst, this bounds smalldatetime values in toStored.
const QDateTime SmallDateTimeLast(QDate(2079, 6, 6), QTime(23, 59));

} // namespace

// The pattern takes "name", "name(n)" or "name(n,m)" with any spaces. "decimal(12, 2)" gives
// Decimal with size 12 and scale 2, and "nvarchar(50)" gives Text with size 50. An unmatched
// declaration uses its whole lowercase text as the base, with size and scale 0.
ExchangeColumn ExchangeColumn::fromDeclaration(const QString &name, const QString &type)
{
    ExchangeColumn c;
    c.name = name;
    c.declared = type.trimmed();
    static const QRegularExpression sized(QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = sized.match(type);
    const QString base = m.hasMatch() ? m.captured(1).toLower() : type.toLower();
    c.size = m.captured(2).toInt();
    c.scale = m.captured(3).toInt();
    if (base == u"smallint")
        c.kind = Kind::SmallInt;
    else if (base == u"int" || base == u"integer" || base == u"long")
        c.kind = Kind::Int;
    else if (base == u"decimal" || base == u"numeric") {
        c.kind = Kind::Decimal;
        // A decimal with no precision is treated as having 18 digits.
        if (c.size == 0)
            c.size = 18;
    } else if (base == u"bit")
        c.kind = Kind::Bit;
    else if (base == u"smalldatetime" || base == u"datetime" || base == u"date")
        c.kind = Kind::DateTime;
    else if (base == u"nvarchar" || base == u"varchar" || base == u"text" || base == u"char")
        c.kind = Kind::Text;
    else if (base == u"longbinary" || base == u"blob")
        c.kind = Kind::Binary;
    // A base name not listed above leaves kind at the value ExchangeColumn starts with.
    return c;
}

QVariant ExchangeColumn::toStored(const QVariant &value, const QString &where) const
{
    if (!value.isValid() || value.isNull())
        return {};
    // The error names the shown value, the column, its declared type and the table given in
    // `where`.
    const auto refuse = [&](const QString &shown) {
        return ExchangeError(QStringLiteral("O valor %1 noa cabe na coluna %2 (%3) da tabela %4.")
                                 .arg(shown, name, declared, where));
    };
    switch (kind) {
    case Kind::SmallInt:
    case Kind::Int: {
        // Whole-number columns take the value rounded as the shop rounds (half away from zero).
        Decimal d;
        if (value.typeId() == QMetaType::Bool)
            d = Decimal(value.toBool() ? 1 : 0);
        else
            d = Decimal::fromVariant(value);
        const Decimal whole = d.rounded(0);
        const qint64 limit = kind == Kind::SmallInt ? 32767 : 2147483647;
        // SmallInt takes -32768 to 32767 and Int takes -2147483648 to 2147483647 after rounding;
        // 40000 into a smallint is refused and shown as 40000.
        if (!whole.fits(10, 0) || whole > Decimal::fromInt(limit) || whole < Decimal::fromInt(-limit - 1))
            throw refuse(d.toString());
        return whole.toString().toLongLong();
    }
    case Kind::Decimal: {
        const Decimal d = Decimal::fromVariant(value);
        // decimal(12,2) leaves 10 whole digits, and no value may have more than 15 significant
        // digits. 12345678901.5 is refused for its 11 whole digits, and 1234567890.123456 for its
        // 16 significant digits.
        if (!d.rounded(0).fits(size - scale, 0) || significantDigits(d) > ExactDigits)
            throw refuse(d.toString());
        // Bound as text: the column's numeric affinity stores it as an integer or an exact-enough
        // REAL, which reads back as the same text.
        return d.toString();
    }
    case Kind::Bit:
        if (value.typeId() == QMetaType::Bool)
            return qint64(value.toBool() ? 1 : 0);
        // Any nonzero number becomes 1.
        return qint64(Decimal::fromVariant(value).isZero() ? 0 : 1);
    case Kind::DateTime: {
        QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        if (!dt.isValid())
            throw refuse(value.toString());
        // Seconds and milliseconds are dropped, so 10:15:42 is stored as 10:15:00.
        dt.setTime(QTime(dt.time().hour(), dt.time().minute()));
        // Whether the column is small is decided from the declared text, because DateTime covers
        // datetime, smalldatetime and date alike.
        if (declared.startsWith(u"small", Qt::CaseInsensitive) && (dt < SmallDateTimeFirst || dt > SmallDateTimeLast))
            throw refuse(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case Kind::Text: {
        const QString text = value.toString();
        // A size of 0 means no limit. The length is counted in QString characters.
        if (size > 0 && text.size() > size)
            throw refuse(QLatin1Char('"') + text + QLatin1Char('"'));
        return text;
    }
    case Kind::Binary:
        return value.toByteArray();
    case Kind::Other:
        break;
    }
    return value;
}

// The value's SQLite storage class comes first and the column's kind second. A blob always comes
// back as bytes, whatever the declaration.
QVariant ExchangeColumn::fromStored(sqlite3_stmt *stmt, int column) const
{
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return {};
    if (type == SQLITE_BLOB) {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QByteArray(bytes, sqlite3_column_bytes(stmt, column));
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                           sqlite3_column_bytes(stmt, column));
    switch (kind) {
    case Kind::Decimal:
        // Text that does not parse falls through to the generic conversion at the end.
        if (const auto d = Decimal::parse(text))
            return d->toVariant();
        break;
    case Kind::SmallInt:
    case Kind::Int:
    case Kind::Bit:
        if (type == SQLITE_INTEGER)
            return qint64(sqlite3_column_int64(stmt, column));
        if (const auto d = Decimal::parse(text))
            return d->toVariant();
        break;
    case Kind::DateTime: {
        // The full form that toStored writes is tried first, and then a date alone at midnight.
        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (dt.isValid())
            return dt;
        break;
    }
    default:
        break;
    }
    // When nothing above matched, an integer is returned as qint64, a float through Decimal
    // parsing of its text, and anything else as text.
    if (type == SQLITE_INTEGER)
        return qint64(sqlite3_column_int64(stmt, column));
    if (type == SQLITE_FLOAT) {
        if (const auto d = Decimal::parse(text))
            return d->toVariant();
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

namespace {

QString damaged(const QString &path)
{
    return QStringLiteral("O ficheiro %1 esta danificado ou incompleto (cortado): peca outro ficheiro.").arg(path);
}

/// What a file that is not an exchange file is, from its first bytes ("" when nothing tells).
QString foreignKind(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The first 64 bytes are enough for the headers tested below.
    const QByteArray head = f.read(64);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3")))
        return QStringLiteral("uma base de dados SQLite sem a senha dos ficheiros de troca");
    // Access files carry their engine's name from byte 4 onward.
    if (head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB") || head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"))
        return QStringLiteral("uma base de dados Access");
    return {};
}

} // namespace

// Opens an existing file and returns it only after the key has been proven by a read; every
// failure is an ExchangeError with a message fit for the user.
std::unique_ptr<ExchangeFile> ExchangeFile::open(const QString &path, const QString &key, Access access)
{
    if (path.trimmed().isEmpty())
        throw ExchangeError(QStringLiteral("Nenhum ficheiro escolhido."));
    const QFileInfo info(path);
    if (!info.exists())
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa existe.").arg(path));
    // Only regular files are tested for emptiness.
    if (info.isFile() && info.size() == 0)
        throw ExchangeError(QStringLiteral("O ficheiro %1 esta vazio.").arg(path));
    // A keyed file is all encrypted pages: a recognisable header is a file of another kind.
    if (!key.isEmpty()) {
        // Without a key, a plain SQLite file is exactly what is expected, so the header test runs
        // only when a key is given.
        const QString kind = foreignKind(path);
        if (!kind.isEmpty())
            throw ExchangeError(QStringLiteral("O ficheiro %1 noa e um ficheiro de troca: e %2.").arg(path, kind));
    }
    sqlite3 *db = nullptr;
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // SQLITE_OPEN_CREATE is not passed, so a file is never created here.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // db is null only when SQLite could not even allocate the handle.
        const QString why = db ? sqliteText(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa abre: %2").arg(path, why));
    }
    applyKey(db, key);
    // The key is only tried at the first read: a wrong key reads as "not a database", a file
    // cut short or damaged as "malformed".
    char *err = nullptr;
    const int read = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, &err);
    sqlite3_free(err);
    if (read != SQLITE_OK) {
        // Masking with 0xff reduces an extended result code to its primary code before the
        // comparison.
        const int code = sqlite3_errcode(db) & 0xff;
        sqlite3_close(db);
        if (code == SQLITE_CORRUPT)
            throw ExchangeError(damaged(path));
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa abre com a senha dos ficheiros de troca "
                                           "(Exchange/Password), ou noa e um ficheiro de troca.")
                                .arg(path));
    }
    return std::unique_ptr<ExchangeFile>(new ExchangeFile(db, path));
}

// The template is copied directly onto `path` and then opened read-write, so a failure can leave a
// partial file there.
std::unique_ptr<ExchangeFile> ExchangeFile::createFromTemplate(const QString &path, const QString &key,
                                                               const QString &templatePath)
{
    copyTemplate(path, templatePath);
    return open(path, key, Access::ReadWrite);
}

void ExchangeFile::copyTemplate(const QString &path, const QString &templatePath)
{
    if (path.trimmed().isEmpty())
        throw ExchangeError(QStringLiteral("Nenhum ficheiro escolhido."));
    if (!QFileInfo::exists(templatePath))
        throw ExchangeError(QStringLiteral("O modelo %1 noa existe.").arg(templatePath));
    // An existing target is removed first, because QFile::copy does not overwrite.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser apagado.").arg(path));
    if (!QFile::copy(templatePath, path))
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser escrito.").arg(path));
    // The copy keeps the template's read-only flag when an installation has one.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner);
}

// Creates a new empty keyed database at `path`, replacing any file already there.
void ExchangeFile::makeTemplate(const QString &path, const QString &key)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser apagado.").arg(path));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        const QString why = db ? sqliteText(db) : QString();
        sqlite3_close(db);
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser escrito: %2").arg(path, why));
    }
    applyKey(db, key);
    // Once db is handed to file, the destructor closes it even if one of the statements below
    // throws.
    ExchangeFile file(db, path);
    // An empty database has no pages until something is written: a table made and dropped
    // writes the keyed header.
    file.exec(QStringLiteral("create table Tillbook_Template (ID int)"));
    file.exec(QStringLiteral("drop table Tillbook_Template"));
    // vacuum rewrites the file, so the dropped table leaves nothing behind.
    file.exec(QStringLiteral("vacuum"));
}

ExchangeFile::~ExchangeFile() { sqlite3_close(m_db); }

QString ExchangeFile::lastError() const { return sqliteText(m_db); }

// Maps the connection's last error: an interrupt becomes ExchangeCancelled, damage or "not a
// database" gets the damaged-file message, and anything else passes on SQLite's own text.
void ExchangeFile::fail()
{
    const int code = sqlite3_errcode(m_db) & 0xff;
    if (code == SQLITE_INTERRUPT)
        throw ExchangeCancelled();
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        throw ExchangeError(damaged(m_path));
    throw ExchangeError(lastError());
}

// A nonzero return makes SQLite abort the running statement with SQLITE_INTERRUPT, which fail()
// and exec() turn into ExchangeCancelled.
int ExchangeFile::progress(void *self)
{
    const std::atomic_bool *cancel = static_cast<ExchangeFile *>(self)->m_cancel;
    return cancel && cancel->load() ? 1 : 0;
}

void ExchangeFile::setCancelFlag(const std::atomic_bool *flag)
{
    m_cancel = flag;
    // The flag is checked every 1000 virtual machine steps, and a null flag removes the handler.
    // The flag is only read through its pointer, so it has to stay alive while it is set.
    sqlite3_progress_handler(m_db, flag ? 1000 : 0, flag ? &ExchangeFile::progress : nullptr, this);
}

// The name is matched without regard to case. The result is false when no table has the name, and
// the call throws for a view or a virtual table so that the file is refused.
bool ExchangeFile::hasPlainTable(const QString &table)
{
    sqlite3_stmt *stmt = prepare(QStringLiteral("select type, sql from sqlite_master where type in ('table', 'view') "
                                                "and name = ? collate nocase"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QString type;
    QString sql;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail();
    if (type == u"view")
        throw ExchangeError(QStringLiteral("A tabela %1 do ficheiro e uma vista, noa uma tabela: o ficheiro foi recusado.").arg(table));
    if (sql.trimmed().startsWith(QLatin1String("create virtual"), Qt::CaseInsensitive))
        throw ExchangeError(QStringLiteral("A tabela %1 do ficheiro noa e uma tabela simples: o ficheiro foi recusado.").arg(table));
    return type == u"table";
}

void ExchangeFile::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        // SQLITE_INTERRUPT means the progress handler stopped the statement.
        if ((rc & 0xff) == SQLITE_INTERRUPT)
            throw ExchangeCancelled();
        throw ExchangeError(why);
    }
}

// Runs every statement in one transaction, so either all the tables are created or none are.
void ExchangeFile::createTables(const QStringList &statements)
{
    begin();
    try {
        for (const QString &statement : statements)
            exec(statement);
        commit();
    } catch (...) {
        // The rollback is run directly, and its error is ignored, so that the original exception
        // is the one rethrown.
        char *err = nullptr;
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, &err);
        sqlite3_free(err);
        throw;
    }
}

sqlite3_stmt *ExchangeFile::prepare(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail();
    }
    return stmt;
}

// Names come in the order in which they were created in sqlite_master; an error while stepping
// simply ends the list.
QStringList ExchangeFile::tables()
{
    QStringList names;
    sqlite3_stmt *stmt = prepare(QStringLiteral("select name from sqlite_master where type = 'table' order by rowid"));
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return names;
}

// A table that does not exist gives an empty list, which the writer and the reader treat as a
// missing table.
QList<ExchangeColumn> ExchangeFile::columns(const QString &table)
{
    QList<ExchangeColumn> result;
    // This SQLite has no pragma_table_info(): the name goes into the pragma, quoted.
    QString name = table;
    // Double quotes are doubled so that the name stays a single quoted identifier.
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    sqlite3_stmt *stmt = prepare(QStringLiteral("pragma table_info(\"%1\")").arg(name));
    while (sqlite3_step(stmt) == SQLITE_ROW)
        result << ExchangeColumn::fromDeclaration(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))),
                                                  QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2))));
    sqlite3_finalize(stmt);
    return result;
}

// ---------------------------------------------------------------------------------------------

namespace {
QString quoted(const QString &identifier) { return QLatin1Char('[') + identifier + QLatin1Char(']'); }

// Returns the index of the first column whose name matches without regard to case, or -1.
int findColumn(const QList<ExchangeColumn> &columns, const QString &name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

ExchangeTableWriter::ExchangeTableWriter(ExchangeFile &file, const QString &table, const QStringList &columns)
    : m_file(file), m_table(table)
{
    // The writer uses the file's own spelling of each column name, so a caller's name that differs
    // only in case still finds it.
    const QList<ExchangeColumn> declared = file.columns(table);
    if (declared.isEmpty())
        throw ExchangeError(QStringLiteral("O ficheiro noa tem a tabela %1.").arg(table));
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        const int i = findColumn(declared, column);
        if (i < 0)
            throw ExchangeError(QStringLiteral("A tabela %1 do ficheiro noa tem a coluna %2.").arg(table, column));
        m_columns << declared[i];
        names << quoted(declared[i].name);
        marks << QStringLiteral("?");
    }
    m_values.resize(m_columns.size());
    // The INSERT is prepared once and reused for every row.
    m_stmt = file.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(quoted(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
}

ExchangeTableWriter::~ExchangeTableWriter() { sqlite3_finalize(m_stmt); }

// The value is converted as it is set, so a value that does not fit is refused here, with the
// table named.
void ExchangeTableWriter::set(int column, const QVariant &value) { m_values[column] = m_columns[column].toStored(value, m_table); }

void ExchangeTableWriter::insert()
{
    // reset makes the statement runnable again, and clear_bindings drops the previous row's
    // values.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    for (int i = 0; i < m_values.size(); ++i) {
        const QVariant &v = m_values[i];
        const int at = i + 1;
        // Stored values are either null, qint64, bytes or text by this point, so four kinds of
        // binding cover everything toStored returns.
        if (!v.isValid() || v.isNull())
            sqlite3_bind_null(m_stmt, at);
        else if (v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(m_stmt, at, v.toLongLong());
        else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(m_stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(m_stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    if (sqlite3_step(m_stmt) != SQLITE_DONE)
        throw ExchangeError(m_file.lastError());
    // The values are cleared, so a column not set for the next row is inserted as null.
    for (QVariant &v : m_values)
        v = QVariant();
}

// ---------------------------------------------------------------------------------------------

ExchangeTableReader::ExchangeTableReader(ExchangeFile &file, const QString &table, const QStringList &required)
    : m_file(file), m_table(table)
{
    // A view or a virtual table throws inside hasPlainTable; false means there is no such table.
    if (!file.hasPlainTable(table))
        throw ExchangeError(QStringLiteral("O ficheiro noa tem a tabela %1.").arg(table));
    m_columns = file.columns(table);
    if (m_columns.isEmpty())
        throw ExchangeError(QStringLiteral("O ficheiro noa tem a tabela %1.").arg(table));
    for (const QString &column : required)
        if (findColumn(m_columns, column) < 0)
            throw ExchangeError(QStringLiteral("A tabela %1 do ficheiro noa tem a coluna %2.").arg(table, column));
    // Select * returns columns in the order of table_info, so a column index serves both m_columns
    // and the statement.
    m_stmt = file.prepare(QStringLiteral("Select * from %1").arg(quoted(table)));
}

// The count is run once and cached; a negative m_rowCount means it has not been counted yet.
qint64 ExchangeTableReader::rowCount()
{
    if (m_rowCount < 0) {
        sqlite3_stmt *count = m_file.prepare(QStringLiteral("select count(*) from %1").arg(quoted(m_table)));
        const int rc = sqlite3_step(count);
        if (rc == SQLITE_ROW)
            m_rowCount = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        if (rc != SQLITE_ROW)
            m_file.fail();
    }
    return m_rowCount;
}

ExchangeTableReader::~ExchangeTableReader() { sqlite3_finalize(m_stmt); }

// true means a row is ready; false means the table is exhausted; a step error goes to fail().
bool ExchangeTableReader::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_file.fail();
}

int ExchangeTableReader::indexOf(const QString &name) const { return findColumn(m_columns, name); }

// The value belongs to the row the last next() stepped to.
QVariant ExchangeTableReader::value(int column) const { return m_columns[column].fromStored(m_stmt, column); }

QVariant ExchangeTableReader::value(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw ExchangeError(QStringLiteral("A tabela %1 do ficheiro noa tem a coluna %2.").arg(m_table, name));
    return value(i);
}

// ---------------------------------------------------------------------------------------------

NewExchangeFile::NewExchangeFile(const QString &path, const QString &key, const QString &templatePath) : m_path(path)
{
    if (path.trimmed().isEmpty())
        throw ExchangeError(QStringLiteral("Nenhum ficheiro escolhido."));
    if (!QFileInfo::exists(templatePath))
        throw ExchangeError(QStringLiteral("O modelo %1 noa existe.").arg(templatePath));
    const QFileInfo target(path);
    // A directory at the target is refused before any temporary file is written.
    if (target.isDir())
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser escrito: e uma pasta.").arg(path));
    {
        // a name of its own beside the target, so that the rename stays on one file system
        QTemporaryFile temp(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX.part")));
        QFile source(templatePath);
        // The whole template is read into memory, and the write must report exactly its size
        // before the copy counts as complete.
        if (!temp.open() || !source.open(QIODevice::ReadOnly) || temp.write(source.readAll()) != source.size()
            || !temp.flush())
            throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser escrito.").arg(path));
        // Auto-removal is turned off, so the file outlives the QTemporaryFile and can be opened by
        // name; discard() deletes it from then on.
        temp.setAutoRemove(false);
        m_temp = temp.fileName();
    }
    // as readable as the template, like a copy of it
    QFile::setPermissions(m_temp, QFile::permissions(templatePath) | QFile::WriteOwner | QFile::ReadOwner);
    try {
        m_file = ExchangeFile::open(m_temp, key, ExchangeFile::Access::ReadWrite);
    } catch (...) {
        // The temporary copy is removed, so a failed open leaves nothing beside the target.
        discard();
        throw;
    }
}

NewExchangeFile::~NewExchangeFile()
{
    // A file that was never committed is removed when this object goes away.
    if (!m_committed)
        discard();
}

void NewExchangeFile::discard()
{
    // The database is closed before its file and its -journal file are removed.
    m_file.reset();
    if (!m_temp.isEmpty()) {
        QFile::remove(m_temp);
        QFile::remove(m_temp + QStringLiteral("-journal"));
    }
}

void NewExchangeFile::commit()
{
    // Closing before the rename means nothing is still being written to the temporary file when it
    // takes the target's name.
    m_file.reset(); // closed: everything is on disk
    // rename() replaces a file at the target in one step
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) != 0) {
        discard();
        throw ExchangeError(QStringLiteral("O ficheiro %1 noa pode ser escrito.").arg(m_path));
    }
    // From here on, the destructor leaves the file at the target.
    m_committed = true;
}
