// Draws the button and chooser images at build time, so no binary image is committed.
// Every image is drawn at twice its logical size, so it stays sharp at 150 % scaling.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor ink("#3d3d3d");
const QColor bright("#ffffff");

struct Canvas
{
    QImage image;
    QPainter painter;
    Canvas(int w, int h)
        : image(w, h, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::transparent);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    bool save(const QString &path)
    {
        painter.end();
        return image.save(path, "PNG");
    }
};

QPen stroke(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void dot(QPainter &p, QPointF at, qreal r, const QColor &color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at, r, r);
    p.restore();
}

// An arrow along a vertical line with its head at `tip`, pointing up or down.
void arrow(QPainter &p, QPointF tip, qreal length, bool up, const QColor &color)
{
    const qreal dir = up ? 1 : -1;
    p.setPen(stroke(color, 7));
    p.drawLine(tip, tip + QPointF(0, dir * length));
    QPainterPath head;
    head.moveTo(tip + QPointF(-16, dir * 16));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(16, dir * 16));
    p.drawPath(head);
}

// An arrow over a tray line: down into it (update) or up out of it (push).
bool trayArrow(const QString &path, bool up)
{
    Canvas c(88, 88);
    if (up)
        arrow(c.painter, {44, 12}, 50, true, ink);
    else
        arrow(c.painter, {44, 62}, 46, false, ink);
    c.painter.setPen(stroke(ink, 7));
    c.painter.drawLine(QPointF(16, 78), QPointF(72, 78));
    return c.save(path);
}

bool commit(const QString &path)
{
    Canvas c(88, 88);
    QPainter &p = c.painter;
    p.setPen(stroke(ink, 7));
    p.drawLine(QPointF(44, 6), QPointF(44, 26));
    p.drawLine(QPointF(44, 62), QPointF(44, 82));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(44, 44), 18, 18);
    return c.save(path);
}

void branchShape(QPainter &p, const QColor &color, qreal scale, bool merge)
{
    p.save();
    p.scale(scale, scale);
    p.setPen(stroke(color, 6));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(28, 14), QPointF(28, 74));
    QPainterPath side;
    if (merge) {
        side.moveTo(62, 14);
        side.cubicTo(62, 44, 28, 40, 28, 64);
    } else {
        side.moveTo(28, 64);
        side.cubicTo(28, 40, 62, 44, 62, 20);
    }
    p.drawPath(side);
    dot(p, {28, 14}, 8, color);
    dot(p, {28, 74}, 8, color);
    dot(p, {62, merge ? 14.0 : 20.0}, 8, color);
    p.restore();
}

bool branch(const QString &path, const QColor &color, int size)
{
    Canvas c(size, size);
    branchShape(c.painter, color, size / 88.0, false);
    return c.save(path);
}

bool merge(const QString &path)
{
    Canvas c(88, 88);
    branchShape(c.painter, ink, 1.0, true);
    return c.save(path);
}

// The small arrow that leads from a head line's name down to its branch text, and from a
// project to its submodules in the chooser.
bool cornerArrow(const QString &path)
{
    Canvas c(32, 32);
    QPainter &p = c.painter;
    p.setPen(stroke(QColor("#b7b6b6"), 3));
    QPainterPath line;
    line.moveTo(6, 2);
    line.lineTo(6, 22);
    line.lineTo(28, 22);
    p.drawPath(line);
    QPainterPath head;
    head.moveTo(21, 15);
    head.lineTo(28, 22);
    head.lineTo(21, 29);
    p.drawPath(head);
    return c.save(path);
}

bool logo(const QString &path)
{
    Canvas c(80, 80);
    QPainter &p = c.painter;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#96ff56"));
    p.drawRoundedRect(QRectF(6, 6, 68, 68), 14, 14);
    p.setPen(stroke(QColor("#292929"), 9));
    p.drawLine(QPointF(26, 18), QPointF(26, 60));
    p.drawLine(QPointF(26, 60), QPointF(56, 60));
    dot(p, {56, 30}, 8, QColor("#292929"));
    return c.save(path);
}

}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = trayArrow(out.filePath("update.png"), false) && commit(out.filePath("commit.png"))
              && trayArrow(out.filePath("push.png"), true) && merge(out.filePath("merge.png"))
              && branch(out.filePath("branch.png"), ink, 88)
              && branch(out.filePath("branch-bright.png"), bright, 48)
              && cornerArrow(out.filePath("corner-arrow.png")) && logo(out.filePath("logo.png"));
    return ok ? 0 : 1;
}
