/*
 * Edits how this workstation reaches the AGT e-invoice service and shows the shop's active series.
 * Showdialog fills the boxes from the stored EInvoiceSettings and the shop's taxpayer number, then
 * loadSeries reads the series from the database. CmdSave_Click checks and stores the settings and
 * restarts the sender. The test and series buttons both call it first and stop when it refuses,
 * then reload the settings, so they always work with what was just stored. The stored password is
 * never put back in its box; only the placeholder tells whether one is kept.
 */
#include "FrmEInvoiceSetup.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "EInvoiceSeriesRequest.h"
#include "EInvoiceService.h"
#include "EInvoiceSettings.h"
#include "Recordset.h"
#include "Ui.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Placeholder for the password box when a password is stored; the box itself stays empty, so an
// untouched box saves as empty and keeps the stored one.
const QString StoredPassword = QStringLiteral("(guardada; escreva outra para a mudar)");

/// A line with a box and a "..." that picks a file.
QWidget *fileRow(QLineEdit *box, const QString &title)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *pick = new QPushButton(QStringLiteral("..."));
    // Built from the box's object name, so the box must be named before this call; TxtTaxpayerKey
    // gives TxtTaxpayerKeyPick.
    pick->setObjectName(box->objectName() + QStringLiteral("Pick"));
    pick->setFixedWidth(32);
    h->addWidget(box, 1);
    h->addWidget(pick);
    // The box is the connection's context, so the picker stops with the box. It starts from the
    // current text, and an empty result (a cancelled pick) leaves the text as it was.
    QObject::connect(pick, &QPushButton::clicked, box, [box, title] {
        const QString f = Ui::get().openFile(title, box->text());
        if (!f.isEmpty())
            box->setText(f);
    });
    return row;
}

/// Busy cursor while the service is asked.
struct Busy {
    // The cursor is restored in the destructor, so an exception thrown during a service call still
    // gives the normal cursor back.
    Busy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Busy() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

FrmEInvoiceSetup::FrmEInvoiceSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEInvoiceSetup"));
    setWindowTitle(QStringLiteral("Facturação electrónica (AGT)"));
    // Each box gets its object name here because fileRow derives the picker buttons' names from
    // it.
    const auto box = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    TxtUrl = box("TxtUrl");
    TxtUrl->setPlaceholderText(QStringLiteral("https://.../sigt/fe/v1"));
    TxtUser = box("TxtUser");
    TxtPassword = box("TxtPassword");
    TxtPassword->setEchoMode(QLineEdit::Password);
    TxtTaxpayerKey = box("TxtTaxpayerKey");
    TxtSoftwareKey = box("TxtSoftwareKey");
    TxtCaFile = box("TxtCaFile");
    TxtEstablishment = box("TxtEstablishment");
    // Twenty characters at most, enforced only by the box.
    TxtEstablishment->setMaxLength(20);
    LblTaxpayer = new QLabel;
    LblTaxpayer->setObjectName(QStringLiteral("LblTaxpayer"));

    auto *service = new QGroupBox(QStringLiteral("Serviço da AGT (definições deste posto)"));
    auto *form = new QFormLayout(service);
    form->addRow(QStringLiteral("Endereço:"), TxtUrl);
    form->addRow(QStringLiteral("Utilizador:"), TxtUser);
    form->addRow(QStringLiteral("Senha:"), TxtPassword);
    form->addRow(QStringLiteral("Chave do contribuinte (PEM):"), fileRow(TxtTaxpayerKey, QStringLiteral("Chave do contribuinte")));
    form->addRow(QStringLiteral("Chave do produtor (PEM):"), fileRow(TxtSoftwareKey, QStringLiteral("Chave do produtor")));
    form->addRow(QStringLiteral("Certificados a confiar (PEM):"), fileRow(TxtCaFile, QStringLiteral("Certificados")));
    form->addRow(QStringLiteral("Estabelecimento:"), TxtEstablishment);
    form->addRow(QStringLiteral("NIF da empresa:"), LblTaxpayer);

