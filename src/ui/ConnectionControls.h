#pragma once

#include "link/ConnectionControl.h"

#include <QObject>

class QColor;
class Lamp;
class PortMenu;
class QAbstractButton;
class QLabel;
class QWidget;

// The connection's controls bound to the connection: the port menu's choices and key
// presses go to its handlers, ReConnect to its action; the link state goes to the lamp and
// its text, and the transfers' state to the Read and Write buttons. What changes is drawn at
// once, so it shows before a sweep holds the window.
class ConnectionControls : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        PortMenu *portMenu = nullptr;
        Lamp *lamp = nullptr;
        QLabel *connectedText = nullptr;
        QAbstractButton *reconnectButton = nullptr;
        QWidget *readButton = nullptr;
        QWidget *writeButton = nullptr;
    };

    ConnectionControls(ConnectionControl &connection, const Controls &controls, QObject *parent = nullptr);

    // The Read and Write buttons on or off, drawn at once.
    void setTransferEnabled(bool enabled);

    // The lamp's colour for a link state: grey, yellow, green or red.
    static QColor lampColorOf(ConnectionControl::LinkState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConnectionControl &m_connection;
    Controls m_controls;
};
