#include "models/Repository.h"

#include "models/RepositoryModel.h"

#include <QUrl>

namespace {
struct IconEntry
{
    const char *name;
    char32_t codePoint;
};

// Glyphs of the icon font the views use.
const IconEntry kIcons[] = {
    {"undefined", 0xF059},
    {"spinner", 0xF110},
    {"exclamation_triangle", 0xF071},
    {"check", 0xF00C},
    {"exclamation", 0xF12A},
    {"edit", 0xF044},
    {"thumbs_up", 0xF164},
};
constexpr int kIconCount = int(sizeof(kIcons) / sizeof(kIcons[0]));

QString glyph(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}
}

Repository::Repository(QObject *parent)
    : QObject(parent)
{
}

Repository::Repository(GitEnvironment *environment, const QByteArray &localUrl, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_localUrl(localUrl)
{
    // The name is the folder's, decoded: "%23" in the URL is a '#' in the name.
    const QString local = QUrl(QString::fromUtf8(localUrl)).toLocalFile();
    QString url = local.isEmpty() ? QString::fromUtf8(localUrl) : local;
    while (url.size() > 1 && url.endsWith(QLatin1Char('/')))
        url.chop(1);
    m_name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

QString Repository::iconName(Icon icon)
{
    const int index = int(icon);
    return index >= 0 && index < kIconCount ? QString::fromLatin1(kIcons[index].name) : QString();
}

QString Repository::iconGlyph(Icon icon)
{
    const int index = int(icon);
    return glyph(index >= 0 && index < kIconCount ? kIcons[index].codePoint : kIcons[0].codePoint);
}

QString Repository::glyphForName(const QString &name)
{
    int found = 0;
    for (int i = 0; i < kIconCount; ++i) {
        if (name == QLatin1String(kIcons[i].name))
            found = i;
    }
    return glyph(kIcons[found].codePoint);
}

QString Repository::statusIcon() const
{
    // Showing the icon never opens the repository: the list is shown before its
    // repositories are read, and the icon follows once they are.
    if (m_statusIcon.isEmpty() && m_available == 0)
        return iconGlyph(IconExclamation);
    return m_statusIcon;
}

bool Repository::available() const
{
    if (m_available < 0) {
        m_available = RepositoryModel::isGitRepositoryAvailable(m_localUrl) ? 1 : 0;
        // The icon (and the list's count of repositories to look at) may change with it;
        // told later, so no binding that asked is told while it is being evaluated.
        QMetaObject::invokeMethod(const_cast<Repository *>(this), &Repository::statusIconChanged,
                                  Qt::QueuedConnection);
    }
    return m_available == 1;
}

void Repository::setAvailable(bool available)
{
    const int before = m_available;
    m_available = available ? 1 : 0;
    if (before == m_available)
        return;
    QMetaObject::invokeMethod(this, &Repository::statusIconChanged, Qt::QueuedConnection);
    if (before >= 0)
        emit availableChanged();
}

void Repository::refreshAvailable()
{
    const int before = m_available;
    m_available = -1;
    if (available() != (before == 1) && before >= 0)
        emit availableChanged();
}

QString Repository::path() const
{
    return QUrl(QString::fromUtf8(m_localUrl)).toLocalFile();
}

void Repository::setStatusIcon(Icon icon)
{
    m_statusIcon = iconGlyph(icon);
    emit statusIconChanged();
}
