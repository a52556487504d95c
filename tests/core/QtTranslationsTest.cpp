// Qt's own texts in Portuguese, and where the file dialogs start.
#include "QtTranslations.h"
#include "Ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>
#include <gtest/gtest.h>

TEST(QtTranslations, QtsButtonsAndMonthsSpeakPortuguese)
{
    const QLocale before;
    // InstallQtTranslations must load at least one translator; the streamed text names the system
    // package whose absence makes this fail.
    ASSERT_GT(InstallQtTranslations(*QCoreApplication::instance()), 0) << "the package qt6-translations-l10n";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sim"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Não"));
    EXPECT_EQ(QLocale().monthName(12), QStringLiteral("dezembro"));
    // Installing also makes pt_AO the default locale, which is why the default is saved at the
    // start and restored at the end.
    EXPECT_EQ(QLocale().name(), QStringLiteral("pt_AO"));
    // The installed translators are children of the application object. Removing and deleting
    // them, then restoring the locale, stops them changing the texts later tests in the same
    // process see.
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(before);
}

TEST(FileDialogStart, ABareNameStartsInTheDocumentsFolderAndAPathStaysAsGiven)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected folder is Documents when it is known and exists, otherwise home. A bare file
    // name is joined to it, and an absolute path comes back unchanged.
    const QString folder = documents.isEmpty() || !QDir(documents).exists() ? QDir::homePath() : documents;
    EXPECT_EQ(FileDialogStart(QString()), folder);
    EXPECT_EQ(FileDialogStart(QStringLiteral("vendas.mdb")), QDir(folder).filePath(QStringLiteral("vendas.mdb")));
    EXPECT_EQ(FileDialogStart(QStringLiteral("/tmp/x/vendas.mdb")), QStringLiteral("/tmp/x/vendas.mdb"));
}
