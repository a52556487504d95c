#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class OfficeLinkWatch;
class QToolBar;

/// The back-office operator's main window: the working screens as child windows, the toolbar
/// and menus that open them (each command gated by the operator's rights and the shop's
/// configuration), the status bar with the server's clock, and the hidden menus that other
/// screens pop up as context menus. Closing it ends the program.
class FrmMain final : public QMainWindow {
    Q_OBJECT
public:
    explicit FrmMain(QWidget *parent = nullptr);
    ~FrmMain() override;
    FrmMain(const FrmMain &) = delete;
    FrmMain &operator=(const FrmMain &) = delete;

    /// The open main window; nullptr before the login opens it (cashiers never have one).
    [[nodiscard]] static FrmMain *Instance();

    /// Fills and shows the window, then opens the item catalogue. Called once, by the login.
    void Showdialog();

    /// Adds a screen as a child window and shows it; its objectName is its form name
    /// ("FrmInvoiceView"), which the "Novo" and "Relatorio" rules look at.
    QMdiSubWindow *ShowChild(QWidget *form);

    /// A toolbar click, dispatched on the button's image key ("NEW", "ITEMS", ... "END").
    void TB_ButtonClick(const QString &key);
    /// The clock: one second later, rolling over at midnight.
    void TmrTime_Timer();
    /// Asks the server how the head office link stands; the answer lands in panel 3.
    void checkOfficeLink();
    /// Sets the clock (the server's time at opening).
    void SetClock(qint16 hour, qint16 minute, qint16 second);
    [[nodiscard]] QString ClockText() const;

    /// The toolbar button with this image key; nullptr for none.
    [[nodiscard]] QAction *ToolButton(const QString &key) const;
    /// The image of the window's image list with this key.
    [[nodiscard]] static QIcon ImageListIcon(const QString &key);

    QMdiArea *MdiArea = nullptr;
    QToolBar *TB = nullptr;
    QTimer *TmrTime = nullptr;
    QLabel *SBPanel[4] = {}; ///< status bar: business date, clock, head office link, server address
    /// The head office link's state, read at opening and every few minutes into panel 3.
    OfficeLinkWatch *LinkWatch = nullptr;
    QTimer *TmrLink = nullptr;
    static constexpr int LinkCheckMs = 5 * 60 * 1000;

    QMenu *MnuFile = nullptr;
    QAction *MnuItem = nullptr;
    QAction *MnuInvoices = nullptr;
    QAction *MneGastos = nullptr;
    QAction *MnuIBTOrder = nullptr;
    QAction *MnuImportSale = nullptr;
    QAction *MnuExportItems = nullptr;
    QAction *MnuExportSaft = nullptr;
    QAction *MnuPrecosAlterados = nullptr;
    QAction *MnuPOS = nullptr;
    QAction *mnuBackup = nullptr;
    QAction *MnEnd = nullptr;

    QMenu *MnuReport = nullptr;
    QAction *MnuRptSale = nullptr;
    QAction *MnuExpenseReport = nullptr;
    QAction *MnuInvoiceReceiveReport = nullptr;
    QAction *MnuReportsManager = nullptr;

    QMenu *MnuTools = nullptr;
    QAction *MnuConfig = nullptr;
    QAction *MnuSecurity = nullptr;
    QAction *MnuPritner = nullptr;
    QAction *mnudiaria = nullptr;
    QAction *MnuEInvoiceSetup = nullptr;
    QAction *MnuEInvoiceQueue = nullptr;

    QMenu *MnuWindows = nullptr;
    QAction *MnuCascade = nullptr;
    QAction *MnuHorizontal = nullptr;
    QAction *MnuVertical = nullptr;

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
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenus();
    void createHiddenMenus();
    void createToolbar();
    void updateCommandStates();
    void fillWindowList();

    void launchNew();
    void reportForActiveChild();
    void refresh();
    void exportSales();
    void closeDay();
    /// "Fechar Diaria" enabled while the day is open, "DIARIA FECHADA" and disabled once closed.
    void showDayState();
    void showOfficeLink(const QString &warning);
    void quitAsked();
    void backup();
    void managedOnly(const char *command);
    void adminOr(bool right, const char *command);
    void tile(Qt::Orientation orientation);
    /// Runs a registered command; a missing one or an unexpected failure says so.
    void run(const char *command);
    /// Shows a stored report through the report runner; a missing runner says so.
    void showReport(const QString &name);

    [[nodiscard]] QString activeFormName() const;

    qint16 m_hour = 0;
    qint16 m_minute = 0;
    qint16 m_second = 0;
    QList<QAction *> m_windowEntries;
};
