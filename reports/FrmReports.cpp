/*
 * A modal manager for report templates kept as rows of the Reports table, each with a Name and a
 * Data blob. FillList reads ID and Name into the list, storing the ID in UserRole; the context
 * menu's actions work on the selected row through selectedItem and selectedId, while Add inserts a
 * new row named after the chosen file. Each action reports its own outcome, and a failing OpenData
 * simply returns because the adapter shows the reason. The export and synchronize buttons call two
 * process-wide std::function slots set by SetExchangeActions, read once in the constructor to
 * enable the buttons and again on each click.
 */
#include "FrmReports.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A function-local static shared by every FrmReports; it stays empty until SetExchangeActions
// fills it.
FrmReports::ExchangeAction &exportAction()
{
    static FrmReports::ExchangeAction action;
    return action;
}

FrmReports::ExchangeAction &synchronizeAction()
{
    static FrmReports::ExchangeAction action;
    return action;
}

/// A file's whole content. @throw std::runtime_error with the reason.
QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    // An open failure becomes a std::runtime_error with Qt's reason, which the callers turn into
    // an error message; readAll then loads the whole file into memory.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

void showError(const QString &text) { Ui::get().message(text, Ui::Icon::Error); }

} // namespace

FrmReports::FrmReports(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Reports Management"));

    Lv = new QTreeWidget(this);
    Lv->setObjectName(QStringLiteral("Lv"));
    Lv->setHeaderLabels({QStringLiteral("Name")});
    Lv->setRootIsDecorated(false);
    Lv->setSelectionMode(QAbstractItemView::SingleSelection);
    Lv->setContextMenuPolicy(Qt::CustomContextMenu);
    Lv->header()->setStretchLastSection(true);

    MnuReportsOption = new QMenu(QStringLiteral("Reports Option"), this);
    MnuReportsOption->setObjectName(QStringLiteral("MnuReportsOption"));
    MnuSaveReportAs = MnuReportsOption->addAction(QStringLiteral("Save As"));
    MnuSaveReportAs->setObjectName(QStringLiteral("MnuSaveReportAs"));
    MnuUpdateLocally = MnuReportsOption->addAction(QStringLiteral("Update Locally"));
    MnuUpdateLocally->setObjectName(QStringLiteral("MnuUpdateLocally"));
    MnuReportsOption->addSeparator();
    MnuDelete = MnuReportsOption->addAction(QStringLiteral("Delete"));
    MnuDelete->setObjectName(QStringLiteral("MnuDelete"));

    CmdAdd = new QPushButton(QStringLiteral("Add"), this);
    CmdAdd->setObjectName(QStringLiteral("CmdAdd"));
    CmdExport = new QPushButton(QStringLiteral("Export All Reports"), this);
    CmdExport->setObjectName(QStringLiteral("CmdExport"));
    CmdSynchronize = new QPushButton(QStringLiteral("Synchronize Reports"), this);
    CmdSynchronize->setObjectName(QStringLiteral("CmdSynchronize"));
    // The enabled state is fixed at construction: actions registered after this dialog is built do
    // not enable its buttons.
    CmdExport->setEnabled(bool(exportAction()));
    CmdSynchronize->setEnabled(bool(synchronizeAction()));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdAdd);
    buttons->addStretch();
    buttons->addWidget(CmdExport);
    buttons->addWidget(CmdSynchronize);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Lv);
    layout->addLayout(buttons);
    resize(460, 420);

    connect(Lv, &QTreeWidget::customContextMenuRequested, this, &FrmReports::Lv_ContextMenu);
    connect(MnuSaveReportAs, &QAction::triggered, this, &FrmReports::SaveReportAs);
    connect(MnuUpdateLocally, &QAction::triggered, this, &FrmReports::UpdateLocally);
    connect(MnuDelete, &QAction::triggered, this, &FrmReports::DeleteReport);
    connect(CmdAdd, &QPushButton::clicked, this, &FrmReports::AddReport);
    // Checked again at click time, since SetExchangeActions may have cleared the slot after
    // construction.
    connect(CmdExport, &QPushButton::clicked, this, [this] {
        if (exportAction())
            exportAction()(*this);
    });
    connect(CmdSynchronize, &QPushButton::clicked, this, [this] {
        if (synchronizeAction())
            synchronizeAction()(*this);
    });
}

void FrmReports::SetExchangeActions(ExchangeAction exportAll, ExchangeAction synchronize)
{
    // Passing an empty function clears a slot; dialogs built afterwards disable that button.
    exportAction() = std::move(exportAll);
    synchronizeAction() = std::move(synchronize);
}

void FrmReports::Run()
{
    FillList();
    Ui::get().runModal(*this);
}

void FrmReports::FillList()
{
    Lv->clear();
    // With no database connection the list stays empty instead of failing.
    if (!AppContext.Adapter)
        return;
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!AppContext.Adapter->OpenData(rs, Sql("select ID, Name from Reports order by Name"), error))
        return; // the adapter has shown why
    // Rows are visited by index with moveTo, from 0 to recordCount() - 1.
    for (int row = 0; row < rs->recordCount(); ++row) {
        rs->moveTo(row);
        auto *item = new QTreeWidgetItem(Lv, QStringList{rs->text(QStringLiteral("Name"))});
        // The ID is stored as the recordset's QVariant; selectedId converts it with toInt.
        item->setData(0, Qt::UserRole, rs->value(QStringLiteral("ID")));
    }
}

