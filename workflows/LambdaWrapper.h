#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Carries the answer function of one question to the QML box that asks it.
// Calls the function at most once, then deletes itself.
class LambdaWrapper : public QObject
{
    Q_OBJECT
public:
    LambdaWrapper(std::function<void(bool)> function, QObject *parent);
    LambdaWrapper(std::function<void(QString)> function, QObject *parent);

public slots:
    void exec(bool value);
    void exec(QString value);

private:
    std::function<void(bool)> m_boolFunction;
    std::function<void(QString)> m_textFunction;
    bool m_done = false;
};
