/*
 * Holds a repository's commit history as a list model for QML, fed by one streaming git log.
 * LogStreamReader cuts the output at record ends and parses complete records into commits, and
 * streamCommits packs each commit into a compact LogEntry in a queue. A read started by
 * startLogRead or fetchMore moves a page from that queue into the rows, and git is paused while a
 * page waits ahead. After each page the rows are compared with HEAD to dim commits and derive the
 * update state. Rows also carry ref labels from a RefsProvider, lazily read diff models, and
 * search hits that open and highlight them.
 */
#include "models/LogModel.h"

#include "git/Git.h"
#include "models/JsCallback.h"
#include "git/GitExecutor.h"
#include "git/ReadLog.h"
#include "models/DiffModel.h"
#include "models/QMLSharedObject.h"
#include "models/ReadDiff.h"
#include "models/RefList.h"
#include "models/RefsProvider.h"

#include <QDateTime>
#include <QProcess>
#include <QQmlEngine>
#include <QtDebug>

#include <utility>

namespace {

const char emptyTreeId[] = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// How many of a search's hits get their diff read right away.
constexpr int searchDiffReads = 16;

// Objects that QML may hold through these shared pointers are released with deleteLater: dropping
// the last reference only schedules the deletion on the event loop.
template <typename T>
QSharedPointer<T> deferredDelete(T *object)
{
    return QSharedPointer<T>(object, [](T *o) { o->deleteLater(); });
}

// The wrapper belongs to the JavaScript engine, so QML's garbage collector frees it, while the
// shared pointer inside keeps the wrapped object alive until then.
QVariant holder(QMLSharedObject::Kind kind, const QSharedPointer<QObject> &object)
{
    auto *shared = new QMLSharedObject(kind, object);
    QQmlEngine::setObjectOwnership(shared, QQmlEngine::JavaScriptOwnership);
    return QVariant::fromValue<QObject *>(shared);
}

} // namespace

// Reads one `git log` of the whole history as it streams and hands the commits to the model
// in batches. Complete records of each chunk go through a fresh ReadLog, so the parser stays
// the one strict parser of the log and no parsed commit is kept twice.
class LogStreamReader : public GitOutputReader, public GitExecutorInterface
{
public:
    explicit LogStreamReader(LogModel *model)
        : GitOutputReader(model)
        , m_model(model)
    {
    }

    // After a reset the process may still deliver a few chunks: they go nowhere.
    void detach() { m_model = nullptr; }
    const QByteArray &error() const { return m_error; }

    // Only complete records are parsed: the bytes up to the last NUL in the chunk go to the feed
    // after earlier leftovers, and the rest is carried. A carry of "ab" and a chunk of "cd\0ef"
    // feed "abcd\0" and carry "ef"; a chunk without any NUL is only added to the carry.
    void readOutput() override
    {
        if (!m_executor)
            return;
        const QByteArray chunk = m_executor->readAllStandardOutput();
        const int lastNul = chunk.lastIndexOf('\0');
        if (lastNul < 0) {
            m_carry.append(chunk);
            return;
        }
        m_feed = std::exchange(m_carry, QByteArray());
        m_feed.append(chunk.constData(), lastNul + 1);
        m_carry = chunk.mid(lastNul + 1);
        parseFeed();
    }

    void readError() override
    {
        if (m_executor)
            m_error.append(m_executor->readAllStandardError());
    }

    // Leftover bytes without a final NUL are still parsed when git exits, before the model learns
    // that the stream ended.
    void finished(int, QProcess::ExitStatus) override
    {
        if (!m_carry.isEmpty()) {
            m_feed = std::exchange(m_carry, QByteArray());
            parseFeed();
        }
        if (m_model)
            m_model->streamEnded();
    }

