#pragma once

#include <QLabel>

class QTimer;

/// The main window's word on the documents for the tax authority: how many wait and since when,
/// whether the shop is issuing in contingency, how many the service found invalid. Read from the
/// database every few seconds (whichever workstation sends); hidden in a shop without AGT series.
/// A click opens the list of those documents.
class EInvoiceStatusPanel final : public QLabel {
    Q_OBJECT
public:
    explicit EInvoiceStatusPanel(QWidget *parent = nullptr);

    /// Reads the queue's state and shows it.
    void refresh();
    /// The text for a state: "" when there is nothing to say.
    [[nodiscard]] static QString text(int waiting, const QDateTime &since, int invalid, bool contingency,
                                      const QDateTime &contingencySince);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTimer *m_timer = nullptr;
};
