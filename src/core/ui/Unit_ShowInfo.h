#pragma once

#include "ProgramHooks.h"

#include <QPointer>
#include <QWidget>

class QLabel;

// A small frameless information window ("软件升级中，请稍等。。。") shown without
// a modal loop while a long operation runs; it never takes the focus.
class TForm_ShowInfo : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_ShowInfo(QWidget *owner = nullptr);

    // Shows the window with text, centred on its owner (or the screen), and paints it at once.
    void ShowText(const QString &text);
    QString text() const;

private:
    QLabel *Label_Info;
};

// Shows the information window of core operations in TForm_ShowInfo.
class ShowInfoWindowSink final : public InfoWindowSink
{
public:
    void show(const QString &text) override;
    void close() override;

private:
    QPointer<TForm_ShowInfo> m_window;
};

// Installs TForm_ShowInfo as the information window of core operations (start-up).
void InstallShowInfoWindow();
