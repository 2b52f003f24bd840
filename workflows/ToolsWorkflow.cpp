/*
 * Reads the repository's user-defined tools through `Git::guiTools`, sorts them into three
 * name-keyed maps and mirrors each map into a list model for the views. A tool is found by name in
 * those maps, so `setTools` must have run before `startTool` can start anything. `startTool` runs
 * the tool as an unparented `QProcess`: the variables go into its environment and into the words
 * of its split command. `invokeToolPosition` gets LINE from `lineForPosition`, which maps an
 * offset in a file's diff to a line of the new file. Terminal and file-manager launching go
 * through `DesktopLauncher` in the repository folder.
 */
#include "workflows/ToolsWorkflow.h"

#include "platform/DesktopLauncher.h"
#include "git/CommandLine.h"
#include "models/DiffModel.h"
#include "workflows/WorkflowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// Role names let the views read a row's icon, name and display text as `toolIcon`, `toolName` and
// `display`.
QStandardItemModel *makeModel(QObject *parent)
{
    auto *model = new QStandardItemModel(parent);
    model->setItemRoleNames({{ToolsWorkflow::RoleToolIcon, "toolIcon"},
                             {ToolsWorkflow::RoleToolName, "toolName"},
                             {Qt::DisplayRole, "display"}});
    return model;
}

// The new-file start line and the number of parent columns of a hunk header: "@@ -3,4 +10,6 @@"
// gives 10 and 1; a combined header "@@@ -1,2 -1,2 +1,3 @@@" gives 1 and 2. False when the line is
// not a hunk header.
bool parseHunkHeader(const QString &line, int *newStart, int *columns)
{
    // Anchored only at the start, so a header's trailing function context after the closing `@`
    // run still matches. Group 1 is the opening `@` run, one `@` more than the number of parents,
    // and the repeated `-a,b ` group takes one old range per parent.
    static const QRegularExpression header(
        QStringLiteral("^(@{2,}) (?:-\\d+(?:,\\d+)? )+\\+(\\d+)(?:,\\d+)? @{2,}"));
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return false;
    // `ok` stays false when the new start line does not fit an int, so such a header counts as
    // unreadable.
    bool ok = false;
    *newStart = match.captured(2).toInt(&ok);
    *columns = match.capturedLength(1) - 1;
    return ok;
}

}

