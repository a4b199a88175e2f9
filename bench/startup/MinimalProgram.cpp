// The yardstick: a Qt Widgets program that shows one empty window and says "ready" once
// its event loop is idle. With the argument "text" the window holds one text field, which
// is where Qt first loads its fonts: the part of any program's start-up that shows text.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(615, 614);
    if (argc > 1 && qstrcmp(argv[1], "text") == 0)
        (new QLineEdit(&window))->setText(QStringLiteral("text"));
    window.show();
    QTimer::singleShot(0, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    return app.exec();
}
