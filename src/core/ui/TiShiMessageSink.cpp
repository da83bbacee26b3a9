/*
 * Turns program prompts into the prompt dialog, owned by the active window: texts written by the
 * system, recognised by having no Han character, get a Chinese lead before they are shown.
 */
#include "TiShiMessageSink.h"

#include "Unit_TiShi.h"

#include <QApplication>

namespace {

bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

QString SystemTextWithLead(const QString &text, const QString &lead)
{
    // Blank texts come back as they are, without a lead; otherwise " connection refused" becomes
    // "系统错误：connection refused", trimmed.
    if (text.trimmed().isEmpty() || hasChinese(text))
        return text;
    return lead + text.trimmed();
}

int TiShiMessageSink::show(const MessageRequest &request)
{
    QStringList lines = request.lines;
    // The lead goes only on the first line, and only when no line at all has Chinese.
    if (!lines.isEmpty() && !hasChinese(lines.join(QString())))
        lines.first() = SystemTextWithLead(lines.first());
    TForm_TiShi dialog(QApplication::activeWindow());
    dialog.setTitle(request.title);
    dialog.setText(SystemTextWithLead(request.text));
    dialog.setLines(lines);
    dialog.setButtons(request.buttons);
    dialog.setPicture(request.picture);
    dialog.prepare();
    return dialog.exec();
}
