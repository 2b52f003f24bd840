/*
 * Lists the repository's remotes by running git through a background GitExecutor whose output a
 * ReadConfig parses. addRemote appends rows as they arrive and addDefaultRemote records each
 * branch's remote; when parsing finishes, selectBranchRemote preselects the remote of m_branch. A
 * set m_executor marks a read in progress, and both read methods return early while it lasts.
 * sourceStamp fingerprints the config files and the GIT_CONFIG variables, so refreshRemotesList
 * can skip a new read when nothing has changed.
 */
#include "models/PushModel.h"

#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/ReadConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <git2.h>

PushModel::PushModel(GitEnvironment *environment, QObject *parent)
    : QAbstractItemModel(parent)
    , m_environment(environment)
{
}

PushModel::~PushModel() = default;

QByteArray PushModel::sourceStamp(const QString &path, const QByteArray &branch) const
{
    // Starts from the process environment and overlays the GitEnvironment's variables; where both
    // define a key, the latter wins.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = m_environment->environment().cbegin(); it != m_environment->environment().cend(); ++it)
        environment.insert(it.key(), it.value());
    // NUL separators keep the fields apart: path "a" with branch "bc" yields a different stamp
    // than "ab" with "c".
    QByteArray stamp = QFile::encodeName(path) + '\0' + branch + '\0';
    QStringList files;
    // libgit2 is used only to locate the repository's config files: the common directory's config
    // and the worktree's config.worktree.
    git_libgit2_init();
    git_repository *repository = nullptr;
    if (git_repository_open(&repository, QFile::encodeName(path).constData()) == 0) {
        files << QFile::decodeName(git_repository_commondir(repository)) + QStringLiteral("config")
              << QFile::decodeName(git_repository_path(repository)) + QStringLiteral("config.worktree");
        git_repository_free(repository);
    }
    git_libgit2_shutdown();
    // An empty stamp never equals a stored one, so refreshRemotesList always reads in this case.
    if (files.isEmpty())
        return QByteArray(); // nothing to compare: read
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    const QString xdg = environment.value(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // When GIT_CONFIG_GLOBAL is set it replaces both per-user files; the system file defaults to
    // /etc/gitconfig.
    if (environment.contains(QStringLiteral("GIT_CONFIG_GLOBAL")))
        files << environment.value(QStringLiteral("GIT_CONFIG_GLOBAL"));
    else
        files << home + QStringLiteral("/.gitconfig") << xdg + QStringLiteral("/git/config");
    files << environment.value(QStringLiteral("GIT_CONFIG_SYSTEM"), QStringLiteral("/etc/gitconfig"));
    for (const QString &file : qAsConst(files)) {
        const QFileInfo info(file);
        stamp += QFile::encodeName(file) + '\0';
        // A missing file adds only its name, so creating it later changes the stamp. An existing
        // one adds its size, modification time and metadata-change time in milliseconds.
        if (info.exists())
            stamp += QByteArray::number(info.size()) + ' '
                     + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
                     + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch());
        stamp += '\0';
    }
    // Configuration given in the environment reaches git too.
    for (const QString &key : environment.keys()) {
        if (key.startsWith(QLatin1String("GIT_CONFIG")))
            stamp += key.toUtf8() + '=' + environment.value(key).toUtf8() + '\0';
    }
    return stamp;
}

void PushModel::refreshRemotesList(const QString &path, const QByteArray &branch)
{
    // A read is already running; its end will emit remotesListFinished.
    if (m_executor)
        return;
    const QByteArray stamp = sourceStamp(path, branch);
    if (stamp.isEmpty() || stamp != m_readStamp) {
        getRemotesList(path, branch);
        return;
    }
    // The stamp is unchanged, so the list is kept and only the selection is reset: every row is
    // deselected, then the branch's remote is picked again.
    for (int row = 0; row < m_remotes.size(); ++row) {
        if (!m_remotes[row].selected)
            continue;
        m_remotes[row].selected = false;
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed, {PushModelRoleSelected});
    }
    selectBranchRemote();
    emit remotesListFinished();
}

void PushModel::getRemotesList(const QString &path, const QByteArray &branch)
{
    if (m_executor)
        return;
    if (!m_remotes.isEmpty())
        clear();
    // Taken before the reading: a change while git reads makes the next refresh read again.
    m_readStamp = sourceStamp(path, branch);
    // clear() empties m_branch, so it has to be set afterwards.
    m_branch = branch;
    m_reader = new ReadConfig(this);
    m_executor = new GitExecutor(m_environment, ReadConfig::arguments(), m_reader, this);
    m_executor->setBackground(true);
    connect(m_reader, &ReadConfig::newRemote, this, &PushModel::addRemote);
    connect(m_reader, &ReadConfig::newBranchRemote, this, &PushModel::addDefaultRemote);
    // qOverload picks the finished overload that takes no arguments.
    connect(m_reader, qOverload<>(&ReadConfig::finished), this, &PushModel::updateRemotesListFinished);
    // reading() is now true because m_executor is set.
    emit readingChanged();
    if (!m_executor->start(path)) {
        qCritical("Error: PushModel::getRemotesList(), failed to start git to retrieve remote list.");
        // The stamp is dropped so that the next refresh tries again; endRead still emits
        // remotesListFinished, so listeners are not left waiting.
        m_readStamp.clear();
        endRead();
    }
}

