// Draws the wizard's pictures and the application icon and writes them as PNG files:
//   Image2.png          200 x 20, 8 bits per pixel with a transparent background: the "KAVRIN" wordmark
//   Image1.png          105 x 107, 24 bits per pixel: a receiver with its antenna
//   kavrin-upgrade.png  32 x 32, 16 colours: the application icon
//   icons/kavrin-upgrade-N.png  the same icon at N x N (48, 64, 128, 256) for the desktop
// The PNG files are kept in resources/images/; run this again after changing a drawing:
//   ninja kavrin-draw-art && ./kavrin-draw-art <repo>/resources/images
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cstdio>

namespace {

const int LargeIconSizes[] = {48, 64, 128, 256};

const QColor Navy(22, 48, 92);
const QColor Signal(214, 92, 28);
const QColor Face(240, 240, 240);  // the usual dialog background, so the picture blends in
const QColor Panel(58, 62, 70);
const QColor Display(40, 120, 84);

// The letters are built from the font's outline so that the wordmark fills its box exactly.
QImage DrawWordmark() {
    QImage art(200, 20, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(18);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    QPainterPath word;
    word.addText(0, 0, font, "KAVRIN");
    const QRectF box = word.boundingRect();
    const qreal scale = 17.0 / box.height();
    QTransform place;
    place.translate(200 - box.width() * scale - 2 - box.left() * scale, 1.5 - box.top() * scale);
    place.scale(scale, scale);
    painter.fillPath(place.map(word), Navy);
    // Three rings of a signal travelling towards the name.
    const qreal wordLeft = place.map(word).boundingRect().left();
    painter.setPen(QPen(Signal, 2.0, Qt::SolidLine, Qt::RoundCap));
    for (int ring = 0; ring < 3; ++ring) {
        const qreal r = 4.0 + 4.0 * ring;
        const QPointF centre(wordLeft - 22, 10);
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    painter.end();

    // 8 bits per pixel: the two ink colours at every eighth step of coverage, and transparency.
    QList<QRgb> palette;
    for (const QColor& ink : {Navy, Signal}) {
        for (int alpha = 0; alpha <= 255; alpha += 8) palette.append(qRgba(ink.red(), ink.green(), ink.blue(), alpha));
        palette.append(ink.rgba());
    }
    return art.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::ThresholdAlphaDither);
}

QImage DrawReceiver() {
    QImage art(105, 107, QImage::Format_RGB888);
    art.fill(Face);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing);

    // Antenna mast and the waves it catches.
    painter.setPen(QPen(Panel, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(72, 58), QPointF(72, 30));
    painter.setBrush(Signal);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(72, 28), 4, 4);
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 3; ++ring) {
        painter.setPen(QPen(Signal, 2, Qt::SolidLine, Qt::RoundCap));
        const qreal r = 6.0 * ring + 3;
        painter.drawArc(QRectF(72 - r, 28 - r, 2 * r, 2 * r), 130 * 16, 50 * 16);
        painter.drawArc(QRectF(72 - r, 28 - r, 2 * r, 2 * r), 0, 50 * 16);
    }

    // The receiver's case with shading, front display and keys.
    const QRectF body(8, 58, 90, 38);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, QColor(96, 104, 118));
    shade.setColorAt(1, Panel);
    painter.setPen(QPen(QColor(30, 32, 38), 1));
    painter.setBrush(shade);
    painter.drawRoundedRect(body, 4, 4);
    painter.setBrush(Display);
    painter.setPen(QPen(QColor(20, 60, 40), 1));
    painter.drawRect(QRectF(15, 65, 44, 16));
    painter.setPen(QColor(190, 255, 210));
    QFont small("DejaVu Sans Mono");
    small.setPixelSize(9);
    painter.setFont(small);
    painter.drawText(QRectF(15, 65, 44, 16), Qt::AlignCenter, "LORAN");
    painter.setPen(Qt::NoPen);
    for (int key = 0; key < 3; ++key) {
        painter.setBrush(key == 0 ? Signal : QColor(200, 204, 210));
        painter.drawEllipse(QPointF(68 + key * 10, 73), 3.2, 3.2);
    }
    painter.setBrush(QColor(120, 220, 120));
    painter.drawEllipse(QPointF(17, 89), 2, 2);
    // Feet.
    painter.setBrush(QColor(30, 32, 38));
    painter.drawRect(QRectF(16, 96, 12, 3));
    painter.drawRect(QRectF(78, 96, 12, 3));
    painter.end();
    return art;
}

// The icon's figure on a 32 x 32 grid; larger icons draw the same figure scaled up.
void DrawIconFigure(QPainter& painter) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRect(2, 17, 27, 12);
    painter.setBrush(QColor(0, 128, 128));
    painter.drawRect(5, 20, 11, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawRect(19, 22, 3, 3);
    painter.setBrush(Qt::white);
    painter.drawRect(24, 22, 3, 3);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(22, 16, 22, 6);
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.drawArc(QRect(15, 1, 14, 12), 30 * 16, 120 * 16);
    // The upgrade arrow.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 0));
    const QPoint arrow[] = {{3, 9}, {8, 3}, {13, 9}, {10, 9}, {10, 15}, {6, 15}, {6, 9}};
    painter.drawPolygon(arrow, 7);
}

// The window's icon: 32 x 32 in 16 colours, crisp at its own size.
QImage DrawIcon() {
    QImage art(32, 32, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawIconFigure(painter);
    painter.end();

    // The 16 colours of the classic palette, transparent in place of the last one.
    QList<QRgb> palette = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),     qRgb(128, 128, 0),
                           qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128),   qRgb(192, 192, 192),
                           qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),     qRgb(255, 255, 0),
                           qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(255, 255, 255), qRgba(0, 0, 0, 0)};
    return art.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::ThresholdAlphaDither);
}

// The same figure for desktops that show larger icons: smooth edges, full colour.
QImage DrawLargeIcon(int size) {
    QImage art(size, size, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    DrawIconFigure(painter);
    painter.end();
    return art;
}

bool Save(const QImage& image, const QDir& folder, const char* name) {
    const QString path = folder.filePath(name);
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool saved = Save(DrawWordmark(), folder, "Image2.png") && Save(DrawReceiver(), folder, "Image1.png") &&
                 Save(DrawIcon(), folder, "kavrin-upgrade.png");
    for (const int size : LargeIconSizes) {
        const QByteArray name = "icons/kavrin-upgrade-" + QByteArray::number(size) + ".png";
        saved = saved && folder.mkpath("icons") && Save(DrawLargeIcon(size), folder, name.constData());
    }
    return saved ? 0 : 1;
}
