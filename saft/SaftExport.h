#pragma once

#include "PgConnection.h"
#include "SaftWriter.h"

#include <QDate>
#include <QString>
#include <stdexcept>

/// A refused export: the text says why, in the words the user sees.
class SaftError : public std::runtime_error {
public:
    explicit SaftError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

/// The audit file of a period, from the database to a file: what the menu entry and
/// tillbook-saft both run.
class SaftExport {
public:
    /// Settings of the program's identity in the file (section "SAFT"): the producer's name
    /// ("Producer", default "Tillbook") and taxpayer number ("ProductCompanyTaxID", default the
    /// shop's own). The validation number is the configuration's (Config.CertificateNumber).
    static constexpr const char *SettingsSection = "SAFT";

    /// Why a period cannot be exported ("" when it can): both dates set, in order, within one
    /// fiscal year.
    [[nodiscard]] static QString periodProblem(const QDate &from, const QDate &to);

    /// Reads the period and writes the file at `path` (replaced only once the new one is whole).
    /// @throw SaftError for a refused period, a company without a usable taxpayer number or a
    /// file that cannot be written; DbError
    static SaftTotals run(const ConnectionParams &params, const QDate &from, const QDate &to, const QString &path);

    /// The number the file's header carries for the program's certificate: the whole number as
    /// the tax authority writes it ("123/AGT/2026", the schema's form NNN/AGT/AAAA), or "0" for a
    /// program without one (and for a number not in that form, such as a demo's).
    [[nodiscard]] static QString validationNumber(const QString &certificate);

    /// The company's taxpayer number as the file's header takes it: letters and digits only,
    /// upper case, without a country prefix; "" when what is configured is no such number
    /// (10 to 15 of them).
    [[nodiscard]] static QString taxRegistrationNumber(const QString &configured);

    /// The program's identity for the file's header.
    [[nodiscard]] static SaftSoftware software(const SaftCompany &company);
};
