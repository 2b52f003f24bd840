/*
 * Runs a stored answer function at most once: the exec overload that matches its kind, bool or
 * text, calls it and schedules the wrapper's deletion.
 */
#include "workflows/LambdaWrapper.h"

LambdaWrapper::LambdaWrapper(std::function<void(bool)> function, QObject *parent)
    : QObject(parent)
    , m_boolFunction(std::move(function))
{
}

LambdaWrapper::LambdaWrapper(std::function<void(QString)> function, QObject *parent)
    : QObject(parent)
    , m_textFunction(std::move(function))
{
}

void LambdaWrapper::exec(bool value)
{
    if (m_done || !m_boolFunction)
        return;
    m_done = true;
    // deleteLater waits for the event loop, so the wrapper still exists while the function runs.
    auto function = std::move(m_boolFunction);
    deleteLater();
    function(value);
}

void LambdaWrapper::exec(QString value)
{
    if (m_done || !m_textFunction)
        return;
    m_done = true;
    auto function = std::move(m_textFunction);
    deleteLater();
    function(value);
}
