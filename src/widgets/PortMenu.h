#pragma once

#include <QComboBox>

// A pop-up menu that says when it is about to open, so that its rows can be brought up to
// date just before they are shown (the serial ports plugged in since it was filled).
class PortMenu : public QComboBox
{
    Q_OBJECT
public:
    explicit PortMenu(QWidget *parent = nullptr);

    void showPopup() override;

signals:
    // Emitted before the rows are laid out for the pop-up.
    void aboutToShowPopup();
};
