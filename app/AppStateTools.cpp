// AppState's external tools and new-version check: one-line forwarders to the workflows.
#include "app/AppState.h"

#include "workflows/ProjectAddresses.h"
#include "workflows/ToolsWorkflow.h"
#include "workflows/VersionCheck.h"

// Call this before any forwarder below, because they use m_toolsWorkflow and m_versionCheck
// without a null check. Both objects get this AppState as parent, so they live as long as it does.
void AppState::initToolsAndVersionCheck()
{
    m_toolsWorkflow = new ToolsWorkflow(this, this);
    // One toolsChanged signal fans out to all three model notifications, so the views re-read each
    // of the three tool models whenever the tool list changes.
    connect(m_toolsWorkflow, &ToolsWorkflow::toolsChanged, this, &AppState::fileToolsModelChanged);
    connect(m_toolsWorkflow, &ToolsWorkflow::toolsChanged, this, &AppState::conflictToolsModelChanged);
    connect(m_toolsWorkflow, &ToolsWorkflow::toolsChanged, this, &AppState::repositoryToolsModelChanged);
    m_versionCheck = new VersionCheck(versionString(), m_clientId, ProjectAddresses::updateUrl(), this);
    connect(m_versionCheck, &VersionCheck::newVersionAvailableChanged, this, &AppState::newVersionAvailableChanged);
    // The check is started only after the connection is made, so an availability change reported
    // by the first check still reaches the views.
    m_versionCheck->start();
}

QVariant AppState::fileToolsModel() const { return m_toolsWorkflow->fileToolsModel(); }
QVariant AppState::conflictToolsModel() const { return m_toolsWorkflow->conflictToolsModel(); }
QVariant AppState::repositoryToolsModel() const { return m_toolsWorkflow->repositoryToolsModel(); }
void AppState::refillTools(const QString &repositoryPath) { m_toolsWorkflow->readTools(repositoryPath); }
void AppState::invokeTool(QString tool, QString filename) { m_toolsWorkflow->invokeTool(tool, filename); }
void AppState::invokeToolPosition(QString tool, DiffModel *model, int index, int position)
{
    m_toolsWorkflow->invokeToolPosition(tool, model, index, position);
}
void AppState::onOpenExternalTerminal() { m_toolsWorkflow->openExternalTerminal(); }
void AppState::onOpenExternalFileManager() { m_toolsWorkflow->openExternalFileManager(); }

bool AppState::newVersionAvailable() const { return m_versionCheck->newVersionAvailable(); }
QString AppState::downloadUrl() const { return m_versionCheck->downloadUrl(); }
void AppState::startCheckIfNewVersionAvailable() { m_versionCheck->startCheckIfNewVersionAvailable(); }
// These project links come straight from ProjectAddresses and do not depend on
// initToolsAndVersionCheck having run.
QString AppState::issueTrackerUrl() const { return ProjectAddresses::issueTrackerUrl(); }
QString AppState::chatUrl() const { return ProjectAddresses::chatUrl(); }
QString AppState::feedbackUrl() const { return ProjectAddresses::feedbackUrl(); }