    LvSeries = new QTreeWidget;
    LvSeries->setObjectName(QStringLiteral("LvSeries"));
    LvSeries->setRootIsDecorated(false);
    LvSeries->setHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Ano"), QStringLiteral("Série"),
                               QStringLiteral("Contingência"), QStringLiteral("Último número"),
                               QStringLiteral("Pedida em")});
    auto *series = new QGroupBox(QStringLiteral("Séries da loja"));
    auto *sl = new QVBoxLayout(series);
    sl->addWidget(LvSeries);

    CmdSave = new QPushButton(QStringLiteral("Guardar"));
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdTest = new QPushButton(QStringLiteral("Testar ligação"));
    CmdTest->setObjectName(QStringLiteral("CmdTest"));
    CmdSeries = new QPushButton(QStringLiteral("Pedir séries"));
    CmdSeries->setObjectName(QStringLiteral("CmdSeries"));
    CmdClose = new QPushButton(QStringLiteral("Fechar"));
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdTest);
    buttons->addWidget(CmdSeries);
    buttons->addStretch(1);
    buttons->addWidget(CmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(service);
    layout->addWidget(series, 1);
    layout->addLayout(buttons);
    resize(760, 560);

    // The confirmation appears only for a direct click; the test and series buttons call
    // CmdSave_Click themselves and show their own messages.
    connect(CmdSave, &QPushButton::clicked, this, [this] {
        if (CmdSave_Click())
            Ui::get().message(QStringLiteral("Definições guardadas."), Ui::Icon::Information);
    });
    connect(CmdTest, &QPushButton::clicked, this, &FrmEInvoiceSetup::CmdTest_Click);
    connect(CmdSeries, &QPushButton::clicked, this, &FrmEInvoiceSetup::CmdSeries_Click);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmEInvoiceSetup::Showdialog()
{
    const EInvoiceSettings s = EInvoiceSettings::load();
    TxtUrl->setText(s.url);
    TxtUser->setText(s.user);
    // The password is never loaded into the box. The placeholder only says whether one is stored.
    TxtPassword->clear();
    TxtPassword->setPlaceholderText(s.password.isEmpty() ? QString() : StoredPassword);
    TxtTaxpayerKey->setText(s.taxpayerKeyFile);
    TxtSoftwareKey->setText(s.softwareKeyFile);
    TxtCaFile->setText(s.caFile);
    TxtEstablishment->setText(s.establishment);
    // A database error while reading the shop is ignored, so the screen still opens; the label
    // then asks for the company's NIF.
    EInvoiceSettings shop;
    try {
        shop.loadShop();
    } catch (const DbError &) {
    }
    LblTaxpayer->setText(shop.taxpayer.isEmpty() ? QStringLiteral("(configure o NIF da empresa)") : shop.taxpayer);
    loadSeries();
    Ui::get().runModal(*this);
}

void FrmEInvoiceSetup::loadSeries()
{
    LvSeries->clear();
    try {
        // Lists only active series, newest year first. LastNumber comes from the DocumentSeries
        // row with the same type, year and series code, and is 0 when there is none, for example
        // for a series that has not issued anything yet.
        Recordset rs = AppContext.Adapter->query(
            "select t.Prefix, s.Year, s.SeriesCode, s.Contingency, s.RequestedAt, "
            "coalesce((select d.LastNumber from DocumentSeries d where d.InvoiceTypeID = s.InvoiceTypeID "
            "and d.Year = s.Year and d.Series = s.SeriesCode), 0) as LastNumber "
            "from EInvoiceSeries s join InvoiceType t on t.ID = s.InvoiceTypeID where s.Active "
            "order by s.Year desc, t.ID, s.Contingency");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            new QTreeWidgetItem(LvSeries, {rs.text(QStringLiteral("Prefix")), rs.text(QStringLiteral("Year")),
                                           rs.text(QStringLiteral("SeriesCode")),
                                           rs.flag(QStringLiteral("Contingency")) ? QStringLiteral("sim") : QStringLiteral("não"),
                                           rs.text(QStringLiteral("LastNumber")),
                                           rs.value(QStringLiteral("RequestedAt")).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))});
        StripeList(LvSeries);
    } catch (const DbError &e) {
        // The list stays empty after a database error; the error is shown and the screen stays
        // usable.
        Ui::get().message(e.message(), Ui::Icon::Error);
    }
}

