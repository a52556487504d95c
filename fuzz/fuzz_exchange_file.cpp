// An exchange file comes from a USB stick. Behind its key it is an SQLite database whose tables
// and declared types anyone could have written: reading every table of it, as the import and the
// refresh do, either works or ends in an ExchangeError. The fuzzer's bytes are the decrypted
// database (an empty key), so that mutations reach the reader instead of failing the key check.
#include "ExchangeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.db"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        std::unique_ptr<ExchangeFile> file = ExchangeFile::open(path, QString());
        for (const QString &table : file->tables()) {
            const QList<ExchangeColumn> columns = file->columns(table);
            ExchangeTableReader reader(*file, table, {});
            int rows = 0;
            while (reader.next() && ++rows < 1000) {
                for (int c = 0; c < columns.size(); ++c)
                    (void)reader.value(c);
            }
        }
    } catch (const ExchangeError &) {
    }
    return 0;
}
