#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>

// The open or closed state of files in diff views, keyed by file name, shared by several
// diff models so that they show a file expanded or collapsed alike.
class OpenStateProvider : public QObject
{
    Q_OBJECT
public:
    explicit OpenStateProvider(QObject *parent = nullptr);

    bool isOpen(const QByteArray &filename) const;
    void reset();

signals:
    void openChanged(QByteArray filename);
    void openReset();

public slots:
    void setOpen(QByteArray filename, bool open);

private:
    QHash<QByteArray, bool> m_open;
};