    // ReadLog pulls its input through this: the feed is handed over once and emptied.
    QByteArray readAllStandardOutput() override { return std::exchange(m_feed, QByteArray()); }
    QByteArray readAllStandardError() override { return QByteArray(); }

private:
    // A fresh ReadLog per feed parses just the records cut out by readOutput. Its error text is
    // kept even after a detach, and each commit is copied out with its dates split into epoch
    // seconds and UTC offsets.
    void parseFeed()
    {
        ReadLog log;
        log.setExecutor(this);
        log.readOutput();
        log.finished(0, QProcess::NormalExit);
        if (!log.error().isEmpty())
            m_error.append(log.error());
        if (!m_model)
            return;
        QVector<LogModel::Commit> commits(log.count());
        ReadLog::Commit parsed;
        for (int i = 0; i < commits.size(); ++i) {
            log.commit(i, &parsed);
            LogModel::Commit &c = commits[i];
            c.id = parsed.id;
            c.parents = parsed.parents;
            c.author = parsed.author;
            c.authorTime = parsed.authorDate.toSecsSinceEpoch();
            c.authorOffset = parsed.authorDate.offsetFromUtc();
            c.committer = parsed.committer;
            c.commitTime = parsed.commitDate.toSecsSinceEpoch();
            c.commitOffset = parsed.commitDate.offsetFromUtc();
            c.gpgsig = parsed.gpgsig;
            c.message = parsed.message;
        }
        m_model->streamCommits(commits);
    }

    LogModel *m_model;
    QByteArray m_carry;
    QByteArray m_feed;
    QByteArray m_error;
};

// m_noRefs is the one empty label list shown by every row that has no list of its own.
LogModel::LogModel(RefsProvider *refs, GitEnvironment *environment, QObject *parent)
    : QAbstractListModel(parent)
    , m_refs(refs)
    , m_environment(environment)
    , m_noRefs(deferredDelete(new RefList))
{
    m_roleNames = {
        {RoleCommitIdShort, "commitIdShort"}, {RoleTitle, "title"}, {RoleAuthorDate, "authorDate"},
        {RoleAuthorDateISO, "authorDateISO"}, {RoleAuthor, "author"}, {RoleBody, "body"},
        {RoleShadow, "shadow"},               {RoleOpen, "open"},   {RoleMerge, "merge"},
        {RoleBusy, "busy"},                   {RoleRefs, "refs"},
    };
    if (m_refs)
        connect(m_refs, &RefsProvider::refsChanged, this, &LogModel::refreshRefs);
}

// The reader is detached first, so chunks that still arrive while git stops are not handed to a
// model being destroyed.
LogModel::~LogModel()
{
    if (m_reader)
        m_reader->detach();
    if (m_executor)
        m_executor->stop();
}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QHash<int, QByteArray> LogModel::roleNames() const
{
    return m_roleNames;
}

// ---- Reading ----

void LogModel::startReadRepository(const QByteArray &path, const QByteArray &revision)
{
    startReadRepository(path, QList<QByteArray>{revision});
}

void LogModel::startReadRepository(const QByteArray &path, const QList<QByteArray> &revisions)
{
    m_path = path;
    m_revisions = revisions;
    m_lastError.clear();
    beginResetModel();
    resetRows();
    endResetModel();
    // A read still in flight belonged to the old history: the new one replaces it.
    setReading(false);
    // resetRows clears m_canFetch, so it is set again before the new read begins.
    m_canFetch = true;
    startLogRead();
}

// Stops and drops the stream, then empties every per-row table and state flag. The manual fetch
// limit, page size, search text, path and revisions survive.
void LogModel::resetRows()
{
    if (m_reader) {
        m_reader->detach();
        m_reader->deleteLater();
    }
    if (m_executor) {
        m_executor->stop();
        m_executor->deleteLater();
    }
    m_reader.clear();
    m_executor.clear();
    m_queue.clear();
    m_queueHead = 0;
    m_streamEnded = false;
    m_streamError.clear();
    m_readStarted = false;
    m_upstreamRow = -1;
    m_rows.clear();
    // squeeze gives back the row storage, which memoryUsage counts by capacity.
    m_rows.squeeze();
    m_rowDiffs.clear();
    m_rowRefs.clear();
    m_identities.clear();
    m_identityIndex.clear();
    m_texts.clear();
    m_noRemote = m_loaded = m_canFetch = m_endReached = m_reportedRelation = m_reportedLoaded = false;
    m_updateRelation = 0;
    m_relationFor.clear();
    m_pendingFetches = 0;
    m_reportedUpstreamRow = -1;
}

void LogModel::clear()
{
    beginResetModel();
    resetRows();
    endResetModel();
    emit update();
    emit canUpdateChanged();
    emit manualFetchMoreChanged();
}

