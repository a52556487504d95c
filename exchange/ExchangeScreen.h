#pragma once

#include <QDialog>
#include <exception>
#include <functional>

class ExchangeJob;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

/// What the exchange screens share: the file box with its "..." button, the step and progress
/// bar hidden while idle, "Comencar" and "Cancelar"; shown modeless with the main window as
/// owner. The long work runs off the GUI thread: the window keeps answering, shows each step,
/// and "Cancelar" stops the work instead of closing the window while it runs.
class ExchangeScreen : public QDialog {
    Q_OBJECT
public:
    explicit ExchangeScreen(QWidget *parent = nullptr);

    /// The exchange files' template in the program folder.
    [[nodiscard]] static QString templatePath();
    /// Shows the screen modeless, centred on its owner.
    void showModeless();
    /// Whether a job is running.
    [[nodiscard]] bool busy() const { return m_job != nullptr; }

protected:
    /// A row with a label, TxtFile and CmdSelectFile.
    QHBoxLayout *fileRow(const QString &label);
    /// The buttons row (CmdStart, CmdCancel), the step and PB, added under `rows`.
    void finishLayout(QLayout *rows);
    /// Runs `work` on a thread of its own and waits for it while the window goes on answering
    /// and shows the job's steps. Returns the work's failure (null when it succeeded).
    std::exception_ptr runJob(const std::function<void(ExchangeJob &)> &work);

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

    QLineEdit *TxtFile = nullptr;
    QPushButton *CmdSelectFile = nullptr;
    QLabel *LblStep = nullptr;
    QProgressBar *PB = nullptr;
    QPushButton *CmdStart = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    void cancelOrClose();
    void showProgress();
    ExchangeJob *m_job = nullptr;
};

/// Whether an export can put a file at `path`: its folder exists and can be written, and the
/// template is there.
[[nodiscard]] bool CanWriteExchangeFile(const QString &path, const QString &templatePath);

/// What a failed export says: why, and that no file was written (or that it was cancelled).
[[nodiscard]] QString ExportFailureText(const std::exception_ptr &failure);