// The three models are children of this object and go with it.
ToolsWorkflow::ToolsWorkflow(WorkflowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_fileToolsModel(makeModel(this))
    , m_conflictToolsModel(makeModel(this))
    , m_repositoryToolsModel(makeModel(this))
{
}

ToolsWorkflow::~ToolsWorkflow()
{
    // A tool still running goes on after the program ends, so its process object is left to
    // it. One that has just ended is released here: its end would not be seen any more.
    for (const QPointer<QProcess> &process : qAsConst(m_processes)) {
        // The `QPointer` is null for a process whose `deleteLater` already ran. A still-running
        // process gets up to 200 ms to end, and that wait blocks destruction.
        if (process && (process->state() == QProcess::NotRunning || process->waitForFinished(200)))
            delete process;
    }
}

QVariant ToolsWorkflow::fileToolsModel() const
{
    return QVariant::fromValue<QObject *>(m_fileToolsModel);
}

QVariant ToolsWorkflow::conflictToolsModel() const
{
    return QVariant::fromValue<QObject *>(m_conflictToolsModel);
}

QVariant ToolsWorkflow::repositoryToolsModel() const
{
    return QVariant::fromValue<QObject *>(m_repositoryToolsModel);
}

void ToolsWorkflow::readTools(const QString &repositoryPath)
{
    // With no repository the map stays empty, so `setTools` empties all three lists.
    QMap<QString, Git::GuiTool> tools;
    if (!repositoryPath.isEmpty()) {
        Git git(m_host->gitEnvironment(), repositoryPath.toUtf8());
        git.guiTools(&tools);
    }
    setTools(tools);
}

void ToolsWorkflow::setTools(const QMap<QString, Git::GuiTool> &tools)
{
    // Lists are rebuilt from scratch. A tool with a filter that lacks "conflict", or a filtered
    // tool without `needsFile`, lands in no list. Entries are keyed by `tool.name`, so a later
    // tool of the same name replaces an earlier one.
    m_fileTools.clear();
    m_conflictTools.clear();
    m_repositoryTools.clear();
    for (const Git::GuiTool &tool : tools) {
        if (tool.filter.isEmpty())
            (tool.needsFile ? m_fileTools : m_repositoryTools).insert(tool.name, tool);
        else if (tool.needsFile && tool.filter.contains(QLatin1String("conflict")))
            m_conflictTools.insert(tool.name, tool);
    }
    fill(m_fileToolsModel, m_fileTools);
    fill(m_conflictToolsModel, m_conflictTools);
    fill(m_repositoryToolsModel, m_repositoryTools);
    // Emitted once, after all three models are refilled.
    emit toolsChanged();
}

void ToolsWorkflow::fill(QStandardItemModel *model, const QMap<QString, Git::GuiTool> &tools)
{
    model->clear();
    for (const Git::GuiTool &tool : tools) {
        // The maps are keyed by name, so rows come out in name order.
        auto *item = new QStandardItem(tool.name);
        item->setData(tool.icon, RoleToolIcon);
        item->setData(tool.name, RoleToolName);
        item->setEditable(false);
        model->appendRow(item);
    }
}

void ToolsWorkflow::invokeTool(const QString &tool, const QString &filename)
{
    const QString directory = m_host->repositoryPath();
    // With no file name, FILENAME is the repository folder itself and LINE is "0".
    const QString path = filename.isEmpty() ? directory : QDir(directory).absoluteFilePath(filename);
    startTool(tool, {{QStringLiteral("FILENAME"), QDir::cleanPath(path)}, {QStringLiteral("LINE"), QStringLiteral("0")}});
}

void ToolsWorkflow::invokeToolPosition(const QString &tool, DiffModel *model, int index, int position)
{
    // A null model or a row without a diff is logged and no tool starts.
    const auto diff = model ? model->diffAt(index) : QSharedPointer<FileDiffInterface>();
    if (!diff) {
        qCritical("AppState::invokeToolPosition(): no file at row %d", index);
        return;
    }
    // The diff's file name is bytes relative to the repository, decoded with `QFile::decodeName`
    // before it is made absolute.
    const QString path = QDir(m_host->repositoryPath()).absoluteFilePath(QFile::decodeName(diff->filename()));
    startTool(tool, {{QStringLiteral("FILENAME"), QDir::cleanPath(path)},
                     {QStringLiteral("LINE"), lineForPosition(QString::fromUtf8(diff->diff()), position)}});
}

QString ToolsWorkflow::lineForPosition(const QString &diff, int position)
{
    const QString none = QStringLiteral("0");
    // Equal to `diff.size()` is allowed: the end of the text still lies in the last hunk.
    if (position < 0 || position > diff.size())
        return none;

    // The hunk holding the position: the last header starting before it, else the first one.
    const QLatin1String marker("\n@@");
    // The backward search starts at `position - 1`, so the header is one that begins before the
    // position. `++header` then steps past the newline onto "@@". For a position before any hunk,
    // such as in file header lines, the next hunk after it is taken.
    int header = position > 0 ? diff.lastIndexOf(marker, position - 1) : -1;
    if (header >= 0) {
        ++header;
    } else if (diff.startsWith(QLatin1String("@@"))) {
        header = 0;
    } else {
        header = diff.indexOf(marker, position);
        if (header < 0)
            return none;
        ++header;
    }
    // The header line ends at the next newline, or at the end of text when the diff is only a
    // header.
    int headerEnd = diff.indexOf(QLatin1Char('\n'), header);
    if (headerEnd < 0)
        headerEnd = diff.size();
    int start = 0;
    int columns = 1;
    if (!parseHunkHeader(diff.mid(header, headerEnd - header), &start, &columns))
        return none;

    // Lines of the new file from the header to the line holding the position. Removed lines
    // ("-" in any parent column) and git's "\ No newline at end of file" are not in it.
    int lines = -1;
    // Each pass looks at the line after `newline` and counts it while that line begins at or
    // before `position`. `lines` starts at -1, so the hunk's first line gives `start`. For
    // example, after "@@ -3,4 +10,6 @@" come " a", "-b" and "+c"; a position in "+c" counts " a"
    // as 0, skips "-b" and counts "+c" as 1, giving 11. The `newline + 1 < size` test keeps a
    // trailing newline from adding an empty line.
    for (int newline = headerEnd; newline >= 0 && newline < position && newline + 1 < diff.size();
         newline = diff.indexOf(QLatin1Char('\n'), newline + 1)) {
        // In a combined diff (`columns` 2) the prefix is two characters, so " -" is skipped as
        // removed from the second parent.
        const QStringRef prefix = diff.midRef(newline + 1, columns);
        if (!prefix.contains(QLatin1Char('-')) && !prefix.startsWith(QLatin1Char('\\')))
            ++lines;
    }
    // On the header or a removed first line: the hunk's first line.
    return QString::number(start + std::max(lines, 0));
}

// For example, with LINE=12, "--line=$line" gives "--line=12". A '$' followed by no known name is
// copied as it is, so "$$LINE" gives "$12".
QString ToolsWorkflow::substitute(const QString &word, const QMap<QString, QString> &variables)
{
    // Longer names first, so that a name that begins another one never takes its place.
    QStringList names = variables.keys();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString result;
    result.reserve(word.size());
    int i = 0;
    while (i < word.size()) {
        if (word.at(i) == QLatin1Char('$')) {
            const auto found = std::find_if(names.cbegin(), names.cend(), [&](const QString &name) {
                return !name.isEmpty() && word.midRef(i + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0;
            });
            if (found != names.cend()) {
                result += variables.value(*found);
                // Steps past the '$' and the whole matched name.
                i += 1 + found->size();
                continue;
            }
        }
        result += word.at(i);
        ++i;
    }
    return result;
}

QString ToolsWorkflow::errorText(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: return QStringLiteral("Failed to start (File not found)");
    case QProcess::Crashed: return QStringLiteral("Crashed");
    case QProcess::Timedout: return QStringLiteral("Timedout");
    case QProcess::ReadError: return QStringLiteral("Read Error");
    case QProcess::WriteError: return QStringLiteral("Write Error");
    case QProcess::UnknownError: return QStringLiteral("Unknown Error");
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral("Error Error");
}

bool ToolsWorkflow::startTool(const QString &name, const QMap<QString, QString> &variables)
{
    // Cleared first, so a failure of this start is not hidden behind an earlier latched error.
    m_host->clearStatusLineError();
    Git::GuiTool tool;
    // Searched in this order: a name in more than one list takes the tool from the first list that
    // holds it.
    if (m_fileTools.contains(name)) {
        tool = m_fileTools.value(name);
    } else if (m_conflictTools.contains(name)) {
        tool = m_conflictTools.value(name);
    } else if (m_repositoryTools.contains(name)) {
        tool = m_repositoryTools.value(name);
    } else {
        qCritical("AppState::invokeTool(): failed to find guiTool '%s'", qPrintable(name));
        return false;
    }
    const QString directory = m_host->repositoryPath();
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        qCritical("AppState::invokeTool(): directory does not exist: %s", qPrintable(directory));
        return false;
    }

    // The variables are also exported to the tool's environment. `variableText` is only for the
    // debug log.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString variableText;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        environment.insert(it.key(), it.value());
        variableText += QStringLiteral("%1='%2' ").arg(it.key(), it.value());
    }

    QStringList words;
    QString parseError;
    // A blank command splits without error into no words. The message then says "it is empty"
    // unless the parser gave its own text.
    if (!CommandLine::split(tool.cmd, &words, &parseError) || words.isEmpty()) {
        qInfo("AppState::invokeTool(): failed to parse command: %s", qPrintable(tool.cmd));
        m_host->messageBox(QStringLiteral("Error"),
                           QStringLiteral("Cannot run tool '%1': its command '%2' cannot be read: %3")
                               .arg(name, tool.cmd, words.isEmpty() && parseError.isEmpty()
                                                        ? QStringLiteral("it is empty") : parseError));
        return false;
    }
    for (QString &word : words)
        word = substitute(word, variables);
    // The first word after substitution is the program; the remaining words are its arguments.
    const QString program = words.takeFirst();
    const QString absoluteDirectory = QDir(directory).absolutePath();
    qDebug("invoking tool: %s with variables %s: %s %s", qPrintable(name), qPrintable(variableText),
           qPrintable(program), qPrintable(words.join(QLatin1Char(' '))));

    // Not parented: a tool outlives the window that started it. Its output goes where the
    // program's own goes; nothing reads it, so it must not fill a pipe and stop the tool.
    auto *process = new QProcess;
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(absoluteDirectory);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // After `deleteLater` runs, the entry in `m_processes` turns null.
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process, &QObject::deleteLater);
    WorkflowHost *host = m_host;
    // The handler captures `host`, not `this`, and its context is the process, which is unparented
    // and may outlive this object.
    connect(process, &QProcess::errorOccurred, process, [host, process, name, program](QProcess::ProcessError error) {
        const QString text = errorText(error);
        qInfo("AppState::invokeTool(): failed to start: '%s', %s: %s %s", qPrintable(name), qPrintable(program),
              qPrintable(text), qPrintable(process->errorString()));
        host->messageBox(QStringLiteral("Error"),
                         QStringLiteral("Failed to start tool '%1': %2, %3").arg(name, program, text));
        // A program that never started sends no finished signal.
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // Drops the entries of processes already deleted, so the list does not grow with every start.
    m_processes.removeAll(nullptr);
    m_processes.append(process);
    // `start` is asynchronous, so true only means a start was asked for. A program that cannot be
    // run is reported later through `errorOccurred`.
    process->start(program, words);
    return true;
}

void ToolsWorkflow::openExternalTerminal()
{
    openExternal(true);
}

void ToolsWorkflow::openExternalFileManager()
{
    openExternal(false);
}

void ToolsWorkflow::openExternal(bool terminal)
{
    using lorvane::platform::DesktopLauncher;
    const QString directory = m_host->repositoryPath();
    if (directory.isEmpty()) {
        qInfo("AppState::onOpenExternal(): no repository selected");
        return;
    }
    // Only the file-manager command is built with the folder; both commands are then started with
    // the folder passed to `start`.
    const DesktopLauncher::Command command =
        terminal ? DesktopLauncher::terminal() : DesktopLauncher::fileManager(directory);
    QString error;
    if (!DesktopLauncher::start(command, directory, &error)) {
        qInfo("AppState::onOpenExternal(): %s", qPrintable(error));
        m_host->messageBox(terminal ? QStringLiteral("No terminal") : QStringLiteral("No file manager"), error);
        return;
    }
    // A timed status message, shown only after a successful launch.
    m_host->setStatusLineTimeout(terminal ? QStringLiteral("Opened a terminal in '%1'").arg(directory)
                                          : QStringLiteral("Opened '%1' in the file manager").arg(directory));
}
