/*
 * Refresh screen. The user picks Rede or File (neither is checked at first), and Start runs
 * MasterDataRefresh::FromNetwork with the office server or FromFile with the chosen file through
 * runJob. LoadConfig runs afterwards whatever the outcome. A failure is worded by failureText and
 * keeps the screen open. Success marks the data as up to date, shows the summary, closes the
 * screen and runs the ItemView command.
 */
#include "FrmRefresh.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "LoadConfig.h"
#include "MainCommands.h"
#include "MasterDataRefresh.h"
#include "Settings.h"
#include "Ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Added to a file refresh's failure text unless the refresh was cancelled.
const QString FileRefreshFailed = QStringLiteral("Operacao falhou (CreateRefreshTmpTables 0), contact informatica.");
}

FrmRefresh::FrmRefresh(QWidget *parent) : ExchangeScreen(parent)
{
    setObjectName(QStringLiteral("FrmRefresh"));
    setWindowTitle(QStringLiteral("Refresh"));
    OptRede = new QRadioButton(QStringLiteral("Rede"), this);
    OptRede->setObjectName(QStringLiteral("OptRede"));
    OptFile = new QRadioButton(QStringLiteral("File"), this);
    OptFile->setObjectName(QStringLiteral("OptFile"));
    TxtFile->setReadOnly(true);
    PicFile = new QWidget(this);
    PicFile->setObjectName(QStringLiteral("PicFile"));
    auto *pic = new QHBoxLayout(PicFile);
    pic->setContentsMargins(0, 0, 0, 0);
    pic->addLayout(fileRow({}));
    // Hidden until File is chosen, so network mode shows no file box.
    PicFile->setVisible(false);
    auto *options = new QHBoxLayout;
    options->addWidget(OptRede);
    options->addWidget(OptFile);
    options->addStretch();
    auto *rows = new QVBoxLayout;
    rows->addLayout(options);
    rows->addWidget(PicFile);
    finishLayout(rows);
    connect(OptRede, &QRadioButton::clicked, this, &FrmRefresh::OptRede_Click);
    connect(OptFile, &QRadioButton::clicked, this, &FrmRefresh::OptFile_Click);
    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmRefresh::SelectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmRefresh::Start);
}

void FrmRefresh::OptRede_Click()
{
    CmdSelectFile->setEnabled(false);
    TxtFile->setEnabled(false);
    QPalette p = TxtFile->palette();
    // A fixed grey base marks the box as unused in network mode.
    p.setColor(QPalette::Base, QColor(224, 224, 224));
    TxtFile->setPalette(p);
    PicFile->setVisible(false);
}

void FrmRefresh::OptFile_Click()
{
    CmdSelectFile->setEnabled(true);
    TxtFile->setEnabled(true);
    QPalette p = TxtFile->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window)); // the menu bar's colour
    TxtFile->setPalette(p);
    PicFile->setVisible(true);
}

void FrmRefresh::SelectFile()
{
    const QString path = Ui::get().openFile(QStringLiteral("Selecionar o fichiero..."));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmRefresh::Start()
{
    if (busy())
        return;
    // Neither option is checked until the user clicks one, so a first Start without a choice stops
    // here.
    if (!OptRede->isChecked() && !OptFile->isChecked()) {
        Ui::get().message(QStringLiteral("Seleciona forma de actulisacao..."), Ui::Icon::Information);
        return;
    }
    if (OptFile->isChecked() && TxtFile->text().trimmed().isEmpty()) {
        Ui::get().message(QStringLiteral("Seleciona fichiero..."), Ui::Icon::Information);
        return;
    }
    // The mode and the path are read before the job starts; the path is only used in file mode.
    const bool network = OptRede->isChecked();
    const QString path = TxtFile->text().trimmed();
    const QString office = AppContext.OfficeServer;
    const QString key = Settings::exchangePassword();
    Adapter &adapter = *AppContext.Adapter;
    RefreshSummary summary;
    const std::exception_ptr failure = runJob([&](ExchangeJob &job) {
        summary = network ? MasterDataRefresh::FromNetwork(adapter, office, job)
                          : MasterDataRefresh::FromFile(adapter, path, key, job);
    });
    (void)LoadConfig();
    // The configuration has just been read again, also on failure, because a refresh that stopped
    // during its merge can already have changed data, as RefreshError::outcome says.
    if (failure) {
        Ui::get().message(failureText(failure, network), Ui::Icon::Warning);
        return;
    }
    // DataUpToDate is set only after a successful refresh; the statement's error text and row
    // count are not checked.
    QString error;
    qint32 ignored = 0;
    (void)AppContext.Adapter->Exec("update Config set DataUpToDate = 1 ", error, ignored, false, 5);
    Ui::get().message((network ? QStringLiteral("Actulisacao feito.") : QStringLiteral("Operation Complete."))
                          + QStringLiteral("\r\n") + summary.text(),
                      Ui::Icon::Information);
    close();
    MainCommands::Run(QString::fromLatin1(MainCommands::ItemView));
}

QString FrmRefresh::failureText(const std::exception_ptr &failure, bool network)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RefreshError &e) {
        // The message states what failed, then where the shop stands: nothing changed, or a merge
        // stopped midway. A cancel shows only these two lines; any other RefreshError gets a third
        // naming the mode's failure.
        QString text = e.message() + QStringLiteral("\r\n") + e.outcome();
        if (!e.cancelled())
            text += QStringLiteral("\r\n") + (network ? QStringLiteral("O Operacao falhou.") : FileRefreshFailed);
        return text;
    } catch (const std::exception &e) {
        // Failures that are not RefreshError get only ErrorText, with no outcome line.
        return ErrorText(e);
    }
}
