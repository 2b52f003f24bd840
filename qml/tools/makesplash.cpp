// Draws the 400x200 splash image at build time, so no binary image is committed.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// Writes a 400x200 splash PNG to the path in argv[1], and exits with 2 when that argument is
// missing. An optional argv[2] names a font file; its first family is used for the text, and
// "Sans" stays if the font yields no family. Over a diagonal gradient it draws a small branch
// graph: a main line at y 150, and a side curve that rises to y 100 and returns. Each dot takes
// the side colour when it lies above y 120, so only the dot at (110, 100) does. The title and
// subtitle are drawn to the right of the graph. Returns 0 when the save succeeds and 1 otherwise.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QString family = QStringLiteral("Sans");
    if (argc > 2) {
        int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
    }
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 400, 200);
    bg.setColorAt(0, QColor("#f4f6f8"));
    bg.setColorAt(1, QColor("#dde4ea"));
    p.fillRect(image.rect(), bg);

    // A small branch graph: a main line with one side branch merging back.
    QPen line(QColor("#2f6f9f"), 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    p.drawLine(40, 150, 140, 150);
    QPainterPath side;
    side.moveTo(60, 150);
    side.cubicTo(75, 100, 95, 100, 110, 100);
    side.cubicTo(125, 100, 130, 150, 140, 150);
    p.setPen(QPen(QColor("#e07b39"), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(side);
    p.setPen(Qt::NoPen);
    for (auto pt : {QPointF(40, 150), QPointF(140, 150), QPointF(110, 100)}) {
        p.setBrush(pt.y() < 120 ? QColor("#e07b39") : QColor("#2f6f9f"));
        p.drawEllipse(pt, 9, 9);
    }

    QFont title(family);
    title.setPixelSize(46);
    p.setFont(title);
    p.setPen(QColor("#1d3447"));
    p.drawText(QRect(165, 55, 230, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lorvane"));
    QFont sub(family);
    sub.setPixelSize(15);
    p.setFont(sub);
    p.setPen(QColor("#4a6073"));
    p.drawText(QRect(168, 118, 230, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("a Git client"));
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
