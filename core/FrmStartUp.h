#pragma once

#include "RouteFile.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

/// The start-up screen: the servers of the route file, the connection to the one chosen, and
/// the password box that logs an operator in. Escape anywhere on it ends the program.
class FrmStartUp final : public QWidget {
    Q_OBJECT
public:
    explicit FrmStartUp(QWidget *parent = nullptr);
    ~FrmStartUp() override;
    FrmStartUp(const FrmStartUp &) = delete;
    FrmStartUp &operator=(const FrmStartUp &) = delete;

    /// Lists the route file's servers and shows the screen (modeless). Ends the program when
    /// Route.rt is missing or holds a line it cannot use.
    void Showdialog();

    /// Connects to the entry selected in CboServer, as a click on it does: prepares the
    /// database, tests it, registers the office server, loads the configuration.
    void ConnectSelected();
    /// Enter in the password box: logs in and opens the operator's first screen.
    void Login();
    /// Double click on LblSvrIP: the server-address dialog, then the connection again.
    void EditServerAddress();

    [[nodiscard]] const QList<RouteEntry> &Entries() const { return m_entries; }

    QComboBox *CboServer = nullptr;
    QLineEdit *txtPass = nullptr;
    QLabel *LblVersion = nullptr;
    QLabel *LblSvrIP = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectTo(int index);
    void prepareDatabase();
    void registerOfficeServer();
    /// Enables the password box once a server is connected and no wait after failed logins is
    /// running; otherwise enables it when the wait is over.
    void enablePasswordBox();

    QList<RouteEntry> m_entries;
    bool m_connected = false;
};

/// The workstation's own address: its first IPv4 address that is not the loopback one
/// ("127.0.0.1" when it has none).
[[nodiscard]] QString LocalIPAddress();
