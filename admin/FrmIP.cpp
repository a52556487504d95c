/*
 * Asks for the shop server's address. Showdialog puts the current address in the box. OK trims it,
 * refuses it when blank, and stores it in AppContext.ServerIP and in the setting before closing.
 * Cancel ends the program.
 */
#include "FrmIP.h"

#include "AppContext.h"
#include "Settings.h"
#include "Ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmIP::FrmIP(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmIP"));
    setWindowTitle(QStringLiteral("SERVER DEFINITION"));
    // Fixed, without control box: Escape or the two buttons are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *note = new QLabel(QStringLiteral("Please verify the IP Address or Computer name of the server where you "
                                           "are trying to connect and work..."));
    note->setWordWrap(true);
    TxtSvrIP = new QLineEdit;
    TxtSvrIP->setObjectName(QStringLiteral("TxtSvrIP"));
    CmdOK = new QPushButton(QStringLiteral("OK"));
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancel"));
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(TxtSvrIP);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    note->setMinimumWidth(360);

    connect(CmdOK, &QPushButton::clicked, this, &FrmIP::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmIP::CmdCancel_Click);
}

void FrmIP::Showdialog(const QString &CurrentIP)
{
    TxtSvrIP->setText(CurrentIP);
    // Selected so that typing replaces the whole address.
    TxtSvrIP->selectAll();
    Ui::get().runModal(*this);
}

void FrmIP::CmdOK_Click()
{
    const QString ip = TxtSvrIP->text().trimmed();
    // Blank or all-space input is refused, and the dialog stays open for another try.
    if (ip.isEmpty()) {
        Ui::get().message(QStringLiteral("Invalid IP."), Ui::Icon::Error);
        return;
    }
    // The address is kept in memory and in the setting before the dialog is accepted.
    AppContext.ServerIP = ip;
    Settings::SaveSetting(QString::fromLatin1(Settings::Server), QString::fromLatin1(Settings::Ip), ip);
    accept();
}

void FrmIP::CmdCancel_Click() { Ui::get().endProgram(); }
