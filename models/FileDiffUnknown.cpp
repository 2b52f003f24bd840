/*
 * Shows an untracked file as a new-file diff by reading it from disk instead of from git diff
 * output. read opens the file and takes at most renderLimit + 1 bytes, the extra byte showing
 * whether there is more. It then classifies the file as unreadable, binary or text and trims text
 * to renderLimit. html turns each kind into markup and stores the line count as insertions.
 * insertions reads the file itself only while no count is stored yet; every html call rereads the
 * file.
 */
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
    // Steps back over up to three continuation bytes and cuts at the lead byte before them. With
    // e2 82 as the last two bytes, the result is length-2.
    int back = 0;
    while (back < 3 && length - back > 0 && (uchar(data[length - back - 1]) & 0xc0) == 0x80)
        ++back;
    if (length - back > 0 && uchar(data[length - back - 1]) >= 0xc0)
        return length - back - 1;
    return length;
}

} // namespace

// The two parts are joined without a separator, so repositoryPath must end with one.
FileDiffUnknown::FileDiffUnknown(const QString &repositoryPath, const QByteArray &filename)
    : m_path(repositoryPath + QFile::decodeName(filename))
    , m_filename(filename)
{
}

FileDiffUnknown::~FileDiffUnknown() = default;

FileDiffUnknown::Kind FileDiffUnknown::read(QByteArray *content, bool *truncated, qint64 *size) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The error is logged once per object, though every later call fails again.
        if (!m_errorLogged) {
            m_errorLogged = true;
            qCritical("FileDiffUnknown::FileDiffUnknown(): Error reading from file '%s': %s",
                      qUtf8Printable(m_path), qUtf8Printable(file.errorString()));
        }
        return Kind::Unreadable;
    }
    *content = file.read(renderLimit + 1);
    *size = file.size();
    // Applies libgit2's binary heuristic to at most the first 8000 bytes.
    const int probe = qMin(content->size(), binaryProbeSize);
    if (git_blob_data_is_binary(content->constData(), size_t(probe)))
        return Kind::Binary;
    *truncated = content->size() > renderLimit;
    if (*truncated)
        content->truncate(utf8Boundary(*content, int(renderLimit)));
    return Kind::Text;
}

QByteArray FileDiffUnknown::html() const
{
    QByteArray content;
    bool truncated = false;
    qint64 size = 0;
    QByteArray html;
    switch (read(&content, &truncated, &size)) {
    case Kind::Unreadable:
        html = QStringLiteral("<pre><font color=\"%1\">").arg(QLatin1String("#ff80ff")).toUtf8();
        html += tr("Error reading from file '%1'").arg(QString::fromUtf8(m_filename)).toHtmlEscaped().toUtf8();
        html += "</font></pre>";
        m_insertions = 0;
        return html;
    case Kind::Binary:
        m_insertions = 0;
        return QStringLiteral("<font color=\"%1\">New file (binary data)</font></br>")
            .arg(QLatin1String("#aaaaff"))
            .toUtf8();
    case Kind::Text:
        break;
    }
    // Counts newlines, so a final line without one is not counted.
    m_insertions = content.count('\n');
    html = QStringLiteral("<font color=\"%1\">New file</font></br><pre><font color=\"%2\">")
               .arg(QLatin1String("#aaaaff"), QLatin1String("#80ff80"))
               .toUtf8();
    html.reserve(html.size() + content.size() + content.size() / 8 + 256);
    FileDiff::appendEscaped(&html, content.constData(), content.size());
    html += "</font></pre>";
    if (truncated) {
        html += QStringLiteral("<font color=\"%1\">").arg(QLatin1String("#ff80ff")).toUtf8();
        html += tr("(only the first %1 of %2 bytes are shown)").arg(content.size()).arg(size).toUtf8();
        html += "</font>";
    }
    return html;
}

int FileDiffUnknown::insertions() const
{
    // A negative value means no count has been stored yet.
    if (m_insertions < 0) {
        QByteArray content;
        bool truncated = false;
        qint64 size = 0;
        m_insertions = read(&content, &truncated, &size) == Kind::Text ? content.count('\n') : 0;
    }
    return m_insertions;
}
