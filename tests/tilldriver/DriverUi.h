#pragma once

#include "Ui.h"

#include <QMutex>
#include <QStringList>

/// The dialog service of a run with several tills on threads: each message lands with the till
/// whose thread showed it, so that a run can tell which till said what, and how often.
/// Nobody answers: questions get No, dialogs are cancelled.
class DriverUi final : public Ui {
public:
    DriverUi();  ///< installs itself
    ~DriverUi() override; ///< uninstalls itself

    /// Where the calling thread's messages go from now on (nullptr: to stray()).
    static void collectInto(QList<QPair<QString, Icon>> *sink);
    /// Messages shown from a thread that collects nothing.
    [[nodiscard]] QStringList stray() const;

    void message(const QString &text, Icon icon, const QString &title) override;
    bool ask(const QString &, Icon, const QString &) override { return false; }
    QString input(const QString &, const QString &, const QString &) override { return {}; }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    int runModal(QDialog &) override { return 0; }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    [[noreturn]] void endProgram() override;

private:
    mutable QMutex m_mutex;
    QStringList m_stray;
};
