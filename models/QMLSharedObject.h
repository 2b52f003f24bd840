#pragma once

#include <QObject>
#include <QSharedPointer>

// Keeps a model object alive while QML holds this wrapper (QML `SharedObject`).
// Copies share the held object; the last one to go releases it.
class QMLSharedObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QObject *object READ object CONSTANT)
public:
    enum Kind { KindEmpty, KindLogModel, KindDiffModel, KindRefList };

    explicit QMLSharedObject(QObject *parent = nullptr);
    QMLSharedObject(Kind kind, const QSharedPointer<QObject> &object, QObject *parent = nullptr);
    QMLSharedObject(const QMLSharedObject &other);
    QMLSharedObject &operator=(const QMLSharedObject &other);
    ~QMLSharedObject() override;

    bool valid() const { return m_kind != KindEmpty && m_held; }
    QObject *object() const;
    Kind kind() const { return m_kind; }
    QSharedPointer<QObject> shared() const { return m_held; }

private:
    Kind m_kind = KindEmpty;
    QSharedPointer<QObject> m_held;
    QObject *m_placeholder = nullptr;
};
