/*
 * Asks the update server for the latest installer's file name, takes the version out of that name
 * and compares it with the running version. `start` checks once at once and then on every timer
 * tick; each check builds its own network manager, and `replyFinished` releases it.
 * `checkFinished` is emitted after every check, whether it succeeded or failed.
 * `m_newVersionAvailable` only ever goes from false to true.
 */
#include "workflows/VersionCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {
// The file name must begin with this prefix. The suffix is appended to the request path.
const QLatin1String kPrefix("Lorvane-");
const QLatin1String kPlatformSuffix("-linux");
// "v1.2.3", optionally "-N-gHASH" (commits since the tag) and "-dirty".
const char kVersionPattern[] = "v?(\\d+)\\.(\\d+)\\.(\\d+)(?:-(\\d+)-g?[0-9A-Za-z]+)?(?:-dirty)?";
}

VersionCheck::VersionCheck(const QString &runningVersion, const QString &clientId, const QString &baseUrl,
                           QObject *parent)
    : QObject(parent)
    , m_runningVersion(runningVersion)
    , m_clientId(clientId)
    , m_baseUrl(baseUrl)
{
    // 1800000 ms, one check every half hour.
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VersionCheck::startCheckIfNewVersionAvailable);
}

VersionCheck::~VersionCheck() = default;

void VersionCheck::start()
{
    // With no address there is neither a request nor a timer.
    if (m_baseUrl.isEmpty())
        return;
    startCheckIfNewVersionAvailable();
    m_timer.start();
}

void VersionCheck::startCheckIfNewVersionAvailable()
{
    if (m_baseUrl.isEmpty())
        return;
    // The client id is appended as the raw query string.
    const QUrl url(QStringLiteral("%1/installer/latest%2?%3").arg(m_baseUrl, kPlatformSuffix, m_clientId));
    // A relative or malformed address still ends the check with `checkFinished`.
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCritical("Error requesting whether update is available: invalid address '%s'", qPrintable(m_baseUrl));
        emit checkFinished();
        return;
    }
    // One manager per request, so every request stands on its own; it goes with its reply.
    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &VersionCheck::replyFinished);
    QNetworkRequest request(url);
    // Redirects are followed except from https to http. The transfer timeout aborts a stalled
    // transfer with an error after 30000 ms.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    manager->get(request);
}

void VersionCheck::replyFinished(QNetworkReply *reply)
{
    // Both are released later, so the reply can still be read below. The manager is the one made
    // for this request.
    reply->deleteLater();
    reply->manager()->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCritical("Error requesting whether update is available: %s", qPrintable(reply->errorString()));
        emit checkFinished();
        return;
    }
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    const QString offered = offeredVersion(body);
    if (offered.isEmpty()) {
        qWarning("Update server answered no installer name: '%s'", qPrintable(body.left(200)));
    } else if (isNewer(offered, m_runningVersion)) {
        qInfo("Update available: '%s' current version is '%s'", qPrintable(offered), qPrintable(m_runningVersion));
        // The signal fires only on the first change; later checks never reset the flag.
        if (!m_newVersionAvailable) {
            m_newVersionAvailable = true;
            emit newVersionAvailableChanged();
        }
    }
    emit checkFinished();
}

QString VersionCheck::offeredVersion(const QString &fileName)
{
    if (!fileName.startsWith(kPrefix))
        return QString();
    // The version, then the extension ("Lorvane-v1.2.3.tar.gz"): the version's own dots are
    // part of it, so the version is what the pattern takes, not what ends at a dot.
    static const QRegularExpression name(QStringLiteral("^(%1)\\.[A-Za-z0-9][A-Za-z0-9.]*$").arg(QLatin1String(kVersionPattern)));
    // Matched against the name without the prefix: "v1.2.3-4-gabc.tar.gz" gives "v1.2.3-4-gabc".
    // The hash part takes no dots, so the extension cannot join the version.
    const QRegularExpressionMatch match = name.match(fileName.midRef(kPrefix.size()));
    return match.hasMatch() ? match.captured(1) : QString();
}

QVector<int> VersionCheck::versionNumbers(const QString &version)
{
    // Anchored at both ends, so extra text anywhere fails the parse.
    static const QRegularExpression pattern(QStringLiteral("^%1$").arg(QLatin1String(kVersionPattern)));
    const QRegularExpressionMatch match = pattern.match(version);
    if (!match.hasMatch())
        return {};
    QVector<int> numbers;
    // Groups 1 to 4; a missing commit count becomes 0. "v1.2.3" gives [1,2,3,0], and
    // "v1.2.3-4-gabc-dirty" gives [1,2,3,4]. A number too big for an int fails the whole parse.
    for (int group = 1; group <= 4; ++group) {
        bool ok = true;
        const QStringRef text = match.capturedRef(group);
        numbers.append(text.isEmpty() ? 0 : text.toInt(&ok));
        if (!ok)
            return {};
    }
    return numbers;
}

bool VersionCheck::isNewer(const QString &offered, const QString &running)
{
    const QVector<int> offeredNumbers = versionNumbers(offered);
    const QVector<int> runningNumbers = versionNumbers(running);
    // An unreadable version on either side never reports an update.
    if (offeredNumbers.isEmpty() || runningNumbers.isEmpty()) {
        qWarning("VersionCheck: cannot compare versions '%s' and '%s'", qPrintable(offered), qPrintable(running));
        return false;
    }
    // True only when running < offered, compared element by element. [1,2,3,0] against [1,2,3,4]
    // is newer; equal lists are not. "-dirty" is ignored.
    return std::lexicographical_compare(runningNumbers.cbegin(), runningNumbers.cend(), offeredNumbers.cbegin(),
                                        offeredNumbers.cend());
}
