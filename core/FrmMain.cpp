/*
 * Builds and runs the back-office main window: a child-window area for the working screens, a
 * toolbar laid out from a fixed table, four menus, and a status bar of four panels. Menu and
 * toolbar actions pass through run, managedOnly or adminOr, which check the operator's rights and
 * the shop's configuration and then hand a command key to MainCommands. The constructor only
 * creates widgets. Showdialog must follow it: it reads the server's time and the Config row,
 * builds the toolbar, enables each command by whether it is registered, and starts both timers. A
 * backup runs pg_dump into a temporary file and renames it over the target.
 */
#include "FrmMain.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "FrmDiaria.h"
#include "MainCommands.h"
#include "OfficeLinkWatch.h"
#include "Ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

namespace {

// The window that Instance() returns. The constructor sets it, and the destructor clears it only
// while it still points at that object, so destroying an older window never unsets a newer one.
FrmMain *instance = nullptr;

// The refusal messages: managedOnly and exportSales use the first; adminOr and launchNew use the
// second.
const QString NotAllowedByConfig = QStringLiteral("O configuracao de systema noa permet este opcao.");
const QString PermissionDenied = QStringLiteral("Permission denied");
/// A command whose screen this program does not have says so rather than doing nothing.
const QString NotAvailable = QStringLiteral("Este opcao noa esta disponivel neste programa.");

// One toolbar entry. Its key picks the icon in ImageListIcon, becomes the action's data and its
// "TB_<key>" object name, and is what TB_ButtonClick dispatches on. An empty tooltip means none is
// set.
struct ToolbarButton {
    const char *caption; ///< nullptr: a separator
    const char *key;
    const char *tooltip;
};

// Left to right, as the shop knows them.
const ToolbarButton toolbarButtons[] = {
    {"Novo", "NEW", ""},
    {nullptr, nullptr, nullptr},
    {"Produto", "ITEMS", ""},
    {"Facturas", "INVOICE", ""},
    {"Gastos", "EXPENSE", ""},
    {"Caixeras", "POS", ""},
    {nullptr, nullptr, nullptr},
    {"Relatorio", "PRINT", ""},
    {nullptr, nullptr, nullptr},
    {"PEDIDO", "IBTORDER", "Pedido de transferancia"},
    {nullptr, nullptr, nullptr},
    {"PROFORMA", "PROFORMA", "PROFORMA"},
    {"REFRESH", "REFRESH", "Actulizar itens, precos e contas"},
    {nullptr, nullptr, nullptr},
    {"Exportar", "EXPORTAR", "Exportar as vendas e as gasots"},
    {nullptr, nullptr, nullptr},
    {"Fechar Diaria", "FECHAR", ""},
    {"SAIR", "END", ""},
};

// Zero-padded to at least two digits: 7 gives "07" and 12 gives "12". The width is a minimum, so
// 100 stays "100".
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

/// A connection string for pg_dump with every value quoted, so that no name or address can
/// add options of its own. The password travels in the environment.
QString conninfo(const ConnectionParams &p)
{
    // Backslashes are doubled before apostrophes are escaped, so the backslash added for a quote
    // is not doubled again. a\b'c becomes 'a\\b\'c'.
    const auto quote = [](QString v) {
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    // dbname and user are always written, even when empty. An empty host or a port of 0 is left
    // out, so the client library uses its own default for that value.
    QStringList parts{QStringLiteral("dbname=") + quote(p.database), QStringLiteral("user=") + quote(p.user)};
    if (!p.host.isEmpty())
        parts << QStringLiteral("host=") + quote(p.host);
    if (p.port != 0)
        parts << QStringLiteral("port=") + quote(QString::number(p.port));
    // A fixed 30-second connect timeout, so an unreachable server fails the dump. The wait below
    // has no limit of its own.
    parts << QStringLiteral("connect_timeout='30'");
    return parts.join(QLatin1Char(' '));
}

/// Dumps the connected database to `path` in pg_dump's custom format. The dump goes to a
/// temporary file beside the target first, so that a failed backup never spoils an older one.
bool dumpDatabase(const QString &path)
{
    // AppContext.Adapter is dereferenced here without a check, so a backup needs an open
    // connection.
    const ConnectionParams params = AppContext.Adapter->connectionParams();
    const QFileInfo target(path);
    // The ".<name>.XXXXX" template keeps the temporary file hidden and in the target's own
    // directory, so the rename below stays within one file system. open() creates the file. It is
    // closed at once so pg_dump can write it by name. Auto-removal stays on, so every early return
    // below deletes it.
    QTemporaryFile part(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!part.open())
        return false;
    part.close();

    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), params.password);
    dump.setProcessEnvironment(env);
    // pg_dump's error output goes straight to this program's stderr. Its standard output stays in
    // the QProcess and is never read.
    dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --no-password stops pg_dump from prompting, so a wrong PGPASSWORD ends in failure instead of
    // a blocked, invisible prompt.
    dump.start(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                           QStringLiteral("--file=") + part.fileName(),
                                           QStringLiteral("--dbname=") + conninfo(params)});
    // This blocks the GUI thread until pg_dump ends. A failed start, a crash or any nonzero exit
    // code returns false, and the partial file is removed with `part`.
    if (!dump.waitForStarted() || !dump.waitForFinished(-1) || dump.exitStatus() != QProcess::NormalExit
        || dump.exitCode() != 0)
        return false;
    // rename(2) replaces an older backup in one step: at every moment the target is either the
    // older backup or the new one, never missing.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    part.setAutoRemove(false); // the temporary name no longer exists
    return true;
}

} // namespace

