#pragma once

class QAction;
class QMdiSubWindow;
class QMenu;
class QWidget;

/// What the working screens need of the back office's main window: a place for their child
/// windows and the hidden menus they pop up as context menus. The main window (shell/FrmMain)
/// is one; screens reach it through here, so that no screen below the shell includes it.
class MainWindowHost {
public:
    /// The open main window; nullptr before the login opens it (cashiers never have one).
    [[nodiscard]] static MainWindowHost *Instance();

    /// Adds a screen as a child window and shows it; its objectName is its form name
    /// ("FrmInvoiceView"), which the "Novo" and "Relatorio" rules look at.
    virtual QMdiSubWindow *ShowChild(QWidget *form) = 0;

    // Hidden menus: the screen named beside each pops it up with exec() and calls its own
    // operation for the entry chosen.
    QMenu *MnuInvoiceViewOption = nullptr; ///< invoice browser
    QAction *MnuChangeClientName = nullptr;
    QAction *MnuReprint = nullptr;
    QAction *mnuChangeDate = nullptr;
    QAction *MnuAlterJob = nullptr;
    QAction *MnuChangeNav = nullptr;
    QAction *MnuReverseInv = nullptr;
    QAction *MnuCreditNote = nullptr;
    QMenu *MnuItemOption = nullptr; ///< item catalogue
    QAction *MnuLabel = nullptr;
    QMenu *MnuSecurityOption = nullptr; ///< operator administration
    QAction *MnuPass = nullptr;
    QAction *MnuSetUserCase = nullptr; ///< captioned by the operator screen before showing
    QMenu *MnuProformaOption = nullptr; ///< proforma browser
    QAction *MnuPrintProforma = nullptr;
    QAction *MnuFacturarProforma = nullptr; ///< a new invoice of the selected proforma

protected:
    MainWindowHost();
    virtual ~MainWindowHost();
    MainWindowHost(const MainWindowHost &) = delete;
    MainWindowHost &operator=(const MainWindowHost &) = delete;
};