void LogModel::clearNoRemote()
{
    beginResetModel();
    resetRows();
    endResetModel();
    m_lastError.clear();
    m_noRemote = true;
    emit update();
    emit canUpdateChanged();
    emit manualFetchMoreChanged();
}

void LogModel::setReading(bool reading)
{
    if (m_reading == reading)
        return;
    m_reading = reading;
    emit readingChanged();
}

// The stream is started only if none runs and none has ended; after the end, the remaining queue
// is paged without git. If git cannot start, the failure is reported through update and finished,
// and reading is cleared.
void LogModel::startLogRead()
{
    if (m_reading)
        return;
    setReading(true);
    m_readStarted = true;
    if (!m_reader && !m_streamEnded) {
        startStream();
        if (!m_reader) {
            qCritical("LogModel::startLogRead(): Error failed to start git");
            m_lastError = "Failed to start git";
            m_readStarted = false;
            setReading(false);
            emit update();
            emit finished();
            return;
        }
    }
    deliverPageIfReady();
    updateStreamPause();
}

void LogModel::startStream()
{
    // One git process for the whole history, read page by page: paging with --skip would
    // make git walk the history again for every page.
    auto *reader = new LogStreamReader(this);
    auto *executor = new GitExecutor(m_environment, ReadLog::arguments(m_revisions), reader, reader);
    executor->setBackground(true);
    // git prints the history only as far as the rows shown and a page ahead: it waits on the
    // full pipe until the view wants more, so a load costs the same on any length of history.
    executor->setOutputFlowControl(true);
    m_streamError.clear();
    // On failure m_reader stays null, which startLogRead takes as the sign that git did not start.
    if (!executor->start(QString::fromUtf8(m_path))) {
        reader->detach();
        reader->deleteLater();
        return;
    }
    m_reader = reader;
    m_executor = executor;
}

void LogModel::streamCommits(QVector<Commit> &commits)
{
    // Consumed entries are removed only once more than 4096 of them make up over half of the
    // queue, so the removal cost is spread out. A head of 5000 in 9000 entries compacts; a head of
    // 5000 in 12000 waits.
    if (m_queueHead > 4096 && m_queueHead * 2 > m_queue.size()) {
        m_queue.remove(0, m_queueHead);
        m_queueHead = 0;
    }
    for (Commit &c : commits) {
        LogEntry entry;
        // An author who is also the committer reuses the interned index without a second lookup.
        const bool sameCommitter = c.committer == c.author;
        const QByteArray id = QByteArray::fromHex(c.id);
        entry.idLength = quint8(id.size());
        entry.parentCount = quint16(c.parents.size());
        entry.author = identity(c.author);
        entry.committer = sameCommitter ? entry.author : identity(c.committer);
        entry.gpgsigLength = c.gpgsig.size();
        entry.authorTime = c.authorTime;
        entry.authorOffset = c.authorOffset;
        entry.commitTime = c.commitTime;
        entry.commitOffset = c.commitOffset;
        // One record holds the binary id, each parent in binary cut or padded to the id's length,
        // the signature and the message, back to back. For a 20-byte id, two parents, no signature
        // and a 30-byte message: 20 × 3 + 0 + 30 = 90 bytes.
        const int size = id.size() * (1 + c.parents.size()) + c.gpgsig.size() + c.message.size();
        char *text = textSpace(size);
        entry.bytes = text;
        entry.size = size;
        auto put = [&text](const QByteArray &bytes) {
            memcpy(text, bytes.constData(), size_t(bytes.size()));
            text += bytes.size();
        };
        put(id);
        for (const QByteArray &parent : qAsConst(c.parents)) {
            QByteArray binary = QByteArray::fromHex(parent);
            binary.resize(id.size());
            put(binary);
        }
        put(c.gpgsig);
        put(c.message);
        m_queue.append(std::move(entry));
    }
    deliverPageIfReady();
    updateStreamPause();
}

void LogModel::updateStreamPause()
{
    if (!m_executor)
        return;
    // git is paused while a full page waits in the queue and no read wants it; it resumes once a
    // read starts or the queue runs short. With a page size of 100, 100 queued commits and no
    // read, git pauses.
    const bool pageAhead = m_queue.size() - m_queueHead >= m_pageSize;
    m_executor->pauseOutput(pageAhead && !m_readStarted);
}

