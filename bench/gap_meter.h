#pragma once

// The longest time the GUI thread's event loop did not turn, as the load benchmarks measure
// it, with what the thread did itself inside that stall.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <sys/resource.h>

namespace gapbench {

// What the GUI thread itself did: its processor time and how often it gave up the processor
// (waiting) or had it taken away (another thread ran).
struct ThreadUsage
{
    qint64 cpuNs = 0;
    long waits = 0;
    long preempted = 0;
    long majorFaults = 0;
    long blockReads = 0;
    static ThreadUsage now()
    {
        ThreadUsage usage;
        rusage r;
        if (getrusage(RUSAGE_THREAD, &r) == 0) {
            usage.cpuNs = (qint64(r.ru_utime.tv_sec) + r.ru_stime.tv_sec) * 1000000000
                + (qint64(r.ru_utime.tv_usec) + r.ru_stime.tv_usec) * 1000;
            usage.waits = r.ru_nvcsw;
            usage.preempted = r.ru_nivcsw;
            usage.majorFaults = r.ru_majflt;
            usage.blockReads = r.ru_inblock;
        }
        return usage;
    }
};

// The longest time between two turns of the event loop while it runs: a precise timer
// that should fire every millisecond notes how late it is. For that longest stall it also
// keeps what the GUI thread did inside it: a stall with little processor time of its own was
// spent waiting for the processor or for something else, not working.
// Called, when set, at every turn after a stall: its length, and the thread's usage at its
// end and at its start.
inline std::function<void(qint64 gapNs, const ThreadUsage &now, const ThreadUsage &before)> onStall;

class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const ThreadUsage usage = ThreadUsage::now();
            if (now - m_last > m_worst) {
                m_worst = now - m_last;
                m_worstCpu = usage.cpuNs - m_lastUsage.cpuNs;
                m_worstWaits = usage.waits - m_lastUsage.waits;
                m_worstPreempted = usage.preempted - m_lastUsage.preempted;
            }
            if (onStall)
                onStall(now - m_last, usage, m_lastUsage);
            m_last = now;
            m_lastUsage = usage;
        });
        m_clock.start();
        m_last = 0;
        m_lastUsage = ThreadUsage::now();
        m_timer.start();
    }
    double worstMs() const { return double(m_worst) / 1e6; }
    // The GUI thread's own processor time inside the longest stall.
    double worstCpuMs() const { return double(m_worstCpu) / 1e6; }
    long worstWaits() const { return m_worstWaits; }
    long worstPreempted() const { return m_worstPreempted; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    ThreadUsage m_lastUsage;
    qint64 m_worstCpu = 0;
    long m_worstWaits = 0;
    long m_worstPreempted = 0;
};

} // namespace gapbench
