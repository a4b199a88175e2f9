/*
 * Emits its signal before opening, so handlers can refill the rows first.
 */
#include "PortMenu.h"

PortMenu::PortMenu(QWidget *parent) : QComboBox(parent) {}

void PortMenu::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}