FrmMain *FrmMain::Instance() { return instance; }

// Only creates widgets. The toolbar stays empty and neither timer runs until Showdialog.
FrmMain::FrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    instance = this;

    MdiArea = new QMdiArea;
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setBackground(QColor(0xE0, 0xE0, 0xE0));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);

    TB = new QToolBar(QStringLiteral("TB"));
    TB->setObjectName(QStringLiteral("TB"));
    TB->setMovable(false);
    TB->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    TB->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, TB);

    // Panel 2, the head office link, gets stretch 1 and takes the spare width. The others keep
    // their natural size, at least 100 pixels.
    for (int i = 0; i < 4; ++i) {
        SBPanel[i] = new QLabel;
        SBPanel[i]->setObjectName(QStringLiteral("SBPanel%1").arg(i + 1));
        SBPanel[i]->setFrameShape(QFrame::StyledPanel);
        SBPanel[i]->setFrameShadow(QFrame::Sunken);
        SBPanel[i]->setMinimumWidth(100);
        statusBar()->addWidget(SBPanel[i], i == 2 ? 1 : 0);
    }

    // Ticks once a second to advance the clock counted locally in m_hour, m_minute and m_second.
    TmrTime = new QTimer(this);
    TmrTime->setInterval(1000);
    connect(TmrTime, &QTimer::timeout, this, &FrmMain::TmrTime_Timer);

    // LinkWatch answers asynchronously through Checked. TmrLink repeats the check every
    // LinkCheckMs, which is five minutes.
    LinkWatch = new OfficeLinkWatch(this);
    connect(LinkWatch, &OfficeLinkWatch::Checked, this, &FrmMain::showOfficeLink);
    TmrLink = new QTimer(this);
    TmrLink->setInterval(LinkCheckMs);
    connect(TmrLink, &QTimer::timeout, this, &FrmMain::checkOfficeLink);

    // Building every menu action now lets updateCommandStates reach them all once Showdialog runs.
    createMenus();
    createHiddenMenus();
}

FrmMain::~FrmMain()
{
    if (instance == this)
        instance = nullptr;
}

