#pragma once

#include <QByteArray>
#include <QString>

// GBK, the code page of receipts, password hashes and pinyin keys.
// Characters GBK cannot hold become '?'.
QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);
