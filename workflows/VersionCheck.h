#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

class QNetworkReply;

// Asks the update server which installer is the latest and tells whether it is newer than
// the running version. Without a server address nothing is ever requested.
class VersionCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1800000;
    static constexpr int kTransferTimeoutMs = 30000;

    // `baseUrl` is the server's address; empty switches the check off.
    VersionCheck(const QString &runningVersion, const QString &clientId, const QString &baseUrl,
                 QObject *parent = nullptr);
    ~VersionCheck() override;

    bool newVersionAvailable() const { return m_newVersionAvailable; }
    QString downloadUrl() const { return m_baseUrl; }
    // Checks now and then every kIntervalMs.
    void start();
    void startCheckIfNewVersionAvailable();

    // The version in an installer's file name ("Lorvane-v1.2.3-4-gabcdef0.tar.gz"); empty when
    // the name is not one.
    static QString offeredVersion(const QString &fileName);
    // Major, minor, patch and commits since the release of a version as git describes it
    // ("v1.2.3", "v1.2.3-4-gabcdef0", with or without "-dirty"); empty when it is none.
    static QVector<int> versionNumbers(const QString &version);
    // True only when `offered` is a later version than `running`.
    static bool isNewer(const QString &offered, const QString &running);

signals:
    void newVersionAvailableChanged();
    // A check has ended, with an answer or an error.
    void checkFinished();

private:
    void replyFinished(QNetworkReply *reply);

    QString m_runningVersion;
    QString m_clientId;
    QString m_baseUrl;
    QTimer m_timer;
    bool m_newVersionAvailable = false;
};
