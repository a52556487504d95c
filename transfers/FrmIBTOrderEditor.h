#pragma once

#include "Decimal.h"
#include "PostingKey.h"

#include <QDialog>
#include <QUuid>
#include <memory>

class FrmSelectItem_B;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class Transaction;

/// "Ordem de pedido": a transfer order's destination warehouse, its note and its lines. Saving
/// sends the header through ConfirmIBTOrder and, once the server has announced the order's
/// number, every line in the list, all in one server transaction.
class FrmIBTOrderEditor final : public QDialog {
    Q_OBJECT
public:
    explicit FrmIBTOrderEditor(QWidget *parent = nullptr);
    ~FrmIBTOrderEditor() override;
    FrmIBTOrderEditor(const FrmIBTOrderEditor &) = delete;
    FrmIBTOrderEditor &operator=(const FrmIBTOrderEditor &) = delete;

    /// The order being edited; 0 for a new one, the saved order's number after saving.
    [[nodiscard]] qint32 RecordID() const { return m_recordId; }
    void setRecordID(qint32 value) { m_recordId = value; }

    /// Fills the warehouses, loads the order and shows the editor modally.
    void Showdialog();

signals:
    void SaveComplete(qint32 RecordID);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool loadOrder();
    void addLine(qint32 itemId, const QString &code, const QString &name, const Decimal &qty);
    void CmdLine_Click();
    void CmdSave_Click();
    void sendLines(qint32 orderId);
    void refuse(const QString &text);

    QComboBox *CboTo = nullptr;
    QLineEdit *TxtNote = nullptr;
    QTreeWidget *LvItems = nullptr;
    QPushButton *CmdLine = nullptr;
    QPushButton *CmdSave = nullptr;

    qint32 m_recordId = 0;
    std::unique_ptr<Transaction> T;
    bool m_saved = false;
    PendingPosting m_pending{PostingKeys::Kind::Transfer}; ///< a new order whose commit went unanswered
    QUuid m_key;                                           ///< the key of the save under way
};