// The reader's error text is saved before the reader goes, because readingFinished looks for it
// afterwards. The final delivery gives a waiting read its last, possibly short, page.
void LogModel::streamEnded()
{
    m_streamEnded = true;
    if (m_reader) {
        m_streamError = m_reader->error();
        m_reader->detach();
        m_reader->deleteLater();
    }
    m_reader.clear();
    m_executor.clear();
    deliverPageIfReady();
}

void LogModel::deliverPageIfReady()
{
    if (!m_readStarted)
        return;
    // A read completes once a full page is queued, or with whatever remains once the stream has
    // ended.
    if (m_queue.size() - m_queueHead >= m_pageSize || m_streamEnded)
        readingFinished();
}

void LogModel::readingFinished()
{
    const int oldCount = m_rows.size();
    setReading(false);
    if (!m_readStarted) {
        qCritical("LogModel::readingFinished(): Error no log reader!");
    } else {
        QByteArray error = m_streamError;
        if (m_reader)
            error += m_reader->error();
        // Any git or parse error discards all rows through clear and is reported with finished.
        if (!error.isEmpty()) {
            qCritical("LogModel::readingFinished(): %s", error.constData());
            m_lastError = error;
            clear();
            emit finished();
            return;
        }
        const int available = m_queue.size() - m_queueHead;
        const int n = qMin(m_pageSize, available);
        // A page shorter than the page size only comes from an ended stream, so it marks the end
        // of the history and stops further fetches.
        if (n != m_pageSize) {
            m_canFetch = false;
            m_endReached = true;
        }
        // With a manual limit, automatic fetching stops once this page reaches it. With a limit of
        // 200, 150 rows and a page of 100, it stops at 250 rows.
        if (m_manualFetchLimit >= 0 && oldCount + n >= m_manualFetchLimit)
            m_canFetch = false;
        if (n > 0)
            appendPage(n);
    }
    emit update();
    m_readStarted = false;
    // A fetchMore that came in while this page was read is replayed now, one per finished page.
    if (m_pendingFetches > 0) {
        --m_pendingFetches;
        fetchMore(QModelIndex());
    }
    updateStreamPause();
    emit finished();
}

void LogModel::appendPage(int n)
{
    const int oldCount = m_rows.size();
    beginInsertRows(QModelIndex(), oldCount, oldCount + n - 1);
    for (int i = 0; i < n; ++i) {
        LogEntry &entry = m_queue[m_queueHead++];
        // Rows arrive dimmed while update tracking is on; computeUpdateState then lifts the
        // dimming where needed.
        entry.shadow = m_trackUpdateState;
        m_rows.append(std::move(entry));
        fillRefs(m_rows.size() - 1);
    }
    // A fully drained queue is reset so that its storage is freed.
    if (m_queueHead == m_queue.size()) {
        m_queue.clear();
        m_queueHead = 0;
    }
    m_loaded = true;
    // Shadow changes on rows shown before are announced after endInsertRows; the new rows are
    // announced by the insertion itself.
    const int lastShadowChanged = m_trackUpdateState ? computeUpdateState(oldCount) : -1;
    endInsertRows();
    if (lastShadowChanged >= 0)
        emit dataChanged(index(0), index(lastShadowChanged), {RoleShadow});
    emitStateSignals();
}

void LogModel::emitStateSignals()
{
    const bool relation = m_updateRelation == 1;
    // canUpdateChanged fires only when the loaded state, upstream row or push relation changed
    // since last reported. manualFetchMoreChanged fires after every page.
    if (m_loaded == m_reportedLoaded && m_upstreamRow == m_reportedUpstreamRow && relation == m_reportedRelation) {
        emit manualFetchMoreChanged();
        return;
    }
    m_reportedLoaded = m_loaded;
    m_reportedUpstreamRow = m_upstreamRow;
    m_reportedRelation = relation;
    emit canUpdateChanged();
    emit manualFetchMoreChanged();
}

