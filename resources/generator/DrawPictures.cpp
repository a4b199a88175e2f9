// Draws the utility's pictures: the device picture shown in the About window (qxl.png,
// 100 x 86) and the application icon (wendmoor-mmu.png, 128 x 128), both from the same
// drawing. Run by hand when the drawing changes; the PNGs are kept in resources/.
//
//   wmmu_draw_pictures <output folder>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// A 5 x 7 dot-matrix face for the few characters the display shows.
const char *glyph(char c)
{
    // Each pattern is 35 characters read row by row, five to a row and seven rows, where '1' is a
    // lit dot; drawText indexes it as row * 5 + col.
    switch (c) {
    case 'Q':
        return "01110"
               "10001"
               "10001"
               "10001"
               "10101"
               "10010"
               "01101";
    case 'X':
        return "10001"
               "10001"
               "01010"
               "00100"
               "01010"
               "10001"
               "10001";
    case 'L':
        return "10000"
               "10000"
               "10000"
               "10000"
               "10000"
               "10000"
               "11111";
    case 'C':
        return "01110"
               "10001"
               "10000"
               "10000"
               "10000"
               "10001"
               "01110";
    case '1':
        return "00100"
               "01100"
               "00100"
               "00100"
               "00100"
               "00100"
               "01110";
    case ':':
        return "00000"
               "01100"
               "01100"
               "00000"
               "01100"
               "01100"
               "00000";
    // Any other character, such as the space in "1:CQ CQ", gets all '0's and draws as a blank cell
    // of full width.
    default:
        return "00000"
               "00000"
               "00000"
               "00000"
               "00000"
               "00000"
               "00000";
    }
}

// Draws a NUL-terminated string without wrapping or clipping: character i starts 6 * i dots right
// of at (five glyph columns and a gap), and each lit dot is 0.9 of the pitch so neighbours keep a
// thin gap; the third character's last column sits at at.x() + (2 * 6 + 4) * dot.
void drawText(QPainter &p, QPointF at, const char *text, qreal dot, const QColor &ink)
{
    for (int i = 0; text[i]; ++i) {
        const char *g = glyph(text[i]);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g[row * 5 + col] == '1')
                    p.fillRect(QRectF(at.x() + (i * 6 + col) * dot, at.y() + row * dot, dot * 0.9, dot * 0.9), ink);
    }
}

