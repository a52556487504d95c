#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

class QDialog;

/// Every message box, question, input box, file dialog, modal run and program end goes through
/// this one service, so that tests can read what the user would have seen and answer for them.
class Ui {
public:
    enum class Icon { None, Error, Warning, Information, Question };

    virtual ~Ui() = default;

    /// A message box with an OK button. An empty title shows the application's name.
    virtual void message(const QString &text, Icon icon = Icon::None, const QString &title = {}) = 0;
    /// A question with Yes and No; true for Yes.
    virtual bool ask(const QString &text, Icon icon = Icon::Question, const QString &title = {}) = 0;
    /// An input box; "" when cancelled.
    virtual QString input(const QString &prompt, const QString &defaultText = {}, const QString &title = {}) = 0;
    /// A file-open dialog; "" when cancelled.
    virtual QString openFile(const QString &title, const QString &fileName = {}, const QString &filter = {}) = 0;
    /// A file-save dialog that asks before overwriting; "" when cancelled.
    virtual QString saveFile(const QString &title, const QString &fileName = {}, const QString &filter = {}) = 0;
    /// Shows a dialog modally and returns its result code.
    virtual int runModal(QDialog &dialog) = 0;
    /// Starts another program without waiting for it; false when it cannot start.
    virtual bool startDetached(const QString &program, const QStringList &arguments = {}) = 0;
    /// Ends the program at once. Never returns normally.
    [[noreturn]] virtual void endProgram() = 0;

    /// The service in use.
    static Ui &get();
    /// Replaces the service (tests); the caller keeps ownership.
    static void install(Ui *ui);
};

/// Where the program's file dialogs start: a path with its folder stays as given; a bare file
/// name (or none) starts in the user's documents folder (their home folder when there is none),
/// never in whatever folder the program was started from.
[[nodiscard]] QString FileDialogStart(const QString &fileName);

/// The production service: Qt's message boxes and dialogs.
class WidgetUi final : public Ui {
public:
    void message(const QString &text, Icon icon, const QString &title) override;
    bool ask(const QString &text, Icon icon, const QString &title) override;
    QString input(const QString &prompt, const QString &defaultText, const QString &title) override;
    QString openFile(const QString &title, const QString &fileName, const QString &filter) override;
    QString saveFile(const QString &title, const QString &fileName, const QString &filter) override;
    int runModal(QDialog &dialog) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    [[noreturn]] void endProgram() override;
};
