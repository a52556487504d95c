#pragma once

#include <QString>

/// A client account as the shop keeps it: name, taxpayer number (NIF) and address.
struct ClientAccount {
    qint32 id = 0;
    QString name;
    QString taxId;   ///< "" when the client gave none (a final consumer)
    QString address;
};

/// The shop's client accounts (type 4): a new client, and the correction of a client's taxpayer
/// number and address. The number's form is checked here before anything is sent, and again by
/// the server; documents issued earlier keep the buyer they were issued to.
class ClientAccounts {
public:
    /// The client with this ID; id 0 when there is none. @throw DbError
    [[nodiscard]] static ClientAccount load(qint32 id);
    /// Stores a new client; its ID, or 0 with the reason in `error`.
    [[nodiscard]] static qint32 add(const ClientAccount &client, QString &error);
    /// Corrects the taxpayer number and address of client `client.id`; false with the reason in `error`.
    static bool correct(const ClientAccount &client, QString &error);
};
