#pragma once

#include <QObject>
#include <QString>

// The system clipboard for the views (QML `Clipboard`).
class QMLClipboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit QMLClipboard(QObject *parent = nullptr);
    QString text() const;
    void setText(const QString &text);

signals:
    void textChanged();

private slots:
    void onClipboardChanged();
};
