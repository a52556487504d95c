#pragma once

#include "Ui.h"

#include <QStringList>
#include <functional>

class QDialog;

/// The dialog service of a benchmark: nobody is there to answer. Messages are kept, questions
/// answered No, and a modal dialog runs the benchmark's script while it is open.
class BenchUi final : public Ui {
public:
    void message(const QString &text, Icon, const QString &) override { messages << text; }
    bool ask(const QString &, Icon, const QString &) override { return false; }
    QString input(const QString &, const QString &, const QString &) override { return {}; }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    int runModal(QDialog &dialog) override;
    bool startDetached(const QString &, const QStringList &) override { return false; }
    [[noreturn]] void endProgram() override;

    QStringList messages;
    std::function<void(QDialog &)> script;
};
