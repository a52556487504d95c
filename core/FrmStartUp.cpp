/*
 * The start screen where a workstation picks a server from the route file and an operator logs in
 * by password. Showdialog reads Route.rt and lists its entries. Choosing an entry runs connectTo,
 * which points the Adapter at that server, prepares the database, tests a read, registers the
 * office server and loads the configuration before the password box is enabled. Login then checks
 * the throttle, logs the operator in, opens the sale screen for a cashier or the main window for
 * anyone else, and closes this screen. An application-wide event filter ends the program on Escape
 * and opens the server address dialog on a double click of the small label.
 */
#include "FrmStartUp.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasSecurity.h"
#include "DbError.h"
#include "FrmIP.h"
#include "FrmMain.h"
#include "LoadConfig.h"
#include "LoginThrottle.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "Ui.h"
#include "Version.h"
#include "WorkstationClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStringDecoder>
#include <QTimer>

namespace {

/// The wait cursor while the server is prepared; back to the default when done or on failure.
class WaitCursor {
public:
    // restore may be called early, once the slow work is over; m_on then stops the destructor from
    // popping the override a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    void restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

void restoreDefaultCursor()
{
    // Pops every override cursor left on the stack, however many there are.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

/// Lets the screen repaint between the preparation statements.
void letScreenRepaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

} // namespace

QString LocalIPAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QStringLiteral("127.0.0.1");
}

FrmStartUp::FrmStartUp(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmStartUp"));
    setWindowTitle(QStringLiteral("Tillbook"));
    // A fixed screen without control box: leaving it is Escape's job.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    // The background picture: a soft gradient drawn by the palette.
    QLinearGradient gradient(0, 0, 0, 1);
    // ObjectMode measures the gradient against the widget's own size, so 0 to 1 runs from its top
    // edge to its bottom edge.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(32, 74, 135));
    gradient.setColorAt(1, QColor(114, 159, 207));
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, gradient);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *title = new QLabel(QStringLiteral("Tillbook"));
    title->setObjectName(QStringLiteral("LblTitle"));
    QFont titleFont = title->font();
    // For example, a 9-point default font gives a 22-point title.
    titleFont.setPointSize(titleFont.pointSize() * 2 + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);

    CboServer = new QComboBox;
    CboServer->setObjectName(QStringLiteral("CboServer"));
    CboServer->setMinimumWidth(240);
    auto *lblServer = new QLabel(QStringLiteral("Servidor"));
    lblServer->setBuddy(CboServer);

    txtPass = new QLineEdit;
    txtPass->setObjectName(QStringLiteral("txtPass"));
    txtPass->setEchoMode(QLineEdit::Password);
    // A password never holds an apostrophe: the key does nothing, pasted text with one is refused.
    txtPass->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^']*")), txtPass));
    // The password box stays disabled until a server has been reached.
    txtPass->setEnabled(false);
    auto *lblPass = new QLabel(QStringLiteral("Senha de usuario"));
    lblPass->setBuddy(txtPass);

    LblSvrIP = new QLabel;
    LblSvrIP->setObjectName(QStringLiteral("LblSvrIP"));
    LblSvrIP->setFixedSize(24, 24);
    LblSvrIP->setAttribute(Qt::WA_TranslucentBackground);
    // Double clicks on this label reach eventFilter, which opens the server address dialog.
    LblSvrIP->installEventFilter(this);

    LblVersion = new QLabel;
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 18, 24, 12);
    grid->setVerticalSpacing(10);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->setRowMinimumHeight(1, 12);
    grid->addWidget(lblServer, 2, 1);
    grid->addWidget(CboServer, 2, 2);
    grid->addWidget(LblSvrIP, 3, 0);
    grid->addWidget(lblPass, 3, 1);
    grid->addWidget(txtPass, 3, 2);
    grid->setRowMinimumHeight(4, 12);
    grid->addWidget(LblVersion, 5, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(CboServer, &QComboBox::activated, this, &FrmStartUp::connectTo);
    connect(txtPass, &QLineEdit::returnPressed, this, &FrmStartUp::Login);

    // Keyboard preview: the screen sees Escape before any of its controls.
    qApp->installEventFilter(this);
}

// The application filter is removed here so that events stop reaching this screen once it is
// destroyed.
FrmStartUp::~FrmStartUp() { qApp->removeEventFilter(this); }