// Returns a null icon for a key missing from the table. Every other key gets a themed image scaled
// to 32 pixels.
QIcon FrmMain::ImageListIcon(const QString &key)
{
    // Icons of the desktop's theme; Adwaita (installed with the program) when it has none.
    static const QHash<QString, const char *> names{
        {QStringLiteral("PRINT"), "document-print"},   {QStringLiteral("END"), "application-exit"},
        {QStringLiteral("FACTURA"), "x-office-document"}, {QStringLiteral("IBTORDER"), "mail-send-receive"},
        {QStringLiteral("EXPENSE"), "x-office-spreadsheet"}, {QStringLiteral("PROFORMA"), "text-x-generic"},
        {QStringLiteral("CONFIRM"), "emblem-default"}, {QStringLiteral("EXPORTAR"), "document-send"},
        {QStringLiteral("NEW"), "document-new"},       {QStringLiteral("INVOICE"), "x-office-document"},
        {QStringLiteral("FECHAR"), "changes-prevent"}, {QStringLiteral("ITEMS"), "package-x-generic"},
        {QStringLiteral("POS"), "system-users"},       {QStringLiteral("REFRESH"), "view-refresh"},
        {QStringLiteral("FIND"), "edit-find"},         {QStringLiteral("lt"), "go-previous"},
    };
    // Runs on every call. If the current theme has no "document-new" image, the theme name is
    // switched for the whole application, which changes every later QIcon::fromTheme lookup.
    if (!QIcon::hasThemeIcon(QStringLiteral("document-new")))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    const char *name = names.value(key);
    if (!name)
        return {};
    // The style's standard file icon stands in when the theme has no image of that name.
    const QIcon themed =
        QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    // Themes ship some images at 24 and 48 pixels only and others at 32 too: one size for all
    // keeps the toolbar's captions on one line.
    return QIcon(themed.pixmap(48).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FrmMain::createMenus()
{
    // Takes a member pointer or a lambda as the slot. With `this` as context, the connection ends
    // with the window. The action is returned so it can be stored in a member and later enabled or
    // disabled.
    const auto entry = [this](QMenu *menu, const char *name, const char *caption, auto slot) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    using MC = const char *;
    // Captures the key pointer, not its text, so each MainCommands key must stay valid for as long
    // as its action can fire.
    const auto command = [this](MC key) { return [this, key] { run(key); }; };

    MnuFile = menuBar()->addMenu(QStringLiteral("Ficheiro"));
    MnuFile->setObjectName(QStringLiteral("MnuFile"));
    // Goes through TB_ButtonClick, so a failure to open the catalogue is swallowed as the toolbar
    // button swallows it, instead of being reported the way run() reports it.
    MnuItem = entry(MnuFile, "MnuItem", "Produto     ", [this] { TB_ButtonClick(QStringLiteral("ITEMS")); });
    MnuInvoices = entry(MnuFile, "MnuInvoices", "Faturas", command(MainCommands::InvoiceView));
    MneGastos = entry(MnuFile, "MneGastos", "Gastos", command(MainCommands::ExpenseView));
    MnuIBTOrder = entry(MnuFile, "MnuIBTOrder", "Pedido de Transferancia", command(MainCommands::IBTOrderViewer));
    MnuFile->addSeparator();
    // managedOnly refuses with NotAllowedByConfig unless AppContext.Managed is set.
    MnuImportSale = entry(MnuFile, "MnuImportSale", "Importar transicaos do outro POS",
                          [this] { managedOnly(MainCommands::ImportSale); });
    MnuExportItems = entry(MnuFile, "MnuExportItems", "Exportar os Itens e precos",
                           [this] { managedOnly(MainCommands::ExportItems); });
    // adminOr(false, …) admits administrators only. adminOr(AppContext.CanConfigure, …) below also
    // admits operators who hold that right.
    MnuExportSaft = entry(MnuFile, "MnuExportSaft", "Exportar SAF-T (AO)",
                          [this] { adminOr(false, MainCommands::ExportSaft); });
    MnuFile->addSeparator();
    MnuPrecosAlterados = entry(MnuFile, "MnuPrecosAlterados", "Precos alterados", command(MainCommands::PrecosAlterados));
    MnuFile->addSeparator();
    MnuPOS = entry(MnuFile, "MnuPOS", "POS", command(MainCommands::POSOperator));
    MnuFile->addSeparator();
    mnuBackup = entry(MnuFile, "mnuBackup", "Take backup", &FrmMain::backup);
    MnuFile->addSeparator();
    // Ends the program without asking, unlike the toolbar's SAIR, which asks through quitAsked.
    MnEnd = entry(MnuFile, "MnEnd", "Sair", [] { Ui::get().endProgram(); });

    MnuReport = menuBar()->addMenu(QStringLiteral("Relatorios"));
    MnuReport->setObjectName(QStringLiteral("MnuReport"));
    MnuRptSale = entry(MnuReport, "MnuRptSale", "Relatorio de venda", command(MainCommands::PrintOption));
    // Uses the same report name that the toolbar's Relatorio opens while the expense browser is
    // the active child.
    MnuExpenseReport = entry(MnuReport, "MnuExpenseReport", "Relatorio de gastos",
                             [this] { showReport(QStringLiteral("A007")); });
    MnuInvoiceReceiveReport = entry(MnuReport, "MnuInvoiceReceiveReport", "Relatorio de recebemento das facturas",
                                    [this] { showReport(QStringLiteral("InvoicePayments")); });
    MnuReport->addSeparator();
    // The templates of every printed document are replaced there: administrators only.
    MnuReportsManager = entry(MnuReport, "MnuReportsManager", "Reports Manager",
                              [this] { adminOr(false, MainCommands::Reports); });

    MnuTools = menuBar()->addMenu(QStringLiteral("Ferrementos"));
    MnuTools->setObjectName(QStringLiteral("MnuTools"));
    MnuConfig = entry(MnuTools, "MnuConfig", "Configuraca",
                      [this] { adminOr(AppContext.CanConfigure, MainCommands::Config); });
    MnuSecurity = entry(MnuTools, "MnuSecurity", "seguranca", [this] { adminOr(false, MainCommands::Security); });
    MnuTools->addSeparator();
    MnuPritner = entry(MnuTools, "MnuPritner", "POS Printer definition", command(MainCommands::Printer));
    MnuTools->addSeparator();
    // The dialog lives only inside this lambda, and showDayState runs once Showdialog returns,
    // reading AppContext.PreventTransactions as the dialog left it.
    mnudiaria = entry(MnuTools, "mnudiaria", "Diaria", [this] {
        FrmDiaria diaria(this);
        diaria.Showdialog();
        showDayState(); // closed or reopened there: the button says so at once
    });
    MnuTools->addSeparator();
    MnuEInvoiceSetup = entry(MnuTools, "MnuEInvoiceSetup", "Facturação electrónica (AGT)",
                             [this] { adminOr(AppContext.CanConfigure, MainCommands::EInvoiceSetup); });
    MnuEInvoiceQueue = entry(MnuTools, "MnuEInvoiceQueue", "Documentos por registar na AGT",
                             [this] { adminOr(AppContext.CanConfigure, MainCommands::EInvoiceQueue); });

    MnuWindows = menuBar()->addMenu(QStringLiteral("Windows"));
    MnuWindows->setObjectName(QStringLiteral("MnuWindows"));
    MnuCascade = entry(MnuWindows, "MnuCascade", "Cascade", [this] { MdiArea->cascadeSubWindows(); });
    MnuHorizontal = entry(MnuWindows, "MnuHorizontal", "Tile horizontally", [this] { tile(Qt::Horizontal); });
    MnuVertical = entry(MnuWindows, "MnuVertical", "Tile vertically", [this] { tile(Qt::Vertical); });
    // The window list is rebuilt each time the menu opens, so it never shows a closed window.
    connect(MnuWindows, &QMenu::aboutToShow, this, &FrmMain::fillWindowList);
}

// None of these actions is connected here, and this entry lambda captures nothing. MnuSetUserCase
// starts with an empty caption.
void FrmMain::createHiddenMenus()
{
    const auto menu = [this](const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    const auto entry = [](QMenu *m, const char *name, const char *caption) {
        QAction *a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    MnuInvoiceViewOption = menu("MnuInvoiceViewOption");
    MnuChangeClientName = entry(MnuInvoiceViewOption, "MnuChangeClientName", "Correct client name");
    MnuReprint = entry(MnuInvoiceViewOption, "MnuReprint", "Re-Imprimir o factura");
    MnuInvoiceViewOption->addSeparator();
    mnuChangeDate = entry(MnuInvoiceViewOption, "mnuChangeDate", "Alterar data");
    MnuAlterJob = entry(MnuInvoiceViewOption, "MnuAlterJob", "Alterar job");
    MnuChangeNav = entry(MnuInvoiceViewOption, "MnuChangeNav", "Alterar o nav");
    MnuInvoiceViewOption->addSeparator();
    MnuReverseInv = entry(MnuInvoiceViewOption, "MnuReverseInv", "Fazer Devolucao");
    MnuCreditNote = entry(MnuInvoiceViewOption, "MnuCreditNote", "Nota de crédito (rectificação)");

    MnuItemOption = menu("MnuItemOption");
    MnuLabel = entry(MnuItemOption, "MnuLabel", "Imprimir Label");

    MnuSecurityOption = menu("MnuSecurityOption");
    MnuPass = entry(MnuSecurityOption, "MnuPass", "Reset password");
    MnuSetUserCase = entry(MnuSecurityOption, "MnuSetUserCase", "");

    MnuProformaOption = menu("MnuProformaOption");
    MnuPrintProforma = entry(MnuProformaOption, "MnuPrintProforma", "Print Proforma");
    MnuFacturarProforma = entry(MnuProformaOption, "MnuFacturarProforma", "Facturar");
}

// clear() comes first, so a second call rebuilds the toolbar instead of adding the buttons twice.
// A null caption gives a separator.
void FrmMain::createToolbar()
{
    TB->clear();
    for (const ToolbarButton &b : toolbarButtons) {
        if (!b.caption) {
            TB->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(b.key);
        QAction *a = TB->addAction(ImageListIcon(key), QString::fromUtf8(b.caption));
        a->setObjectName(QStringLiteral("TB_") + key);
        a->setData(key);
        // Dereferences the tooltip, so every row with a caption must have a non-null tooltip. An
        // empty string means no tooltip.
        if (*b.tooltip)
            a->setToolTip(QString::fromUtf8(b.tooltip));
        connect(a, &QAction::triggered, this, [this, key] { TB_ButtonClick(key); });
    }
}

// Enables each command only by whether its screen is registered. Rights are checked at click time,
// not here. NEW, FECHAR and END are not in the table: showDayState governs FECHAR, and the other
// two keep their state. This must run after createToolbar, or every toolbar lookup yields nullptr
// and only menu entries change.
void FrmMain::updateCommandStates()
{
    using namespace MainCommands;
    const auto has = [](const char *key) { return IsRegistered(QString::fromLatin1(key)); };
    // A command whose screen this program does not have is shown but cannot be chosen.
    const struct {
        QAction *action;
        bool enabled;
    } states[] = {
        {ToolButton(QStringLiteral("ITEMS")), has(ItemView)},
        {ToolButton(QStringLiteral("INVOICE")), has(InvoiceView)},
        {ToolButton(QStringLiteral("EXPENSE")), has(ExpenseView)},
        {ToolButton(QStringLiteral("POS")), has(TotalByOperator)},
        {ToolButton(QStringLiteral("PRINT")), HasShowReport() || has(PrintOption)},
        {ToolButton(QStringLiteral("IBTORDER")), has(IBTOrderViewer)},
        {ToolButton(QStringLiteral("PROFORMA")), has(ProformaView)},
        {ToolButton(QStringLiteral("REFRESH")), has(Refresh)},
        {ToolButton(QStringLiteral("EXPORTAR")), has(Export)},
        {MnuItem, has(ItemView)},
        {MnuInvoices, has(InvoiceView)},
        {MneGastos, has(ExpenseView)},
        {MnuIBTOrder, has(IBTOrderViewer)},
        {MnuImportSale, has(ImportSale)},
        {MnuExportItems, has(ExportItems)},
        {MnuExportSaft, has(ExportSaft)},
        {MnuPrecosAlterados, has(PrecosAlterados)},
        {MnuPOS, has(POSOperator)},
        {MnuRptSale, has(PrintOption)},
        {MnuExpenseReport, HasShowReport()},
        {MnuInvoiceReceiveReport, HasShowReport()},
        {MnuReportsManager, has(Reports)},
        {MnuConfig, has(Config)},
        {MnuSecurity, has(Security)},
        {MnuPritner, has(Printer)},
        {MnuEInvoiceSetup, has(EInvoiceSetup)},
        {MnuEInvoiceQueue, has(EInvoiceQueue)},
    };
    // A null action is skipped, for a key that is not on the toolbar or an action not yet created.
    for (const auto &s : states)
        if (s.action)
            s.action->setEnabled(s.enabled);
}

// A linear search over the toolbar's actions. Separators carry no data and never match. The first
// match wins.
QAction *FrmMain::ToolButton(const QString &key) const
{
    for (QAction *a : TB->actions())
        if (a->data().toString() == key)
            return a;
    return nullptr;
}

// The order matters. The Config read must precede showDayState, which reads PreventTransactions,
// and createToolbar must precede it too, since it creates the FECHAR button. The catalogue opens
// last, over the maximised window.
void FrmMain::Showdialog()
{
    // Each step that fails is skipped and the next one runs.
    Adapter &db = *AppContext.Adapter;
    QString err;
    std::unique_ptr<Recordset> rs;
    // Only the time of day is used. The date panel comes from AppContext.BusinessDate.
    if (db.OpenData(rs, "select localtimestamp as SvrDateTime", err) && !rs->eof()) {
        const QTime t = rs->value(QStringLiteral("SvrDateTime")).toDateTime().time();
        SetClock(qint16(t.hour()), qint16(t.minute()), qint16(t.second()));
        TmrTime->start();
    }

    createToolbar();
    updateCommandStates();

    if (db.OpenData(rs,
                    "select ElectronicBalanceStartCode, ElectronicBalanceLength,"
                    " coalesce(PreventTransactions, 0) as PreventTransactions from Config",
                    err)
        && !rs->eof()) {
        // PreventTransactions is reset before the reads. If a read throws, the values already
        // assigned stay and the flag stays false, so the day counts as open.
        try {
            AppContext.PreventTransactions = false;
            AppContext.ElectronicBalanceStartCode = rs->text(QStringLiteral("ElectronicBalanceStartCode"));
            AppContext.ElectronicBalanceLength = toInt16(rs->number(QStringLiteral("ElectronicBalanceLength")));
            AppContext.PreventTransactions = rs->number(QStringLiteral("PreventTransactions")) != 0;
        } catch (const std::exception &) {
        }
    }
    showDayState();

    setWindowTitle(QStringLiteral("Tillbook / Operador: ") + AppContext.UserName);
    TmrTime->start();
    SBPanel[0]->setText(DateText(AppContext.BusinessDate));
    SBPanel[1]->setText(ClockText());
    SBPanel[3]->setText(AppContext.ServerIP);
    // MakeStatusPanel may return nullptr. A panel it returns sits at the right as a permanent
    // widget.
    if (QWidget *panel = MainCommands::MakeStatusPanel(this))
        statusBar()->addPermanentWidget(panel);
    // The first check runs at once. The timer then repeats it every LinkCheckMs.
    checkOfficeLink();
    TmrLink->start();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry()); // where no window manager maximises it
    showMaximized();
    // Opens the catalogue only when it is registered, so no NotAvailable message appears at
    // startup.
    if (MainCommands::IsRegistered(QString::fromLatin1(MainCommands::ItemView)))
        TB_ButtonClick(QStringLiteral("ITEMS"));
}

// With WA_DeleteOnClose, the form is deleted when its child window closes, so callers must not
// keep the pointer past that.
QMdiSubWindow *FrmMain::ShowChild(QWidget *form)
{
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *window = MdiArea->addSubWindow(form);
    window->show();
    MdiArea->setActiveSubWindow(window);
    return window;
}

// No range check. Hours are expected in 0–23 and minutes and seconds in 0–59, because
// TmrTime_Timer rolls over only on exact equality.
void FrmMain::SetClock(qint16 hour, qint16 minute, qint16 second)
{
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    SBPanel[1]->setText(ClockText());
}

QString FrmMain::ClockText() const { return two(m_hour) + QLatin1Char(':') + two(m_minute) + QLatin1Char(':') + two(m_second); }

// From 23:59:59 the seconds reach 60 and reset, which makes the minutes 60, then the hours 24,
// giving 00:00:00. The date panel is not advanced.
void FrmMain::TmrTime_Timer()
{
    // Counts on from the server's time read at opening; the server is never asked again.
    if (++m_second == 60) {
        m_second = 0;
        ++m_minute;
    }
    if (m_minute == 60) {
        m_minute = 0;
        ++m_hour;
    }
    if (m_hour == 24)
        m_hour = 0;
    SBPanel[1]->setText(ClockText());
}

void FrmMain::checkOfficeLink()
{
    // Without an adapter nothing is asked, and panel 2 keeps its last text.
    if (AppContext.Adapter)
        LinkWatch->check(AppContext.Adapter->connectionParams());
}

void FrmMain::showOfficeLink(const QString &warning)
{
    // An empty warning clears the text, the tooltip and the red style together.
    SBPanel[2]->setText(warning);
    SBPanel[2]->setToolTip(warning);
    SBPanel[2]->setStyleSheet(warning.isEmpty() ? QString() : QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
}

// An unknown key does nothing. For ITEMS, any std::exception is swallowed without a message,
// unlike the keys that go through run().
void FrmMain::TB_ButtonClick(const QString &key)
{
    if (key == QLatin1String("NEW")) {
        launchNew();
    } else if (key == QLatin1String("ITEMS")) {
        try { // the catalogue failing to open is no reason to stop
            if (!MainCommands::Run(QString::fromLatin1(MainCommands::ItemView)))
                Ui::get().message(NotAvailable, Ui::Icon::Warning);
        } catch (const std::exception &) {
        }
    } else if (key == QLatin1String("INVOICE")) {
        run(MainCommands::InvoiceView);
    } else if (key == QLatin1String("EXPENSE")) {
        run(MainCommands::ExpenseView);
    } else if (key == QLatin1String("POS")) {
        run(MainCommands::TotalByOperator);
    } else if (key == QLatin1String("PRINT")) {
        reportForActiveChild();
    } else if (key == QLatin1String("IBTORDER")) {
        run(MainCommands::IBTOrderViewer);
    } else if (key == QLatin1String("PROFORMA")) {
        run(MainCommands::ProformaView);
    } else if (key == QLatin1String("REFRESH")) {
        managedOnly(MainCommands::Refresh);
    } else if (key == QLatin1String("EXPORTAR")) {
        exportSales();
    } else if (key == QLatin1String("FECHAR")) {
        closeDay();
    } else if (key == QLatin1String("END")) {
        quitAsked();
    }
}

// Run() returning false means the key is not registered, which shows NotAvailable. Only
// std::exception is caught and shown through ErrorText. Any other exception passes on to the
// caller.
void FrmMain::run(const char *command)
{
    try {
        if (!MainCommands::Run(QString::fromLatin1(command)))
            Ui::get().message(NotAvailable, Ui::Icon::Warning);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
    }
}

void FrmMain::showReport(const QString &name)
{
    try {
        if (!MainCommands::ShowReport(name))
            Ui::get().message(NotAvailable, Ui::Icon::Warning);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
    }
}

// Empty when no child window exists.
QString FrmMain::activeFormName() const
{
    // The child that has or last had the focus, even while a dialog is on top.
    const QMdiSubWindow *window = MdiArea->currentSubWindow();
    return window && window->widget() ? window->widget()->objectName() : QString();
}

// The item catalogue checks CanAddNewItem through adminOr. The invoice and expense browsers need a
// right and an object that implements NewDocumentLauncher. The proforma and transfer-order
// browsers need only the latter. Any other screen, or none, gets "Noa esta permetido!". For
// example, FrmInvoiceView without CanMakeInvoice is refused with PermissionDenied before the
// launcher is looked at.
void FrmMain::launchNew()
{
    const QMdiSubWindow *window = MdiArea->currentSubWindow();
    QWidget *form = window ? window->widget() : nullptr;
    const QString name = form ? form->objectName() : QString();
    auto *launcher = dynamic_cast<NewDocumentLauncher *>(form);

    if (name == QLatin1String("FrmItemView")) {
        adminOr(AppContext.CanAddNewItem, MainCommands::AddItem);
        return;
    }
    bool allowed = true;
    if (name == QLatin1String("FrmInvoiceView"))
        allowed = AppContext.IsAdmin || AppContext.CanMakeInvoice;
    else if (name == QLatin1String("FrmExpenseView"))
        allowed = AppContext.IsAdmin || AppContext.CanMakeExpense;
    else if (name != QLatin1String("FrmProformaView") && name != QLatin1String("FrmIBTOrderViewer"))
        launcher = nullptr;

    if (!allowed) {
        Ui::get().message(PermissionDenied, Ui::Icon::Error);
        return;
    }
    if (!launcher) {
        Ui::get().message(QStringLiteral("Noa esta permetido!"), Ui::Icon::Warning);
        return;
    }
    try {
        launcher->LaunchNew();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
    }
}

// For any other active screen, or none, nothing happens.
void FrmMain::reportForActiveChild()
{
    const QString name = activeFormName();
    if (name == QLatin1String("FrmExpenseView"))
        showReport(QStringLiteral("A007"));
    else if (name == QLatin1String("FrmItemView") || name == QLatin1String("FrmInvoiceView"))
        run(MainCommands::PrintOption);
}

void FrmMain::managedOnly(const char *command)
{
    if (!AppContext.Managed) {
        Ui::get().message(NotAllowedByConfig, Ui::Icon::Warning);
        return;
    }
    run(command);
}

void FrmMain::adminOr(bool right, const char *command)
{
    if (!AppContext.IsAdmin && !right) {
        Ui::get().message(PermissionDenied, Ui::Icon::Error);
        return;
    }
    run(command);
}

// Reads the flag fresh instead of trusting the value cached at opening. If the query fails or
// returns no row, the cached value decides.
void FrmMain::exportSales()
{
    if (!AppContext.Managed) {
        Ui::get().message(NotAllowedByConfig, Ui::Icon::Warning);
        return;
    }
    // The built-in administrator may export an open day; everyone else closes it first.
    if (AppContext.UserID != 1) {
        std::unique_ptr<Recordset> rs;
        QString err;
        if (AppContext.Adapter->OpenData(
                rs, "select coalesce(PreventTransactions, 0) as PreventTransactions from Config", err)
            && !rs->eof())
            AppContext.PreventTransactions = rs->number(QStringLiteral("PreventTransactions")) != 0;
        if (!AppContext.PreventTransactions) {
            Ui::get().message(QStringLiteral("Tem que fechar diaria antes."), Ui::Icon::Warning);
            return;
        }
    }
    run(MainCommands::Export);
}

// Both columns are written in one statement. On failure, the cached flag and the button stay
// unchanged. On success, the day summary prints after the button shows the closed state.
void FrmMain::closeDay()
{
    if (!Ui::get().ask(QStringLiteral("Fechar diaria ?\r\n(Ja noa vai poder vender ou fazer gastos...)"),
                       Ui::Icon::Warning))
        return;
    QString err;
    qint32 affected = 0;
    if (!AppContext.Adapter->Exec("update config set PreventTransactions = 1,DataUpToDate = 0", err, affected, false,
                                  30)) {
        Ui::get().message(QStringLiteral("Fechar diaria falhou."), Ui::Icon::Warning);
        return;
    }
    Ui::get().message(QStringLiteral("Diaria fechou.\r\npode puxar a venda..."), Ui::Icon::Information);
    AppContext.PreventTransactions = true;
    showDayState();
    PrintDaySummary();
}

// Before createToolbar has run, there is no button and nothing changes.
void FrmMain::showDayState()
{
    QAction *button = ToolButton(QStringLiteral("FECHAR"));
    if (!button)
        return;
    button->setEnabled(!AppContext.PreventTransactions);
    button->setText(AppContext.PreventTransactions ? QStringLiteral("DIARIA FECHADA") : QStringLiteral("Fechar Diaria"));
}

void FrmMain::quitAsked()
{
    if (Ui::get().ask(QStringLiteral("Sair de programa?"), Ui::Icon::Question))
        Ui::get().endProgram();
}

// An empty path means the dialog was cancelled. The wait cursor is restored before any message
// appears, since dumpDatabase blocks until pg_dump ends.
void FrmMain::backup()
{
    const QString path = Ui::get().saveFile(QStringLiteral("Fazer Backup..."), QString());
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = dumpDatabase(path);
    QApplication::restoreOverrideCursor();
    if (done)
        Ui::get().message(QStringLiteral("Backup feito com seccesso."), Ui::Icon::Information);
    else
        Ui::get().message(QStringLiteral("Backup Falho."), Ui::Icon::Error);
}

// Hidden and minimised windows are skipped. A maximised window is restored first, or the geometry
// below would not take effect. Integer bounds leave no gaps: with a height of 100 and three
// windows, the tops are 0, 33 and 66 and the heights 33, 33 and 34.
void FrmMain::tile(Qt::Orientation orientation)
{
    // Horizontally: one above the other, each the full width. Vertically: side by side, each the
    // full height.
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized())
            windows << w;
    if (windows.isEmpty())
        return;
    const QRect area = MdiArea->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        QRect r;
        if (orientation == Qt::Horizontal) {
            const int top = area.height() * i / n;
            r = QRect(0, top, area.width(), area.height() * (i + 1) / n - top);
        } else {
            const int left = area.width() * i / n;
            r = QRect(left, 0, area.width() * (i + 1) / n - left, area.height());
        }
        w->setGeometry(r);
    }
}

// The separator and the window entries added last time are deleted before new ones are added. The
// entries are numbered from 1 with an & mnemonic, and the current child window is checked.
void FrmMain::fillWindowList()
{
    qDeleteAll(m_windowEntries);
    m_windowEntries.clear();
    const QList<QMdiSubWindow *> windows = MdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowEntries << MnuWindows->addSeparator();
    int n = 0;
    for (QMdiSubWindow *w : windows) {
        QAction *a = MnuWindows->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == MdiArea->currentSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { MdiArea->setActiveSubWindow(w); });
        m_windowEntries << a;
    }
}

// Accepting the event and calling endProgram means there is no way to cancel the close.
void FrmMain::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program at once, without a question.
    event->accept();
    Ui::get().endProgram();
}
