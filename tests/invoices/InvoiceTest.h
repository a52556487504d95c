#pragma once

#include "AppContext.h"
#include "LoadConfig.h"
#include "../reports/PdfText.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

/// The demo shop as the administrator sees it on a workstation of warehouse 1 (LOJA CENTRAL).
///
/// Demo items used: 000001 AGUA MINERAL 33CL 155 Kz, IVA 14 %; 000420 PIMENTO 1500 Kz, IVA 0.
/// Payment types 1 NUMERARIO (cash), 3 TRANSFERENCIA BANCARIA; bank accounts BAI (1), BFA (2).
class InvoiceTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        ASSERT_TRUE(LoadConfig());
        ui->messages.clear();
        AppContext.UserID = 1;
        AppContext.UserName = QStringLiteral("Administrador");
        AppContext.IsAdmin = true;
        AppContext.CanMakeInvoice = true;
        Settings::SaveSetting(QStringLiteral("POS"), QStringLiteral("WHID"), 1);
        firstNewInvoice = scalar("select coalesce(max(ID), 0) + 1 from Header").toInt();
    }

    template <typename T>
    static T *child(QObject *form, const char *name)
    {
        T *w = form->findChild<T *>(QLatin1String(name));
        if (!w)
            ADD_FAILURE() << "no control " << name;
        return w;
    }

    /// The next picker chooses `code` with this quantity and price.
    void expectPick(const QString &code, const QString &qty, const QString &price)
    {
        ui->modalScripts.push_back([=](QDialog &picker) {
            auto *search = child<QLineEdit>(&picker, "TxtItem");
            search->setFocus();
            search->setText(code);
            QTest::keyClick(search, Qt::Key_Return);
            child<QLineEdit>(&picker, "TxtQty")->setText(qty);
            child<QLineEdit>(&picker, "TxtPrice")->setText(price);
            child<QPushButton>(&picker, "CmdOK")->click();
        });
    }

    /// The next report preview is written to a PDF whose text lands in `shown`.
    void expectPreview(QStringList *shown)
    {
        const QString pdf = QDir(programFolder.path()).filePath(QStringLiteral("p%1.pdf").arg(++previews));
        ui->files.push_back(pdf);
        ui->modalScripts.push_back([=](QDialog &dialog) {
            EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr) << "a report preview";
            if (QAction *a = dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction")))
                a->trigger();
            *shown << PdfText(pdf).simplified();
        });
    }

    /// ">>>" with this payment type, bank account (by item data, 0 = none) and amount.
    static void addPayment(QDialog &editor, int typeId, int bankId, const QString &amount)
    {
        auto *type = child<QComboBox>(&editor, "CboPaymentType");
        type->setCurrentIndex(type->findData(typeId));
        emit type->activated(type->currentIndex());
        if (bankId != 0) {
            auto *bank = child<QComboBox>(&editor, "CboBankAccountNumber");
            bank->setCurrentIndex(bank->findData(bankId));
        }
        child<QLineEdit>(&editor, "TxtPaymentAmount")->setText(amount);
        child<QPushButton>(&editor, "CmdAppendPayment")->click();
    }

    static void press(QWidget *w, Qt::Key key)
    {
        w->setFocus();
        QTest::keyClick(w, key);
    }

    int firstNewInvoice = 0;
    int previews = 0;
};
