/*
 * A small modal dialog that asks for one date, starting from the business date, and hands the
 * choice to whoever is connected to SelectComplete. The constructor builds the label, the calendar
 * picker and the OK button. Showdialog() fills the picker and runs the dialog through Ui. The OK
 * click emits the date and then closes the dialog.
 */
#include "FrmSelectDate.h"

#include "AppContext.h"
#include "Ui.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FrmSelectDate::FrmSelectDate(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Date Selector"));
    auto *label = new QLabel(QStringLiteral("Select Date"), this);
    Dt = new QDateEdit(this);
    Dt->setObjectName(QStringLiteral("Dt"));
    Dt->setCalendarPopup(true);
    Dt->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    // With both default flags set, Enter pressed inside the picker also triggers OK, so Enter
    // emits the date just as a click does.
    CmdOK->setDefault(true);
    CmdOK->setAutoDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(Dt, 1);
    row->addWidget(CmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    // SetFixedSize keeps the window at its layout's size hint, which matches the fixed-size window
    // hint given to QDialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdOK, &QPushButton::clicked, this, &FrmSelectDate::CmdOK_Click);
}

void FrmSelectDate::Showdialog()
{
    Dt->setDate(AppContext.BusinessDate);
    if (!parentWidget()) // owned by the active window: no task bar entry of its own
        setParent(QApplication::activeWindow(), windowFlags());
    Ui::get().runModal(*this);
}

void FrmSelectDate::CmdOK_Click()
{
    // The signal is sent before accept(), so its receivers run while the dialog is still open.
    emit SelectComplete(Dt->date());
    accept();
}
