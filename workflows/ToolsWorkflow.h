#pragma once

#include "git/Git.h"

#include <QMap>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QVariant>

class DiffModel;
class QStandardItemModel;
class WorkflowHost;

// User-defined tools from the repository's git configuration ("guitool.<name>.*"): the lists
// the views offer and the start of a tool with the variables FILENAME and LINE.
//
// Three lists: file tools (no filter, needsfile), conflict tools (filter containing
// "conflict", needsfile) for a file's menu, and repository tools (no filter, no file) for the
// head line. A tool's command is split into words first and the variables are put into the
// words afterwards, so a file name always reaches the tool as one argument.
class ToolsWorkflow : public QObject
{
    Q_OBJECT
public:
    // Roles of the list models.
    enum Roles { RoleToolIcon = Qt::UserRole, RoleToolName = Qt::UserRole + 1 };

    explicit ToolsWorkflow(WorkflowHost *host, QObject *parent = nullptr);
    ~ToolsWorkflow() override;

    QVariant fileToolsModel() const;
    QVariant conflictToolsModel() const;
    QVariant repositoryToolsModel() const;

    // Reads the tools of the repository at `repositoryPath` into the lists (no tools when it
    // cannot be read).
    void readTools(const QString &repositoryPath);
    void setTools(const QMap<QString, Git::GuiTool> &tools);

    void invokeTool(const QString &tool, const QString &filename);
    void invokeToolPosition(const QString &tool, DiffModel *model, int index, int position);
    // Starts the tool `name` with `variables`; false when it was not started.
    bool startTool(const QString &name, const QMap<QString, QString> &variables);

    void openExternalTerminal();
    void openExternalFileManager();

    // The line in the new version of the file for `position`, a character offset into a
    // file's diff text; "0" when it has none.
    static QString lineForPosition(const QString &diff, int position);
    // `word` with every "$NAME" of `variables` (name matched in any case) replaced by its
    // value, in one pass: a value is never searched for further names.
    static QString substitute(const QString &word, const QMap<QString, QString> &variables);
    // The text shown for a process error.
    static QString errorText(QProcess::ProcessError error);

signals:
    void toolsChanged();

private:
    void fill(QStandardItemModel *model, const QMap<QString, Git::GuiTool> &tools);
    void openExternal(bool terminal);

    WorkflowHost *m_host;
    QMap<QString, Git::GuiTool> m_fileTools;
    QMap<QString, Git::GuiTool> m_conflictTools;
    QMap<QString, Git::GuiTool> m_repositoryTools;
    QStandardItemModel *m_fileToolsModel;
    QStandardItemModel *m_conflictToolsModel;
    QStandardItemModel *m_repositoryToolsModel;
    // Started tools; each releases itself when it ends.
    QList<QPointer<QProcess>> m_processes;
};
