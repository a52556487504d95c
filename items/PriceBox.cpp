/*
 * Fits a line edit with a validator that takes each edit only while IsPriceBeingTyped still
 * accepts the whole text.
 */
#include "PriceBox.h"

#include "ItemSaveCheck.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class PriceValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        return IsPriceBeingTyped(input) ? Acceptable : Invalid;
    }
};

} // namespace

void MakePriceBox(QLineEdit *box) { box->setValidator(new PriceValidator(box)); }
