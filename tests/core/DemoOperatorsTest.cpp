// The demo shop's operators as a new user meets them: the README's passwords log them in, the
// administrator sees every screen and the cashier has what the till needs.
#include "BasSecurity.h"
#include "TestDatabase.h"

// LogIn fills AppContext from the demo shop's operator rows, so these tests read its flags right
// after logging in.
class DemoOperatorsTest : public DemoDbTest {};

// The right columns of user 1 are read straight from the table and must all be 1. The last query
// counts invoice types not linked to user 1 and expects none.
TEST_F(DemoOperatorsTest, TheAdministratorHoldsEveryRightAndEveryInvoiceType)
{
    ASSERT_TRUE(LogIn(QStringLiteral("admin")));
    EXPECT_EQ(AppContext.UserID, 1);
    EXPECT_TRUE(AppContext.IsAdmin);
    EXPECT_FALSE(AppContext.IsCaixer);

    Recordset admin = query(R"(select * from "user" where ID = 1)");
    admin.moveFirst();
    for (const char *right : {"IsAdmin", "CanEditItemPrice", "CanEditInvoicePrice", "CanEditItemInfo", "CanMakeInvoice",
                              "CanMakeExpense", "CanConfigure", "ViewSalesFromDateToDate", "CanAddNewtem",
                              "CanMakePurchase", "CanAddNewAccount", "UnlimitedDiscount", "CanConfirmOfficeInvoice"})
        EXPECT_EQ(admin.number(QString::fromLatin1(right)), 1) << right;
    EXPECT_EQ(scalar("select count(*) from InvoiceType where ID not in"
                     " (select InvoiceTypeID from User_InvoiceType where UserID = 1)")
                  .toInt(),
              0);
}

// Every listed right is off, the discount limit is stored as UnlimitedDiscount 0, and invoice type
// 1 is the only one linked to user 2.
TEST_F(DemoOperatorsTest, TheCashierSellsWithALimitedDiscount)
{
    ASSERT_TRUE(LogIn(QStringLiteral("caixa")));
    EXPECT_EQ(AppContext.UserID, 2);
    EXPECT_TRUE(AppContext.IsCaixer) << "the sale screen opens";
    EXPECT_FALSE(AppContext.IsAdmin);
    EXPECT_TRUE(AppContext.CanEditInvoicePrice);
    EXPECT_EQ(AppContext.DefaultWhID, 1);
    for (bool right : {AppContext.CanConfigure, AppContext.CanMakeInvoice, AppContext.CanMakeExpense,
                       AppContext.CanEditItemPrice, AppContext.ViewSalesFromDateToDate})
        EXPECT_FALSE(right);
    EXPECT_EQ(scalar(R"(select UnlimitedDiscount from "user" where ID = 2)").toInt(), 0);
    EXPECT_EQ(scalar("select string_agg(InvoiceTypeID::text, ',') from User_InvoiceType where UserID = 2").toString(),
              QStringLiteral("1"));
}
