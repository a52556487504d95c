#include "BasReport.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "Report.h"
#include "ReportError.h"
#include "Ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

namespace {

/// A failed step: shown as "Errro line : <step>" CR LF <description>.
struct StepFailure {
    int step;
    QString description;
};

void showFailure(const StepFailure &f)
{
    Ui::get().message(QStringLiteral("Errro line : %1\r\n%2").arg(f.step).arg(f.description), Ui::Icon::Error);
}

/// Runs a step; any failure inside it becomes the step's failure.
template<typename F>
auto step(int number, F &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const StepFailure &) {
        throw;
    } catch (const ReportError &e) {
        throw StepFailure{number, e.message()};
    } catch (const std::exception &e) {
        throw StepFailure{number, ErrorText(e)};
    }
}

Adapter &connectedAdapter()
{
    if (!AppContext.Adapter)
        throw ReportError(QStringLiteral("The program is not connected to a database."));
    return *AppContext.Adapter;
}

QString templatePath(const QString &name)
{
    const QString path = ReportTemplatePath(name);
    if (path.isEmpty())
        throw ReportError(QStringLiteral("\"%1\" cannot be a report's file name.").arg(name));
    return path;
}

/// The template's bytes; false when Reports holds no such name. OpenData shows a failing
/// lookup itself; the runner then reports the step as failed too.
bool lookUp(const QString &name, QByteArray &data)
{
    Sql sql;
    sql << "select * from Reports where Name = " << name;
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!connectedAdapter().OpenData(rs, sql, error))
        throw ReportError(error);
    if (rs->recordCount() == 0)
        return false;
    rs->moveFirst();
    data = rs->value(QStringLiteral("Data")).toByteArray();
    return true;
}

void writeTemplate(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(data) != data.size() || !file.flush())
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void bindConnection(Report &report, Adapter &adapter)
{
    ReportConnection *db = report.findConnection(QStringLiteral("DB"));
    if (!db)
        throw ReportError(QStringLiteral("The report has no component named \"DB\"."));
    db->bind(adapter);
}

void setQuery(Report &report, const Sql &sql)
{
    ReportQuery *query = report.findQuery(QStringLiteral("SQL"));
    if (!query)
        throw ReportError(QStringLiteral("The report has no component named \"SQL\"."));
    query->setSQL(sql);
}

void reportNotFound() { Ui::get().message(QStringLiteral("Report not found."), Ui::Icon::Information); }

enum class Output { Preview, Pdf };

/// ShowReport's steps; the export to a file takes the preview's place for ExportReport.
bool runShown(const QString &name, const Sql &sql, Output output, const QString &pdfPath)
{
    try {
        Adapter &adapter = step(1, [] { return std::ref(connectedAdapter()); });
        const QString path = step(2, [&] { return templatePath(name); });
        QByteArray data;
        const bool found = step(4, [&] { return lookUp(name, data); }); // steps 3 and 4
        if (!found) {
            reportNotFound();
            return false;
        }
        step(5, [&] { writeTemplate(path, data); });
        Report report;
        step(7, [&] { report.loadFromFile(path); });
        step(8, [&] { bindConnection(report, adapter); });
        if (!sql.isEmpty())
            step(9, [&] { setQuery(report, sql); });
        step(10, [&] {
            if (output == Output::Preview)
                report.showReport();
            else
                report.exportPdf(pdfPath);
        });
        QFile::remove(path); // a file that cannot be deleted is left behind silently
        return true;
    } catch (const StepFailure &f) {
        showFailure(f);
        return false;
    }
}

} // namespace

QString ReportTemplatePath(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return {};
    // One private folder per run (mode 0700), removed when the program ends.
    static QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("tillbook-reports-XXXXXX")));
    if (!folder.isValid())
        return {};
    const QString path = QDir(folder.path()).filePath(name + QStringLiteral(".bin"));
    // Belt and braces: the file must sit directly in that folder.
    if (QFileInfo(path).absoluteDir() != QDir(QDir(folder.path()).absolutePath()))
        return {};
    return path;
}

void ShowReport(const QString &name, const Sql &sql) { runShown(name, sql, Output::Preview, {}); }

bool ExportReport(const QString &name, const Sql &sql, const QString &pdfPath)
{
    return runShown(name, sql, Output::Pdf, pdfPath);
}

bool PrintReport(const QString &name, const Sql &sql, const QString &printerName)
{
    try {
        QByteArray data;
        QString path;
        const bool found = step(1, [&] {
            path = templatePath(name);
            return lookUp(name, data);
        });
        if (!found) {
            reportNotFound();
            return false;
        }
        step(3, [&] { writeTemplate(path, data); });
        Adapter &adapter = step(4, [] { return std::ref(connectedAdapter()); });
        Report report;
        step(5, [&] { report.loadFromFile(path); });
        if (!sql.isEmpty())
            step(6, [&] {
                bindConnection(report, adapter);
                setQuery(report, sql);
            });
        step(7, [&] { report.prepare(); });
        // Steps 8 and 9: the named printer, no print dialog, no progress window. The template
        // file stays in the temporary folder; the next run of the report overwrites it.
        if (!report.print(printerName)) {
            Ui::get().message(QStringLiteral("Error"), Ui::Icon::None);
            return false;
        }
        return true;
    } catch (const StepFailure &f) {
        showFailure(f);
        return false;
    }
}

