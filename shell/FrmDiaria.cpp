/*
 * Shows and changes whether the business day is closed, a state held in
 * Config.PreventTransactions. Showdialog reads the flag, ticks the box, copies the flag into
 * AppContext.PreventTransactions and runs the dialog modally. Save asks for confirmation, writes
 * the flag through setDayClosed, and updates AppContext only when the write succeeds. Closing the
 * day then prints the day summary; reopening it needs an administrator.
 */
#include "FrmDiaria.h"

#include "Adapter.h"
#include "AppContext.h"
#include "MainCommands.h"
#include "Ui.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FrmDiaria::FrmDiaria(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDiaria"));
    setWindowTitle(QStringLiteral("DIARIA"));
    // A fixed-size dialog with a title and a close button, and no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    ChkDiariaFechada = new QCheckBox(QStringLiteral("Diaria Fechada"));
    ChkDiariaFechada->setObjectName(QStringLiteral("ChkDiariaFechada"));
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    CmdOK = new QPushButton(QStringLiteral("Save"));
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdClose = new QPushButton(QStringLiteral("Close"));
    CmdClose->setObjectName(QStringLiteral("CmdClose"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ChkDiariaFechada);
    layout->addWidget(line);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdOK, &QPushButton::clicked, this, &FrmDiaria::CmdOK_Click);
    // Close discards any change without writing anything.
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmDiaria::Showdialog()
{
    std::unique_ptr<Recordset> rs;
    QString err;
    // coalesce turns a null flag into 0, so a null reads as open. When the read fails, the screen
    // is not shown at all.
    if (!AppContext.Adapter->OpenData(
            rs, "select coalesce(PreventTransactions, 0) as PreventTransactions from Config", err))
        return; // the screen would not show the day's real state
    // An empty Config table also counts as open.
    const bool closed = !rs->eof() && rs->number(QStringLiteral("PreventTransactions")) != 0;
    ChkDiariaFechada->setChecked(closed);
    AppContext.PreventTransactions = closed;
    Ui::get().runModal(*this);
}

void FrmDiaria::CmdOK_Click()
{
    // The save acts on the box as it stands: saving a closed day again asks and writes again.
    if (ChkDiariaFechada->isChecked()) {
        if (!Ui::get().ask(QStringLiteral("Fechar diaria ?"), Ui::Icon::Question))
            return;
        if (!setDayClosed(true)) {
            Ui::get().message(QStringLiteral("Fechar diaria falhou."), Ui::Icon::Warning);
            return;
        }
        Ui::get().message(QStringLiteral("Diaria fechou."), Ui::Icon::Information);
        // The summary is printed only after the closed flag has been stored.
        PrintDaySummary();
    } else {
        // Only reopening checks for an administrator; any user may close the day.
        if (!AppContext.IsAdmin) {
            Ui::get().message(QStringLiteral("Permission denied."), Ui::Icon::Error);
            return;
        }
        if (!Ui::get().ask(QStringLiteral("Abrir diaria ?"), Ui::Icon::Question))
            return;
        if (!setDayClosed(false)) {
            Ui::get().message(QStringLiteral("Abrir diaria falhou."), Ui::Icon::Warning);
            return;
        }
        Ui::get().message(QStringLiteral("Diaria aberta...\r\npode fazer transicaoes"), Ui::Icon::Information);
    }
    // Reached only on success; a cancel or a failure leaves the dialog open for another try.
    accept();
}

bool FrmDiaria::setDayClosed(bool closed)
{
    QString err;
    qint32 affected = 0;
    // Updates every Config row. Success depends only on Exec's result, not on how many rows
    // changed.
    const bool ok = AppContext.Adapter->Exec(closed ? "update config set PreventTransactions = 1"
                                                    : "update config set PreventTransactions = 0",
                                             err, affected, false, 30);
    // The in-memory flag follows the database only when the update succeeded.
    if (ok)
        AppContext.PreventTransactions = closed;
    return ok;
}
