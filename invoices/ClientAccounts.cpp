/*
 * Reads, adds and corrects client accounts (account type 4) through the database adapter. The name
 * and the taxpayer number are checked on the client first, and a failing check returns before any
 * statement is sent. add and correct turn any std::exception into text in `error` and return 0 or
 * false. load instead lets DbError propagate to the caller.
 */
#include "ClientAccounts.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "Recordset.h"
#include "Sql.h"
#include "TaxNumber.h"

// When no type-4 account has this ID, the default-constructed value with id 0 is returned rather
// than an exception.
ClientAccount ClientAccounts::load(qint32 id)
{
    ClientAccount c;
    if (!AppContext.Adapter)
        throw DbError(QStringLiteral("No DB connection were found."));
    Recordset rs = AppContext.Adapter->query(Sql() << "select ID, Name, Contribuinte, Address from Account where AccounTypeID = 4 and ID = "
                                                   << id);
    if (rs.recordCount() == 0)
        return c;
    rs.moveFirst();
    c.id = id;
    c.name = rs.text(QStringLiteral("Name"));
    c.taxId = rs.text(QStringLiteral("Contribuinte"));
    c.address = rs.text(QStringLiteral("Address"));
    return c;
}

// An empty or all-blank name is refused before the taxpayer number is checked, so only the name
// message is shown in that case.
qint32 ClientAccounts::add(const ClientAccount &client, QString &error)
{
    if (client.name.trimmed().isEmpty()) {
        error = QStringLiteral("O nome do cliente e obrigatorio.");
        return 0;
    }
    // The check's result overwrites `error`, so text left by an earlier call does not survive a
    // successful add.
    if (error = TaxNumber::problem(client.taxId); !error.isEmpty())
        return 0;
    try {
        if (!AppContext.Adapter)
            throw DbError(QStringLiteral("No DB connection were found."));
        // The server function AddClient receives the trimmed name and address and the normalised
        // number, and returns the new ID in column "ID".
        Recordset rs = AppContext.Adapter->query(Sql() << "select AddClient(" << client.name.trimmed() << ", "
                                                       << TaxNumber::normalized(client.taxId) << ", " << client.address.trimmed()
                                                       << ") as ID");
        rs.moveFirst();
        return rs.value(QStringLiteral("ID")).toInt();
    } catch (const std::exception &e) {
        error = ErrorText(e);
        return 0;
    }
}

// Unlike add, correct sends no name, so only the taxpayer number and the address of an account can
// change here.
bool ClientAccounts::correct(const ClientAccount &client, QString &error)
{
    if (error = TaxNumber::problem(client.taxId); !error.isEmpty())
        return false;
    try {
        if (!AppContext.Adapter)
            throw DbError(QStringLiteral("No DB connection were found."));
        AppContext.Adapter->execute(Sql() << "call SetClientTaxNumber(" << client.id << ", "
                                          << TaxNumber::normalized(client.taxId) << ", " << client.address.trimmed() << ")");
        return true;
    } catch (const std::exception &e) {
        error = ErrorText(e);
        return false;
    }
}
