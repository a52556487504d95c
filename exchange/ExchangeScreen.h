#pragma once

#include "ExchangeCopy.h"

#include <QDialog>

class QHBoxLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;

/// What the exchange screens share: the file box with its "..." button, the progress bar
/// hidden while idle, "Comencar" and "Cancelar"; shown modeless with the main window as owner.
class ExchangeScreen : public QDialog {
    Q_OBJECT
public:
    explicit ExchangeScreen(QWidget *parent = nullptr);

    /// The progress bar as a copy's progress: range and visible at the start, value per row.
    [[nodiscard]] CopyProgress feedProgress() const;
    /// The exchange files' template in the program folder.
    [[nodiscard]] static QString templatePath();
    /// Shows the screen modeless, centred on its owner.
    void showModeless();

protected:
    /// A row with a label, TxtFile and CmdSelectFile.
    QHBoxLayout *fileRow(const QString &label);
    /// The buttons row (CmdStart, CmdCancel) and PB, added under `rows`.
    void finishLayout(QLayout *rows);

    QLineEdit *TxtFile = nullptr;
    QPushButton *CmdSelectFile = nullptr;
    QProgressBar *PB = nullptr;
    QPushButton *CmdStart = nullptr;
    QPushButton *CmdCancel = nullptr;
};