void PushModel::clear()
{
    m_readStamp.clear();
    beginResetModel();
    m_branch.clear();
    m_branchRemotes.clear();
    m_remotes.clear();
    endResetModel();
    updateMultipleSelected();
    emit atLeastOneRemoteChanged();
}

void PushModel::addRemote(QByteArray name, QByteArray url)
{
    // Each remote is appended as one new row at the end.
    beginInsertRows(QModelIndex(), m_remotes.size(), m_remotes.size());
    m_remotes.append(Remote{name, url, false});
    endInsertRows();
    emit atLeastOneRemoteChanged();
}

void PushModel::addDefaultRemote(QByteArray branch, QByteArray remote)
{
    // A later entry for the same branch replaces the earlier one.
    m_branchRemotes.insert(branch, remote);
}

void PushModel::updateRemotesListFinished()
{
    selectBranchRemote();
    endRead();
}

void PushModel::selectBranchRemote()
{
    // Only the first row with the matching name is selected. If the branch has no remote, nothing
    // is selected, but the multiple-selection flag is still brought up to date.
    const auto found = m_branchRemotes.constFind(m_branch);
    if (found != m_branchRemotes.constEnd()) {
        for (int row = 0; row < m_remotes.size(); ++row) {
            if (m_remotes[row].name != found.value())
                continue;
            m_remotes[row].selected = true;
            const QModelIndex changed = index(row, 0);
            emit dataChanged(changed, changed, {PushModelRoleSelected});
            break;
        }
    }
    updateMultipleSelected();
}

void PushModel::endRead()
{
    // deleteLater is needed because endRead can run inside the reader's own finished signal,
    // through updateRemotesListFinished.
    if (m_reader)
        m_reader->deleteLater();
    if (m_executor)
        m_executor->deleteLater();
    // The pointers are cleared at once, so reading() is already false when readingChanged is
    // emitted.
    m_reader = nullptr;
    m_executor = nullptr;
    emit readingChanged();
    emit remotesListFinished();
}

void PushModel::updateMultipleSelected()
{
    int selected = 0;
    for (const Remote &remote : qAsConst(m_remotes))
        selected += remote.selected ? 1 : 0;
    const bool multiple = selected > 1;
    // The signal fires only when the answer to "more than one selected" changes.
    if (multiple == m_multipleRemotesSelected)
        return;
    m_multipleRemotesSelected = multiple;
    emit multipleRemotesSelectedChanged();
}

void PushModel::setProperty(int index, QString role, QVariant value)
{
    // Only the selected role can be written; an unknown role or an out-of-range index is logged
    // and ignored.
    if (role != QLatin1String("selected") || index < 0 || index >= m_remotes.size()) {
        qCritical("Error PushModel::setProperty(): got called on index %i with unimplemented role '%s'", index,
                  qUtf8Printable(role));
        return;
    }
    m_remotes[index].selected = value.toBool();
    updateMultipleSelected();
    const QModelIndex changed = this->index(index, 0);
    emit dataChanged(changed, changed, {PushModelRoleSelected});
}

bool PushModel::hasRemote(QByteArray remoteName) const
{
    for (const Remote &remote : m_remotes) {
        if (remote.name == remoteName)
            return true;
    }
    return false;
}

void PushModel::selectedRemotes(QList<Remote> *out) const
{
    for (const Remote &remote : m_remotes) {
        if (remote.selected)
            out->append(remote);
    }
}

QModelIndex PushModel::index(int row, int column, const QModelIndex &parent) const
{
    // The model is a flat list with one column; any other position gets an invalid index.
    if (parent.isValid() || column != 0 || row < 0 || row >= m_remotes.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex PushModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int PushModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_remotes.size();
}

int PushModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant PushModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_remotes.size())
        return QVariant();
    const Remote &remote = m_remotes.at(index.row());
    switch (role) {
    case PushModelRoleName: return QString::fromUtf8(remote.name);
    case PushModelRoleURL: return QString::fromUtf8(remote.url);
    case PushModelRoleSelected: return remote.selected;
    default: return QVariant();
    }
}

QVariant PushModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("remote");
    return QVariant();
}

Qt::ItemFlags PushModel::flags(const QModelIndex &index) const
{
    // The invisible root has no flags.
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::NoItemFlags;
}

QHash<int, QByteArray> PushModel::roleNames() const
{
    return {{PushModelRoleSelected, "selected"}, {PushModelRoleName, "name"}, {PushModelRoleURL, "url"}};
}

void PushModel::setSetUpstream(bool value)
{
    // Each option setter emits the shared optionsChanged signal only on a real change.
    if (m_setUpstream == value)
        return;
    m_setUpstream = value;
    emit optionsChanged();
}

void PushModel::setIncludeTags(bool value)
{
    if (m_includeTags == value)
        return;
    m_includeTags = value;
    emit optionsChanged();
}
