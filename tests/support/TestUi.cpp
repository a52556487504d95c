/*
 * The scripted dialog service for tests. Each call is recorded in a public list, and the answer is
 * taken from the front of the matching deque. An empty deque adds a test failure and returns the
 * cancel-like value (false, "" or a rejected dialog) instead of blocking.
 */
#include "TestUi.h"

#include <QDialog>
#include <gtest/gtest.h>

TestUi::TestUi() { Ui::install(this); }

TestUi::~TestUi() { Ui::install(nullptr); }

void TestUi::message(const QString &text, Icon icon, const QString &title)
{
    messages.append({text, icon, title});
}

bool TestUi::ask(const QString &text, Icon icon, const QString &title)
{
    // The question is recorded even when no answer is scripted.
    questions.append({text, icon, title});
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

QString TestUi::input(const QString &prompt, const QString &, const QString &)
{
    prompts.append(prompt);
    if (inputs.empty()) {
        ADD_FAILURE() << "unscripted input box: " << prompt.toStdString();
        return {};
    }
    const QString answer = inputs.front();
    inputs.pop_front();
    return answer;
}

QString TestUi::openFile(const QString &title, const QString &, const QString &)
{
    fileDialogTitles.append(title);
    if (files.empty()) {
        ADD_FAILURE() << "unscripted file dialog: " << title.toStdString();
        return {};
    }
    const QString answer = files.front();
    files.pop_front();
    return answer;
}

// Open and save dialogs share the same files queue and the same title record.
QString TestUi::saveFile(const QString &title, const QString &fileName, const QString &filter)
{
    return openFile(title, fileName, filter);
}

int TestUi::runModal(QDialog &dialog)
{
    // The result is preset to Rejected, so a script that closes nothing or sets no result leaves
    // the dialog cancelled.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (modalScripts.empty()) {
        ADD_FAILURE() << "unscripted modal dialog: " << dialog.windowTitle().toStdString();
    } else {
        auto script = std::move(modalScripts.front());
        modalScripts.pop_front();
        script(dialog);
    }
    // A dialog the script left open is closed with whatever result it holds.
    if (dialog.isVisible())
        dialog.done(dialog.result());
    return dialog.result();
}

bool TestUi::startDetached(const QString &program, const QStringList &arguments)
{
    // The command line is recorded as one string, with the program and its arguments joined by
    // spaces.
    started.append((QStringList{program} + arguments).join(QLatin1Char(' ')));
    return startSucceeds;
}

void TestUi::endProgram()
{
    ++endCount;
    // Throwing stops the code under test where the program would have ended.
    throw ProgramEnded{};
}

QStringList TestUi::texts() const
{
    QStringList out;
    for (const Message &m : messages)
        out << m.text;
    return out;
}
