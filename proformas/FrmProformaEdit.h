#pragma once

#include "PostingKey.h"
#include "ProformaDocument.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

/// "EDITAR PROFORMA": a priced offer for a client, new or stored: client, description, three
/// notes and item lines from the whole catalogue. Saving writes it in one transaction, shows the
/// printed proforma, closes and tells the opener; a stored proforma can be saved as a copy.
class FrmProformaEdit final : public QDialog {
    Q_OBJECT
public:
    explicit FrmProformaEdit(QWidget *parent = nullptr);
    ~FrmProformaEdit() override;
    FrmProformaEdit(const FrmProformaEdit &) = delete;
    FrmProformaEdit &operator=(const FrmProformaEdit &) = delete;

    [[nodiscard]] qint32 ProformaID() const { return m_proformaId; }
    void setProformaID(qint32 value) { m_proformaId = value; }

    /// Prepares a new proforma or loads the stored one, and shows the form modally.
    void Showdialog();

    /// What the form holds now.
    [[nodiscard]] ProformaDocument document() const;

signals:
    void SaveComplete(qint32 LngNewID);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool loadProforma();
    void addLine(const ProformaLine &line);
    void recalculate();
    void CmdAddItem_Click();
    void CmdSave_Click();
    void CmdSaveAs_Click();
    /// Inserts (asNew) or updates, prints, closes and reports; false when nothing was saved.
    bool save(bool asNew);

    QLineEdit *TxtCliente = nullptr;
    QLineEdit *TxtNote = nullptr;
    QTreeWidget *LvLines = nullptr;
    QLineEdit *TxtNote1 = nullptr;
    QLineEdit *TxtNote2 = nullptr;
    QLineEdit *TxtNote3 = nullptr;
    QLineEdit *TxtTotal = nullptr;
    QPushButton *CmdAddItem = nullptr;
    QPushButton *CmdSaveAs = nullptr;
    QPushButton *CmdSave = nullptr;

    qint32 m_proformaId = 0;
    PendingPosting m_pending{PostingKeys::Kind::Proforma}; ///< a save whose commit went unanswered
    QList<ProformaLine> m_lines; ///< in the order of LvLines' rows
};