void FrmStartUp::Showdialog()
{
    LblVersion->setText(QStringLiteral("%1.%2.%3")
                            .arg(TILLBOOK_VERSION_MAJOR)
                            .arg(TILLBOOK_VERSION_MINOR)
                            .arg(TILLBOOK_VERSION_REVISION));

    QFile file(ProgramFile(QStringLiteral("Route.rt")));
    // A missing route file is reported and endProgram is called.
    if (!file.exists()) {
        Ui::get().message(QStringLiteral("Could not find routes file"), Ui::Icon::Error);
        Ui::get().endProgram();
    }
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw RouteFileError(file.errorString().toStdString());
        // The file is decoded as UTF-8, and a read error after readAll is also turned into a
        // RouteFileError.
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = decode(file.readAll());
        if (file.error() != QFileDevice::NoError)
            throw RouteFileError(file.errorString().toStdString());
        m_entries = ParseRouteFile(text);
    } catch (const RouteFileError &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        Ui::get().endProgram();
    }
    CboServer->clear();
    for (const RouteEntry &entry : m_entries)
        CboServer->addItem(entry.DisplayName);
    // No server starts selected, so the user has to choose one, and activated then connects.
    CboServer->setCurrentIndex(-1);

    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    CboServer->setFocus();
}

void FrmStartUp::ConnectSelected() { connectTo(CboServer->currentIndex()); }