// Returns the last already shown row whose shadow changed, or -1. The relation and upstream row
// are recomputed, with a scan from row 0, only when HEAD or the newest row changed; otherwise only
// the new rows are scanned.
int LogModel::computeUpdateState(int firstNewRow)
{
    Git git(m_environment, m_path);
    if (!git.headIsValid())
        return -1;
    const QByteArray head = git.ref2Oid("HEAD");
    if (head.isEmpty() || m_rows.isEmpty())
        return -1;
    const QByteArray top = m_rows.first().id();
    // The relation depends only on HEAD and the newest row: compute it once, not per page.
    const QByteArray key = head + top;
    int scanFrom = firstNewRow;
    if (key != m_relationFor) {
        m_relationFor = key;
        m_updateRelation = 0;
        // canUpdate reads relation 1 as can push and 2 as can update; when both checks pass, 2
        // wins.
        if (git.isFastForwardSHA1(head, top, false))
            m_updateRelation = 1;
        if (git.isFastForwardSHA1(top, head, false))
            m_updateRelation = 2;
        m_upstreamRow = -1;
        scanFrom = 0;
    }
    if (m_upstreamRow < 0) {
        const QByteArray binaryHead = QByteArray::fromHex(head);
        for (int row = scanFrom; row < m_rows.size(); ++row) {
            // Each record starts with the binary id, so a prefix test finds HEAD's row.
            if (m_rows[row].data().startsWith(binaryHead)) {
                m_upstreamRow = row;
                break;
            }
        }
    }
    // Rows that local HEAD already contains stay dimmed; the ones above it are new.
    const int clearTo = m_upstreamRow < 0 ? m_rows.size() : m_upstreamRow;
    int lastChangedOld = -1;
    for (int row = scanFrom; row < clearTo; ++row) {
        if (m_rows[row].shadow && row < firstNewRow)
            lastChangedOld = row;
        m_rows[row].shadow = false;
    }
    // Only rows shown before are dimmed here, since new rows arrived dimmed already.
    for (int row = qMax(clearTo, scanFrom); row < firstNewRow; ++row) {
        if (!m_rows[row].shadow) {
            m_rows[row].shadow = true;
            lastChangedOld = row;
        }
    }
    return lastChangedOld;
}

bool LogModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_canFetch;
}

void LogModel::fetchMore(const QModelIndex &parent)
{
    // A fetch asked for while a page is still being read is counted and replayed by
    // readingFinished, instead of starting a second read.
    if (parent.isValid() || m_endReached || !m_canFetch)
        return;
    if (m_readStarted) {
        ++m_pendingFetches;
        return;
    }
    startLogRead();
}

void LogModel::setManualFetchCount(int count)
{
    // The same count is both the first limit and the step. A count of 100 stops automatic fetching
    // at 100 rows, and each startManualFetchMore allows 100 more; a negative count turns the limit
    // off.
    m_manualFetchLimit = count;
    m_manualFetchStep = count;
    emit manualFetchMoreChanged();
}

void LogModel::startManualFetchMore()
{
    m_manualFetchLimit += m_manualFetchStep;
    m_canFetch = true;
    fetchMore(QModelIndex());
}

LogModel::UpdateState LogModel::canUpdate() const
{
    // The state is unknown until a page has loaded. With no relation known, a HEAD missing from
    // the rows means diverged, and HEAD on the top row means nothing new.
    if (m_noRemote)
        return UpdateStateNoRemote;
    if (!m_loaded)
        return UpdateStateUnknown;
    if (m_updateRelation == 1)
        return UpdateStateCanPush;
    if (m_updateRelation == 2)
        return UpdateStateCanUpdate;
    if (m_upstreamRow == -1)
        return UpdateStateHasDiverged;
    return m_upstreamRow == 0 ? UpdateStateNoNewChanges : UpdateStateCanUpdate;
}

bool LogModel::manualFetchMore() const
{
    return m_manualFetchLimit >= 0 && m_rows.size() >= m_manualFetchLimit && !m_endReached;
}

// ---- Rows ----

namespace {

QByteArray titleOf(const QByteArray &message)
{
    const int nl = message.indexOf('\n');
    return nl < 0 ? message : message.left(nl);
}

QByteArray bodyOf(const QByteArray &message)
{
    // The body skips the title line and one blank line after it, and drops one trailing newline:
    // "Title\n\nText\n" gives "Text". A message of one line has no body.
    const int nl = message.indexOf('\n');
    if (nl < 0)
        return QByteArray();
    int start = nl + 1;
    if (start < message.size() && message[start] == '\n')
        ++start;
    int end = message.size();
    if (end > start && message[end - 1] == '\n')
        --end;
    return message.mid(start, end - start);
}

} // namespace

