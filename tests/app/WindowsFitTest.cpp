// Every window of the program fits a 1366 x 768 screen: what it opens at and the least its
// layout needs, with room left for the window's title bar and the task bar.
#include "FrmAddItem.h"
#include "FrmConfig.h"
#include "FrmDiaria.h"
#include "FrmDiscountManager.h"
#include "FrmExpenseEditor.h"
#include "FrmExpenseView.h"
#include "FrmIBTOrderEditor.h"
#include "FrmIBTOrderViewer.h"
#include "FrmInvoiceDisplayoption.h"
#include "FrmInvoiceEdit.h"
#include "FrmInvoiceView.h"
#include "FrmItemEdit.h"
#include "FrmItemView.h"
#include "FrmPrecosAlterados.h"
#include "FrmPrintOption.h"
#include "FrmPrinter.h"
#include "FrmProformaEdit.h"
#include "FrmProformaView.h"
#include "FrmReports.h"
#include "FrmResetPassword.h"
#include "FrmSecurity.h"
#include "FrmSelectDate.h"
#include "FrmSelectItem.h"
#include "FrmSelectItem_B.h"
#include "FrmTotalByOperator.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Returns a factory instead of a widget, so each window is built only when the loop reaches it. At
// most one window exists at a time. W must be default-constructible.
template <class W> std::function<std::unique_ptr<QWidget>()> make()
{
    return [] { return std::unique_ptr<QWidget>(new W); };
}

} // namespace

TEST(WindowsFit, EveryWindowFitsA1366By768Screen)
{
    // 768 less a title bar and a task bar.
    const QSize screen(1366, 768 - 70);
    // Pairs the name printed on a failure with its factory. A window is checked only if it is
    // listed here.
    const std::pair<const char *, std::function<std::unique_ptr<QWidget>()>> windows[] = {
        {"FrmAddItem", make<FrmAddItem>()},
        {"FrmConfig", make<FrmConfig>()},
        {"FrmDiaria", make<FrmDiaria>()},
        {"FrmDiscountManager", make<FrmDiscountManager>()},
        {"FrmExpenseEditor", make<FrmExpenseEditor>()},
        {"FrmExpenseView", make<FrmExpenseView>()},
        {"FrmIBTOrderEditor", make<FrmIBTOrderEditor>()},
        {"FrmIBTOrderViewer", make<FrmIBTOrderViewer>()},
        {"FrmInvoiceDisplayoption", make<FrmInvoiceDisplayoption>()},
        {"FrmInvoiceEdit", make<FrmInvoiceEdit>()},
        {"FrmInvoiceView", make<FrmInvoiceView>()},
        {"FrmItemEdit", make<FrmItemEdit>()},
        {"FrmItemView", make<FrmItemView>()},
        {"FrmPrecosAlterados", make<FrmPrecosAlterados>()},
        {"FrmPrintOption", make<FrmPrintOption>()},
        {"FrmPrinter", make<FrmPrinter>()},
        {"FrmProformaEdit", make<FrmProformaEdit>()},
        {"FrmProformaView", make<FrmProformaView>()},
        {"FrmReports", make<FrmReports>()},
        {"FrmResetPassword", make<FrmResetPassword>()},
        {"FrmSecurity", make<FrmSecurity>()},
        {"FrmSelectDate", make<FrmSelectDate>()},
        {"FrmSelectItem", make<FrmSelectItem>()},
        {"FrmSelectItem_B", make<FrmSelectItem_B>()},
        {"FrmTotalByOperator", make<FrmTotalByOperator>()},
    };
    for (const auto &[name, create] : windows) {
        // The window is created but never shown, so only its constructed size and layout hints
        // count.
        const std::unique_ptr<QWidget> w = create();
        // Takes the componentwise largest of the current size, the layout's minimum size hint and
        // any fixed minimum. This way a layout needing more than the window's size still fails.
        // Example: size 640x480, hint 700x400 and minimum 0x0 give 700x480.
        const QSize opens = w->size().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
        // Each axis is checked with EXPECT rather than ASSERT. A window both too wide and too high
        // reports both, and the loop goes on to the next window; the limit is 1366 x 698.
        EXPECT_LE(opens.width(), screen.width()) << name << " opens " << opens.width() << " wide";
        EXPECT_LE(opens.height(), screen.height()) << name << " opens " << opens.height() << " high";
    }
}
