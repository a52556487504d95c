/*
 * Checks buyer tax numbers: normalized keeps only ASCII letters and digits, upper-cased, so
 * non-ASCII letters are dropped. isValid matches that text against its two forms. problem gives
 * the user's message only for a non-empty number that fails isValid.
 */
#include "TaxNumber.h"

#include <QRegularExpression>

QString TaxNumber::normalized(const QString &typed)
{
    QString n;
    for (const QChar c : typed)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            n += c.toUpper();
    return n;
}

bool TaxNumber::isValid(const QString &typed)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{10}|[0-9]{9}[A-Z]{2}[0-9]{3})$"));
    return form.match(normalized(typed)).hasMatch();
}

QString TaxNumber::problem(const QString &typed)
{
    if (normalized(typed).isEmpty() || isValid(typed))
        return {};
    return QStringLiteral("O NIF \"%1\" nao e valido: o de uma empresa tem 10 algarismos; o bilhete de identidade, "
                          "9 algarismos, 2 letras e 3 algarismos.")
        .arg(typed.trimmed());
}