QByteArray LogModel::highlighted(const QByteArray &text) const
{
    // Wraps each case-sensitive occurrence of the search text in bold tags. An empty search text
    // leaves the text unchanged.
    const QString decoded = QString::fromUtf8(text);
    QString result;
    int from = 0;
    for (int hit = decoded.indexOf(m_searchText, 0, Qt::CaseSensitive); hit >= 0 && !m_searchText.isEmpty();
         hit = decoded.indexOf(m_searchText, from, Qt::CaseSensitive)) {
        result += decoded.midRef(from, hit - from);
        result += QStringLiteral("<b>%1</b>").arg(m_searchText);
        from = hit + m_searchText.size();
    }
    result += decoded.midRef(from);
    return result.toUtf8();
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const LogEntry &entry = m_rows.at(index.row());
    switch (role) {
    case RoleCommitIdShort:
        return entry.id().left(8);
    case RoleTitle: {
        const QByteArray title = titleOf(entry.message());
        return entry.searchHit ? QVariant(QString::fromUtf8(highlighted(title))) : QVariant(title);
    }
    case RoleBody: {
        const QByteArray body = bodyOf(entry.message());
        return entry.searchHit ? QVariant(QString::fromUtf8(highlighted(body))) : QVariant(body);
    }
    case RoleAuthorDate:
        return QDateTime::fromSecsSinceEpoch(entry.authorTime, Qt::OffsetFromUTC, entry.authorOffset)
            .toString(Qt::TextDate);
    case RoleAuthorDateISO:
        return QDateTime::fromSecsSinceEpoch(entry.authorTime, Qt::OffsetFromUTC, entry.authorOffset)
            .date()
            .toString(Qt::ISODate);
    case RoleAuthor:
        return m_identities.value(entry.author);
    case RoleShadow:
        return bool(entry.shadow);
    case RoleOpen:
        return bool(entry.open);
    case RoleBusy:
        return bool(entry.busy);
    case RoleMerge: {
        if (entry.parentCount < 2)
            return QString();
        QString merge = QStringLiteral("Merge of");
        for (int i = 0; i < entry.parentCount; ++i)
            merge += QStringLiteral(" %1").arg(QString::fromLatin1(entry.parent(i).left(8)));
        // The diff part is shown only for a merge of exactly two parents once its diff model
        // exists.
        if (entry.parentCount == 2 && m_rowDiffs.contains(index.row()))
            merge += QStringLiteral(": Diff %1 to %2")
                         .arg(QString::fromLatin1(entry.parent(0).left(8)), QString::fromLatin1(entry.id().left(8)));
        return merge;
    }
    case RoleRefs:
        // Rows without labels share the one empty list.
        return holder(QMLSharedObject::KindRefList, m_rowRefs.value(index.row(), m_noRefs));
    default:
        return QVariant();
    }
}

void LogModel::setRoleData(int row, Roles role, const QVariant &data)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Only RoleOpen is stored, but dataChanged fires for any role.
    if (role == RoleOpen)
        m_rows[row].open = data.toBool();
    else
        qDebug("LogModel::setRoleData() unimplemented role");
    emit dataChanged(index(row), index(row), {role});
}

void LogModel::setOpenExplicit(int row)
{
    // A row the user opened stays open when the next search closes the rows that search had opened
    // itself.
    if (row >= 0 && row < m_rows.size())
        m_rows[row].openedBySearch = false;
}

QByteArray LogModel::commitId(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id() : QByteArray();
}

LogModel::Commit LogModel::unpack(const LogEntry &entry) const
{
    Commit c;
    c.id = entry.id();
    for (int i = 0; i < entry.parentCount; ++i)
        c.parents.append(entry.parent(i));
    c.author = m_identities.value(entry.author);
    c.committer = m_identities.value(entry.committer);
    c.authorTime = entry.authorTime;
    c.authorOffset = entry.authorOffset;
    c.commitTime = entry.commitTime;
    c.commitOffset = entry.commitOffset;
    // The signature and message are cut from the record by their offsets; the message runs to the
    // record's end.
    c.gpgsig = entry.data().mid(entry.gpgsigStart(), entry.gpgsigLength);
    c.message = entry.data().mid(entry.messageStart());
    return c;
}

