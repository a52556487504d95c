#pragma once

#include <QDialog>

class QPushButton;
class QTableView;
class RecordsetModel;

/// The items whose prices changed, as the server reports them, for new shelf labels ("A009") or
/// a report ("A010"). Not modal; one window serves every opening and shows fresh rows each time.
class FrmPrecosAlterados final : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrecosAlterados(QWidget *parent = nullptr);
    FrmPrecosAlterados(const FrmPrecosAlterados &) = delete;
    FrmPrecosAlterados &operator=(const FrmPrecosAlterados &) = delete;

    /// The window (made on the first call, owned by `owner`), with the rows read again.
    static FrmPrecosAlterados *Open(QWidget *owner);

    /// Reads the changed prices into the grid and shows the window.
    void Showdialog();

private:
    QTableView *DG = nullptr;
    RecordsetModel *m_rows = nullptr;
    QPushButton *cmdclose = nullptr;
    QPushButton *cmdprintreport = nullptr;
    QPushButton *cmdprintlabel = nullptr;
};
