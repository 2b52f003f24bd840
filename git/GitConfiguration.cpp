// Git: the workflow settings, the stable-branch rule, configuration writes and the
// external tool definitions.

#include "git/GitPrivate.h"

#include <regex.h>

using namespace gitinternal;

namespace {

const char *const kWorkflowFile = ".gitworkflow";

const char *workflowName(int type)
{
    switch (type) {
    case Git::WorkflowFeatureBranch: return "feature-branch";
    case Git::WorkflowGitFlow: return "git-flow";
    case Git::WorkflowDoviraVaz: return "dovira-vaz";
    default: return nullptr;
    }
}

// Font Awesome 4 glyphs for the icon names a tool may ask for.
QString toolIcon(const QString &value)
{
    static const QMap<QString, QChar> glyphs{
        {QStringLiteral("spinner"), QChar(0xf110)}, {QStringLiteral("exclamation_triangle"), QChar(0xf071)},
        {QStringLiteral("check"), QChar(0xf00c)},   {QStringLiteral("exclamation"), QChar(0xf12a)},
        {QStringLiteral("edit"), QChar(0xf044)},    {QStringLiteral("thumbs_up"), QChar(0xf164)},
    };
    const auto it = glyphs.find(value);
    return it == glyphs.end() ? value : QString(*it);
}

const QChar kUndefinedToolIcon(0xf059);

} // namespace

Git::WorkflowType Git::workFlow()
{
    if (!libGitInitIfNeeded() || !d->workflowConfig)
        return WorkflowNone;
    Buffer value;
    const int rc = git_config_get_string_buf(&value.buf, d->workflowConfig, "workflow.type");
    if (rc == GIT_ENOTFOUND)
        return WorkflowNone;
    if (rc < 0) {
        logGitError("Git::workFlow(): failed to read type", rc);
        return WorkflowNone;
    }
    const QByteArray type = value.bytes();
    for (int candidate : {WorkflowFeatureBranch, WorkflowDoviraVaz, WorkflowGitFlow}) {
        if (qstricmp(type.constData(), workflowName(candidate)) == 0)
            return WorkflowType(candidate);
    }
    return WorkflowNone;
}

bool Git::matchBranchNameDirect(const QByteArray &name, const QByteArray &branchName, const QSet<QByteArray> &remotes)
{
    if (branchName == name || branchName == "refs/heads/" + name)
        return true;
    for (const QByteArray &remote : remotes) {
        if (branchName == "refs/remotes/" + remote + '/' + name)
            return true;
    }
    return false;
}

bool Git::matchBranchNamePattern(const QByteArray &pattern, const QByteArray &branchName)
{
    int common = 0;
    while (common < pattern.size() && common < branchName.size() && pattern.at(common) == branchName.at(common))
        ++common;
    const QByteArray restPattern = pattern.mid(common);
    const QByteArray restName = branchName.mid(common);
    regex_t regex;
    if (regcomp(&regex, restPattern.constData(), REG_EXTENDED | REG_NOSUB) != 0) {
        qInfo("Git::matchBranchNamePattern(): invalid pattern '%s'", pattern.constData());
        return false;
    }
    const bool match = regexec(&regex, restName.constData(), 0, nullptr, 0) == 0;
    regfree(&regex);
    return match;
}

bool Git::matchBranch(const QByteArray &pattern, const QByteArray &branchName, const QSet<QByteArray> &remotes,
                      const BranchComparison &comparison)
{
    if (comparison(pattern, branchName))
        return true;
    for (const QByteArray &remote : remotes) {
        QByteArray tracking;
        if (!localRemoteBranch(remote, "refs/heads/" + pattern, &tracking))
            continue;
        if (comparison(tracking, "refs/remotes/" + branchName))
            return true;
    }
    return false;
}

bool Git::isStableBranch(const QByteArray &branchName)
{
    const QSet<QByteArray> remotes = remoteNames();
    if (!d->workflowConfig)
        return false;

    const BranchComparison direct = [&remotes](const QByteArray &name, const QByteArray &branch) {
        return matchBranchNameDirect(name, branch, remotes);
    };
    const BranchComparison pattern = &Git::matchBranchNamePattern;

    int configured = 0;
    bool matched = false;
    git_config_iterator *iterator = nullptr;
    if (git_config_multivar_iterator_new(&iterator, d->workflowConfig, "workflow.stableBranch", nullptr) == 0) {
        ConfigIterator owned(iterator);
        git_config_entry *entry = nullptr;
        while (git_config_next(&entry, iterator) == 0) {
            ++configured;
            const QByteArray value(entry->value ? entry->value : "");
            if (value.size() > 1 && value.startsWith('/') && value.endsWith('/'))
                matched = matchBranch(value.mid(1, value.size() - 2), branchName, remotes, pattern) || matched;
            else
                matched = matchBranch(value, branchName, remotes, direct) || matched;
        }
    }
    if (configured > 0)
        return matched;

    if (workFlow() == WorkflowGitFlow) {
        return matchBranch("develop", branchName, remotes, direct)
               || matchBranch("^release/*", branchName, remotes, pattern)
               || matchBranch("master", branchName, remotes, direct)
               || matchBranch("main", branchName, remotes, direct);
    }
    return matchBranch("master", branchName, remotes, direct) || matchBranch("main", branchName, remotes, direct);
}

