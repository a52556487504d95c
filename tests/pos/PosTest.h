#pragma once

#include "AppContext.h"
#include "FrmPOSOperator.h"
#include "LoadConfig.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

/// A till on the demo shop: warehouse 1, the cashier "Caixa" (operator 2), receipts on the port,
/// which is a file of the test's program folder.
///
/// Demo items used: 000420 PIMENTO 1500 Kz, IVA exempt, sold by weight (label 2100042012500 is
/// 1.25 of it); 000001 AGUA MINERAL 33CL 155 Kz, IVA 14 %, barcode 5601234000016.
class PosTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        ASSERT_TRUE(LoadConfig());
        ui->messages.clear();
        AppContext.DefaultPrinterName = QStringLiteral("_");
        AppContext.UserID = 2;
        AppContext.UserName = QStringLiteral("Caixa");
        AppContext.IsCaixer = true;
        AppContext.DefaultWhID = 1;
        AppContext.AllowMultiWh = 0;
        AppContext.LocalIP = QStringLiteral("192.168.1.25");
        portFile = programFolder.filePath(QStringLiteral("lp0"));
        Settings::SaveSetting(QStringLiteral("POS_Invoice"), QStringLiteral("PORT"), portFile);
        firstNewInvoice = scalar("select coalesce(max(ID), 0) + 1 from Header").toInt();
    }

    void TearDown() override
    {
        for (const QPointer<FrmPOSOperator> &s : screens)
            delete s.data();
        screens.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DemoDbTest::TearDown();
    }

    /// A sale screen that has opened (the test fails otherwise).
    FrmPOSOperator *openScreen()
    {
        auto *screen = new FrmPOSOperator;
        screens.append(screen);
        if (!screen->Showdialog())
            ADD_FAILURE() << "the sale screen did not open: " << ui->texts().join(QLatin1Char('|')).toStdString();
        return screen;
    }

    template <typename T>
    static T *child(QObject *screen, const char *name)
    {
        T *w = screen->findChild<T *>(QLatin1String(name));
        if (!w)
            ADD_FAILURE() << "no child " << name;
        return w;
    }
    static QLineEdit *box(QObject *screen, const char *name) { return child<QLineEdit>(screen, name); }
    static QTreeWidget *cart(QObject *screen) { return child<QTreeWidget>(screen, "LV"); }

    /// The cells of a cart row, "Code" to "Total".
    static QStringList row(QObject *screen, int i)
    {
        QStringList cells;
        const QTreeWidgetItem *r = cart(screen)->topLevelItem(i);
        if (!r)
            return cells;
        for (int c = 0; c < 7; ++c)
            cells << r->text(c);
        return cells;
    }

    /// A scanner: the code into the code box, then Enter.
    static void scan(QObject *screen, const QString &code)
    {
        QLineEdit *b = box(screen, "TxtBarCode");
        b->setFocus();
        b->setText(code);
        QTest::keyClick(b, Qt::Key_Return);
    }

    /// A key pressed where the focus is: in the given control, which gets the focus first.
    static void press(QWidget *control, int key)
    {
        control->setFocus();
        QTest::keyClick(control, Qt::Key(key));
    }

    /// Types an amount over whatever the box holds.
    static void type(QLineEdit *b, const QString &text)
    {
        b->setFocus();
        b->setText(text);
    }

    [[nodiscard]] int newInvoices() { return scalar(Sql() << "select count(*) from Header where ID >= " << firstNewInvoice).toInt(); }
    [[nodiscard]] QByteArray portBytes() const
    {
        QFile f(portFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString portFile;
    int firstNewInvoice = 0;
    QList<QPointer<FrmPOSOperator>> screens;
};
