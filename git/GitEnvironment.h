#pragma once

#include <QMap>
#include <QString>

// Supplies extra environment variables for every git child process.
// The map is owned by the implementing object and must outlive every executor built with it.
class GitEnvironment
{
public:
    virtual const QMap<QString, QString> &environment() = 0;

protected:
    ~GitEnvironment() = default;
};

// An environment with no extra variables, for git runs that need no ask-pass hook.
class EmptyEnvironment : public GitEnvironment
{
public:
    const QMap<QString, QString> &environment() override;
    virtual ~EmptyEnvironment();

    // One process-wide instance.
    static EmptyEnvironment *instance();

private:
    QMap<QString, QString> m_empty;
};
