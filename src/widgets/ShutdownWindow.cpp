#include "ShutdownWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QShowEvent>
#include <QtMath>

ShutdownWindow::ShutdownWindow(QWidget *main)
    : QWidget(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      StaticText1(new QLabel(QStringLiteral("Shutting Down..."), this))
{
    setObjectName(QStringLiteral("shutdownWin"));
    setWindowTitle(QStringLiteral("V5 Utility"));
    setFixedSize(249, 64);
    setWindowModality(Qt::ApplicationModal);
    // It must never be what keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(10, 15, 219, 29);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setWordWrap(false);
    StaticText1->setTextInteractionFlags(Qt::NoTextInteraction);
}

void ShutdownWindow::centreOn(const QWidget *main)
{
    if (!main)
        return;
    const QRect m = main->geometry();
    // Half sizes may end in .5; the sum is taken whole, rounded down.
    const int left = qFloor(m.x() + m.width() / 2.0 - width() / 2.0);
    const int top = qFloor(m.y() + m.height() / 2.0 - height() / 2.0);
    setGeometry(left, top, width(), height());
}

void ShutdownWindow::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        centreOn(parentWidget());
    QWidget::showEvent(event);
}

void ShutdownWindow::closeEvent(QCloseEvent *event)
{
    // No close box and no Alt+F4: only the program closes it.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}
