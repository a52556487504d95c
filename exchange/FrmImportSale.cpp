#include "FrmImportSale.h"

#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "SalesImport.h"
#include "Settings.h"
#include "Ui.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

FrmImportSale::FrmImportSale(QWidget *parent) : ExchangeScreen(parent)
{
    setObjectName(QStringLiteral("FrmImportSale"));
    setWindowTitle(QStringLiteral("Import Sales"));
    OptFile = new QRadioButton(QStringLiteral("File"), this);
    OptFile->setObjectName(QStringLiteral("OptFile"));
    OptFile->setChecked(true);
    TxtFile->setReadOnly(true);
    TxtFile->setEnabled(false);
    CmdSelectFile->setEnabled(false);
    auto *rows = new QFormLayout;
    rows->addRow(OptFile);
    rows->addRow(fileRow({}));
    finishLayout(rows);
    connect(OptFile, &QRadioButton::clicked, this, &FrmImportSale::OptFile_Click);
    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmImportSale::SelectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmImportSale::Start);
}

void FrmImportSale::OptFile_Click()
{
    CmdSelectFile->setEnabled(true);
    TxtFile->setEnabled(true);
    QPalette p = TxtFile->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window)); // the menu bar's colour
    TxtFile->setPalette(p);
}

void FrmImportSale::SelectFile()
{
    const QString path = Ui::get().openFile(QStringLiteral("Selecionar o fichiero..."));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmImportSale::Start()
{
    try {
        auto file = ExchangeFile::open(TxtFile->text().trimmed(), Settings::exchangePassword());
        SalesImport::Stage(*file, *AppContext.Adapter, feedProgress());
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    }
    QString error;
    if (!SalesImport::Process(*AppContext.Adapter, AppContext.UserID, error)) {
        Ui::get().message(error, Ui::Icon::Error);
        PB->setVisible(false);
        return;
    }
    Ui::get().message(QStringLiteral("Ja esta..."), Ui::Icon::Information);
    close();
}
