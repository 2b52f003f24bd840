/*
 * Declares the QML key filter. m_filtered is a QPointer, so componentDestruction does nothing if
 * the parent is already gone. accepted starts false, so keys pass through until a view sets it.
 */
#pragma once

#include <QObject>
#include <QPointer>

// Reports the key events of its QML parent and can swallow them (QML `EventFilter`).
class QMLEventFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool accepted READ accepted WRITE setAccepted NOTIFY acceptedChanged)
public:
    explicit QMLEventFilter(QObject *parent = nullptr);
    bool accepted() const { return m_accepted; }
    void setAccepted(bool accepted);

    Q_INVOKABLE void componentCompleted();
    Q_INVOKABLE void componentDestruction();

signals:
    void acceptedChanged();
    void keyPressed(int key);
    void keyReleased(int key);
    void filteredObjectNameChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_accepted = false;
    QPointer<QObject> m_filtered;
};
