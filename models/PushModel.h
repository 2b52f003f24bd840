#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariant>

#include "git/GitExecutor.h"
#include "git/ReadConfig.h"

class GitEnvironment;

// The remotes of the repository, for the push view: name, URL and whether the user picked
// it as a target. The remote the branch tracks is picked when the list has been read.
class PushModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(bool multipleRemotesSelected READ multipleRemotesSelected NOTIFY multipleRemotesSelectedChanged)
    Q_PROPERTY(bool atLeastOneRemote READ atLeastOneRemote NOTIFY atLeastOneRemoteChanged)
    Q_PROPERTY(QString branch READ branchText NOTIFY remotesListFinished)
    // While the list is read the selection is not known yet.
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    // Options of the push view.
    Q_PROPERTY(bool setUpstream READ setUpstream WRITE setSetUpstream NOTIFY optionsChanged)
    Q_PROPERTY(bool includeTags READ includeTags WRITE setIncludeTags NOTIFY optionsChanged)
public:
    enum PushModelRoles {
        PushModelRoleSelected = Qt::UserRole + 1,
        PushModelRoleName = Qt::UserRole + 2,
        PushModelRoleURL = Qt::UserRole + 3,
    };
    Q_ENUM(PushModelRoles)

    struct Remote
    {
        QByteArray name;
        QByteArray url;
        bool selected = false;
    };

    explicit PushModel(GitEnvironment *environment, QObject *parent = nullptr);
    ~PushModel() override;

    // Reads the remotes of the repository at `path`; `branch` picks the preselected one.
    void getRemotesList(const QString &path, const QByteArray &branch);
    // The same, but only when the list may differ from the last one read: another
    // repository or branch, or a configuration file changed since. Otherwise the selection
    // goes back to the branch's remote and remotesListFinished() is emitted at once.
    void refreshRemotesList(const QString &path, const QByteArray &branch);
    bool reading() const { return m_executor != nullptr; }
    void clear();

    bool multipleRemotesSelected() const { return m_multipleRemotesSelected; }
    bool atLeastOneRemote() const { return !m_remotes.isEmpty(); }
    const QByteArray &branch() const { return m_branch; }
    QString branchText() const { return QString::fromUtf8(m_branch); }
    void selectedRemotes(QList<Remote> *out) const;
    bool setUpstream() const { return m_setUpstream; }
    void setSetUpstream(bool value);
    bool includeTags() const { return m_includeTags; }
    void setIncludeTags(bool value);
    const QList<Remote> &remotes() const { return m_remotes; }

    Q_INVOKABLE void setProperty(int index, QString role, QVariant value);
    Q_INVOKABLE bool hasRemote(QByteArray remoteName) const;
    // For the views: QML hands over text, the model keeps bytes.
    Q_INVOKABLE bool hasRemoteName(const QString &remoteName) const { return hasRemote(remoteName.toUtf8()); }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void multipleRemotesSelectedChanged();
    void remotesListFinished();
    void atLeastOneRemoteChanged();
    void optionsChanged();
    void readingChanged();

public slots:
    void addRemote(QByteArray name, QByteArray url);
    void addDefaultRemote(QByteArray branch, QByteArray remote);
    void updateRemotesListFinished();

private:
    void updateMultipleSelected();
    void endRead();
    void selectBranchRemote();
    // What the list was read from: the repository, the branch and its configuration files.
    QByteArray sourceStamp(const QString &path, const QByteArray &branch) const;

    GitEnvironment *m_environment;
    QList<Remote> m_remotes;
    QPointer<GitExecutor> m_executor;
    QPointer<ReadConfig> m_reader;
    QByteArray m_branch;
    QMap<QByteArray, QByteArray> m_branchRemotes;
    QByteArray m_readStamp; // empty when the list does not match any reading
    bool m_multipleRemotesSelected = false;
    bool m_setUpstream = true;
    bool m_includeTags = true;
};