QTreeWidgetItem *FrmReports::selectedItem() const
{
    const QList<QTreeWidgetItem *> selected = Lv->selectedItems();
    // The list allows single selection only, so there is at most one item and first() is it.
    return selected.isEmpty() ? nullptr : selected.first();
}

qint32 FrmReports::selectedId() const
{
    const QTreeWidgetItem *item = selectedItem();
    // 0 stands for no selection; the actions check selectedItem before using the ID.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void FrmReports::Lv_ContextMenu(const QPoint &pos)
{
    // The menu opens only over an existing selection.
    if (Lv->topLevelItemCount() == 0 || !selectedItem())
        return;
    // pos is in viewport coordinates, so it is mapped to the screen through the viewport.
    MnuReportsOption->popup(Lv->viewport()->mapToGlobal(pos));
}

QString FrmReports::chooseExistingFile(const QString &title)
{
    const QString path = Ui::get().openFile(title, QString());
    // A cancelled dialog, or a path that is not a regular file, such as a folder or a file that
    // has gone, gives "".
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return path;
}

bool FrmReports::confirmUpload(const QString &path)
{
    return Ui::get().ask(QStringLiteral("Are you sure that yuou want to upload this file :\r\n") + path
                             + QStringLiteral("\r\n to your report ?"),
                         Ui::Icon::Question);
}

void FrmReports::AddReport()
{
    const QString path = chooseExistingFile(QStringLiteral("Add Report"));
    // the report is found by its file's name, which a folder allows longer than the column
    if (path.isEmpty() || !FitsColumn(QFileInfo(path).fileName(), 100, QStringLiteral("O nome do relatorio"))
        || !confirmUpload(path))
        return;
    try {
        // The file is read before the database is opened, so an unreadable file never gets as far
        // as addNew.
        const QByteArray data = readWholeFile(path);
        std::unique_ptr<Recordset> rs;
        QString error;
        // The new row is appended to this recordset with addNew and written by updateBatch; its ID
        // is not set here.
        if (!AppContext.Adapter->OpenData(rs, Sql("select * from Reports order by Name"), error))
            return;
        rs->addNew();
        // The stored name is the file name including any extension, and the report is looked up by
        // exactly that text.
        rs->setField(QStringLiteral("Name"), QFileInfo(path).fileName());
        rs->setField(QStringLiteral("Data"), data);
        rs->updateBatch();
    } catch (const std::exception &e) {
        showError(ErrorText(e));
        return;
    }
    Ui::get().message(QStringLiteral("Report Added successfully."), Ui::Icon::Information);
    // Reloads the list so that the new row appears with its ID.
    FillList();
}

void FrmReports::SaveReportAs()
{
    const QTreeWidgetItem *item = selectedItem();
    if (!item)
        return;
    // The entry's name is offered as the file name.
    const QString path = Ui::get().saveFile(QStringLiteral("Save Report As"), item->text(0));
    if (path.isEmpty())
        return;
    try {
        Sql sql;
        // The row is read again by ID, so the bytes saved are the table's current ones.
        sql << "select * from Reports where ID = " << selectedId() << " order by Name";
        std::unique_ptr<Recordset> rs;
        QString error;
        if (!AppContext.Adapter->OpenData(rs, sql, error))
            return;
        if (rs->recordCount() == 0)
            throw std::runtime_error("The report no longer exists.");
        rs->moveFirst();
        const QByteArray data = rs->value(QStringLiteral("Data")).toByteArray();
        QFile file(path);
        // A failed open, a short write or a failed flush all give the same error, with the file's
        // reason.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception &e) {
        showError(ErrorText(e));
        return;
    }
    Ui::get().message(QStringLiteral("Report Saved Successfully to :\r\n") + path, Ui::Icon::None);
}

void FrmReports::UpdateLocally()
{
    if (!selectedItem())
        return;
    // The ID is taken before the file dialog opens, so the row to update is fixed by then.
    const qint32 id = selectedId();
    const QString path = chooseExistingFile(QStringLiteral("Update Locally"));
    if (path.isEmpty() || !confirmUpload(path))
        return;
    try {
        const QByteArray data = readWholeFile(path);
        Sql sql;
        sql << "select * from Reports where ID = " << id << " order by Name";
        std::unique_ptr<Recordset> rs;
        QString error;
        if (!AppContext.Adapter->OpenData(rs, sql, error))
            return;
        if (rs->recordCount() == 0)
            throw std::runtime_error("The report no longer exists.");
        rs->moveFirst();
        // Only the Data column changes; the row keeps its name and ID.
        rs->setField(QStringLiteral("Data"), data);
        rs->update();
    } catch (const std::exception &e) {
        showError(ErrorText(e));
        return;
    }
    Ui::get().message(QStringLiteral("Report updated successfully."), Ui::Icon::Information);
}

void FrmReports::DeleteReport()
{
    QTreeWidgetItem *item = selectedItem();
    if (!item)
        return;
    if (!Ui::get().ask(QStringLiteral("Are you sure that you want to delete this report ?"), Ui::Icon::Question))
        return;
    Sql sql;
    sql << "delete from Reports where ID = " << selectedId();
    QString error;
    qint32 affected = 0;
    // affected is filled but not consulted: a delete that touches no row still counts as success
    // and removes the entry.
    if (!AppContext.Adapter->Exec(sql, error, affected, false, 30)) {
        Ui::get().message(QStringLiteral("Deleting report failed."), Ui::Icon::Warning);
        return;
    }
    // Deleting the QTreeWidgetItem also removes it from Lv, so the list is not read again.
    delete item;
}