void FrmStartUp::connectTo(int index)
{
    try {
        // An index outside the entries, -1 included, is reported as no server selected.
        if (index < 0 || index >= m_entries.size())
            throw std::runtime_error("No server is selected.");
        WaitCursor wait;
        const RouteEntry &entry = m_entries.at(index);
        AppContext.ServerName = entry.DataSource;
        AppContext.DatabaseName = entry.Catalog;
        if (!AppContext.Adapter)
            AppContext.Adapter = std::make_unique<Adapter>();
        // The database password comes from Settings on each connect, after the server and catalog
        // are set.
        AppContext.Adapter->SetPassword(Settings::databasePassword());

        prepareDatabase();

        std::unique_ptr<Recordset> rs;
        QString err;
        // One read from Header decides whether the server can be used, and the cursor is restored
        // before any message appears.
        const bool reachable = AppContext.Adapter->OpenData(rs, "select * from Header limit 1", err);
        wait.restore();
        if (!reachable) {
            Ui::get().message(QStringLiteral("The access to the server is not available.\r\n") + err,
                              Ui::Icon::Warning);
            m_connected = false;
            txtPass->setEnabled(false);
            return;
        }

        // A failed registration only warns, while a failed LoadConfig calls endProgram.
        registerOfficeServer();
        if (!LoadConfig())
            Ui::get().endProgram();
        m_connected = true;
        enablePasswordBox();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmStartUp::prepareDatabase()
{
    // Fresh planner statistics for the shop database; every step may fail without harm.
    Adapter &db = *AppContext.Adapter;
    QString err;
    qint32 affected = 0;
    // The procedure is dropped and created again from ReindexProcedureText on each connect, with
    // any errors ignored.
    db.Exec("drop procedure if exists sp_reindex(text)", err, affected, false, 30);
    letScreenRepaint();
    db.Exec(Sql::text(ReindexProcedureText()), err, affected, false, 30);
    letScreenRepaint();
    bool catalogExists = false;
    // A DbError leaves catalogExists false, so the reindex call is skipped.
    try {
        catalogExists = db.query(Sql() << "select 1 from pg_database where datname = " << AppContext.DatabaseName)
                            .recordCount()
            > 0;
    } catch (const DbError &) {
    }
    if (catalogExists)
        db.Exec("call sp_reindex('Tillbk')", err, affected, false, 180);
    letScreenRepaint();
}

void FrmStartUp::registerOfficeServer()
{
    Adapter &db = *AppContext.Adapter;
    QString err;
    qint32 affected = 0;
    const Sql reg = Sql() << "call RegOfficeSvr(" << AppContext.OfficeServer << ")";
    // The call is tried at most twice: the second try runs only when the first fails, and the
    // warning follows only after two failures.
    if (db.Exec(reg, err, affected, false, 30) || db.Exec(reg, err, affected, false, 30))
        return;
    Ui::get().message(QStringLiteral("Can not register office server."), Ui::Icon::Warning);
}

void FrmStartUp::Login()
{
    if (CboServer->currentIndex() < 0) {
        Ui::get().message(QStringLiteral("Select server first"), Ui::Icon::Warning);
        return;
    }
    const QString pass = txtPass->text();
    // A blank password is ignored without any message.
    if (pass.trimmed().isEmpty())
        return;

    LoginThrottle throttle;
    // The throttle is asked before any login attempt; while it demands a wait, enablePasswordBox
    // keeps the box disabled until the wait ends.
    if (const int wait = throttle.secondsToWait(WorkstationNow()); wait > 0) {
        Ui::get().message(QStringLiteral("Demasiadas tentativas falhadas.\r\nTente de novo dentro de %1 segundos.").arg(wait),
                          Ui::Icon::Warning, SecurityTitle());
        enablePasswordBox();
        return;
    }

    AppContext.LocalIP = LocalIPAddress();
    const LogInOutcome outcome = LogInOperator(pass);
    if (outcome != LogInOutcome::LoggedIn) {
        // A server or key that cannot be read is no guess at a password.
        if (outcome != LogInOutcome::Unavailable) {
            // Every outcome other than LoggedIn and Unavailable counts toward the throttle.
            throttle.recordFailure(WorkstationNow());
            enablePasswordBox();
        }
        return;
    }
    throttle.recordSuccess();

    // The operator with ID 1 always gets the main window, even when marked as a cashier.
    const bool toSaleScreen = AppContext.UserID != 1 && AppContext.IsCaixer;
    // A cashier is refused when the POSOperator command is not registered, and stays on this
    // screen.
    if (toSaleScreen && !MainCommands::IsRegistered(QString::fromLatin1(MainCommands::POSOperator))) {
        Ui::get().message(QStringLiteral("O ecra de venda nao esta disponivel neste programa."), Ui::Icon::Warning);
        return;
    }

    // A morning login reopens a day that was closed.
    if (WorkstationNow().time().hour() < 14) {
        QString err;
        qint32 affected = 0;
        AppContext.Adapter->Exec("update Config set PreventTransactions = 0", err, affected, false, 30);
        AppContext.PreventTransactions = false;
    }

    // This workstation's background work that follows a login (the AGT's sender, when configured).
    MainCommands::Run(QString::fromLatin1(MainCommands::AfterLogin));

    // The screen is hidden before the next window opens and closed afterwards; that close is not
    // spontaneous, so closeEvent does not end the program.
    hide();
    if (toSaleScreen) {
        MainCommands::Run(QString::fromLatin1(MainCommands::POSOperator));
    } else {
        auto *main = new FrmMain;
        // The main window deletes itself when it is closed.
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->Showdialog();
    }
    close();
}

void FrmStartUp::enablePasswordBox()
{
    // The box is enabled only when a server is connected and no wait remains.
    const int wait = LoginThrottle().secondsToWait(WorkstationNow());
    txtPass->setEnabled(m_connected && wait == 0);
    // When the box stays disabled while connected, a single-shot timer calls this method again
    // after the wait, and the throttle is checked afresh then.
    if (txtPass->isEnabled()) {
        txtPass->setFocus();
        return;
    }
    // After failed logins the box takes no password until the wait is over.
    if (m_connected)
        QTimer::singleShot(wait * 1000, this, &FrmStartUp::enablePasswordBox);
}

void FrmStartUp::EditServerAddress()
{
    // The cursor is reset before the address dialog opens, so it is not left in its wait shape.
    restoreDefaultCursor();
    txtPass->setEnabled(false);
    {
        FrmIP dialog(this);
        dialog.Showdialog(AppContext.ServerIP);
    }
    // Reconnects to the chosen server; with no server chosen, connectTo reports that none is
    // selected.
    ConnectSelected();
}

bool FrmStartUp::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the double click from reaching the label itself.
    if (watched == LblSvrIP && event->type() == QEvent::MouseButtonDblClick) {
        EditServerAddress();
        return true;
    }
    // Escape ends the program only when this screen is visible, no modal dialog or popup is
    // active, and the key went to this screen or one of its children.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && isVisible() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == this || isAncestorOf(widget))) {
            Ui::get().endProgram();
        }
    }
    // Every other event, Escape included, goes on to its target.
    return QWidget::eventFilter(watched, event);
}

void FrmStartUp::closeEvent(QCloseEvent *event)
{
    // Only the login closes the screen; the window manager's close ends the program.
    if (event->spontaneous())
        Ui::get().endProgram();
    event->accept();
}
