#include "models/FileDiffUnknown.h"

#include "models/FileDiff.h"

#include <QFile>
#include <QtDebug>

#include <git2.h>

namespace {

// How much of the start of a file decides whether it is binary, as git itself does.
constexpr int binaryProbeSize = 8000;

// Moves `length` back so that it does not end inside a UTF-8 sequence.
int utf8Boundary(const QByteArray &data, int length)
{
    int back = 0;
    while (back < 3 && length - back > 0 && (uchar(data[length - back - 1]) & 0xc0) == 0x80)
        ++back;
    if (length - back > 0 && uchar(data[length - back - 1]) >= 0xc0)
        return length - back - 1;
    return length;
}

} // namespace

FileDiffUnknown::FileDiffUnknown(const QString &repositoryPath, const QByteArray &filename)
    : m_filename(filename)
{
    const QString path = repositoryPath + QFile::decodeName(filename);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_html = QStringLiteral("<pre><font color=\"%1\">").arg(QLatin1String("#ff80ff")).toUtf8();
        m_html += tr("Error reading from file '%1'").arg(QString::fromUtf8(filename)).toHtmlEscaped().toUtf8();
        m_html += "</font></pre>";
        qCritical("FileDiffUnknown::FileDiffUnknown(): Error reading from file '%s': %s",
                  qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return;
    }
    QByteArray content = file.read(renderLimit + 1);
    const int probe = qMin(content.size(), binaryProbeSize);
    if (git_blob_data_is_binary(content.constData(), size_t(probe))) {
        m_html = QStringLiteral("<font color=\"%1\">New file (binary data)</font></br>")
                     .arg(QLatin1String("#aaaaff"))
                     .toUtf8();
        return;
    }
    const bool truncated = content.size() > renderLimit;
    if (truncated)
        content.truncate(utf8Boundary(content, int(renderLimit)));

    m_html = QStringLiteral("<font color=\"%1\">New file</font></br><pre><font color=\"%2\">")
                 .arg(QLatin1String("#aaaaff"), QLatin1String("#80ff80"))
                 .toUtf8();
    m_html.reserve(m_html.size() + content.size() + content.size() / 8 + 256);
    FileDiff::appendEscaped(&m_html, content.constData(), content.size());
    m_html += "</font></pre>";
    if (truncated) {
        const qint64 size = file.size();
        m_html += QStringLiteral("<font color=\"%1\">").arg(QLatin1String("#ff80ff")).toUtf8();
        m_html += tr("(only the first %1 of %2 bytes are shown)").arg(content.size()).arg(size).toUtf8();
        m_html += "</font>";
    }
}

FileDiffUnknown::~FileDiffUnknown() = default;

int FileDiffUnknown::insertions() const
{
    return m_html.count('\n');
}