// The device in a 100 x 86 box: a desktop unit with a dot-matrix display, a knob, a row of
// keys, a status light and its serial cable.
void drawDevice(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);

    // Shadow under the unit.
    QRadialGradient shadow(QPointF(50, 78), 46);
    shadow.setColorAt(0, QColor(0, 0, 0, 90));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    // save() and restore() confine the translate and the squash to the shadow: the radius-46
    // circle lands centred at (50, 78), 92 wide and about 15 tall, and later shapes are drawn
    // unscaled.
    p.save();
    p.translate(50, 78);
    p.scale(1.0, 0.16);
    p.drawEllipse(QPointF(0, 0), 46, 46);
    p.restore();

    // Serial cable leaving at the back.
    QPainterPath cable;
    cable.moveTo(74, 16);
    cable.cubicTo(76, 6, 88, 10, 98, 2);
    p.setBrush(Qt::NoBrush);
    // The cable is stroked twice on one path: a dark 3.2-wide line, then a lighter 1.0 core on
    // top; the other order would bury the core.
    p.setPen(QPen(QColor(0x22, 0x22, 0x26), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    p.setPen(QPen(QColor(0x55, 0x58, 0x60), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x33, 0x38));
    // The plug and the cable's start are drawn before the body, whose top edge at y 16 then hides
    // where they enter it.
    p.drawRoundedRect(QRectF(69, 12, 10, 6), 1.5, 1.5);

    // Body.
    const QRectF body(4, 16, 92, 60);
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    metal.setColorAt(0, QColor(0x6b, 0x76, 0x84));
    metal.setColorAt(0.5, QColor(0x48, 0x51, 0x5c));
    metal.setColorAt(1, QColor(0x2c, 0x31, 0x38));
    p.setPen(QPen(QColor(0x1a, 0x1d, 0x22), 1.0));
    p.setBrush(metal);
    p.drawRoundedRect(body, 8, 8);
    // Highlight along the top edge.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
    p.setBrush(Qt::NoBrush);
    // Inset by 1.5 with the corner radius cut from 8 to 6.5, the highlight follows the curve of
    // the outer outline.
    p.drawRoundedRect(body.adjusted(1.5, 1.5, -1.5, -1.5), 6.5, 6.5);

    // Display.
    const QRectF bezel(11, 23, 62, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1b, 0x1f, 0x24));
    p.drawRoundedRect(bezel, 3, 3);
    const QRectF lcd = bezel.adjusted(2, 2, -2, -2);
    QLinearGradient glass(lcd.topLeft(), lcd.bottomLeft());
    glass.setColorAt(0, QColor(0xc4, 0xe0, 0x92));
    glass.setColorAt(1, QColor(0x95, 0xbd, 0x62));
    p.setBrush(glass);
    p.drawRoundedRect(lcd, 1.5, 1.5);
    const QColor ink(0x24, 0x36, 0x16);
    drawText(p, QPointF(lcd.left() + 3, lcd.top() + 2), "QXL", 1.0, ink);
    // With dot 1.0 each line is 7 high: the first spans about y 27 to 34, the second y 37 to 44,
    // and its seven cells end before x 58, all inside the glass (x 13 to 71, y 25 to 47).
    drawText(p, QPointF(lcd.left() + 3, lcd.top() + 12), "1:CQ CQ", 1.0, ink);

    // Knob.
    const QPointF knobCentre(85, 35);
    // The gradient's centre sits up and left of the knob's, with a radius above the knob's 7.5, so
    // the pale spot falls toward the upper left.
    QRadialGradient knob(knobCentre + QPointF(-2.5, -2.5), 10);
    knob.setColorAt(0, QColor(0xf2, 0xf3, 0xf5));
    knob.setColorAt(0.7, QColor(0xa4, 0xaa, 0xb2));
    knob.setColorAt(1, QColor(0x6a, 0x70, 0x78));
    p.setPen(QPen(QColor(0x1a, 0x1d, 0x22), 1.0));
    p.setBrush(knob);
    p.drawEllipse(knobCentre, 7.5, 7.5);
    p.setPen(QPen(QColor(0x33, 0x36, 0x3c), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(knobCentre, knobCentre + QPointF(3.5, -4.5));

    // Keys.
    for (int i = 0; i < 5; ++i) {
        // Keys start every 12.5 from x 12 and are 10 wide, so the last ends at 72; only the fifth
        // (i == 4) gets the red cap.
        const QRectF key(12 + i * 12.5, 56, 10, 8);
        QLinearGradient cap(key.topLeft(), key.bottomLeft());
        const bool send = i == 4;
        cap.setColorAt(0, send ? QColor(0xf0, 0x6a, 0x5a) : QColor(0xf4, 0xf4, 0xf2));
        cap.setColorAt(1, send ? QColor(0xb0, 0x2a, 0x20) : QColor(0xb8, 0xbb, 0xc0));
        p.setPen(QPen(QColor(0x1a, 0x1d, 0x22), 0.8));
        p.setBrush(cap);
        p.drawRoundedRect(key, 2, 2);
    }

    // Status light.
    QRadialGradient led(QPointF(84, 58), 4);
    led.setColorAt(0, QColor(0xd8, 0xff, 0xc8));
    led.setColorAt(0.5, QColor(0x3c, 0xe0, 0x3c));
    led.setColorAt(1, QColor(0x10, 0x70, 0x10));
    p.setPen(QPen(QColor(0x1a, 0x1d, 0x22), 0.8));
    p.setBrush(led);
    p.drawEllipse(QPointF(84, 60), 3, 3);
}

bool write(const QImage &image, const QString &path)
{
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wmmu_draw_pictures <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists()) {
        std::fprintf(stderr, "no such folder: %s\n", argv[1]);
        return 2;
    }

    QImage picture(100, 86, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        drawDevice(p);
    }

    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        const qreal scale = 1.26;
        // The translate comes before the scale so its offsets are in icon pixels: 100 * 1.26 = 126
        // wide leaves (128 - 126) / 2 = 1 on each side, and 86 * 1.26 = 108.36 tall leaves 9.82
        // above and below.
        p.translate((128 - 100 * scale) / 2, (128 - 86 * scale) / 2);
        p.scale(scale, scale);
        drawDevice(p);
    }

    // With && the icon is not written when the first picture fails.
    const bool ok = write(picture, out.filePath(QStringLiteral("qxl.png")))
        && write(icon, out.filePath(QStringLiteral("wendmoor-mmu.png")));
    return ok ? 0 : 1;
}