bool Git::setConfig(const QString &key, const QString &value, const QString &file)
{
    QStringList arguments{QStringLiteral("config")};
    if (file.isEmpty())
        arguments << QStringLiteral("--global");
    else
        arguments << QStringLiteral("-f") << QString::fromUtf8(m_path) + QLatin1Char('/') + file;
    arguments << key << value;
    bool ok = false;
    execute(QStringLiteral("config %1").arg(key).toUtf8().constData(), arguments, true, &ok);
    return ok;
}

bool Git::unsetConfig(const QString &key, const QString &file)
{
    QStringList arguments{QStringLiteral("config")};
    if (file.isEmpty())
        arguments << QStringLiteral("--global");
    else
        arguments << QStringLiteral("-f") << QString::fromUtf8(m_path) + QLatin1Char('/') + file;
    arguments << QStringLiteral("--unset") << key;
    bool ok = false;
    execute(QStringLiteral("config --unset %1").arg(key).toUtf8().constData(), arguments, true, &ok);
    return ok;
}

bool Git::setRepositoryConfig(const QString &key, const QString &value)
{
    bool ok = false;
    execute(QStringLiteral("config %1").arg(key).toUtf8().constData(),
            {QStringLiteral("config"), QStringLiteral("--local"), key, value}, true, &ok);
    return ok;
}

bool Git::configEntry(const QByteArray &key, QByteArray *value, bool *repositoryLevel)
{
    if (m_path.isEmpty()) {
        if (!d->config && git_config_open_default(&d->config) < 0) {
            d->config = nullptr;
            logGitError("Git::configEntry(): open default", -1);
            return false;
        }
    } else if (!libGitInitIfNeeded()) {
        return false;
    }
    git_config_entry *entry = nullptr;
    const int rc = git_config_get_entry(&entry, d->config, key.constData());
    if (rc == GIT_ENOTFOUND)
        return false;
    if (rc < 0) {
        logGitError("Git::configEntry(): failed to read config", rc);
        return false;
    }
    if (value)
        *value = QByteArray(entry->value ? entry->value : "");
    if (repositoryLevel)
        *repositoryLevel = entry->level >= GIT_CONFIG_LEVEL_LOCAL;
    git_config_entry_free(entry);
    return true;
}

bool Git::setConfigBool(const QString &key, bool value)
{
    return setConfig(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool Git::setUserNameAndEmail(const QString &name, const QString &email)
{
    return setConfig(QStringLiteral("user.name"), name) && setConfig(QStringLiteral("user.email"), email);
}

bool Git::unsetUserNameAndEmail()
{
    return unsetConfig(QStringLiteral("user.name")) && unsetConfig(QStringLiteral("user.email"));
}

bool Git::writeWorkflow(int type)
{
    const QString file = QLatin1String(kWorkflowFile);
    if (type == WorkflowNone)
        return unsetConfig(QStringLiteral("workflow.type"), file);
    const char *name = workflowName(type);
    if (!name)
        return false;
    return setConfig(QStringLiteral("workflow.type"), QLatin1String(name), file);
}

void Git::guiTools(QMap<QString, GuiTool> *tools)
{
    if (!tools || !libGitInitIfNeeded())
        return;
    const int rc = forEachConfigEntry(d->config, [tools](const git_config_entry *entry) {
        const QString fullName = QString::fromUtf8(entry->name);
        if (!fullName.startsWith(QLatin1String("guitool.")))
            return true;
        const QString rest = fullName.mid(int(qstrlen("guitool.")));
        const int dot = rest.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return true;
        const QString name = rest.left(dot);
        const QString key = rest.mid(dot + 1);
        const QString value = QString::fromUtf8(entry->value ? entry->value : "");
        GuiTool &tool = (*tools)[name];
        tool.name = name;
        if (key == QLatin1String("cmd")) {
            tool.cmd = value;
        } else if (key == QLatin1String("icon")) {
            tool.icon = toolIcon(value);
        } else if (key == QLatin1String("filter")) {
            tool.filter = value;
        } else if (key == QLatin1String("needsfile")) {
            int flag = 0;
            if (git_config_parse_bool(&flag, entry->value) < 0) {
                qInfo("Git::guiTools(): '%s' is not a boolean, stop reading tools", entry->name);
                return false;
            }
            tool.needsFile = flag != 0;
        }
        return true;
    });
    if (rc < 0) {
        logGitError("Git::guiTools(): failed to read config", rc);
        return;
    }
    for (auto it = tools->begin(); it != tools->end(); ++it) {
        if (it->icon.isEmpty())
            it->icon = QString(kUndefinedToolIcon);
    }
}
