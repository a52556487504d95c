#pragma once

#include <QList>
#include <QString>
#include <stdexcept>

/// One server entry of the route file: "display name:data source\catalog".
struct RouteEntry {
    QString DisplayName; ///< text before the first ":"
    QString DataSource;  ///< host or host:port, up to the last "\"
    QString Catalog;     ///< database name, after the last "\"
    bool operator==(const RouteEntry &) const = default;
};

/// A route file the program cannot use; what() describes the fault for the user.
class RouteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Splits one line. The first ":" ends the display name and the last "\" starts the catalog,
/// so a data source may hold a port ("host:5432") or an instance name ("SRV01\SQLEXPRESS").
/// @throw RouteFileError for an empty line or one without ":" or without a "\" after it.
[[nodiscard]] RouteEntry ParseRouteLine(const QString &line);

/// Every line of a route file, in file order; a final line break does not make an empty line.
/// @throw RouteFileError naming the first bad line.
[[nodiscard]] QList<RouteEntry> ParseRouteFile(const QString &text);

/// The head-office address as OfficeIP.txt holds it: blanks trimmed from both ends and nothing
/// else, so a trailing line break stays part of the value. "" when the file holds no address.
[[nodiscard]] QString ParseOfficeServer(const QString &fileText);