LogModel::Commit LogModel::commit(int row) const
{
    return row >= 0 && row < m_rows.size() ? unpack(m_rows.at(row)) : Commit();
}

QSharedPointer<DiffModel> LogModel::diffModel(int row) const
{
    return m_rowDiffs.value(row);
}

qint64 LogModel::memoryUsage() const
{
    // Each byte array block carries its header and the allocator's own bookkeeping.
    constexpr qint64 blockOverhead = qint64(sizeof(QByteArrayData)) + 16;
    // An estimate: rows by capacity, each text block, and each identity twice, since the name sits
    // in the list and again as a hash key.
    qint64 bytes = qint64(m_rows.capacity()) * qint64(sizeof(LogEntry));
    for (const QByteArray &block : m_texts)
        bytes += block.capacity() + blockOverhead;
    for (const QByteArray &name : m_identities)
        bytes += 2 * (name.capacity() + blockOverhead); // the table and the index
    return bytes;
}

// ---- Labels ----

void LogModel::fillRefs(int row)
{
    if (!m_refs)
        return;
    const QByteArray id = m_rows.at(row).id();
    // An existing label list is cleared and refilled in place, so holders of that list see the
    // change. A row that lost all its refs keeps its now empty list.
    QSharedPointer<RefList> refs = m_rowRefs.value(row);
    if (refs)
        refs->clear();
    if (!m_refs->hasRefs(id))
        return;
    if (!refs) {
        refs = deferredDelete(new RefList);
        m_rowRefs.insert(row, refs);
    }
    m_refs->fillRefs(id, refs.data());
}

char *LogModel::textSpace(int size)
{
    // A bump allocator over 256 KiB blocks. Records point into block data, so a block never grows
    // past its reserve. A record larger than the free space starts a new block (200 bytes with 100
    // free, say), and a record over 256 KiB gets a block of its own size.
    constexpr int blockSize = 256 * 1024;
    if (m_texts.isEmpty() || m_texts.last().capacity() - m_texts.last().size() < size) {
        QByteArray block;
        block.reserve(qMax(blockSize, size));
        m_texts.append(block);
    }
    QByteArray &block = m_texts.last();
    const int at = block.size();
    block.resize(at + size); // within the reserved space: the block does not move
    return block.data() + at;
}

int LogModel::identity(const QByteArray &name)
{
    // Interns names: each distinct author or committer is stored once, and rows keep its index.
    auto it = m_identityIndex.constFind(name);
    if (it != m_identityIndex.constEnd())
        return it.value();
    m_identities.append(name);
    m_identityIndex.insert(name, m_identities.size() - 1);
    return m_identities.size() - 1;
}

void LogModel::refreshRefs()
{
    for (int row = 0; row < m_rows.size(); ++row)
        fillRefs(row);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(m_rows.size() - 1), {RoleRefs});
}

// ---- Diffs of rows ----

int LogModel::findRow(const QByteArray &id, int hint) const
{
    // Matches a prefix of the binary id. The hint row is tried first, so there is no scan when the
    // rows did not move.
    const QByteArray binary = QByteArray::fromHex(id);
    auto matches = [&](int row) { return m_rows.at(row).data().startsWith(binary); };
    if (hint >= 0 && hint < m_rows.size() && matches(hint))
        return hint;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (matches(row))
            return row;
    }
    return -1;
}

QMLSharedObject *LogModel::startLazyReadDiff(int row)
{
    return startLazyReadDiffAfter(row, QJSValue());
}

QMLSharedObject *LogModel::startLazyReadDiffAfter(int row, QJSValue value)
{
    // A row out of range gives a wrapper with a null object. An existing diff model is reused
    // without a second read, and the callback is then never called.
    QSharedPointer<QObject> object;
    if (row >= 0 && row < m_rows.size()) {
        if (!m_rowDiffs.contains(row))
            startRowDiff(row, value);
        object = m_rowDiffs.value(row);
    }
    auto *shared = new QMLSharedObject(QMLSharedObject::KindDiffModel, object);
    QQmlEngine::setObjectOwnership(shared, QQmlEngine::JavaScriptOwnership);
    return shared;
}

