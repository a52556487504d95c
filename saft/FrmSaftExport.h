#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

/// "Exportar SAF-T (AO)": the period and the file of the tax authority's audit file.
class FrmSaftExport final : public QDialog {
    Q_OBJECT
public:
    explicit FrmSaftExport(QWidget *parent = nullptr);
    FrmSaftExport(const FrmSaftExport &) = delete;
    FrmSaftExport &operator=(const FrmSaftExport &) = delete;

    /// Proposes last month (the file the tax authority asks for each month) and shows the
    /// screen modally.
    void Showdialog();
    /// Writes the file of the chosen period (the button "Exportar").
    void Start();

    QDateEdit *DtFrom = nullptr;
    QDateEdit *DtTo = nullptr;
    QLineEdit *TxtFile = nullptr;
    QPushButton *CmdSelectFile = nullptr;
    QPushButton *CmdStart = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    void selectFile();
};
