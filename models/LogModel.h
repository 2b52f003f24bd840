#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

class DiffModel;
class GitEnvironment;
class GitExecutor;
class LogStreamReader;
class QMLSharedObject;
class RefList;
class RefsProvider;

// The commits of a log, read page by page from one streaming git process, with the view
// state of each row; the main log also works out how the branch stands against its upstream.
class LogModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(UpdateState canUpdate READ canUpdate NOTIFY canUpdateChanged)
    Q_PROPERTY(bool manualFetchMore READ manualFetchMore NOTIFY manualFetchMoreChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
public:
    enum Roles {
        RoleCommitIdShort = Qt::UserRole + 1,
        RoleTitle,
        RoleAuthorDate,
        RoleAuthorDateISO,
        RoleAuthor,
        RoleBody,
        RoleShadow,
        RoleOpen,
        RoleMerge,
        RoleBusy,
        RoleRefs,
    };
    Q_ENUM(Roles)

    enum UpdateState {
        UpdateStateHasDiverged = -1,
        UpdateStateNoNewChanges = 0,
        UpdateStateCanUpdate = 1,
        UpdateStateCanPush = 2,
        UpdateStateNoRemote = 3,
        UpdateStateUnknown = 4,
    };
    Q_ENUM(UpdateState)

    // One commit as git's log delivers it, kept compact: a history of 100,000 commits must
    // not take more memory than git's own text of it.
    struct Commit
    {
        QByteArray id;
        QList<QByteArray> parents;
        QByteArray author;
        qint64 authorTime = 0; // seconds since the epoch
        int authorOffset = 0;  // seconds east of UTC
        QByteArray committer;
        qint64 commitTime = 0;
        int commitOffset = 0;
        QByteArray gpgsig;
        QByteArray message;
    };

    // A row; public only so that the vector of rows may relocate it. Ids are kept binary, the
    // names of authors and committers once per model, and the rest of the commit's texts in
    // one byte array. The few rows with a diff or labels keep them beside the vector.
    struct LogEntry
    {
        // id | parents | gpgsig | message, in one of the model's blocks of commit texts
        const char *bytes = nullptr;
        qint32 size = 0;
        qint64 authorTime = 0;
        qint64 commitTime = 0;
        qint32 authorOffset = 0;
        qint32 commitOffset = 0;
        qint32 author = 0;    // index into the model's identities
        qint32 committer = 0;
        qint32 gpgsigLength = 0;
        quint16 parentCount = 0;
        quint8 idLength = 20;
        bool shadow : 1;
        bool open : 1;
        bool busy : 1;
        bool searchHit : 1;
        bool openedBySearch : 1;

        LogEntry() : shadow(false), open(false), busy(false), searchHit(false), openedBySearch(false) {}
        QByteArray data() const { return QByteArray::fromRawData(bytes, size); }
        QByteArray id() const { return data().left(idLength).toHex(); }
        QByteArray parent(int i) const { return data().mid(idLength * (1 + i), idLength).toHex(); }
        int gpgsigStart() const { return idLength * (1 + parentCount); }
        int messageStart() const { return gpgsigStart() + gpgsigLength; }
        // A view into `data`: valid while the row is unchanged.
        QByteArray message() const
        {
            return QByteArray::fromRawData(bytes + messageStart(), size - messageStart());
        }
    };

    LogModel(RefsProvider *refs, GitEnvironment *environment, QObject *parent = nullptr);
    ~LogModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    UpdateState canUpdate() const;
    bool manualFetchMore() const;
    bool reading() const { return m_reading; }

    Q_INVOKABLE QMLSharedObject *startLazyReadDiff(int row);
    Q_INVOKABLE QMLSharedObject *startLazyReadDiffAfter(int row, QJSValue value);
    Q_INVOKABLE void setRoleData(int row, LogModel::Roles role, const QVariant &data);
    Q_INVOKABLE void setOpenExplicit(int row);
    Q_INVOKABLE void startManualFetchMore();
    Q_INVOKABLE int search(const QString &text, int index = 0);

    void startReadRepository(const QByteArray &path, const QList<QByteArray> &revisions);
    void startReadRepository(const QByteArray &path, const QByteArray &revision);
    void setManualFetchCount(int count);
    void setTrackUpdateState(bool track) { m_trackUpdateState = track; }
    void clear();
    void clearNoRemote();
    QByteArray lastError() const { return m_lastError; }

    // For tests and the views' helpers.
    QByteArray commitId(int row) const;
    Commit commit(int row) const;
    QSharedPointer<DiffModel> diffModel(int row) const;
    // Commits git has printed beyond the rows, and whether its log is still being printed.
    int readAhead() const { return m_queue.size() - m_queueHead; }
    bool streaming() const { return !m_executor.isNull(); }
    // Heap bytes held by the rows (vector and row texts), for the memory benchmark.
    qint64 memoryUsage() const;

signals:
    void update();
    void canUpdateChanged();
    void diffModelChanged(int row);
    void finished();
    void manualFetchMoreChanged();
    void readingChanged();

public slots:
    void readingFinished();

private:
    friend class LogStreamReader;

    void resetRows();
    void startLogRead();
    void startStream();
    void streamCommits(QVector<Commit> &commits);
    void streamEnded();
    void deliverPageIfReady();
    // Lets git print on while less than a page waits beyond the rows, else leaves it waiting.
    void updateStreamPause();
    void appendPage(int count);
    // Answers the last existing row whose shadow changed, -1 for none.
    int computeUpdateState(int firstNewRow);
    void emitStateSignals();
    void setReading(bool reading);
    void refreshRefs();
    void fillRefs(int row);
    int identity(const QByteArray &name);
    char *textSpace(int size);
    int findRow(const QByteArray &id, int hint) const;
    void startRowDiff(int row, const QJSValue &callback);
    Commit unpack(const LogEntry &entry) const;
    QByteArray highlighted(const QByteArray &text) const;

    QHash<int, QByteArray> m_roleNames;
    RefsProvider *m_refs;
    GitEnvironment *m_environment;
    QPointer<LogStreamReader> m_reader;
    QPointer<GitExecutor> m_executor;
    bool m_loaded = false;
    QByteArray m_lastError;
    QVector<LogEntry> m_rows;
    // The texts of rows and queued commits, packed into large blocks that never move: a byte
    // array per commit would cost more in headers than many commits' texts.
    QVector<QByteArray> m_texts;
    QHash<int, QSharedPointer<DiffModel>> m_rowDiffs;
    QHash<int, QSharedPointer<RefList>> m_rowRefs; // rows without labels have none
    QVector<QByteArray> m_identities;
    QHash<QByteArray, int> m_identityIndex;
    // Commits git has printed that are not yet rows; consumed page by page.
    QVector<LogEntry> m_queue;
    int m_queueHead = 0;
    bool m_streamEnded = false;
    QByteArray m_streamError;
    QSharedPointer<RefList> m_noRefs;

    int m_upstreamRow = -1;
    int m_updateRelation = 0;
    QByteArray m_relationFor; // HEAD and row 0 the relation was computed for
    bool m_reportedLoaded = false;
    int m_reportedUpstreamRow = -1;
    bool m_reportedRelation = false;
    bool m_noRemote = false;
    int m_pageSize = 100;
    QByteArray m_path;
    QList<QByteArray> m_revisions;
    bool m_canFetch = false;
    bool m_endReached = false;
    bool m_readStarted = false;
    int m_pendingFetches = 0;
    bool m_trackUpdateState = false;
    int m_manualFetchLimit = -1;
    int m_manualFetchStep = 0;
    bool m_reading = false;
    int m_searchResultRow = -1;
    QString m_searchText;
};

// Rows hold only pointers to shared data: the vector may move them with memcpy as it grows.
Q_DECLARE_TYPEINFO(LogModel::LogEntry, Q_MOVABLE_TYPE);
