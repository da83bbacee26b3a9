/*
 * Frameless, always-on-top tool window that shows centred, wrapped status text while a long
 * operation runs, plus the sink that lends it to core code. The sink creates the window lazily
 * under the active window. InstallShowInfoWindow registers one static sink.
 */
#include "Unit_ShowInfo.h"

#include "UiStyle.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TForm_ShowInfo::TForm_ShowInfo(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_ShowInfo"));
    // Showing must not take the focus from the window doing the work.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(ProgramFont());
    setFixedSize(300, 80);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel_Main"));
    panel->setFrameShape(QFrame::Box);
    panel->setStyleSheet(QStringLiteral("#Panel_Main { background: white; border: 1px solid #7a8a99; }"));
    Label_Info = new QLabel(panel);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Info->setAlignment(Qt::AlignCenter);
    Label_Info->setWordWrap(true);

    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 8, 12, 8);
    panelLayout->addWidget(Label_Info);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

void TForm_ShowInfo::ShowText(const QString &text)
{
    Label_Info->setText(text);
    const QWidget *owner = parentWidget();
    const QRect area = owner && owner->isVisible()
                           ? owner->frameGeometry()
                           : (owner ? owner->screen() : QApplication::primaryScreen())->availableGeometry();
    // For an owner framed at (100,100) with size 800x600, the centre is (499,399), so the 300x80
    // window moves to (350,360).
    move(area.center() - rect().center());
    show();
    raise();
    repaint();
    // Lets the window paint while the caller keeps the thread busy, without handing it clicks or
    // keys.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TForm_ShowInfo::text() const
{
    return Label_Info->text();
}

void ShowInfoWindowSink::show(const QString &text)
{
    if (!m_window)
        m_window = new TForm_ShowInfo(QApplication::activeWindow());
    m_window->ShowText(text);
}

void ShowInfoWindowSink::close()
{
    // The QPointer clears itself when the window is deleted, so the next show() builds a new
    // window.
    delete m_window;
}

void InstallShowInfoWindow()
{
    static ShowInfoWindowSink sink;
    SetInfoWindowSink(&sink);
}