bool FrmEInvoiceSetup::CmdSave_Click()
{
    // Starts from the stored settings, so anything this screen does not show keeps its stored
    // value.
    EInvoiceSettings s = EInvoiceSettings::load();
    s.url = TxtUrl->text().trimmed();
    s.user = TxtUser->text().trimmed();
    s.password = TxtPassword->text(); // empty: the stored one stays
    s.taxpayerKeyFile = TxtTaxpayerKey->text().trimmed();
    s.softwareKeyFile = TxtSoftwareKey->text().trimmed();
    s.caFile = TxtCaFile->text().trimmed();
    s.establishment = TxtEstablishment->text().trimmed();
    // The establishment is required even when no address is given.
    if (s.establishment.isEmpty()) {
        Ui::get().message(QStringLiteral("Indique o número do estabelecimento."), Ui::Icon::Warning);
        return false;
    }
    // Without an address, the address and key checks are skipped and the settings are saved as
    // they are.
    if (!s.url.isEmpty()) {
        if (const QString problem = s.endpoint().problem(); !problem.isEmpty()) {
            Ui::get().message(problem, Ui::Icon::Warning);
            return false;
        }
        try {
            // Reads the shop's taxpayer data and builds the request builder only to check it. A
            // failure of either keeps the old settings and returns false.
            s.loadShop();
            (void)s.builder(); // both keys readable, private, RSA of 2048 bits or more
        } catch (const EInvoiceError &e) {
            Ui::get().message(e.message(), Ui::Icon::Warning);
            return false;
        } catch (const DbError &e) {
            Ui::get().message(e.message(), Ui::Icon::Error);
            return false;
        }
    }
    // The placeholder is set from a fresh load after saving, so it shows what was really stored.
    // The sender starts after the save so it works with the new settings.
    s.save();
    TxtPassword->clear();
    TxtPassword->setPlaceholderText(EInvoiceSettings::load().password.isEmpty() ? QString() : StoredPassword);
    EInvoiceService::start();
    return true;
}

void FrmEInvoiceSetup::CmdTest_Click()
{
    // Saves first; on refusal the reason has already been shown.
    if (!CmdSave_Click())
        return;
    EInvoiceSettings s = EInvoiceSettings::load();
    try {
        s.loadShop();
        const AgtRequestBuilder builder = s.builder();
        AgtClient client(s.endpoint());
        // The busy cursor covers only the service call and goes away before any message box
        // appears.
        Busy busy;
        // The series count comes from seriesResultCount and shows 0 when the reply lacks it.
        const AgtReply r = client.call(QString::fromLatin1(AgtService::ListSeries), builder.listSeries());
        if (r.ok())
            Ui::get().message(QStringLiteral("Ligação à AGT estabelecida: o serviço conhece %1 série(s) da empresa.")
                                  .arg(r.body["seriesResultCount"].integer().value_or(0)),
                              Ui::Icon::Information);
        else
            Ui::get().message(r.message, Ui::Icon::Warning);
    } catch (const EInvoiceError &e) {
        Ui::get().message(e.message(), Ui::Icon::Warning);
    } catch (const DbError &e) {
        Ui::get().message(e.message(), Ui::Icon::Error);
    }
}

void FrmEInvoiceSetup::CmdSeries_Click()
{
    if (!CmdSave_Click())
        return;
    EInvoiceSettings s = EInvoiceSettings::load();
    // Saving succeeds without an address, so this check is needed before asking for series.
    if (!s.configured()) {
        Ui::get().message(QStringLiteral("Indique primeiro o endereço do serviço da AGT."), Ui::Icon::Warning);
        return;
    }
    // Uses the business date's year when one is set, and the calendar year otherwise.
    const int year = AppContext.BusinessDate.isValid() ? AppContext.BusinessDate.year() : QDate::currentDate().year();
    if (!Ui::get().ask(QStringLiteral("Pedir à AGT as séries de %1 (normais e de contingência) para o estabelecimento %2?")
                           .arg(year)
                           .arg(s.establishment),
                       Ui::Icon::Question))
        return;
    try {
        s.loadShop();
        const AgtRequestBuilder builder = s.builder();
        AgtClient client(s.endpoint());
        QList<EInvoiceSeriesRequest::Result> results;
        {
            Busy busy;
            results = EInvoiceSeriesRequest::run(*AppContext.Adapter, client, builder, year, s.establishment, AppContext.UserID);
        }
        // The list is reloaded even when some requests failed, so series that were granted show up
        // at once.
        loadSeries();
        bool failed = false;
        // One result with a message is enough for a warning; for example, four results with one
        // message give the warning icon.
        for (const EInvoiceSeriesRequest::Result &r : results)
            failed = failed || !r.message.isEmpty();
        // No results means the shop issues no document type that needs series.
        Ui::get().message(results.isEmpty() ? QStringLiteral("A loja não emite documentos que a AGT registe.")
                                            : EInvoiceSeriesRequest::summary(results),
                          failed ? Ui::Icon::Warning : Ui::Icon::Information);
    } catch (const EInvoiceError &e) {
        Ui::get().message(e.message(), Ui::Icon::Warning);
    } catch (const DbError &e) {
        Ui::get().message(e.message(), Ui::Icon::Error);
    }
}
