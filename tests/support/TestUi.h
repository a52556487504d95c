#pragma once

#include "Ui.h"

#include <QList>
#include <deque>
#include <functional>

/// Thrown by TestUi::endProgram so that a test sees the program end where it would have ended.
struct ProgramEnded {};

/// The test stand-in for the dialog service: records what the user would have seen and answers
/// from a script. An unscripted question, input or file dialog fails the test.
class TestUi final : public Ui {
public:
    struct Message {
        QString text;
        Icon icon = Icon::None;
        QString title;
        bool operator==(const Message &) const = default;
    };

    TestUi();  ///< installs itself
    ~TestUi() override; ///< uninstalls itself

    void message(const QString &text, Icon icon, const QString &title) override;
    bool ask(const QString &text, Icon icon, const QString &title) override;
    QString input(const QString &prompt, const QString &defaultText, const QString &title) override;
    QString openFile(const QString &title, const QString &fileName, const QString &filter) override;
    QString saveFile(const QString &title, const QString &fileName, const QString &filter) override;
    int runModal(QDialog &dialog) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    [[noreturn]] void endProgram() override;

    /// Texts of the messages shown so far, in order.
    [[nodiscard]] QStringList texts() const;

    QList<Message> messages;          ///< every message box
    QList<Message> questions;         ///< every Yes/No question
    QStringList prompts;              ///< every input box prompt
    QStringList fileDialogTitles;     ///< every file dialog title
    QStringList started;              ///< programs started
    int endCount = 0;                 ///< times the program was ended

    std::deque<bool> answers;         ///< answers to ask(), in order
    std::deque<QString> inputs;       ///< answers to input()
    std::deque<QString> files;        ///< answers to openFile()/saveFile() ("" = cancel)
    /// Run while a modal dialog is open; the dialog's result is returned afterwards.
    std::deque<std::function<void(QDialog &)>> modalScripts;
    bool startSucceeds = true;
};
