#pragma once

#include <QByteArray>

// What an output reader may ask of the process that feeds it.
class GitExecutorInterface
{
public:
    virtual QByteArray readAllStandardOutput() = 0;
    virtual QByteArray readAllStandardError() = 0;
};
