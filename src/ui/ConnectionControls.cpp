/*
 * Binds one ConnectionControl to the connection widgets in both directions. Menu index changes,
 * popup openings, key presses and ReConnect clicks go to the connection's handlers; its link
 * state, transfer state, port list and chosen port come back to the lamp, text, buttons and menu.
 * Key presses arrive only through the event filter installed in the constructor. Widget changes
 * are followed by repaint() so they draw at once rather than at the next paint event.
 */
#include "ui/ConnectionControls.h"

#include "link/ConnectionControl.h"
#include "widgets/Lamp.h"
#include "widgets/PortMenu.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QLabel>

QColor ConnectionControls::lampColorOf(ConnectionControl::LinkState state)
{
    switch (state) {
    case ConnectionControl::LinkState::Connecting: return QColor(0xFF, 0xFF, 0x00);
    case ConnectionControl::LinkState::Connected: return QColor(0x00, 0xFF, 0x00);
    case ConnectionControl::LinkState::Failed: return QColor(0xFF, 0x00, 0x00);
    case ConnectionControl::LinkState::NotConnected: break;
    }
    // NotConnected breaks out of the switch to reach this grey, the same grey Window1 gives the
    // lamp when it builds it.
    return QColor(0xB3, 0xB3, 0xB3);
}

ConnectionControls::ConnectionControls(ConnectionControl &connection, const Controls &controls, QObject *parent)
    : QObject(parent), m_connection(connection), m_controls(controls)
{
    ConnectionControl *c = &connection;
    connect(m_controls.portMenu, &QComboBox::currentIndexChanged, c, &ConnectionControl::SerialPortMenu_Change);
    // Without this, eventFilter never sees the menu's key presses.
    m_controls.portMenu->installEventFilter(this);
    // Listed afresh at every opening: an adapter plugged in after the start shows up.
    connect(m_controls.portMenu, &PortMenu::aboutToShowPopup, c, &ConnectionControl::SerialPortMenu_Open);
    connect(m_controls.reconnectButton, &QAbstractButton::clicked, c, &ConnectionControl::ReConnectButton_Action);

    connect(c, &ConnectionControl::linkStateChanged, this,
            [this](ConnectionControl::LinkState state, const QString &text) {
                m_controls.lamp->setColor(lampColorOf(state));
                m_controls.connectedText->setText(text);
                m_controls.lamp->repaint();
                m_controls.connectedText->repaint();
            });
    connect(c, &ConnectionControl::transferEnabledChanged, this, &ConnectionControls::setTransferEnabled);
    // Clearing then adding replaces the list rather than appending to it; both steps move the
    // menu's current index, which also reaches SerialPortMenu_Change through the connection above.
    connect(c, &ConnectionControl::portsListed, this, [this](const QStringList &rows) {
        m_controls.portMenu->clear();
        m_controls.portMenu->addItems(rows);
    });
    // A new index raises currentIndexChanged, so the connection's own choice also comes back
    // through SerialPortMenu_Change.
    connect(c, &ConnectionControl::portChosen, m_controls.portMenu, &QComboBox::setCurrentIndex);
}

void ConnectionControls::setTransferEnabled(bool enabled)
{
    for (QWidget *button : {m_controls.writeButton, m_controls.readButton}) {
        button->setEnabled(enabled);
        button->repaint();
    }
}

bool ConnectionControls::eventFilter(QObject *watched, QEvent *event)
{
    // A key press on the menu goes no further when the handler returns true; other events take the
    // base class's path.
    if (watched == m_controls.portMenu && event->type() == QEvent::KeyPress)
        return m_connection.SerialPortMenu_KeyDown();
    return QObject::eventFilter(watched, event);
}
