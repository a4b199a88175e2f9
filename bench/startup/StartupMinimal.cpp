// The yardstick: the least a Qt Widgets program does to show one empty window. With the
// argument "text" the window holds one text field: any window that shows text pays for
// loading the fonts once, and this shows how much of a start-up that is.
#include "IdleReport.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    mark("qapplication");
    QWidget window;
    window.resize(615, 614);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        (new QLineEdit(QStringLiteral("text"), &window))->move(20, 20);
    window.show();
    mark("shown");
    reportWhenIdle(&window);
    return qapp.exec();
}
