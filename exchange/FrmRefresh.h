#pragma once

#include "ExchangeScreen.h"

class QRadioButton;
class QWidget;

/// "Refresh": the head office's master data brought down over the network or from a master
/// data file (see MasterDataRefresh); then the configuration is read again.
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
    /// "Comencar": the refresh, off the GUI thread; then the configuration is read again and
    /// the outcome shown (with what changed, or what failed, where, and where the shop stands).
    void Start();

private:
    static QString failureText(const std::exception_ptr &failure, bool network);

    QRadioButton *OptRede = nullptr;
    QRadioButton *OptFile = nullptr;
    QWidget *PicFile = nullptr;
};
