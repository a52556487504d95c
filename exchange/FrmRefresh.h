#pragma once

#include "ExchangeScreen.h"

class QRadioButton;
class QWidget;

/// "Refresh": the head office's master data brought down over the network or from a master
/// data file, merged by the server; then the configuration is read again.
class FrmRefresh final : public ExchangeScreen {
    Q_OBJECT
public:
    explicit FrmRefresh(QWidget *parent = nullptr);
    FrmRefresh(const FrmRefresh &) = delete;
    FrmRefresh &operator=(const FrmRefresh &) = delete;

    void Showdialog() { showModeless(); }
    void OptRede_Click();
    void OptFile_Click();
    /// "...": the open dialog.
    void SelectFile();
    /// "Comencar".
    void Start();

private:
    /// Each returns whether the refresh succeeded.
    bool networkRefresh();
    bool fileRefresh();

    QRadioButton *OptRede = nullptr;
    QRadioButton *OptFile = nullptr;
    QWidget *PicFile = nullptr;
};
