/*
 * Provides the common window for an exchange screen: a file field with a chooser button, a step
 * label, a progress bar and Start and Cancel buttons, laid out through fileRow and finishLayout.
 * runJob runs the work on its own thread and keeps the window live with a nested event loop, while
 * a 100 ms timer copies the job's snapshot into the label and bar. While a job is running, m_job
 * points to it, and Cancel, Escape and closing the window each ask it to stop rather than close.
 * The free functions check that an export can be written and turn its failure into the text the
 * screens show.
 */
#include "ExchangeScreen.h"

#include "DbError.h"
#include "ExchangeJob.h"
#include "ProgramFolder.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

ExchangeScreen::ExchangeScreen(QWidget *parent) : QDialog(parent)
{
    setModal(false);
    TxtFile = new QLineEdit(this);
    TxtFile->setObjectName(QStringLiteral("TxtFile"));
    CmdSelectFile = new QPushButton(QStringLiteral("..."), this);
    CmdSelectFile->setObjectName(QStringLiteral("CmdSelectFile"));
    CmdSelectFile->setFixedWidth(32);
    LblStep = new QLabel(this);
    LblStep->setObjectName(QStringLiteral("LblStep"));
    LblStep->setVisible(false);
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setVisible(false);
    CmdStart = new QPushButton(QStringLiteral("Comencar"), this);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(CmdCancel, &QPushButton::clicked, this, &ExchangeScreen::cancelOrClose);
}

// The same TxtFile and CmdSelectFile widgets are placed in the row, so each call takes them out of
// any row they sat in before; an empty label adds no label widget.
QHBoxLayout *ExchangeScreen::fileRow(const QString &label)
{
    auto *row = new QHBoxLayout;
    if (!label.isEmpty())
        row->addWidget(new QLabel(label, this));
    row->addWidget(TxtFile, 1);
    row->addWidget(CmdSelectFile);
    return row;
}

void ExchangeScreen::finishLayout(QLayout *rows)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(LblStep);
    layout->addWidget(PB);
    layout->addStretch();
    layout->addLayout(buttons);
    // 480 is only the starting width; the height follows the layout's size hint.
    resize(480, sizeHint().height());
}

QString ExchangeScreen::templatePath() { return ProgramFile(QStringLiteral("Export")); }

void ExchangeScreen::showModeless()
{
    // Centres the dialog over its parent's window only when it is first shown; a window that is
    // already visible keeps its place and is just brought to the front.
    if (parentWidget() && !isVisible())
        move(parentWidget()->window()->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

std::exception_ptr ExchangeScreen::runJob(const std::function<void(ExchangeJob &)> &work)
{
    // The job and failure live in this frame and the thread captures them by reference; the wait
    // below, which comes before the return, is what keeps both alive for as long as the work runs.
    ExchangeJob job;
    std::exception_ptr failure;
    QThread *thread = QThread::create([&] {
        try {
            work(job);
        } catch (...) {
            // An exception cannot cross the thread boundary, so it is kept here and handed to the
            // caller instead.
            failure = std::current_exception();
        }
    });
    m_job = &job;
    CmdStart->setEnabled(false);
    CmdSelectFile->setEnabled(false);
    LblStep->setVisible(true);
    PB->setVisible(true);
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, &ExchangeScreen::showProgress);
    tick.start(100);
    thread->start();
    // Blocks this call until the thread finishes, while still serving the dialog's events, so the
    // Cancel button and the progress timer keep working.
    loop.exec();
    thread->wait();
    delete thread;
    tick.stop();
    // Cleared before the job leaves scope, so a late timer tick, Escape or close no longer reaches
    // it.
    m_job = nullptr;
    LblStep->setVisible(false);
    PB->setVisible(false);
    CmdStart->setEnabled(true);
    CmdSelectFile->setEnabled(true);
    resize(width(), sizeHint().height());
    return failure;
}

void ExchangeScreen::showProgress()
{
    if (!m_job)
        return;
    const ExchangeJob::Snapshot now = m_job->snapshot();
    if (m_job->cancelled())
        m_job->cancel(); // again: a statement that started after the first request is stopped too
    LblStep->setText(m_job->cancelled() ? QStringLiteral("A cancelar...") : now.step);
    if (now.total > 0) {
        // the bar counts in thousandths so that a million rows fit its int range
        PB->setRange(0, 1000);
        // For example, 250,000 done of 1,000,000 gives 250,000 * 1000 / 1,000,000 = 250; the min
        // keeps a done count beyond the total at a full bar.
        PB->setValue(int(std::min<qint64>(1000, now.done * 1000 / now.total)));
    } else {
        PB->setRange(0, 0); // busy, without a count
    }
}

void ExchangeScreen::cancelOrClose()
{
    if (m_job)
        m_job->cancel();
    else
        close();
}

void ExchangeScreen::reject()
{
    // Escape while a job runs asks it to stop, as "Cancelar" does
    if (m_job)
        m_job->cancel();
    else
        QDialog::reject();
}

void ExchangeScreen::closeEvent(QCloseEvent *event)
{
    if (m_job) {
        m_job->cancel();
        event->ignore(); // the window closes once the job has stopped
        return;
    }
    QDialog::closeEvent(event);
}

bool CanWriteExchangeFile(const QString &path, const QString &templatePath)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    // False when the folder is missing or read-only, when the path names a folder, or when the
    // template does not exist, so an export can be refused before any work starts.
    return folder.isDir() && folder.isWritable() && !target.isDir() && QFileInfo::exists(templatePath);
}

QString ExportFailureText(const std::exception_ptr &failure)
{
    try {
        // ExchangeCancelled derives from std::runtime_error, so it is caught first; otherwise the
        // std::exception handler would take it.
        std::rethrow_exception(failure);
    } catch (const ExchangeCancelled &) {
        return QStringLiteral("Exportacao cancelada: nenhum ficheiro foi escrito.");
    } catch (const std::exception &e) {
        return ErrorText(e) + QStringLiteral("\r\nNenhum ficheiro foi escrito.");
    }
    return {};
}
