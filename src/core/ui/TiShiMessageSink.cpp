#include "TiShiMessageSink.h"

#include "Unit_TiShi.h"

#include <QApplication>

int TiShiMessageSink::show(const MessageRequest &request)
{
    TForm_TiShi dialog(QApplication::activeWindow());
    dialog.setTitle(request.title);
    dialog.setText(request.text);
    dialog.setLines(request.lines);
    dialog.setButtons(request.buttons);
    dialog.setPicture(request.picture);
    dialog.prepare();
    return dialog.exec();
}
