/*
 * A family picker widget: a combo box of families with a "+" button beside it. load refills the
 * combo from the Family table in name order, with each family's ID as its item data. addFamily
 * asks for a name, creates the family through a server call, reloads the list and selects the new
 * entry. It shows any failure to the user instead of passing it on.
 */
#include "FamilyList.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

FamilyList::FamilyList(QWidget *parent)
    : QWidget(parent), CboFamily(new QComboBox(this)), CmdAddFamily(new QPushButton(QStringLiteral("+"), this))
{
    CboFamily->setObjectName(QStringLiteral("CboFamily"));
    CmdAddFamily->setObjectName(QStringLiteral("CmdAddFamily"));
    // Kept off so that a focused "+" does not become the default button of the dialog that holds
    // the widget.
    CmdAddFamily->setAutoDefault(false);
    CmdAddFamily->setFixedWidth(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(CboFamily, 1);
    row->addWidget(CmdAddFamily);
    connect(CmdAddFamily, &QPushButton::clicked, this, &FamilyList::addFamily);
}

void FamilyList::load()
{
    Recordset rs = AppContext.Adapter->query("Select ID,Name From Family Order By Name");
    // Emptied first so that a reload does not duplicate entries.
    CboFamily->clear();
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        CboFamily->addItem(rs.text(QStringLiteral("Name")), rs.value(QStringLiteral("ID")));
}

void FamilyList::addFamily()
{
    try {
        // Apostrophes and NULs are removed before the name is checked; an empty answer (a
        // cancelled prompt too) just returns.
        const QString name = WithoutNul(StripQuotes(Ui::get().input(QStringLiteral("Familia nova:"))));
        if (name.isEmpty() || !FitsColumn(name, 100, QStringLiteral("O nome da familia")))
            return;
        QString error;
        qint32 affected = 0;
        Sql add;
        add << "call AddNewItemFamily(" << name << ")";
        if (!AppContext.Adapter->Exec(add, error, affected, false, 5)) {
            Ui::get().message(error, Ui::Icon::Warning);
            // The server's text is shown first, then the general failure notice.
            Ui::get().message(QStringLiteral("Adiciona familia falhou."), Ui::Icon::Warning);
            return;
        }
        // Reloading brings in the new family with the ID the server gave it.
        load();
        // names compare without regard to case, as the server stored it
        const int at = CboFamily->findText(name, Qt::MatchFixedString);
        if (at >= 0)
            CboFamily->setCurrentIndex(at);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}
