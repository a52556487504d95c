#include "ExchangeScreen.h"

#include "ProgramFolder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ExchangeScreen::ExchangeScreen(QWidget *parent) : QDialog(parent)
{
    setModal(false);
    TxtFile = new QLineEdit(this);
    TxtFile->setObjectName(QStringLiteral("TxtFile"));
    CmdSelectFile = new QPushButton(QStringLiteral("..."), this);
    CmdSelectFile->setObjectName(QStringLiteral("CmdSelectFile"));
    CmdSelectFile->setFixedWidth(32);
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setVisible(false);
    CmdStart = new QPushButton(QStringLiteral("Comencar"), this);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::close);
}

QHBoxLayout *ExchangeScreen::fileRow(const QString &label)
{
    auto *row = new QHBoxLayout;
    if (!label.isEmpty())
        row->addWidget(new QLabel(label, this));
    row->addWidget(TxtFile, 1);
    row->addWidget(CmdSelectFile);
    return row;
}

void ExchangeScreen::finishLayout(QLayout *rows)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(PB);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(480, sizeHint().height());
}

CopyProgress ExchangeScreen::feedProgress() const
{
    QProgressBar *bar = PB;
    return [bar](qint64 done, qint64 total) {
        if (done == 0) {
            bar->setRange(0, int(total));
            bar->setValue(0);
            bar->setVisible(true);
        } else {
            bar->setValue(int(done)); // repaints at once when the shown value changes
        }
    };
}

QString ExchangeScreen::templatePath() { return ProgramFile(QStringLiteral("Export")); }

void ExchangeScreen::showModeless()
{
    if (parentWidget() && !isVisible())
        move(parentWidget()->window()->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}
