#include "FrmExportItems.h"

#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "ItemExport.h"
#include "Settings.h"
#include "Ui.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

FrmExportItems::FrmExportItems(QWidget *parent) : ExchangeScreen(parent)
{
    setObjectName(QStringLiteral("FrmExportItems"));
    setWindowTitle(QStringLiteral("Exportar os Itens e precos"));
    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Ficheiro"), fileRow({}));
    finishLayout(rows);
    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmExportItems::SelectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmExportItems::Start);
}

void FrmExportItems::SelectFile()
{
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar..."));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmExportItems::Start()
{
    try {
        auto file = ExchangeFile::createFromTemplate(TxtFile->text().trimmed(), Settings::exchangePassword(),
                                                     templatePath());
        ItemExport::Write(*file, *AppContext.Adapter, feedProgress());
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        Ui::get().message(QStringLiteral("Can not prepare the destination file. check your permission to write at "
                                         "the selected location."),
                          Ui::Icon::Warning);
        Ui::get().endProgram();
    }
    Ui::get().message(QStringLiteral("Ja esta..."), Ui::Icon::Information);
    PB->setVisible(false);
    close();
}
