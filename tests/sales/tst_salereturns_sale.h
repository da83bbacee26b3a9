#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Sells goods (code, count) through the counter's ticket and the checkout, paid in
// cash after an optional voucher (reserved for the ticket) and stored-value amount;
// with a card the member earns the sale's points. Returns the sale's number.
QString SellAtCounter(const QList<QPair<QString, int>> &codes, const QString &card = QString(),
                      const QString &voucher = QString(), const QString &storedValue = QString());