void LogModel::startRowDiff(int row, const QJSValue &callback)
{
    LogEntry &entry = m_rows[row];
    entry.busy = true;
    emit dataChanged(index(row), index(row), {RoleBusy});

    const QSharedPointer<DiffModel> model = deferredDelete(new DiffModel);
    m_rowDiffs.insert(row, model);
    const QByteArray id = entry.id();
    QByteArray base;
    // A parentless commit is diffed against emptyTreeId, one with one or two parents against its
    // first parent, and one with more parents gets the range of its own id to itself.
    if (entry.parentCount == 0)
        base = emptyTreeId;
    else if (entry.parentCount <= 2)
        base = entry.parent(0);
    else
        base = id;
    const QString range = QStringLiteral("%1..%2").arg(QString::fromLatin1(base), QString::fromLatin1(id));

    auto *reader = new ReadDiff(model.data());
    auto *executor = new GitExecutor(m_environment, ReadDiff::arguments({range}), reader, model.data());
    executor->setBackground(true);
    connect(reader, &ReadDiff::newDiffReady, model.data(), &DiffModel::newDiff);
    // The rows may have been reloaded while git ran: find the row again by its commit.
    const QWeakPointer<DiffModel> weakModel = model;
    // Runs directly inside the reader's signal, so the reader and executor are only scheduled for
    // deletion. It gives up when the commit is no longer listed or its row's diff model was
    // replaced, for example by a reload.
    auto done = [this, id, row, weakModel, callback, reader, executor] {
        reader->deleteLater();
        executor->deleteLater();
        const int current = findRow(id, row);
        if (current < 0 || m_rowDiffs.value(current) != weakModel.toStrongRef())
            return;
        m_rows[current].busy = false;
        emit dataChanged(index(current), index(current), {RoleBusy, RoleMerge});
        emit diffModelChanged(current);
        if (callback.isCallable())
            callJsFunction(callback, {}, "LogModel::startLazyReadDiffAfter()");
    };
    connect(reader, qOverload<>(&ReadDiff::finished), this, done, Qt::DirectConnection);
    if (!executor->start(QString::fromUtf8(m_path))) {
        qCritical("Failed to start read diff range '%s' for %s", qUtf8Printable(range), m_path.constData());
        // Nothing will come: the row must not look busy for ever.
        done();
    }
}

// ---- Search ----

int LogModel::search(const QString &text, int index)
{
    // Every search first undoes the last one: the rows it opened are closed and the hits are
    // unmarked.
    m_searchText = text;
    m_searchResultRow = -1;
    QVector<int> changed;
    for (int row = 0; row < m_rows.size(); ++row) {
        LogEntry &entry = m_rows[row];
        if (entry.openedBySearch) {
            entry.open = entry.openedBySearch = entry.searchHit = false;
            changed.append(row);
        } else if (entry.searchHit) {
            entry.searchHit = false;
            changed.append(row);
        }
    }
    QVector<int> hits;
    if (!text.isEmpty()) {
        const QByteArray needle = text.toUtf8();
        for (int row = 0; row < m_rows.size(); ++row) {
            LogEntry &entry = m_rows[row];
            // Matching is a case-sensitive byte search in the message and the id.
            if (!entry.message().contains(needle) && !entry.id().contains(needle))
                continue;
            entry.searchHit = entry.open = entry.openedBySearch = true;
            // One git per hit: a common word must not start thousands at once. The rest
            // are read when their view asks.
            if (!m_rowDiffs.contains(row) && hits.size() < searchDiffReads)
                startRowDiff(row, QJSValue());
            changed.append(row);
            hits.append(row);
        }
    }
    if (!hits.isEmpty())
        m_searchResultRow = hits.at(((index % hits.size()) + hits.size()) % hits.size());
    // Both the rows undone and the new hits are announced, so their open state, title and body are
    // redrawn.
    for (int row : qAsConst(changed))
        emit dataChanged(this->index(row), this->index(row), {RoleOpen, RoleTitle, RoleBody});
    return m_searchResultRow;
}
