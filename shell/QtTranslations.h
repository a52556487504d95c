#pragma once

class QCoreApplication;

/// Qt's own texts (Yes/No, file dialogs, calendars) in the shop's language: Portuguese of Angola
/// for numbers, dates and month names, and Qt's Portuguese catalogues for its standard dialogs
/// (European Portuguese, with Brazilian Portuguese for what that lacks). Returns how many
/// catalogues were installed (0 when the translations package is missing: Qt stays in English).
int InstallQtTranslations(QCoreApplication &app);
