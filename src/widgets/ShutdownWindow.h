#pragma once

#include <QWidget>

class QLabel;

// "Shutting Down...": shown while a quit waits for a running probe. The user cannot close
// it; the program closes it when it quits.
class ShutdownWindow : public QWidget
{
    Q_OBJECT
public:
    // main, its parent, is the window it centres on each time it is shown (may be null).
    explicit ShutdownWindow(QWidget *main = nullptr);

    // Places the window's content area centred on main's content area.
    void centreOn(const QWidget *main);

    QLabel *StaticText1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
