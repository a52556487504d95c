/*
 * Parses the route file and the office-address file from their text. ParseRouteFile splits the
 * text into lines and hands each one to ParseRouteLine, wrapping any error with the file name and
 * the 1-based line number.
 */
#include "RouteFile.h"

#include <QStringList>

RouteEntry ParseRouteLine(const QString &line)
{
    if (line.isEmpty())
        throw RouteFileError("the line is empty.");
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        throw RouteFileError("no \":\" after the display name.");
    const qsizetype backslash = line.lastIndexOf(QLatin1Char('\\'));
    // lastIndexOf gives -1 when there is no "\", which also fails this test. For example,
    // "Loja:SRV01\SQLEXPRESS\shop" splits into "Loja", "SRV01\SQLEXPRESS" and "shop".
    if (backslash < colon)
        throw RouteFileError("no \"\\\" between the data source and the catalog.");
    return {line.left(colon), line.mid(colon + 1, backslash - colon - 1), line.mid(backslash + 1)};
}

QList<RouteEntry> ParseRouteFile(const QString &text)
{
    if (text.isEmpty())
        return {}; // a file without lines lists no server
    QStringList lines = text.split(QLatin1Char('\n'));
    // split on "a\nb\n" yields "a", "b" and "", and only that last empty part is dropped; an empty
    // line in the middle still throws.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast(); // the break that ends the last line
    QList<RouteEntry> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lets files with CRLF line endings parse as well.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        try {
            entries.append(ParseRouteLine(line));
        } catch (const RouteFileError &e) {
            throw RouteFileError(QStringLiteral("Route.rt, line %1: %2").arg(i + 1).arg(QString::fromUtf8(e.what()))
                                     .toStdString());
        }
    }
    return entries;
}

QString ParseOfficeServer(const QString &fileText)
{
    // A file of line breaks and blanks holds no address, even though a break after an address
    // is kept.
    if (fileText.trimmed().isEmpty())
        return {};
    qsizetype start = 0;
    qsizetype end = fileText.size();
    // Only spaces are trimmed here, so " host\n" becomes "host\n"; tabs and line breaks stay.
    while (start < end && fileText[start] == QLatin1Char(' '))
        ++start;
    while (end > start && fileText[end - 1] == QLatin1Char(' '))
        --end;
    return fileText.mid(start, end - start);
}
